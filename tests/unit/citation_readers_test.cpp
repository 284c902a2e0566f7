// The readers of RIS, Web of Science and EndNote downloads: the sample
// downloads of samples/ and their import files, and each reader's quirks on
// small inputs.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "convert/citation_conversion.h"
#include "convert/conversion.h"
#include "convert/input_kind.h"
#include "convert/ris_reader.h"
#include "platform/text_file.h"
#include "test_files.h"

namespace refshift {
namespace {

const std::string kSamples = std::string(REFSHIFT_SOURCE_DIR) + "/samples";
const std::string kTool = std::string(REFSHIFT_BINARY_DIR) + "/refshift-convert";

struct Converted {
  std::string output;
  InputKind kind = InputKind::kMedline;
  std::int64_t records = 0;
  std::int64_t shortened = 0;
  std::int64_t lines = 0;
};

// Converts a file as both programs do: its kind from its start.
Converted Convert(const std::filesystem::path& input, const std::filesystem::path& output,
                  const std::string& subject = "Sample subject", bool keepBytes = false) {
  TextReader reader;
  TextWriter writer;
  EXPECT_TRUE(reader.Open(input.string()).ok());
  EXPECT_TRUE(writer.Create(output.string()).ok());
  ConversionState state;
  Converted c;
  c.kind = DetectInputKind(reader).kind;
  state.inputType = InputKindName(c.kind);
  state.subjectText = subject;
  state.keepBytes = keepBytes;
  state.input = &reader;
  state.output = &writer;
  ConvertLines(state);
  FinishImportFile(state);
  reader.Close();
  writer.Close();
  c.output = ReadAll(output);
  c.records = state.recordCount;
  c.shortened = state.shortenedCount;
  c.lines = state.lineCount;
  return c;
}

// The import file of a download given as its text.
Converted ConvertText(const std::string& text, bool keepBytes = false) {
  TempDir dir("citation_readers");
  WriteAll(dir / "in", text);
  return Convert(dir / "in", dir / "out", "", keepBytes);
}

std::string Dos(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

TEST(CitationSamples, EachGivesItsImportFile) {
  struct Sample {
    const char* input;
    const char* golden;
    InputKind kind;
  };
  const Sample samples[] = {
      {"SCOPUS.RIS", "SCOPUS.TVA", InputKind::kRis},
      {"OVID.RIS", "OVID.TVA", InputKind::kRis},
      {"WOS.CIW", "WOS.TVA", InputKind::kWebOfScience},
      {"ENDNOTE.ENW", "ENDNOTE.TVA", InputKind::kEndnote},
      {"BIBTEX.BIB", "BIBTEX.TVA", InputKind::kBibtex},
      {"EFETCH.XML", "EFETCH.TVA", InputKind::kPubmedXml},
  };
  TempDir dir("citation_samples");
  for (const Sample& s : samples) {
    const std::string expected = ReadAll(kSamples + "/" + s.golden);
    ASSERT_FALSE(expected.empty()) << s.golden;
    const Converted c = Convert(kSamples + "/" + s.input, dir / "out.tva");
    EXPECT_EQ(c.kind, s.kind) << s.input;
    EXPECT_EQ(c.output, expected) << s.input;
    // The tool finds the kind the same way.
    const std::string command = kTool + " -q -s 'Sample subject' -o " +
                                (dir / "tool.tva").string() + " " + kSamples + "/" + s.input;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(ReadAll(dir / "tool.tva"), expected) << s.input;
  }
}

// Ovid's downloads write the number before each record in angle brackets
// ("<1. >"): the sample with its numbers written so is found to be RIS and
// gives the same import file; a number after a record that lost its ER
// stays out of that record's last field.
TEST(CitationSamples, OvidsBracketedRecordNumbers) {
  const std::string plain = ReadAll(kSamples + "/OVID.RIS");
  std::string bracketed;
  int numbers = 0;
  for (std::size_t at = 0; at < plain.size();) {
    std::size_t end = plain.find("\r\n", at);
    end = end == std::string::npos ? plain.size() : end + 2;
    std::string line = plain.substr(at, end - at);
    if (IsRecordNumberLine(line.substr(0, line.size() - 2))) {
      line = "<" + line.substr(0, line.find('.')) + ". >\r\n";
      ++numbers;
    }
    bracketed += line;
    at = end;
  }
  ASSERT_GE(numbers, 3);
  ASSERT_NE(bracketed.find("\r\n<3. >\r\n"), std::string::npos);
  TempDir dir("ovid_numbers");
  WriteAll(dir / "OVID.RIS", bracketed);
  const Converted c = Convert(dir / "OVID.RIS", dir / "out.tva");
  EXPECT_EQ(c.kind, InputKind::kRis);
  EXPECT_EQ(c.output, ReadAll(kSamples + "/OVID.TVA"));
}

// Runs the tool in dir with its arguments; gives its exit status and what
// it wrote on the standard error.
std::pair<int, std::string> RunTool(const TempDir& dir, const std::string& arguments) {
  const std::string command =
      kTool + " " + arguments + " 2>" + (dir / "err").string() + " >" + (dir / "out").string();
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(dir / "err")};
}

TEST(CitationTool, KindsFoundForcedAndNoRecordsTold) {
  TempDir dir("citation_tool");
  const std::string ris = (dir / "a.txt").string();
  WriteAll(ris, Dos({"TY  - JOUR", "T1  - A title", "ER  - "}));  // no MEDLINE tag
  // Found from the start, named in the report.
  auto [status, err] = RunTool(dir, "-o " + (dir / "a.tva").string() + " " + ris);
  EXPECT_EQ(status, 0);
  EXPECT_NE(err.find("                 Input file type: RIS\n"), std::string::npos) << err;
  EXPECT_EQ(ReadAll(dir / "a.tva"), Dos({"**", "T1: A title", "**"}));
  // Forced: read as MEDLINE the file gives no record, which is told.
  std::tie(status, err) = RunTool(dir, "--from=medline -o " + (dir / "b.tva").string() + " " + ris);
  EXPECT_EQ(status, 0);
  EXPECT_NE(err.find("refshift-convert: no record found in " + ris + "\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("                 Input file type: MEDLINE\n"), std::string::npos) << err;
  EXPECT_NE(err.find("  No records: is this a citation download?\n"), std::string::npos) << err;
  EXPECT_EQ(ReadAll(dir / "b.tva"), "**\r\n");
  // -q leaves out the report, not the word on the missing records.
  std::tie(status, err) =
      RunTool(dir, "-q --from MEDLINE -o " + (dir / "b.tva").string() + " " + ris);
  EXPECT_EQ(err, "refshift-convert: no record found in " + ris + "\n");
  // An empty file, or one of a byte-order mark and blank lines, is no case.
  WriteAll(dir / "empty.txt", "\xEF\xBB\xBF\r\n\r\n");
  std::tie(status, err) =
      RunTool(dir, "-q -o " + (dir / "c.tva").string() + " " + (dir / "empty.txt").string());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "");
  // A kind that is not one.
  std::tie(status, err) = RunTool(dir, "--from=word " + ris);
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.find("unknown kind 'word' for --from (medline, ris, wos, bibtex, endnote, "
                     "pubmed-xml)"),
            std::string::npos)
      << err;
}

// The interactive run shows its counter and acts on signals in the hook:
// it comes for the first line and every kHookEvery lines, as for MEDLINE.
TEST(CitationConversion, TheHookComesAsForMedline) {
  TempDir dir("citation_hook");
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "TY  - JOUR\r\nT1  - A title\r\nER  - \r\n";
  WriteAll(dir / "in", text);
  TextReader reader;
  TextWriter writer;
  ASSERT_TRUE(reader.Open((dir / "in").string()).ok());
  ASSERT_TRUE(writer.Create((dir / "out").string()).ok());
  ConversionState state;
  state.inputType = InputKindName(InputKind::kRis);
  state.input = &reader;
  state.output = &writer;
  std::vector<std::int64_t> hooked;
  ConvertLines(state, [&hooked](std::int64_t n) { hooked.push_back(n); });
  EXPECT_EQ(state.lineCount, 9000);
  EXPECT_EQ(state.recordCount, 3000);
  EXPECT_EQ(hooked, (std::vector<std::int64_t>{1, kHookEvery, 2 * kHookEvery}));
  writer.Close();
}

TEST(RisReader, RecordsAndTheirEnds) {
  // A record that lost its ER ends at the next TY, the last one at the end
  // of the input; a blank line or a record number between records is
  // nothing; an untagged line continues its field.
  const Converted c = ConvertText(Dos({
      "TY  - JOUR",
      "TI  - First",
      "TY  - JOUR",
      "TI  - Second",
      "continued",
      "ER  - ",
      "",
      "12. ",
      "TY  - JOUR",
      "T1  - Third",
      "AU  - Li, W.; Dou, Z.",
      "A2  - Editor, E.",
      "KW  - a b; c",
      "KW  - d",
      "N2  - notes",
      "AB  - abstract",
  }));
  EXPECT_EQ(c.output,
            Dos({"**", "T1: First", "**", "T1: Second continued", "**", "A1: Li W; Dou Z; Editor E",
                 "T1: Third", "DE: a-b c d", "N1: abstract", "**"}));
  EXPECT_EQ(c.records, 3);
}

TEST(RisReader, TheJournalIsTheBestTagPresent) {
  struct Case {
    std::vector<std::string> tags;
    const char* source;
  };
  const Case cases[] = {
      {{"JF  - Full", "T2  - Second", "JO  - Jo", "JA  - Ja", "J2  - J2"}, "PB: J2. 2020."},
      {{"JF  - Full", "T2  - Second", "JO  - Jo", "JA  - Ja"}, "PB: Ja. 2020."},
      {{"JF  - Full", "T2  - Second", "JO  - Jo"}, "PB: Jo. 2020."},
      {{"JF  - Full", "T2  - Second"}, "PB: Second. 2020."},
      {{"JF  - Full"}, "PB: Full. 2020."},
      {{"JF  - Full", "J2  - "}, "PB: Full. 2020."},  // an empty tag is no journal
  };
  for (const Case& k : cases) {
    std::vector<std::string> lines = {"TY  - JOUR", "PY  - 2020"};
    lines.insert(lines.end(), k.tags.begin(), k.tags.end());
    lines.push_back("ER  - ");
    EXPECT_EQ(ConvertText(Dos(lines)).output, Dos({"**", k.source, "**"})) << k.tags[0];
  }
}

TEST(RisReader, LongLinesAreReadWholeAndKeptWithinTheFields) {
  // A line far longer than any field, and NUL bytes, shorten the record and
  // nothing else.
  std::string huge = "AB  - ";
  for (int i = 0; i < 200000; ++i) huge += "word ";
  const Converted c =
      ConvertText(Dos({"TY  - JOUR", std::string("TI  - A\x01title") + '\0' + "with", huge,
                       "PY  - 2001", "UR  - " + std::string(3000000, 'x'), "ER  - "}));
  EXPECT_EQ(c.records, 1);
  EXPECT_EQ(c.shortened, 1);
  EXPECT_EQ(c.lines, 6);
  EXPECT_NE(c.output.find("N0: word word"), std::string::npos);
  EXPECT_NE(c.output.find("PB: 2001."), std::string::npos);
  EXPECT_NE(c.output.find("T1: A title with"), std::string::npos);  // control bytes are blanks
  // A long field that is not converted shortens nothing.
  const Converted d =
      ConvertText(Dos({"TY  - JOUR", "TI  - t", "UR  - " + std::string(30000, 'x')}));
  EXPECT_EQ(d.shortened, 0);
}

TEST(RisReader, FieldsAreDecodedWhole) {
  // One field in UTF-8, one in Windows-1252; --keep-bytes writes both as
  // UTF-8.
  const std::string text =
      Dos({"TY  - JOUR", "AU  - Jos\xC3\xA9, A.", "TI  - Caf\xE9 \x93noir\x94"});
  EXPECT_EQ(ConvertText(text).output, Dos({"**", "A1: Jos\x82 A", "T1: Caf\x82 \"noir\"", "**"}));
  EXPECT_EQ(ConvertText(text, true).output,
            Dos({"**", "A1: Jos\xC3\xA9 A", "T1: Caf\xC3\xA9 \xE2\x80\x9Cnoir\xE2\x80\x9D", "**"}));
}

std::string Lf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(WosReader, TagsContinuationsAndRecordEnds) {
  // Each AU line one author, continued by three blanks; AF only when AU is
  // missing; the article number for pages; FN, VR and EF around the records;
  // a record that lost its ER ends at the next PT. A keyword list wraps at
  // a blank, inside a keyword ("two three").
  const Converted c = ConvertText(Lf({
      "FN Clarivate Analytics Web of Science",
      "VR 1.0",
      "PT J",
      "AU Li, W",
      "   Dou, ZQ",
      "AF Li, Wei",
      "TI A title",
      "   over two lines",
      "SO JOURNAL OF THINGS",
      "J9 J THINGS",
      "PY 2020",
      "AR e12",
      "PT J",
      "AF Full, Name",
      "TI Second",
      "DE one; two",
      "   three",
      "ID FOUR",
      "ER",
      "",
      "EF",
  }));
  EXPECT_EQ(c.output,
            Dos({"**", "A1: Li W; Dou ZQ", "T1: A title over two lines", "PB: J THINGS. 2020:e12.",
                 "**", "A1: Full N", "T1: Second", "DE: one two-three FOUR", "**"}));
  EXPECT_EQ(c.records, 2);
}

TEST(EndnoteReader, TagsContinuationsAndRecordEnds) {
  // A record ends at a blank line or at the next %0; %K takes a keyword a
  // line; an untagged line continues its field; fields not converted are
  // skipped.
  const Converted c = ConvertText(Dos({
      "%0 Journal Article",
      "%A Li, W.",
      "%T A title",
      "continued",
      "%K one",
      "two; three",
      "%U http://example.org",
      "",
      "",
      "%0 Journal Article",
      "%T Second",
      "%0 Journal Article",
      "%T Third",
      "%J J. Things",
      "%D 2020 Mar",
  }));
  EXPECT_EQ(c.output, Dos({"**", "A1: Li W", "T1: A title continued", "DE: one two three", "**",
                           "T1: Second", "**", "T1: Third", "PB: J Things. 2020 Mar.", "**"}));
}

}  // namespace
}  // namespace refshift
