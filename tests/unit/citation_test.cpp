// The field forms of the downloads other than MEDLINE: authors, journals,
// months and sources as MEDLINE writes them, the decoding of a field, and the
// record a citation fills.

#include "convert/citation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/import_record.h"
#include "platform/text_encoding.h"

namespace refshift {
namespace {

TEST(CitationForms, AuthorsAsMedlineWritesThem) {
  struct Case {
    const char* written;
    const char* form;
  };
  const Case cases[] = {
      {"Rodríguez-Pastor, Ruth", "Rodríguez-Pastor R"},
      {"Luque-Larena, Juan José", "Luque-Larena JJ"},
      {"Tingley, M.W.", "Tingley MW"},
      {"Stillman, Andrew N. (andrew.stillman@example.org)", "Stillman AN"},
      {"Li, W.", "Li W"},
      {"Li, WQ", "Li WQ"},                        // initials already, as Web of Science writes them
      {"LI, WEI", "LI W"},                        // a name in capitals: its given name
      {"Dupont, Jean-Pierre", "Dupont JP"},       // a hyphenated given name
      {"Smith, John, Jr.", "Smith J Jr"},         // a suffix after a second comma
      {"de la Cruz, M. A.", "de la Cruz MA"},     // particles stay with the surname
      {"Müller,   élise", "Müller é"},            // a letter beyond ASCII stays as written
      {"Zhang, W. (ORCID 0000-0001", "Zhang W"},  // an unclosed parenthesis takes the rest
      {"WHO Collaborating Group", "WHO Collaborating Group"},  // a group, as written
      {"  Consortium   of  Things ", "Consortium of Things"},
      {"Smith", "Smith"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AuthorForm(c.written), c.form) << c.written;
}

TEST(CitationForms, InitialsOfLettersBeyondAscii) {
  EXPECT_EQ(AuthorForm("Luque-Larena, Émile Ángel"), "Luque-Larena ÉÁ");
}

TEST(CitationForms, JournalsWithoutTheDotsOfAbbreviations) {
  struct Case {
    const char* written;
    const char* form;
  };
  const Case cases[] = {
      {"Ecosyst. Health Sustain.", "Ecosyst Health Sustain"},
      {"Forest Ecol. Manage.", "Forest Ecol Manage"},
      {"Proc.Natl.Acad.Sci.", "Proc Natl Acad Sci"},
      {"N.Z. J. Ecol.", "N Z J Ecol"},
      {"Open Journal of Forestry", "Open Journal of Forestry"},
      {"Ver. 2.0 Reports", "Ver 2.0 Reports"},  // a dot between digits stays
      {"  J  Kidney\tRes ", "J Kidney Res"},
  };
  for (const Case& c : cases) EXPECT_EQ(JournalForm(c.written), c.form) << c.written;
}

TEST(CitationForms, MonthsAsThreeEnglishLetters) {
  struct Case {
    const char* written;
    const char* form;
  };
  const Case cases[] = {
      {"3", "Mar"},   {"03", "Mar"},    {"12", "Dec"},   {"13", ""},         {"0", ""},
      {"MAR", "Mar"}, {"march", "Mar"}, {"Sept", "Sep"}, {"Jan-Feb", "Jan"}, {"Mayday", ""},
      {"Spring", ""}, {"", ""},         {"Ma", ""},      {"Dec.", "Dec"},
  };
  for (const Case& c : cases) EXPECT_EQ(MonthForm(c.written), c.form) << c.written;
}

TEST(CitationForms, DatesGiveYearAndMonth) {
  struct Case {
    const char* written;
    const char* year;
    const char* month;
  };
  const Case cases[] = {
      {"2020/03/15/", "2020", "03"},   {"2020///", "2020", ""},
      {"2020-03-15", "2020", "03"},    {"2020 Mar 15", "2020", "Mar"},
      {"2020 Jan-Feb", "2020", "Jan"}, {"MAR 15 2019", "2019", "MAR"},
      {"Spring 2018", "2018", ""},     {"", "", ""},
  };
  for (const Case& c : cases) {
    Citation citation;
    citation.TakeDate(c.written);
    EXPECT_EQ(citation.year, c.year) << c.written;
    EXPECT_EQ(citation.month, c.month) << c.written;
  }
  // The first date given stays: PY before DA.
  Citation citation;
  citation.TakeDate("2019");
  citation.TakeDate("2020/05/01");
  EXPECT_EQ(citation.year, "2019");
  EXPECT_EQ(citation.month, "05");
}

TEST(CitationForms, SourcesAsMedlineWritesThem) {
  struct Case {
    const char* journal;
    const char* year;
    const char* month;
    const char* volume;
    const char* issue;
    const char* pages;
    const char* lastPage;
    const char* source;
  };
  const Case cases[] = {
      {"Forest Ecol. Manage.", "2020", "", "455", "", "117694", "",
       "Forest Ecol Manage. 2020;455:117694."},
      {"Open Journal of Forestry", "2020", "", "10", "1", "110", "123",
       "Open Journal of Forestry. 2020;10(1):110-123."},
      {"J Kidney Res", "1990", "3", "12", "3", "45-9", "", "J Kidney Res. 1990 Mar;12(3):45-9."},
      {"J Kidney Res", "", "3", "12", "", "", "", "J Kidney Res. 12."},  // no month without a year
      {"", "2020", "", "10", "", "5", "", "2020;10:5."},
      {"Journal", "", "", "", "", "", "", "Journal."},
      {"Journal", "2021", "", "", "2", "e12", "", "Journal. 2021;(2):e12."},
      {"Journal", "2021", "", "", "", "1", "9", "Journal. 2021:1-9."},
      {"Journal", "2021", "", "", "", "", "9", "Journal. 2021:9."},
      {"Journal", "2021", "", "", "", "110-123", "123", "Journal. 2021:110-123."},
      {"", "", "", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    Citation citation;
    citation.OfferJournal(0, c.journal);
    citation.year = c.year;
    citation.month = c.month;
    citation.volume = c.volume;
    citation.issue = c.issue;
    citation.pages = c.pages;
    citation.lastPage = c.lastPage;
    EXPECT_EQ(SourceForm(citation), c.source) << c.journal << " " << c.year;
  }
}

TEST(CitationForms, TheBestJournalOfferedIsKept) {
  Citation c;
  c.OfferJournal(3, "Journal of Forestry");
  c.OfferJournal(1, "J. For.");
  c.OfferJournal(2, "Jour For");
  c.OfferJournal(0, "  ");  // an empty one is no offer
  EXPECT_EQ(c.journal, "J. For.");
}

TEST(CitationFields, EachFieldIsDecodedWhole) {
  EXPECT_EQ(DecodeFieldText("Jos\xC3\xA9"), "José");                // UTF-8
  EXPECT_EQ(DecodeFieldText("Jos\xE9"), "José");                    // Windows-1252
  EXPECT_EQ(DecodeFieldText("\x93quoted\x94 \x80"), "“quoted” €");  // its 0x80-0x9F
  EXPECT_EQ(DecodeFieldText("a\x81"
                            "b\x8D"
                            "c"),
            "a?b?c");                                           // its undefined bytes
  EXPECT_EQ(DecodeFieldText("\xC3\xA9 and \xE9"), "Ã© and é");  // judged whole
}

TEST(CitationFields, KeptWithinTheirLimitsAtACharacter) {
  Citation c;
  std::string field = "ab";
  AppendKept(field,
             "cd\xC3\xA9"
             "f",
             5, c);  // the é would be cut in two
  EXPECT_EQ(field, "abcd");
  EXPECT_TRUE(c.shortened);
  Citation d;
  std::string other = "abc";
  AppendKept(other, "de   ", 5, d);  // only blanks are dropped
  EXPECT_EQ(other, "abcde");
  EXPECT_FALSE(d.shortened);
  for (std::size_t i = 0; i < kKeptNames + 1; ++i) AddKept(d.authors, "X, Y", d);
  EXPECT_EQ(d.authors.size(), kKeptNames);
  EXPECT_TRUE(d.shortened);
}

TEST(CitationFields, ClearedNamesLeaveNothingInTheNextOnes) {
  Citation c;
  const std::string longName(kKeptFieldBytes + 10, 'n');
  for (const std::string name : {"A very long name of an author, Jr.", " Short", "  "})
    AddKept(c.authors, name, c);
  AddKept(c.keywords, longName, c);  // its storage is let go
  std::vector<std::string> beside{"An author kept beside the citation"};
  c.Spare(beside);
  EXPECT_TRUE(beside.empty());
  c.Clear();
  EXPECT_TRUE(c.authors.empty());
  EXPECT_TRUE(c.keywords.empty());
  EXPECT_FALSE(c.shortened);
  // A name longer than is kept, in reused storage: cut at the same limit.
  AddKept(c.keywords, longName, c);
  EXPECT_EQ(c.keywords, std::vector<std::string>{longName.substr(0, kKeptFieldBytes)});
  EXPECT_TRUE(c.shortened);
  c.shortened = false;
  for (const std::string name : {"X", "Yy", "Z, Q"}) AddKept(c.authors, name, c);
  AddKept(beside, "B", c);
  EXPECT_EQ(c.authors, (std::vector<std::string>{"X", "Yy", "Z, Q"}));
  EXPECT_EQ(beside, std::vector<std::string>{"B"});
  EXPECT_FALSE(c.shortened);
}

std::string Words(std::size_t count, const std::string& word) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += (i ? " " : "") + word;
  return s;
}

TEST(CitationRecord, FieldsAsMedlineLinesWouldFillThem) {
  Citation c;
  c.authors = {"Li, W.", "Dou, Z.", "Rodríguez-Pastor, Ruth"};
  c.title = "Tree\nmortality  in\tforests";
  c.keywords = {"Tree mortality", "Drought"};
  c.OfferJournal(0, "Forest Ecol. Manage.");
  c.year = "2020";
  c.volume = "455";
  c.pages = "117694";
  c.abstract = "We measured.";
  ImportRecord r;
  EXPECT_FALSE(FillRecord(r, c, false));
  EXPECT_EQ(r.a1.view(), "Li W; Dou Z; Rodr\xA1guez-Pastor R");  // í in code page 437
  EXPECT_EQ(r.t1.view(), "Tree mortality in forests");
  EXPECT_EQ(r.pb.view(), "Forest Ecol Manage. 2020;455:117694.");
  EXPECT_EQ(r.de.view(), " Tree-mortality Drought");
  EXPECT_EQ(r.n[0].view(), "We measured.");

  ImportRecord u;
  FillRecord(u, c, true);  // --keep-bytes: the decoded text as UTF-8
  EXPECT_EQ(u.a1.view(), "Li W; Dou Z; Rodríguez-Pastor R");
}

TEST(CitationRecord, AuthorsOverflowIntoA2AsTheirLinesWould) {
  Citation c;
  // Each line "AU  - AuthorX J" is 15 characters: six names fit into A1
  // (64 characters), the seventh would make 79 with it.
  for (char x = 'A'; x < 'A' + 14; ++x) c.authors.push_back(std::string("Author") + x + ", J.");
  ImportRecord r;
  EXPECT_TRUE(FillRecord(r, c, false));  // A2 is cut at 70
  EXPECT_EQ(r.a1.view(), "AuthorA J; AuthorB J; AuthorC J; AuthorD J; AuthorE J; AuthorF J");
  EXPECT_EQ(r.a2.size(), 70u);
  EXPECT_EQ(r.a2.view().substr(0, 20), "AuthorG J; AuthorH J");
}

TEST(CitationRecord, LongTextWrapsAcrossItsFields) {
  Citation c;
  c.title = Words(100, "word");          // 499 characters
  c.abstract = Words(300, "abcdefghi");  // 2999 characters: more than ten lines take
  ImportRecord r;
  EXPECT_TRUE(FillRecord(r, c, false));
  EXPECT_EQ(r.t1.size(), 249u);
  EXPECT_EQ(r.t2.size(), 249u);
  EXPECT_EQ(r.t3.view(), "");
  for (std::size_t i = 0; i < kAbstractFields; ++i) EXPECT_EQ(r.n[i].size(), 69u) << i;

  Citation fits;
  fits.abstract = Words(50, "abcdefghi");  // seven words a line: eight lines
  ImportRecord f;
  EXPECT_FALSE(FillRecord(f, fits, false));
  EXPECT_EQ(f.n[7].view(), "abcdefghi");
  EXPECT_TRUE(f.n[8].empty());
}

TEST(CitationRecord, KeywordsDropWhatDoesNotFitAsSubjectLinesWould) {
  Citation c;
  c.keywords = {std::string(60, 'a'), std::string(20, 'b'), "short"};
  ImportRecord r;
  EXPECT_TRUE(FillRecord(r, c, false));
  EXPECT_EQ(r.de.view(), " " + std::string(60, 'a') + " short");
}

// Every run of blanks, tabs, line ends and control bytes is one blank, none
// at either end, wherever in the text it stands (the text is looked at
// eight bytes at a time).
TEST(CitationRecord, BlanksAndControlsBecomeOneBlank) {
  auto reference = [](const std::string& text) {
    std::string out;
    bool blank = false;
    for (const char c : text) {
      if (static_cast<unsigned char>(c) <= ' ' || c == 127) {
        blank = !out.empty();
        continue;
      }
      if (blank) out += ' ';
      blank = false;
      out += c;
    }
    return out;
  };
  // A short text, and one long enough to be looked at 32 bytes at a time.
  const std::string sentence = "Tree mortality in temperate forests of Europe";
  const std::string bases[] = {sentence, sentence + " and " + sentence + " and " + sentence};
  const std::string inserts[] = {"  ", "\t", "\n   ", std::string(1, '\0'), "\x7f", " \x01 "};
  for (const std::string& base : bases) {
    for (const std::string& insert : inserts) {
      for (std::size_t at = 0; at <= base.size(); ++at) {
        Citation c;
        c.title = base.substr(0, at) + insert + base.substr(at);
        ImportRecord r;
        FillRecord(r, c, false);
        EXPECT_EQ(r.t1.view(), reference(c.title)) << at;
      }
    }
  }
  Citation c;
  c.title = "        Eight blanks first, then more  than one    blank, and at the end        ";
  ImportRecord r;
  FillRecord(r, c, false);
  EXPECT_EQ(r.t1.view(), "Eight blanks first, then more than one blank, and at the end");
}

// Text beyond ASCII is written as the one conversion to code page 437
// writes it, also where a combining mark follows a letter (it composes with
// it) or a character gives more than one byte or none.
TEST(CitationRecord, TextBeyondAsciiIsWrittenAsItsConversionWritesIt) {
  std::vector<std::string> texts = {
      "Caf\xC3\xA9 au lait",   // one byte
      "Cafe\xCC\x81 au lait",  // e and a combining acute: the same
      "\xC3\x98stergaard",     // a letter without a code of its own
      "\xC2\xA9 2021",         // (C): several bytes
      "a \xE2\x80\x93 b",      // three bytes in UTF-8
      "\xCC\x81"
      "alone",  // a mark without a letter
  };
  for (unsigned cp = 0x80; cp < 0x800; ++cp) {  // every character of two bytes, between letters
    texts.push_back(std::string("a") + static_cast<char>(0xC0 | (cp >> 6)) +
                    static_cast<char>(0x80 | (cp & 0x3F)) + "b");
  }
  for (const std::string& text : texts) {
    Citation c;
    c.title = text;
    ImportRecord r;
    FillRecord(r, c, false);
    EXPECT_EQ(r.t1.view(), Utf8ToCp437(text)) << text;
  }
  // A character beyond ASCII far before blanks to collapse, in short and in
  // long texts.
  for (std::size_t length = 1; length <= 100; ++length) {
    const std::string start = "Caf\xC3\xA9 " + std::string(length, 'x');
    Citation c;
    c.title = start + "  end";
    ImportRecord r;
    FillRecord(r, c, false);
    EXPECT_EQ(r.t1.view(), Utf8ToCp437(start + " end")) << length;
  }
}

TEST(CitationRecord, KeepBytesNeverCutsACharacter) {
  Citation c;
  std::string word;
  for (int i = 0; i < 40; ++i) word += "é";  // 80 bytes without a blank
  c.abstract = word;
  ImportRecord r;
  FillRecord(r, c, true);
  EXPECT_EQ(r.n[0].size(), 70u);
  EXPECT_EQ(r.n[1].size(), 10u);
}

}  // namespace
}  // namespace refshift
