// Telling a download's kind from the start of its file, and the kinds' names.

#include "convert/input_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text_file.h"
#include "test_files.h"

namespace refshift {
namespace {

// Checks how a download's format is told from its opening text, and how each format maps to and
// from its display name and its short word. Table rows give DetectInputKind a string plus a flag
// saying whether the input ends there, and the Detection that comes back carries a kind and an
// empty mark. Another test runs the TextReader overload on real files, where detection has to come
// before the first ReadLine and must leave the reader's position alone. Text that matches no other
// format comes out as kMedline, so the near misses matter as much as the hits.
TEST(InputKindDetection, TheStartOfTheFileTells) {
  using K = InputKind;
  struct Case {
    const char* name;
    std::string start;
    K kind;
  };
  const std::string bom = "\xEF\xBB\xBF";
  // Lines before the deciding one are passed over only in certain shapes. "1." and "<1. >" may
  // stand before a RIS tag, but "12" without its dot may not, so that row stays kMedline although
  // a TY line follows. Scopus's two heading lines may precede an @ARTICLE entry, while a tag line
  // such as "AU  - Li W" ahead of it settles on kMedline.
  const Case cases[] = {
      {"RIS", "TY  - JOUR\r\nAU  - Li, W.\r\n", K::kRis},
      {"RIS with a BOM", bom + "TY  - JOUR\r\n", K::kRis},
      {"RIS after blank lines", "\r\n  \r\n\r\nTY  - JOUR\n", K::kRis},
      {"Ovid's numbered RIS", "1.\r\nTY  - JOUR\r\n", K::kRis},
      {"Ovid's number with blanks", "  12. \r\nTY  - JOUR\r\n", K::kRis},
      {"Ovid's number in brackets", "<1. >\r\nTY  - JOUR\r\n", K::kRis},
      {"Ovid's brackets, blanks around", " < 12.> \r\n\r\n<13. >\r\nTY  - JOUR\r\n", K::kRis},
      {"RIS tag alone", "TY  -\r\n", K::kRis},
      {"Web of Science", "FN Clarivate Analytics Web of Science\nVR 1.0\nPT J\n", K::kWebOfScience},
      {"Web of Science from PT", "PT J\nAU Li, W\n", K::kWebOfScience},
      {"Web of Science PT with blanks", "PT B  \r\n", K::kWebOfScience},
      {"BibTeX", "@article{li2020,\n  title = {x}}\n", K::kBibtex},
      {"BibTeX after comments", "% Encoding: UTF-8\n\n%% more\n@ARTICLE (key,\n", K::kBibtex},
      {"BibTeX, a blank before the brace", "  @Article {key,\n", K::kBibtex},
      {"Scopus BibTeX with its header",
       "Scopus\nEXPORT DATE: 25 December 2026\n\n@ARTICLE{Li2020,\n", K::kBibtex},
      {"EndNote %0", "%0 Journal Article\n%A Li, W.\n", K::kEndnote},
      {"EndNote %A", "%A Li, W.\n%T Title\n", K::kEndnote},
      {"PubMed XML", "<?xml version=\"1.0\" ?>\n<!DOCTYPE PubmedArticleSet>\n<PubmedArticleSet>\n",
       K::kPubmedXml},
      {"PubMed XML with a BOM", bom + "<PubmedArticleSet><PubmedArticle>", K::kPubmedXml},
      {"PubMed XML from its DOCTYPE", "<!DOCTYPE PubmedArticleSet PUBLIC \"x\">\n", K::kPubmedXml},
      // Near misses: MEDLINE, as before.
      {"MEDLINE", "PMID- 123\r\nTI  - x\r\n", K::kMedline},
      {"MEDLINE from PT", "PT  - Journal Article\r\nTI  - x\r\n", K::kMedline},
      {"MEDLINE from AU", "AU  - Smith J\r\n", K::kMedline},
      {"MEDLINE from TY text", "TY  x\r\nTYPE: report\r\n", K::kMedline},
      {"TY without its dash", "TY - JOUR\r\n", K::kMedline},
      {"MEDLINE from % text", "% of patients\r\nAU  - Smith J\r\n", K::kMedline},
      {"%-tagged but no EndNote tag", "%X abstract first\r\n", K::kMedline},
      {"PT and a word", "PT Journal\r\n", K::kMedline},
      {"FN without its blank", "FNORD\r\n", K::kMedline},
      {"an @ without a brace", "@ home\r\n", K::kMedline},
      {"an e-mail address", "@ref: see\r\n", K::kMedline},
      {"an entry after a tag line", "PMID- 1\r\n@article{x,\r\n", K::kMedline},
      {"an entry after text and a tag line", "Results\r\nAU  - Li W\r\n@article{x,\r\n",
       K::kMedline},
      {"other XML", "<?xml version=\"1.0\"?>\n<rss></rss>\n", K::kMedline},
      {"PubmedArticle too far in",
       "<?xml version=\"1.0\"?>\n" + std::string(5000, ' ') + "<PubmedArticle>", K::kMedline},
      {"a number without its dot", "12\r\nTY  - JOUR\r\n", K::kMedline},
      {"brackets without the dot", "<12 >\r\nTY  - JOUR\r\n", K::kMedline},
      {"brackets round a word", "<ab. >\r\nTY  - JOUR\r\n", K::kMedline},
      {"brackets round nothing", "<. >\r\nTY  - JOUR\r\n", K::kMedline},
      {"Ovid's own tagged download", "<1. >\r\nVN  - Ovid Technologies\r\nDB  - Embase\r\n",
       K::kMedline},
      {"plain text", "Results of the search\r\n", K::kMedline},
  };
  for (const Case& c : cases) {
    const Detection d = DetectInputKind(c.start, true);
    EXPECT_EQ(d.kind, c.kind) << c.name;
    // A fallback to kMedline is not the same as finding nothing: each row holds some text, so
    // empty must stay false even where no format was recognised.
    EXPECT_FALSE(d.empty) << c.name;
  }
}

TEST(InputKindDetection, EmptyIsNothingButABomAndBlankLines) {
  EXPECT_TRUE(DetectInputKind("", true).empty);
  EXPECT_TRUE(DetectInputKind("\xEF\xBB\xBF", true).empty);
  EXPECT_TRUE(DetectInputKind("\xEF\xBB\xBF\r\n  \r\n\t\n", true).empty);
  // The tag after the Ctrl-Z would otherwise make this RIS.
  EXPECT_TRUE(DetectInputKind("\r\n\x1A"
                              "TY  - JOUR",
                              true)
                  .empty);                                 // Ctrl-Z ends the input
  // With the flag false, blank lines alone can't prove the input empty.
  EXPECT_FALSE(DetectInputKind("\r\n\r\n", false).empty);  // more may follow
  // Number lines are skipped in the search for a RIS tag, yet they still count as content.
  EXPECT_FALSE(DetectInputKind("1.\r\n", true).empty);     // a record number is text
  EXPECT_FALSE(DetectInputKind("<1. >\r\n", true).empty);
}

TEST(InputKindDetection, FromAReaderBeforeItsLinesAreRead) {
  TempDir dir("input_kind");
  WriteAll(dir / "a.ris",
           "\xEF\xBB\xBF"
           "TY  - JOUR\r\nER  - \r\n");
  TextReader reader;
  ASSERT_TRUE(reader.Open((dir / "a.ris").string()).ok());
  EXPECT_EQ(DetectInputKind(reader).kind, InputKind::kRis);
  std::string line;
  reader.ReadLine(line);
  // Detection only looks ahead, so the first line comes back whole, with its BOM and without its
  // line end.
  EXPECT_EQ(line,
            "\xEF\xBB\xBF"
            "TY  - JOUR");  // nothing was taken
  WriteAll(dir / "empty", "");
  TextReader empty;
  ASSERT_TRUE(empty.Open((dir / "empty").string()).ok());
  // No flag is passed here; the overload has to learn from the reader that the file has ended.
  EXPECT_TRUE(DetectInputKind(empty).empty);
}

TEST(InputKindNames, NamesAndWords) {
  struct Case {
    InputKind kind;
    const char* name;
    const char* word;
  };
  const Case cases[] = {
      {InputKind::kMedline, "MEDLINE", "medline"},
      {InputKind::kRis, "RIS", "ris"},
      {InputKind::kWebOfScience, "WEB OF SCIENCE", "wos"},
      {InputKind::kBibtex, "BIBTEX", "bibtex"},
      {InputKind::kEndnote, "ENDNOTE", "endnote"},
      {InputKind::kPubmedXml, "PUBMED XML", "pubmed-xml"},
  };
  for (const Case& c : cases) {
    // Name and kind must convert both ways, while the word is only looked up towards the kind.
    EXPECT_EQ(InputKindName(c.kind), c.name);
    EXPECT_EQ(InputKindOfName(c.name), c.kind);
    EXPECT_EQ(InputKindOfWord(c.word), c.kind);
  }
  // Words match in capitals too, but names are exact: "ris" is a valid word and still no name.
  EXPECT_EQ(InputKindOfWord("RIS"), InputKind::kRis);
  EXPECT_EQ(InputKindOfWord("web"), std::nullopt);
  EXPECT_EQ(InputKindOfName("ris"), std::nullopt);
}

}  // namespace
}  // namespace refshift
