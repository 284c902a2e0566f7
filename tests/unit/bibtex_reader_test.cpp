// The BibTeX reader: entries, values and their markup as the exports write
// them, and input that breaks off or never ends.

#include "convert/bibtex_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "citation_reader_support.h"

namespace refshift {
namespace {

// The citations of a text read as a file.
std::vector<std::string> Read(std::string_view text, std::size_t piece = 1 << 20,
                              std::int64_t* unclosed = nullptr) {
  // Each citation is turned into text inside the callback, so the comparison does not depend on
  // what becomes of the Citation object once the callback returns.
  std::vector<std::string> out;
  BibtexReader reader([&out](Citation& c) { out.push_back(Describe(c)); });
  // The default piece of 1 << 20 bytes is longer than each text this file passes to Read, so only
  // calls that name a smaller piece test the cuts between pieces.
  FeedText(reader, text, piece);
  // The count is asked for after the whole text has been fed, because an entry still open at the
  // end of the input belongs to it too.
  if (unclosed != nullptr) *unclosed = reader.UnclosedEntries();
  return out;
}

// An accent may stand in braces with its letter, before a braced letter or before a bare one, and
// all three spellings must give the same composed letter. The case with a zero byte passes its
// length, 8, because a view made from the bare literal would end at that byte and the test would
// see only "nul".
TEST(TexMarkup, IsResolvedIntoUtf8) {
  struct Case {
    std::string_view tex, text;
  } cases[] = {
      {R"({\"o})", "\u00F6"},
      {R"(\"o)", "\u00F6"},
      {R"(\"{O})", "\u00D6"},
      {R"(\'{e})", "\u00E9"},
      {R"({\'e})", "\u00E9"},
      {R"(\`a)", "\u00E0"},
      {R"(\^{o})", "\u00F4"},
      {R"(\~n)", "\u00F1"},
      {R"(\={a})", "\u0101"},
      {R"(\.{z})", "\u017C"},
      {R"(\c{c})", "\u00E7"},
      {R"(\c c)", "\u00E7"},
      {R"(\v{s})", "\u0161"},
      {R"(\u{g})", "\u011F"},
      {R"(\H{o})", "\u0151"},
      {R"(\k{a})", "\u0105"},
      {R"(\r{a})", "\u00E5"},
      {R"(\'{\i})", "\u00ED"},
      {R"(\"\i)", "\u00EF"},
      {R"(\d{a})", "a\u0323"},  // no composed letter: the combining mark follows
      {R"(\"{\'{e}})", "\u00E9\u0308"},
      {R"(Stra{\ss}e)", "Stra\u00DFe"},
      {R"(Stra\ss e)", "Stra\u00DFe"},
      {R"({\o}re {\O} {\ae} {\AA}ngstr{\"o}m {\l}{\L} {\oe})",
       "\u00F8re \u00D8 \u00E6 \u00C5ngstr\u00F6m \u0142\u0141 \u0153"},
      {"pages 110--123", "pages 110\u2013123"},
      {"a---b", "a\u2014b"},
      {"a-b", "a-b"},
      {"``quoted''", "\u201Cquoted\u201D"},
      {"`single'", "\u2018single'"},
      {R"(R\&D 50\% \$5 \#1 a\_b \{x\})", "R&D 50% $5 #1 a_b {x}"},
      {"New~York", "New York"},
      {R"(CO$_2$ and $\alpha$-helix, $x^2$)", "CO2 and \u03B1-helix, x2"},
      {R"(\emph{Rattus} \textit{norvegicus})", "Rattus norvegicus"},
      {R"({{The}} {B}ig {DNA})", "The Big DNA"},
      {R"(\textendash\ \S 3 \copyright)", "\u2013 \u00A73 \u00A9"},
      {R"(\~{})", "~"},
      {R"(a\\b)", "a b"},
      {"  two\n\tlines  ", "two  lines"},  // runs stay: the record takes them as one
      {std::string_view("nul\0byte", 8), "nul byte"},
      {R"(broken \"{o)", "broken \u00F6"},
      {R"(ends in \)", "ends in"},
      {"caf\u00E9 stays", "caf\u00E9 stays"},
      // A backslash before a character beyond ASCII keeps the character
      // whole, also under an accent (it gave one byte of it, then the mark).
      {"a\\\u00E9b", "a\u00E9b"},
      {"Rodr{\\'\\\u00FF\u00FFi}guez", "Rodr\u00FF\u0301\u00FFiguez"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeTex(c.tex), c.text) << c.tex;
}

TEST(TexMarkup, DeepNestingIsBounded) {
  std::string tex;
  // Each round adds three bytes and opens one more level, so the decoder gets 20,000 accents
  // nested in each other around a single "o".
  for (int i = 0; i < 20000; ++i) tex += "\\\"{";
  tex += "o";
  const std::string text = DecodeTex(tex);
  // The result must stay tiny as well as the nesting: one two-byte combining mark for each level
  // would come to about 40,000 bytes.
  EXPECT_LT(text.size(), 64u);
}

// The word counts as a separator in either case and with a blank, tab or line break on each side,
// so the "and" inside "Anderson" and "Sandy" splits nothing. A closing "and others" gives no name,
// while an "and" with no name before it stays part of the text.
TEST(BibtexNames, SplitAtAndOutsideBraces) {
  struct Case {
    std::string_view field;
    std::vector<std::string_view> names;
  } cases[] = {
      {"Smith, J. and Doe, A.", {"Smith, J.", "Doe, A."}},
      {"Smith, J. AND Doe, A.", {"Smith, J.", "Doe, A."}},
      {"Smith, J.\nand\tDoe, A.", {"Smith, J.", "Doe, A."}},
      {"{Barnes and Noble} and Doe, A.", {"{Barnes and Noble}", "Doe, A."}},
      {"Anderson, K. and Sandy, M.", {"Anderson, K.", "Sandy, M."}},
      {"Smith, J. and others", {"Smith, J."}},
      {"and Smith", {"and Smith"}},
      {"  Smith  ", {"Smith"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitBibtexNames(c.field), c.names) << c.field;
}

TEST(BibtexNames, MarkupAndSeparatorsAreSeenWhereverTheyStand) {
  // A plain "Last, First" of 40 bytes with one sign put at each place, so
  // that it falls in every part of the sixteen-byte steps and the bytes after.
  const std::string plain = "Abcdefghijklmnopqrs, Tuvwxyzabcdefghijkl";
  // The unchanged name has to be plain first; otherwise the cases that expect false would pass
  // whatever the inserted sign does.
  ASSERT_TRUE(IsPlainName(plain));
  struct Case {
    std::string_view sign;
    bool plain;
  } cases[] = {
      {"-", true},   {"'", true},  {"--", false}, {"''", false},   {"{", false},
      {"\\", false}, {"$", false}, {",", false},  {"\x01", false}, {"~", false},
  };
  for (const Case& c : cases) {
    // The bound is inclusive, so the sign is also put after the last byte, where a scan in whole
    // steps has only a remainder left to look at.
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      // The comma is byte 19 and its blank byte 20. Places 19 and 20 would put the sign just
      // before the comma or between it and the blank, which changes the "Last, First" form itself
      // and not just a part of the name.
      if (at > 18 && at < 21) continue;  // beside the comma
      std::string name = plain;
      name.insert(at, c.sign);
      EXPECT_EQ(IsPlainName(name), c.plain) << name;
    }
  }
  // " and " across the steps: names of every length from 1 to 40.
  for (std::size_t length = 1; length <= 40; ++length) {
    // The length moves the first separator through the field. With 12 letters " and " takes bytes
    // 12 to 16 and so lies across the border between the first sixteen bytes and the next; with 16
    // it starts right on that border.
    const std::string first(length, 'x');
    // The second name carries an "and" in braces, which must not split at any of these offsets,
    // followed by a real separator that must still be found after the closing brace.
    const std::string field = first + " and Doe, A. and " + first + "{ and } and Roe, B.";
    EXPECT_EQ(SplitBibtexNames(field),
              (std::vector<std::string_view>{first, "Doe, A.", first + "{ and }", "Roe, B."}))
        << field;
  }
}

// A name with a comma keeps its order, and a middle part such as "Jr." is left out. Without a
// comma the last word becomes the family name and takes a lower-case word before it along, so
// "Ludwig van Beethoven" gives "van Beethoven, Ludwig". A braced group counts as one word, which
// is why a name wholly in braces is not turned round.
TEST(BibtexNames, BecomeLastCommaFirst) {
  struct Case {
    std::string_view name, written;
  } cases[] = {
      {"Smith, John", "Smith, John"},
      {"Tingley, M.W.", "Tingley, M.W."},
      {"John Smith", "Smith, John"},
      {"Juan Jos{\\'e} Luque-Larena", "Luque-Larena, Juan Jos\u00E9"},
      {"Ludwig van Beethoven", "van Beethoven, Ludwig"},
      {"van Beethoven, Ludwig", "van Beethoven, Ludwig"},
      {"Smith, Jr., John", "Smith, John"},
      {"M{\\\"u}ller, Hans", "M\u00FCller, Hans"},
      {"{World Health Organization}", "World Health Organization"},
      {"{Barnes and Noble} Team", "Team, Barnes and Noble"},
      {"Plato", "Plato"},
      {"Rodr{\\'\\i}guez-Pastor, Ruth", "Rodr\u00EDguez-Pastor, Ruth"},
  };
  for (const Case& c : cases) EXPECT_EQ(BibtexNameAsWritten(c.name), c.written) << c.name;
}

// The expected texts are in the form Describe gives: fields joined by " | ", list items by "; ",
// and a field without a value left out, so an empty entry reads "". The choice between rival
// fields goes by rank and not by order: abbrev_source_title wins although journal comes before it,
// and pages wins over art_number. A double hyphen in pages becomes a single one, unlike in running
// text, where DecodeTex makes it a dash.
TEST(BibtexReader, ReadsEntriesAsTheExportsWriteThem) {
  struct Case {
    std::string_view what, input;
    std::vector<std::string> citations;
  } cases[] = {
      {"braces, quotes and numbers",
       "@article{k1, author = {Li, W. and Dou, Z.}, title = \"A {Nested {Title}}\", year = 2020}",
       {"AU=Li, W.; Dou, Z. | TI=A Nested Title | PY=2020"}},
      {"upper-case type and fields, parentheses",
       "@ARTICLE(k2,\n  TITLE = {Rats},\n  Journal = {Kidney Int}\n)",
       {"TI=Rats | JO=Kidney Int"}},
      {"abbrev_source_title before journal, journal before booktitle",
       "@article{a, journal = {Journal of Applied Ecology}, abbrev_source_title = {J. Appl. "
       "Ecol.}}\n@inproceedings{b, booktitle = {Proc. Conf.}, journal = {J}}\n"
       "@inproceedings{c, booktitle = {Proc. Conf.}}",
       {"JO=J. Appl. Ecol.", "JO=J", "JO=Proc. Conf."}},
      {"@string and # joins, month names",
       "@string{jae = \"Journal of \"}\n@STRING(apl = {Ecology})\n"
       "@article{k, journal = jae # \"Applied \" # apl, month = mar, year = {2021}}",
       {"JO=Journal of Applied Ecology | PY=2021 | MO=March"}},
      {"@comment and @preamble skipped, braces and @ inside",
       "@comment{ a {nested} note, mail@example.org }\n@preamble{ \"\\newcommand{\\x}{y}\" }\n"
       "@article{k, title = {Kept}}",
       {"TI=Kept"}},
      {"text between entries is a comment",
       "Scopus\nEXPORT DATE: 12 March 2021\nwrite to me@example.org\n\n@article{k, title={T}}",
       {"TI=T"}},
      {"Scopus keywords at ;, Zotero's at ,",
       "@article{s, author_keywords = {Tree mortality; Fire}, keywords = {Forests; Birds}}\n"
       "@article{z, keywords = {bats, forest ecology}}",
       {"KW=Tree mortality; Fire; Forests; Birds", "KW=bats; forest ecology"}},
      {"pages with -- and article numbers",
       "@article{a, pages = {110--123}}\n@article{b, art_number = {117694}}\n"
       "@article{c, pages = \"e0123\", art_number = {5}}",
       {"PG=110-123", "PG=117694", "PG=e0123"}},
      {"volume, number, issue and a date",
       "@article{a, volume = {10}, number = {1}, date = {2020-03-15}}\n@article{b, issue = {4}}",
       {"PY=2020 | MO=03 | VL=10 | IS=1", "IS=4"}},
      {"a field given twice keeps its first value",
       "@article{k, title = {First}, title = {Second}}",
       {"TI=First"}},
      {"missing commas between fields and after the key",
       "@article{k title = {T} year = {1999}}",
       {"TI=T | PY=1999"}},
      {"a value in braces spread over lines",
       "@article{k, abstract = {Line one\n    line two\n}}",
       {"AB=Line one line two"}},
      {"no key at all", "@article{title = {T}}", {"TI=T"}},
      {"an entry with nothing in it", "@misc{k}", {""}},
      {"an \"@\" in a value that does not start a line",
       "@article{k, title = {Mail me@here {x}}}",
       {"TI=Mail me@here x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.input), c.citations) << c.what;
}

TEST(BibtexReader, PiecesAndLinesMakeNoDifference) {
  const std::string input =
      "@string{j = {Ecol}}\n"
      "@article{Stillman2020,\n\tauthor = {Stillman, A.n. and Tingley, M.W.},\n"
      "\ttitle = {Age-dependent habitat {\\\"o} relationships},\n\tjournal = j # {ogy},\n"
      "\tyear = {2020},\n\tabstract = {" +
      std::string(5000, 'x') + "}\n}\n";
  const std::vector<std::string> whole = Read(input);
  // Without this check, two runs that both found nothing would compare as equal and the loop below
  // would prove nothing.
  ASSERT_EQ(whole.size(), 1u);
  // Pieces of one byte put a cut between every two bytes, including inside the accent's markup,
  // the word "and" and the name in the # join. The abstract of 5,000 letters is spread over many
  // pieces at each of these sizes.
  for (std::size_t piece : {1, 2, 3, 7, 16, 17, 100}) EXPECT_EQ(Read(input, piece), whole) << piece;
}

// An "@" entry at the start of a line, even after blanks, ends the entry still open before it, and
// what was read of the open value is kept. This limits the damage of a lost brace to one entry.
TEST(BibtexReader, EntryThatNeverClosesEndsAtTheNextEntryOrTheInput) {
  std::int64_t unclosed = 0;
  EXPECT_EQ(Read("@article{a, title = {Open\n  @article{b, title = {Second}}\n"
                 "@article{c, title = {Third}, year = 2020\n",
                 1 << 20, &unclosed),
            (std::vector<std::string>{"TI=Open", "TI=Second", "TI=Third | PY=2020"}));
  // Entry a is ended by b and entry c by the end of the input; b closes properly and is not
  // counted.
  EXPECT_EQ(unclosed, 2);
  EXPECT_EQ(Read("@article{a, title = \"never"), (std::vector<std::string>{"TI=never"}));
  // A skipped block that never closes must not swallow the entries after it, so the same rule
  // holds for @comment.
  EXPECT_EQ(Read("@comment{ open\n@article{b, title = {After}}"),
            (std::vector<std::string>{"TI=After"}));
}

TEST(BibtexReader, KeepsWhatTheFieldsCanTakeOfAValueThatGoesOnAndOn) {
  // One line of 8 MB in one value, handed over in pieces as the input's
  // buffer holds it: the abstract keeps its limit, the rest is dropped.
  std::vector<Citation> got;
  // The citations are copied here, not described, because the checks below look at single fields
  // after the reader has finished.
  BibtexReader reader([&got](Citation& c) { got.push_back(c); });
  reader.Piece("@article{k, title = {T}, abstract = {");
  const std::string chunk(1 << 16, 'a');
  // 128 pieces of 65,536 bytes make 8,388,608 bytes, with no LineEnd between them, so the reader
  // cannot count on a line break to bound what it holds.
  for (int i = 0; i < 128; ++i) reader.Piece(chunk);
  reader.Piece("}, year = {2001}}");
  reader.LineEnd();
  reader.Finish();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_LE(got[0].abstract.size(), kKeptAbstractBytes);
  // The lower bound catches a reader that meets the limit by throwing the long value away.
  EXPECT_GE(got[0].abstract.size(), kKeptAbstractBytes / 2);
  EXPECT_TRUE(got[0].shortened);
  EXPECT_EQ(got[0].year, "2001");  // the entry goes on after the long value

  // Blanks beyond the limit are no loss.
  got.clear();
  BibtexReader blanks([&got](Citation& c) { got.push_back(c); });
  blanks.Piece("@article{k, title = {T");
  // These 4 MB of blanks stand inside the title. A run of blanks counts as one in the record, so
  // dropping the surplus must not mark the citation as shortened.
  for (int i = 0; i < 64; ++i) blanks.Piece(std::string(1 << 16, ' '));
  blanks.Piece("}}");
  blanks.Finish();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].shortened);
}

TEST(BibtexReader, AnAuthorFieldCutShortLosesItsBrokenLastName) {
  std::string field;
  // The field grows to at least six times the kept size, so the cut is certain to fall among the
  // numbered names and "Last, Z" lies far beyond it.
  for (int i = 0; field.size() < 6 * kKeptFieldBytes; ++i)
    field += "Name" + std::to_string(i) + ", Given and ";
  std::vector<Citation> got;
  BibtexReader reader([&got](Citation& c) { got.push_back(c); });
  reader.Piece("@article{k, author = {" + field + "Last, Z}}");
  reader.Finish();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].shortened);
  // An empty list would make front() undefined and would let the loop over the names pass without
  // checking one.
  ASSERT_FALSE(got[0].authors.empty());
  // The names are lost from the end of the field, so the first one has to survive.
  EXPECT_EQ(got[0].authors.front(), "Name0, Given");
  // Every name kept is whole.
  for (const std::string& a : got[0].authors) EXPECT_TRUE(a.ends_with(", Given")) << a;
}

}  // namespace
}  // namespace refshift
