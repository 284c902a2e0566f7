// The PubMed XML reader: the elements of an efetch record that a citation
// takes, and XML that is broken, hostile or far too large.

#include "convert/pubmed_xml_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "citation_reader_support.h"

namespace refshift {
namespace {

// The citations of a text read as a file.
std::vector<std::string> Read(std::string_view text, std::size_t piece = 1 << 20) {
  // Declared before the reader because the callback below holds a reference to it and writes to it
  // while the text is being fed.
  std::vector<std::string> out;
  // Each citation becomes a string inside the callback, so nothing here depends on the Citation
  // after the call returns. Tests that need its separate fields, such as the abstract's size,
  // build a reader of their own.
  PubmedXmlReader reader([&out](Citation& c) { out.push_back(Describe(c)); });
  FeedText(reader, text, piece);
  return out;
}

// The message a reader gives up with, or "" when it reads the text.
std::string Refusal(std::string_view text) {
  // Only InputFormatError counts as a refusal. Any other exception passes through to the test
  // framework and fails the test, rather than being taken for a message.
  try {
    Read(text);
  } catch (const InputFormatError& e) {
    return e.message;
  }
  // An empty result makes the searches in the refusal tests fail, since no expected part is found
  // in it. A text that is wrongly accepted therefore shows up as a failure.
  return "";
}

// Wraps records in the declaration, DOCTYPE and root element. The text goes in as it is, without
// escaping, so a case can pass several records, a book article or broken markup.
std::string Set(std::string_view articles) {
  return "<?xml version=\"1.0\" ?>\n"
         "<!DOCTYPE PubmedArticleSet PUBLIC \"-//NLM//DTD PubMedArticle, 1st January 2024//EN\" "
         "\"https://dtd.nlm.nih.gov/ncbi/pubmed/out/pubmed_240101.dtd\">\n"
         "<PubmedArticleSet>\n" +
         std::string(articles) + "\n</PubmedArticleSet>\n";
}

// Builds one record with three places to insert raw XML: inside Article, after Article but still
// inside MedlineCitation (MeSH headings, investigators), and after MedlineCitation (PubmedData).
// The place matters, because the cases check that like-named elements elsewhere in a record are
// not mixed up.
std::string Article(std::string_view inArticle, std::string_view inCitation = "",
                    std::string_view after = "") {
  return "<PubmedArticle><MedlineCitation Status=\"MEDLINE\" Owner=\"NLM\">"
         "<PMID Version=\"1\">1</PMID><Article PubModel=\"Print\">" +
         std::string(inArticle) + "</Article>" + std::string(inCitation) + "</MedlineCitation>" +
         std::string(after) + "</PubmedArticle>";
}

// The cases set elements that must be ignored beside those that are taken. The journal case has
// the year 2020 in PubDate and 2019 in History, and expects PY=2020. Fallbacks are covered as
// well: an author without Initials gives "Doe, Jane Q", and the MedlineDate "1998 Dec-1999 Jan"
// gives the year 1998 and the month Dec.
TEST(PubmedXmlReader, TakesTheElementsOfARecord) {
  struct Case {
    std::string_view what;
    // An owning string, because Article returns a temporary that a string_view would outlive. The
    // other view in the struct points to a literal.
    std::string xml;
    std::string citation;
  } cases[] = {
      {"authors from LastName and Initials, with a suffix, or CollectiveName",
       Article("<AuthorList CompleteYN=\"Y\"><Author ValidYN=\"Y\"><LastName>Rodr\u00EDguez-Pastor"
               "</LastName><ForeName>Ruth</ForeName><Initials>R</Initials><AffiliationInfo>"
               "<Affiliation>Valladolid, Spain.</Affiliation></AffiliationInfo></Author>"
               "<Author><LastName>Smith</LastName><ForeName>John</ForeName><Initials>JA</Initials>"
               "<Suffix>Jr</Suffix></Author><Author><LastName>Doe</LastName><ForeName>Jane Q"
               "</ForeName></Author><Author><CollectiveName>WHO Study Group</CollectiveName>"
               "</Author></AuthorList>"),
       "AU=Rodr\u00EDguez-Pastor R; Smith JA Jr; Doe, Jane Q; WHO Study Group"},
      {"investigators and editors are no authors",
       Article("<AuthorList><Author><LastName>Kept</LastName><Initials>K</Initials></Author>"
               "</AuthorList>",
               "<InvestigatorList><Investigator><LastName>Left</LastName><Initials>L</Initials>"
               "</Investigator></InvestigatorList>"),
       "AU=Kept K"},
      {"the title with its inline elements' text, a superscript in parentheses",
       Article("<ArticleTitle>Fleas of <i>Rattus norvegicus</i> and CO<sub>2</sub> at 10<sup>3"
               "</sup> m.</ArticleTitle><VernacularTitle>Puces</VernacularTitle>"),
       "TI=Fleas of Rattus norvegicus and CO2 at 10(3) m."},
      {"a superscript of letters or digits in parentheses, a sign as it is",
       Article("<ArticleTitle>Ca<sup>2+</sup> in GeneReviews<sup>&#174;</sup> and "
               "m<sup><i>n</i></sup></ArticleTitle>"),
       "TI=Ca(2+) in GeneReviews\u00AE and m(n)"},
      {"a structured abstract, labels first, parts joined with a blank",
       Article("<Abstract><AbstractText Label=\"BACKGROUND\" NlmCategory=\"BACKGROUND\">Rats "
               "<i>bite</i>.</AbstractText><AbstractText Label=\"RESULTS\">p &lt; 0.05 &amp; "
               "&#x3b1;=1.</AbstractText><CopyrightInformation>(c) 2020</CopyrightInformation>"
               "</Abstract><OtherAbstract Type=\"Publisher\"><AbstractText>Not this."
               "</AbstractText></OtherAbstract>"),
       "AB=BACKGROUND: Rats bite. RESULTS: p < 0.05 & \u03B1=1."},
      {"an abstract of one part without a label",
       Article("<Abstract><AbstractText>Plain.</AbstractText></Abstract>"), "AB=Plain."},
      {"the source parts from the journal issue and the pagination",
       Article("<Journal><ISSN>1</ISSN><JournalIssue CitedMedium=\"Internet\"><Volume>10</Volume>"
               "<Issue>1</Issue><PubDate><Year>2020</Year><Month>Jan</Month><Day>15</Day>"
               "</PubDate></JournalIssue><Title>Open Journal of Forestry</Title>"
               "<ISOAbbreviation>Open J. For.</ISOAbbreviation></Journal>"
               "<Pagination><StartPage>110</StartPage><EndPage>123</EndPage>"
               "<MedlinePgn>110-23</MedlinePgn></Pagination>",
               "",
               "<PubmedData><History><PubMedPubDate PubStatus=\"received\"><Year>2019</Year>"
               "<Month>5</Month></PubMedPubDate></History></PubmedData>"),
       "JO=Open J. For. | PY=2020 | MO=Jan | VL=10 | IS=1 | PG=110-23"},
      {"the journal's title without an abbreviation, pages without MedlinePgn",
       Article("<Journal><JournalIssue><PubDate><MedlineDate>1998 Dec-1999 Jan</MedlineDate>"
               "</PubDate></JournalIssue><Title>Nature</Title></Journal><Pagination><StartPage>"
               "e7</StartPage><EndPage>e9</EndPage></Pagination>"),
       "JO=Nature | PY=1998 | MO=Dec | PG=e7 | EP=e9"},
      {"MeSH headings as MEDLINE's MH lines, major topics starred",
       Article("",
               "<MeshHeadingList><MeshHeading><DescriptorName UI=\"D1\" MajorTopicYN=\"N\">Animals"
               "</DescriptorName></MeshHeading><MeshHeading><DescriptorName MajorTopicYN=\"Y\">"
               "Blood Pressure</DescriptorName></MeshHeading><MeshHeading><DescriptorName "
               "MajorTopicYN=\"N\">Kidney</DescriptorName><QualifierName MajorTopicYN=\"N\">"
               "blood supply</QualifierName><QualifierName MajorTopicYN=\"Y\">physiology"
               "</QualifierName></MeshHeading></MeshHeadingList><KeywordList><Keyword>own"
               "</Keyword></KeywordList>"),
       "KW=Animals; *Blood Pressure; Kidney/blood supply/*physiology"},
      {"a book article: its title, authors and abstract; editors left out",
       "<PubmedBookArticle><BookDocument><Book><Publisher><PublisherName>P</PublisherName>"
       "</Publisher><BookTitle>Gene Reviews</BookTitle><PubDate><Year>1993</Year></PubDate>"
       "<AuthorList Type=\"editors\"><Author><LastName>Editor</LastName><Initials>E</Initials>"
       "</Author></AuthorList></Book><ArticleTitle>Chapter</ArticleTitle><AuthorList "
       "Type=\"authors\"><Author><LastName>Writer</LastName><Initials>W</Initials></Author>"
       "</AuthorList><Abstract><AbstractText>Text.</AbstractText></Abstract></BookDocument>"
       "</PubmedBookArticle>",
       "AU=Writer W | TI=Chapter | JO=Gene Reviews | PY=1993 | AB=Text."},
  };
  // Comparing the whole list checks two things at once: that a record gives exactly one citation,
  // and that its description has no field beyond the expected ones.
  for (const Case& c : cases)
    EXPECT_EQ(Read(Set(c.xml)), std::vector<std::string>{c.citation}) << c.what;
}

// A parser may hand over one run of text in several parts, and where it is split depends on the
// pieces fed. The result must not depend on that, so each piece size is compared with the text
// read whole.
TEST(PubmedXmlReader, PiecesAndLinesMakeNoDifference) {
  // The text is chosen to be split in awkward places: an inline element within a word, a line
  // break in the title, letters of two bytes in UTF-8, and a run of 3000 letters that spans about
  // 47 pieces of 64 bytes.
  const std::string xml =
      Set(Article("<ArticleTitle>A <i>t</i>itle\n over lines</ArticleTitle><Abstract>\n"
                  "<AbstractText Label=\"AIM\">\u00E9t\u00E9 " +
                  std::string(3000, 'w') + "</AbstractText></Abstract>") +
          "\n" + Article("<ArticleTitle>Second</ArticleTitle>"));
  const std::vector<std::string> whole = Read(xml);
  // Stops here if the reference itself is wrong; otherwise two equally empty results would agree
  // and the loop would pass.
  ASSERT_EQ(whole.size(), 2u);
  // With a piece of one byte, every tag and both bytes of each accented letter are split.
  for (std::size_t piece : {1, 2, 5, 64}) EXPECT_EQ(Read(xml, piece), whole) << piece;
}

TEST(PubmedXmlReader, RefusesXmlThatItCannotReadSafely) {
  std::string deep = "<PubmedArticleSet>";
  // With the root this makes 301 open elements, none of them closed. The expected message is the
  // one about nesting, so the depth has to be refused before the missing end tags are reported.
  for (int i = 0; i < 300; ++i) deep += "<a>";
  struct Case {
    std::string_view what;
    // A std::string so that it can hold a NUL. That case gives its length, 18 + 3 + 19 = 40 bytes,
    // since without it the literal would end at the NUL.
    std::string xml;
    std::string_view message;  // a part of the message
  } cases[] = {
      {"an entity declaration",
       "<!DOCTYPE x [<!ENTITY e \"text\">]><PubmedArticleSet>&e;</PubmedArticleSet>",
       "declares entities"},
      {"an external entity",
       "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><PubmedArticleSet>&e;"
       "</PubmedArticleSet>",
       "declares entities"},
      {"an external parameter entity",
       "<!DOCTYPE x [<!ENTITY % p SYSTEM \"http://example.org/x.dtd\"> %p;]>"
       "<PubmedArticleSet/>",
       "declares entities"},
      {"a billion laughs",
       "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><PubmedArticleSet>&c;</PubmedArticleSet>",
       "declares entities"},
      {"an entity that nothing declares", "<PubmedArticleSet>&nbsp;</PubmedArticleSet>",
       "undefined entity"},
      {"a tag that is never closed", Set(Article("<ArticleTitle>Open")).substr(0, 400),
       "not well formed"},
      {"a file cut off inside a tag", "<PubmedArticleSet><PubmedArticle><Med", "not well formed"},
      {"a NUL byte", std::string("<PubmedArticleSet>a\0b</PubmedArticleSet>", 40),
       "not well formed"},
      {"text that is no XML", "TY  - JOUR\nER  -\n", "not well formed"},
      {"elements nested deeper than any record", deep, "nests"},
  };
  for (const Case& c : cases) {
    const std::string message = Refusal(c.xml);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    // Every refusal must also give a position, whether it comes from the XML syntax or from a
    // limit or rule of the reader.
    EXPECT_NE(message.find("XML line "), std::string::npos) << c.what << ": " << message;
  }
}

TEST(PubmedXmlReader, ReadsTheDoctypeThatEfetchWrites) {
  // This DOCTYPE names an external DTD but declares nothing itself, so the refusal of entity
  // declarations must not be set off by a DOCTYPE alone.
  EXPECT_EQ(Read(Set(Article("<ArticleTitle>T</ArticleTitle>"))), std::vector<std::string>{"TI=T"});
  // The byte E9 is a whole letter in ISO-8859-1 but not valid UTF-8 here. The declared encoding
  // has to be followed, and the title comes out in UTF-8.
  EXPECT_EQ(Read("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PubmedArticleSet>"
                 "<PubmedArticle><MedlineCitation><Article><ArticleTitle>caf\xE9</ArticleTitle>"
                 "</Article></MedlineCitation></PubmedArticle></PubmedArticleSet>"),
            std::vector<std::string>{"TI=caf\u00E9"});
  // Blank lines before the declaration (a file saved by a script or a
  // browser) are no part of the document.
  EXPECT_EQ(Read("\n \r\n\t" + Set(Article("<ArticleTitle>T</ArticleTitle>"))),
            std::vector<std::string>{"TI=T"});
  // and a fault is told where it stands in the file.
  EXPECT_NE(Refusal("\n\n<PubmedArticleSet>\n<a></b>\n</PubmedArticleSet>")
                .find("mismatched tag (XML line 4,"),
            std::string::npos);
}

TEST(PubmedXmlReader, KeepsWhatTheFieldsTakeOfTextThatGoesOnAndOn) {
  // Whole citations are kept instead of descriptions, because the checks need the abstract's
  // length and the shortened flag.
  std::vector<Citation> got;
  PubmedXmlReader reader([&got](Citation& c) { got.push_back(c); });
  reader.Piece(
      "<PubmedArticleSet><PubmedArticle><MedlineCitation><Article><Abstract>"
      "<AbstractText>");
  // 65,536 bytes, fed 256 times, make 16,777,216 bytes inside a single AbstractText. Unlike the
  // comment in the next test, long element text is cut and not refused.
  const std::string chunk(1 << 16, 'a');
  for (int i = 0; i < 256; ++i) reader.Piece(chunk);  // 16 MB of text on one line
  reader.Piece(
      "</AbstractText></Abstract><ArticleTitle>After</ArticleTitle></Article>"
      "</MedlineCitation></PubmedArticle></PubmedArticleSet>");
  reader.Finish();
  // Guards the got[0] below, which would be out of range if no citation had arrived.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_LE(got[0].abstract.size(), kKeptAbstractBytes);
  EXPECT_TRUE(got[0].shortened);
  // The title stands after the oversized abstract, so this shows that reading goes on normally
  // once text has been dropped.
  EXPECT_EQ(got[0].title, "After");
}

TEST(PubmedXmlReader, RefusesOnePieceLargerThanItHolds) {
  // A comment is one piece for the parser: it is refused before it fills
  // the memory.
  PubmedXmlReader reader([](Citation&) {});
  // Stays empty if nothing is thrown, and the check at the end then fails.
  std::string message;
  try {
    // The comment is left open on purpose. Reaching the end of the input would be a fault too, but
    // the check accepts only the message about size.
    reader.Piece("<PubmedArticleSet><!--");
    const std::string chunk(1 << 20, 'c');
    // Offers up to 256 MiB. The exception is expected to leave this loop early, so the reader need
    // not be given the full amount.
    for (int i = 0; i < 256; ++i) reader.Piece(chunk);
    reader.Finish();
  } catch (const InputFormatError& e) {
    message = e.message;
  }
  EXPECT_NE(message.find("too large"), std::string::npos) << message;
}

}  // namespace
}  // namespace refshift
