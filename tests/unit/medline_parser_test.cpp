// The MEDLINE line parser and the conversion loop: whole inputs converted
// through files, and the split and replace routines on their own.

#include "convert/medline_parser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "convert/import_record.h"
#include "convert/string_helpers.h"

namespace refshift {
namespace {

std::string Dos(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

std::string Six(const std::string& text) { return "      " + text; }

// The calls of a run's hook: before the first line, for every multiple of
// kHookEvery, never more than kHookEvery lines apart, only for lines read.
void ExpectHookCalls(const std::vector<std::int64_t>& hooked, std::int64_t lines) {
  if (lines == 0) {
    // Only a byte-order mark alone is read as a line 1 that is no line.
    EXPECT_TRUE(hooked.empty() || hooked == std::vector<std::int64_t>{1});
    return;
  }
  ASSERT_FALSE(hooked.empty());
  EXPECT_EQ(hooked.front(), 1);
  for (std::size_t i = 1; i < hooked.size(); ++i) {
    EXPECT_GT(hooked[i], hooked[i - 1]);
    EXPECT_LE(hooked[i] - hooked[i - 1], kHookEvery);
  }
  EXPECT_LE(hooked.back(), lines);
  EXPECT_LT(lines - hooked.back(), kHookEvery);
  for (std::int64_t n = kHookEvery; n <= lines; n += kHookEvery)
    EXPECT_TRUE(std::binary_search(hooked.begin(), hooked.end(), n)) << n;
}

struct Result {
  std::string output;
  std::int64_t lines = 0;
  std::int64_t records = 0;
  std::int64_t shortened = 0;
};

class ConversionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/medline_parser_test.XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  static void TearDownTestSuite() { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Converts the bytes as a run does: the loop over the lines, then the
  // closing "**".
  static Result ConvertWith(const std::string& input, const std::string& subject,
                            const std::string& inputType, std::size_t bufferSize,
                            bool readAhead = false, bool keepBytes = false,
                            bool lineFields = false) {
    const std::string in = dir_ + "/IN.TXT";
    const std::string out = dir_ + "/OUT.TVA";
    std::ofstream(in, std::ios::binary) << input;
    TextReader reader(bufferSize);
    TextWriter writer;
    EXPECT_TRUE(reader.Open(in).ok());
    reader.ReadAhead(readAhead);
    EXPECT_TRUE(writer.Create(out).ok());
    ConversionState state;
    state.inputType = inputType;
    state.subjectText = subject;
    state.input = &reader;
    state.output = &writer;
    state.keepBytes = keepBytes;
    state.lineFields = lineFields;
    std::vector<std::int64_t> hooked;
    ConvertLines(state, [&hooked, &state](std::int64_t n) {
      EXPECT_EQ(n, state.lineCount);
      hooked.push_back(n);
    });
    ExpectHookCalls(hooked, state.lineCount);
    FinishImportFile(state);
    reader.Close();
    writer.Close();
    std::ifstream read(out, std::ios::binary);
    std::stringstream text;
    text << read.rdbuf();
    return {text.str(), state.lineCount, state.recordCount, state.shortenedCount};
  }

  // The same at several buffer sizes, which must all agree.
  static Result Convert(const std::string& input, const std::string& subject = "",
                        const std::string& inputType = "MEDLINE", bool lineFields = false) {
    const Result result = ConvertWith(input, subject, inputType, TextReader::kDefaultBufferSize,
                                      false, false, lineFields);
    for (std::size_t size : {3, 64}) {
      const Result small = ConvertWith(input, subject, inputType, size, false, false, lineFields);
      EXPECT_EQ(small.output, result.output) << "buffer " << size;
      EXPECT_EQ(small.lines, result.lines) << "buffer " << size;
      EXPECT_EQ(small.shortened, result.shortened) << "buffer " << size;
    }
    return result;
  }

  static std::string dir_;
};

std::string ConversionTest::dir_;

// The example block of a MEDLINE download and the record made from it.
const std::vector<std::string> kExampleBlock = {"AU  - Smith J",
                                                "AU  - Jones AB",
                                                "TI  - Blood flow in the",
                                                Six("kidney of rats."),
                                                "AB  - We measured flow.",
                                                Six("Flow rose."),
                                                "MH  - Blood Pressure",
                                                "MH  - Rats",
                                                "SO  - J Kidney Res 1990;12(3):45-9",
                                                ""};
const std::vector<std::string> kExampleRecord = {"**",
                                                 "A1: Smith J; Jones AB",
                                                 "T1: Blood flow in the",
                                                 "T2: kidney of rats.",
                                                 "PB: J Kidney Res 1990;12(3):45-9",
                                                 "DE: Blood-Pressure Rats",
                                                 "N1: We measured flow.",
                                                 "N2: Flow rose."};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ConversionTest, ExampleBlock) {
  const Result r = Convert(Dos(kExampleBlock));
  EXPECT_EQ(r.output, Dos(kExampleRecord + std::vector<std::string>{"**"}));
  EXPECT_EQ(r.lines, 10);
  EXPECT_EQ(r.records, 1);
}

TEST_F(ConversionTest, EveryBlockIsARecordAndTheSubjectGoesIntoEach) {
  const Result r = Convert(Dos(kExampleBlock + kExampleBlock), "Kidney");
  std::vector<std::string> record = kExampleRecord;
  record.insert(record.begin() + 5, "SU: Kidney");
  EXPECT_EQ(r.output, Dos(record + record + std::vector<std::string>{"**"}));
  EXPECT_EQ(r.records, 2);
  EXPECT_EQ(r.lines, 20);
}

TEST_F(ConversionTest, LineEndsAndEndOfInput) {
  // Bare line feeds end lines as well.
  std::string lf;
  for (const std::string& l : kExampleBlock) lf += l + "\n";
  EXPECT_EQ(Convert(lf).output, Convert(Dos(kExampleBlock)).output);

  // An empty input: only the closing line.
  Result r = Convert("");
  EXPECT_EQ(r.output, "**\r\n");
  EXPECT_EQ(r.lines, 0);
  EXPECT_EQ(r.records, 0);

  // A Ctrl-Z ends the input; the part of its line before it is the last line.
  r = Convert(Dos({"TI  - First title", ""}) + "TI  - Second\x1a" + Dos({"", "TI  - Third", ""}));
  EXPECT_EQ(r.output, Dos({"**", "T1: First title", "**", "T1: Second", "**"}));
  EXPECT_EQ(r.lines, 3);
}

TEST_F(ConversionTest, LongLinesReachTheParserCutAndAreCountedOnce) {
  const Result r = Convert(Dos({"TI  - " + std::string(300, 'x'), "", "SO  - S1"}));
  EXPECT_EQ(r.output, Dos({"**", "T1: " + std::string(249, 'x'), "**", "PB: S1", "**"}));
  EXPECT_EQ(r.lines, 3);
}

TEST_F(ConversionTest, CountsPastSixteenBits) {
  const Result r = Convert(std::string(70000, '\n'));
  EXPECT_EQ(r.lines, 70000);
  EXPECT_EQ(r.output, "**\r\n");
}

// A hook that throws (a signal that ends the run) ends the loop before the
// line it was called for, and leaves the reader there.
TEST_F(ConversionTest, AHookThatThrowsLeavesTheReaderAtItsLine) {
  const std::string in = dir_ + "/NUMBERS.TXT";
  {
    std::ofstream file(in, std::ios::binary);
    for (int i = 1; i <= 3 * kHookEvery; ++i) file << i << "\r\n";
  }
  for (const bool readAhead : {false, true}) {
    TextReader reader;
    ASSERT_TRUE(reader.Open(in).ok());
    reader.ReadAhead(readAhead);
    TextWriter writer;
    writer.OpenStandardOutput();
    ConversionState state;
    state.inputType = "MEDLINE";
    state.input = &reader;
    state.output = &writer;
    struct Stop {};
    EXPECT_THROW(ConvertLines(state,
                              [](std::int64_t n) {
                                if (n == 2 * kHookEvery) throw Stop{};
                              }),
                 Stop);
    EXPECT_EQ(state.lineCount, 2 * kHookEvery);
    std::string line;
    reader.ReadLine(line);
    EXPECT_EQ(line, std::to_string(2 * kHookEvery)) << "read ahead " << readAhead;
  }
}

TEST_F(ConversionTest, OnlyMedlineInputIsConverted) {
  const Result r = Convert(Dos(kExampleBlock), "", "medline");
  EXPECT_EQ(r.output, "**\r\n");
  EXPECT_EQ(r.records, 0);
  EXPECT_EQ(r.lines, 10);
}

// A UTF-8 download: every line that is valid UTF-8 with a character beyond
// ASCII is decoded into CP437 before the parser sees it, so that every limit
// counts characters and no character is cut in two; other lines pass byte
// for byte.
TEST_F(ConversionTest, Utf8LinesAreDecodedIntoCp437) {
  const std::string x248(248, 'x'), a69(69, 'a'), a68(68, 'a');
  std::string e28;  // 28 characters in 56 bytes
  for (int i = 0; i < 28; ++i) e28 += "\u00E9";
  std::string soft509;  // 1,018 bytes that write nothing
  for (int i = 0; i < 509; ++i) soft509 += "\u00AD";
  struct Case {
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> record;
  };
  const Case cases[] = {
      {"names and quotes",
       {"AU  - W\u00F6rmann B", "AU  - Kami\u0144ska M", "AU  - Kukie\u0142ka-Budny B",
        "TI  - \u201CCare\u201D \u2013 it\u2019s \u00A92017", ""},
       {"A1: W\x94rmann B; Kaminska M; Kukielka-Budny B", "T1: \"Care\" - it's (C)2017"}},
      {"the title cut at 249 characters, after a two-byte one",
       {"TI  - " + x248 + "\u00F6yz", ""},
       {"T1: " + x248 + "\x94"}},
      {"an abstract line wraps at 70 characters",
       {"TI  - Tt", "AB  - " + a69 + "\u0142\u0144b", ""},
       {"T1: Tt", "N1: " + a69 + "l", "N2: nb"}},
      {"a plain form is cut like any text",
       {"TI  - Tt", "AB  - " + a68 + "\u2026", ""},
       {"T1: Tt", "N1: " + a68 + ".."}},
      {"the author limit counts characters, not bytes",
       {"AU  - " + std::string(30, 'b'), "AU  - " + e28, ""},
       {"A1: " + std::string(30, 'b') + "; " + std::string(28, '\x82')}},
      {"a line that is not UTF-8 passes byte for byte",
       {"AU  - W\x94rmann B", "TI  - Caf\xE9 \xC3\xA9\xFF", ""},
       {"A1: W\x94rmann B", "T1: Caf\xE9 \xC3\xA9\xFF"}},
      {"a line is judged on all of it: a bad byte past 1,024 bytes keeps it bytes",
       {"TI  - \u00FC" + std::string(1100, '0') + "\xFF", ""},
       {"T1: \xC3\xBC" + std::string(247, '0')}},
      {"a valid line of any length is decoded",
       {"TI  - \u00FC" + std::string(1100, '0') + "\u00E9", ""},
       {"T1: \x81" + std::string(248, '0')}},
      {"removed characters do not count towards the 255",
       {"TI  - " + soft509 + "abc", ""},
       {"T1: abc"}},
      {"decomposed letters are composed before the table",
       {"AU  - Mo\u0308ller K", "TI  - Jose\u0301 and Ana\u0308", ""},
       {"A1: M\x94ller K", "T1: Jos\x82 and An\x84"}},
      {"combining marks left over are dropped",
       {"TI  - x\u0301y \u0301z \u0327", ""},
       {"T1: xy z "}},
  };
  for (const Case& c : cases) {
    const Result r = Convert(Dos(c.input));
    EXPECT_EQ(r.output,
              Dos(std::vector<std::string>{"**"} + c.record + std::vector<std::string>{"**"}))
        << c.name;
    EXPECT_EQ(r.lines, static_cast<std::int32_t>(c.input.size())) << c.name;
  }
}

TEST_F(ConversionTest, AByteOrderMarkStartingTheInputIsDropped) {
  const std::string bom = "\xEF\xBB\xBF";
  Result r = Convert(bom + Dos({"TI  - Title", ""}));
  EXPECT_EQ(r.output, Dos({"**", "T1: Title", "**"}));
  EXPECT_EQ(r.lines, 2);
  // A first line longer than 1,021 bytes is decoded all the same, not
  // written raw with a character split at its end.
  std::string e508;
  for (int i = 0; i < 508; ++i) e508 += "\u00E9";
  r = Convert(bom + Dos({"TI  - " + e508, ""}));
  EXPECT_EQ(r.output, Dos({"**", "T1: " + std::string(249, '\x82'), "**"}));
  EXPECT_EQ(r.shortened, 1);
  // A byte-order mark alone is no line.
  r = Convert(bom);
  EXPECT_EQ(r.output, "**\r\n");
  EXPECT_EQ(r.lines, 0);
  // Only at the start of the input.
  r = Convert(Dos({"", bom + "TI  - Title", ""}));
  EXPECT_EQ(r.output, Dos({"**", "T1: Title", "**"}));  // the marker is found anywhere
  r = Convert(Dos({"TI  - Aa", "AB  - " + bom + "xy", ""}));
  EXPECT_EQ(r.output, Dos({"**", "T1: Aa", "N1: xy", "**"}));  // a zero-width character there
}

TEST_F(ConversionTest, KeepingTheBytes) {
  auto keep = [](const std::string& input) {
    return ConvertWith(input, "", "MEDLINE", TextReader::kDefaultBufferSize, false, true).output;
  };
  // The line is read as 255 bytes; the title keeps the first byte of the
  // character cut there.
  EXPECT_EQ(keep(Dos({"TI  - " + std::string(248, 'x') + "\u00F6", ""})),
            Dos({"**", "T1: " + std::string(248, 'x') + "\xC3", "**"}));
  EXPECT_EQ(keep(Dos({"AU  - W\u00F6rmann B", ""})), Dos({"**", "A1: W\u00F6rmann B", "**"}));
  // A byte-order mark stays part of the first line.
  EXPECT_EQ(keep("\xEF\xBB\xBF" + Dos({"TI  - Tt", ""})), Dos({"**", "T1:  - Tt", "**"}));
}

struct BlockCase {
  const char* name;
  std::vector<std::string> input;
  std::vector<std::string> output;  // without the closing "**"
  // The same with the rules of the older layout, when it differs.
  std::vector<std::string> lineFields = {};
};

std::vector<BlockCase> BlockCases() {
  const std::string name40 = "Abcdefghijklmnopqrstuvwxyzabcdefghijk AB";  // 40 characters
  const std::string name66 = std::string(63, 'L') + " XY";                // 66 characters
  const std::string word80 = std::string(80, 'w');
  std::vector<std::string> twelve = {"AB  - Line 1"};
  for (int i = 2; i <= 12; ++i) twelve.push_back(Six("Line " + std::to_string(i)));
  return {
      {"a record of one field", {"TI  - Only a title", ""}, {"**", "T1: Only a title"}},
      {"one character is not written, two are",
       {"TI  - X", "", "TI  - XY", ""},
       {"**", "**", "T1: XY"}},
      {"authors overflow into A2, which is cut at 70",
       {"AU  - " + name40, "AU  - Second Author BC", "AU  - " + name40, "AU  - " + name40,
        "AU  - Ng K", ""},
       {"**", "A1: " + name40 + "; Second Author BC; Ng K",
        "A2: " + name40 + "; " + name40.substr(0, 70 - 42)}},
      {"a first author line longer than 70 goes to A2",
       {"AU  - " + name66 + "Z", "AU  - Short A", ""},
       {"**", "A1: Short A", "A2: " + name66 + "Z"}},
      {"A1 may fill up to 66",
       {"AU  - " + std::string(30, 'a'), "AU  - " + std::string(28, 'b'), "AU  - dddd", "AU  - cc",
        ""},
       {"**", "A1: " + std::string(30, 'a') + "; " + std::string(28, 'b') + "; dddd", "A2: cc"}},
      {"title and two continuations; the later ones join into T3",
       {"TI  - Title one", Six("two"), Six("three"), Six("four " + std::string(80, 't')), ""},
       {"**", "T1: Title one", "T2: two", "T3: three four"},
       {"**", "T1: Title one", "T2: two", "T3: three"}},
      {"T3 is cut at a blank; in the older layout, a third is ignored",
       {"TI  - Title one", Six("two"), Six("three " + std::string(80, 't')), Six("four"), ""},
       {"**", "T1: Title one", "T2: two", "T3: three"},
       {"**", "T1: Title one", "T2: two", "T3: three " + std::string(64, 't')}},
      {"a title continuation needs the title tag last",
       {"TI  - The title", "AU  - Writer A", Six("not a title"), ""},
       {"**", "A1: Writer A", "T1: The title"}},
      {"after a block end no continuation is a title line",
       {"TI  - T one", "", Six("orphan"), "SO  - Src", ""},
       {"**", "T1: T one", "**", "PB: Src"}},
      {"a twelve-line abstract fills N1 to N0",
       std::vector<std::string>{"TI  - Tt"} + twelve + std::vector<std::string>{""},
       {"**", "T1: Tt", "N1: Line 1", "N2: Line 2", "N3: Line 3", "N4: Line 4", "N5: Line 5",
        "N6: Line 6", "N7: Line 7", "N8: Line 8", "N9: Line 9", "N0: Line 10"}},
      {"No Abstract Available closes the abstract",
       {"TI  - Tt", "AB  - No Abstract Available", Six("not taken"), ""},
       {"**", "T1: Tt", "N1: No Abstract Available"}},
      {"a word longer than 70 is cut and carried; in the older layout, lost",
       {"TI  - Tt", "AB  - " + std::string(70, 'a') + "bbbbb", Six(std::string(75, 'c')), ""},
       {"**", "T1: Tt", "N1: " + std::string(70, 'a'), "N2: bbbbb", "N3: " + std::string(70, 'c'),
        "N4: ccccc"},
       {"**", "T1: Tt", "N1: " + std::string(70, 'a'), "N2: " + std::string(70, 'c')}},
      {"a second abstract line reopens the abstract",
       {"TI  - Tt", "AB  - No Abstract Available", "AB  - Real one", Six("more"), ""},
       {"**", "T1: Tt", "N1: Real one", "N2: more"}},
      {"a subject heading closes the abstract",
       {"TI  - Tt", "AB  - Abs", "MH  - Heart", Six("not abstract"), ""},
       {"**", "T1: Tt", "DE: Heart", "N1: Abs"}},
      {"a source continuation joins the source; in the older layout, the open abstract",
       {"TI  - Tt", "AB  - Abs", "SO  - Src", Six("more source"), ""},
       {"**", "T1: Tt", "PB: Src more source", "N1: Abs"},
       {"**", "T1: Tt", "PB: Src", "N1: Abs", "N2: more source"}},
      {"subject headings: blanks become dashes, too long ones are dropped",
       {"MH  - Blood Pressure", "MH  - " + std::string(56, 'h'), "MH  - Rats", ""},
       {"**", "DE: Blood-Pressure Rats"}},
      {"subject headings fill DE up to 76 with the line",
       {"MH  - " + std::string(40, 'a'), "MH  - " + std::string(30, 'b'),
        "MH  - " + std::string(29, 'c'), ""},
       {"**", "DE: " + std::string(40, 'a') + " " + std::string(29, 'c')}},
      {"a source of 100 characters without blanks",
       {"SO  - " + std::string(70, 's') + std::string(30, 'r'), ""},
       {"**", "PB: " + std::string(70, 's'), "P2: " + std::string(30, 'r')}},
      {"a source wraps at a blank",
       {"SO  - " + std::string(60, 'a') + " " + std::string(20, 'b') + " c", ""},
       {"**", "PB: " + std::string(60, 'a'), "P2: " + std::string(20, 'b') + " c"}},
      {"leading blanks and a long word leave PB empty",
       {"TI  - Tt", "SO  -    " + word80, ""},
       {"**", "T1: Tt", "P2: " + word80.substr(0, 70)}},
      {"a line with two markers is taken by the first in rank",
       {"TI  - about AU  - x", "MH  - SO  - y", ""},
       {"**", "A1: about AU  - x", "DE: SO----y"}},
      {"a marker anywhere in the line counts", {"XX  TI  - later", ""}, {"**", "T1:   - later"}},
      {"lines of other tags are ignored",
       {"PMID- 123", "LA  - eng", "DP  - 1990", "TI  - Tt", "PT  - Journal Article", ""},
       {"**", "T1: Tt"}},
      {"an abstract alone is not written at a blank line and joins the next record",
       {"AB  - Lonely", "", "TI  - Next", ""},
       {"**", "T1: Next", "N1: Lonely"}},
      {"a short line while nothing is pending is examined",
       {"AB  - aa", "   ", Six("bb"), "TI  - Tt", ""},
       {"**", "T1: Tt", "N1: aa", "N3: bb"}},
      {"short lines end blocks: up to 3 characters",
       {"TI  - T1", "123", "TI  - T2", "1234", ""},
       {"**", "T1: T1", "**", "T1: T2"}},
  };
}

TEST_F(ConversionTest, Blocks) {
  for (const BlockCase& c : BlockCases()) {
    const Result r = Convert(Dos(c.input));
    EXPECT_EQ(r.output, Dos(c.output + std::vector<std::string>{"**"})) << c.name;
    const Result old = Convert(Dos(c.input), "", "MEDLINE", true);
    EXPECT_EQ(old.output, Dos((c.lineFields.empty() ? c.output : c.lineFields) +
                              std::vector<std::string>{"**"}))
        << c.name << " (line fields)";
  }
}

// n words "abcd", one blank between: 5n - 1 characters.
std::string Words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += i == 0 ? "abcd" : " abcd";
  return s;
}

// The abstract's text runs on from field to field: each takes the first
// piece that fits into 70 characters, cut at a blank, and the rest is carried
// to the next line or, at the end of the block or at a subject heading, into
// the free fields. The older rules cut each line at 70 characters.
TEST_F(ConversionTest, AbstractTextIsCarriedIntoTheNextField) {
  struct Case {
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> fields;      // after "**" and "T1: Tt"
    std::vector<std::string> lineFields;  // the same by the older rules
    int shortened;
    int shortenedByLineFields;
  };
  const std::string x75(75, 'x');
  std::vector<std::string> ten = {"TI  - Tt", "AB  - " + Words(15)};
  for (int i = 0; i < 9; ++i) ten.push_back(Six(Words(15)));
  ten.push_back("");
  std::vector<std::string> tenFields, tenLineFields;
  for (const char* tag : {"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9", "N0"}) {
    tenFields.push_back(std::string(tag) + ": " + Words(14));
    tenLineFields.push_back(std::string(tag) + ": " + Words(14) + " ");
  }
  const Case cases[] = {
      {"a line of exactly 70 characters carries nothing",
       {"TI  - Tt", "AB  - " + Words(14) + "x", Six("tail"), ""},
       {"N1: " + Words(14) + "x", "N2: tail"},
       {"N1: " + Words(14) + "x", "N2: tail"},
       0,
       0},
      {"a line of 71 characters carries its last word",
       {"TI  - Tt", "AB  - " + Words(14) + " z", Six("tail"), ""},
       {"N1: " + Words(14), "N2: z tail"},
       {"N1: " + Words(14) + " ", "N2: tail"},
       0,
       1},
      {"a line of 200 characters fills three fields at the block end",
       {"TI  - Tt", "AB  - " + Words(40) + "e", ""},
       {"N1: " + Words(14), "N2: " + Words(14), "N3: " + Words(12) + "e"},
       {"N1: " + Words(14) + " "},
       0,
       1},
      {"the carried text is written when the input ends",
       {"TI  - Tt", "AB  - " + Words(14) + " last"},
       {"N1: " + Words(14), "N2: last"},
       {"N1: " + Words(14) + " "},
       0,
       1},
      {"a word longer than 70 starts a field of its own and is cut at 70",
       {"TI  - Tt", "AB  - Intro " + x75 + " end", ""},
       {"N1: Intro", "N2: " + x75.substr(0, 70), "N3: xxxxx end"},
       {"N1: Intro " + x75.substr(0, 64)},
       0,
       1},
      {"a subject heading writes what is carried, then closes the abstract",
       {"TI  - Tt", "AB  - " + Words(14) + " tail", "MH  - Heart", Six("not abstract"), ""},
       {"DE: Heart", "N1: " + Words(14), "N2: tail"},
       {"DE: Heart", "N1: " + Words(14) + " "},
       0,
       1},
      {"N0 taken with text carried: the rest is lost", ten, tenFields, tenLineFields, 1, 1},
      {"No Abstract Available carries nothing and misses nothing",
       {"TI  - Tt", "AB  - No Abstract Available " + std::string(60, 'x'), Six("more"), ""},
       {"N1: No Abstract Available"},
       {"N1: No Abstract Available " + std::string(48, 'x')},
       0,
       0},
      {"a second abstract line starts again at N1 and drops what was carried",
       {"TI  - Tt", "AB  - " + Words(14) + " lost", "AB  - Again", Six("on"), ""},
       {"N1: Again", "N2: on"},
       {"N1: Again", "N2: on"},
       1,
       1},
  };
  const std::vector<std::string> head = {"**", "T1: Tt"};
  for (const Case& c : cases) {
    const Result r = Convert(Dos(c.input));
    EXPECT_EQ(r.output, Dos(head + c.fields + std::vector<std::string>{"**"})) << c.name;
    EXPECT_EQ(r.shortened, c.shortened) << c.name;
    const Result old = Convert(Dos(c.input), "", "MEDLINE", true);
    EXPECT_EQ(old.output, Dos(head + c.lineFields + std::vector<std::string>{"**"}))
        << c.name << " (line fields)";
    EXPECT_EQ(old.shortened, c.shortenedByLineFields) << c.name << " (line fields)";
  }
}

// The abstract's fields by the carry rule, step by step on plain strings:
// each line joined to what was carried and split with WrapSplit, what is
// left filling the free fields at the block end. The conversion finds the
// cuts of a joined line from the blanks of the carried text and of the line
// where they lie, without joining them; its fields must be these.
struct AbstractModel {
  std::vector<std::string> fields;
  std::string carried;
  bool shortened = false;

  void Lose(std::string_view text) {
    shortened = shortened || text.find_first_not_of(' ') != std::string_view::npos;
  }
  // A piece for the next field, which nothing was carried to.
  void Take(std::string_view text) {
    WrapPieces p = WrapSplit(text, 70);
    if (p.first.empty() && !p.rest.empty())
      p = WrapSplit(text.substr(text.find_first_not_of(' ')), 70);
    fields.emplace_back(p.first);
    if (fields.size() == 10) {
      Lose(p.rest);
    } else {
      carried = p.rest;
    }
  }
  void Line(std::string_view text) {
    if (fields.size() == 10) {
      Lose(text);
    } else if (carried.empty()) {
      Take(text);
    } else {
      const std::string joined = carried + " " + std::string(text);
      const WrapPieces p = WrapSplit(joined, 70);
      fields.emplace_back(p.first);
      carried.clear();
      if (fields.size() == 10) {
        Lose(p.rest);
      } else {
        carried = p.rest;
      }
    }
  }
  void End() {
    std::string_view rest = carried;
    while (fields.size() < 10 && !rest.empty()) {
      const WrapPieces p = WrapSplit(rest, 70);
      fields.emplace_back(p.first);
      rest = p.rest;
    }
    Lose(rest);
  }
};

TEST_F(ConversionTest, AbstractFieldsAreThoseOfJoiningAndSplitting) {
  std::mt19937 rng(7070);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  // Words, long words, runs of blanks, blanks in front and behind: carried
  // texts of every length up to the field and past it.
  auto text = [&](std::size_t length) {
    std::string t(pick(6) == 0 ? pick(4) : 0, ' ');
    while (t.size() < length) {
      const std::size_t kind = pick(20);
      if (kind == 0) {
        t.append(2 + pick(75), ' ');
      } else if (kind == 1) {
        t.append(60 + pick(30), 'w');
      } else {
        t.append(1 + pick(12), static_cast<char>('a' + pick(26)));
      }
      t += ' ';
    }
    if (pick(3) != 0) t.resize(length);
    return t.substr(0, 249);
  };
  auto length = [&] {
    const std::size_t kind = pick(4);
    return kind == 0 ? pick(250) : kind == 1 ? 60 + pick(20) : pick(80);
  };
  std::vector<std::string> input, expected;
  std::int64_t shortened = 0;
  for (int record = 0; record < 1500; ++record) {
    AbstractModel model;
    input.push_back("TI  - Tt");
    const std::string first = text(length());
    input.push_back("AB  - " + first);
    if (first.size() <= 70) {
      model.fields.push_back(first);
    } else {
      model.Take(first);
    }
    for (std::size_t n = pick(14); n > 0; --n) {
      const std::string line = text(length());
      input.push_back(Six(line));
      model.Line(line);
    }
    input.push_back("");
    model.End();
    expected.push_back("**");
    expected.push_back("T1: Tt");
    for (std::size_t i = 0; i < model.fields.size(); ++i) {
      if (model.fields[i].size() < 2) continue;
      expected.push_back(std::string(ImportRecord::AbstractTag(i)) +
                         std::string(TrimLeftView(model.fields[i])));
    }
    shortened += model.shortened;
  }
  expected.push_back("**");
  const Result r = Convert(Dos(input));
  EXPECT_EQ(r.output, Dos(expected));
  EXPECT_EQ(r.shortened, shortened);
}

// Continuation lines follow the tag of the last tagged line: those of an
// affiliation, a copyright line or any other tag never reach the abstract;
// a continuation that no rule takes is still looked at for markers.
TEST_F(ConversionTest, ContinuationLinesFollowTheirOwnTag) {
  const Result r = Convert(Dos(
      {"TI  - A title in", Six("three lines of"), Six("today's layout"), Six("and one more"),
       "AB  - The abstract", Six("goes on."), "CI  - Copyright (c) 2025",
       Six("Society. All rights reserved."), "FAU - Lindqvist, Anna", "AU  - Lindqvist A",
       "AD  - Department of Nephrology,", Six("Finland. anna@example.org."), "PMID- 1",
       Six("MH  - Kidney"), "SO  - J Kidney Res. 2025 Mar;41(3):211-224. doi:",
       Six("10.1000/x.42. Epub 2025 Jan 2."), "LID - 10.1000/x.42", Six("not the source"), ""}));
  EXPECT_EQ(r.output,
            Dos({"**", "A1: Lindqvist A", "T1: A title in", "T2: three lines of",
                 "T3: today's layout and one more",
                 "PB: J Kidney Res. 2025 Mar;41(3):211-224. doi: 10.1000/x.42. Epub 2025 Jan",
                 "P2: 2.", "DE: MH----Kidney", "N1: The abstract", "N2: goes on.", "**"}));
  EXPECT_EQ(r.shortened, 0);
  // The current tag is forgotten at a block end: a continuation after it
  // continues nothing.
  const Result after = Convert(Dos({"TI  - One", "", Six("orphan"), "TI  - Two", ""}));
  EXPECT_EQ(after.output, Dos({"**", "T1: One", "**", "T1: Two", "**"}));
}

TEST_F(ConversionTest, BlocksWithoutKeyFieldsAreNeverWritten) {
  const Result r = Convert(Dos({"PMID- 1", "LA  - eng", "", "AB  - only", Six("abstract"), ""}));
  EXPECT_EQ(r.output, "**\r\n");
  EXPECT_EQ(r.records, 0);
}

TEST_F(ConversionTest, TheLastBlockIsWrittenWithoutABlankLineAfterIt) {
  // The last line is stored before the record is written.
  Result r = Convert("TI  - Tt\r\nSO  - Last source");
  EXPECT_EQ(r.output, Dos({"**", "T1: Tt", "PB: Last source", "**"}));
  EXPECT_EQ(r.records, 1);
  EXPECT_EQ(r.lines, 2);
  r = Convert(Dos({"TI  - Tt", "AB  - aa", Six("last")}));
  EXPECT_EQ(r.output, Dos({"**", "T1: Tt", "N1: aa", "N2: last", "**"}));
}

TEST_F(ConversionTest, ARecordMadeWritableByTheLastLineIsNotLost) {
  Result r = Convert(Dos({"AB  - An abstract", "TI  - The title"}));
  EXPECT_EQ(r.output, Dos({"**", "T1: The title", "N1: An abstract", "**"}));
  EXPECT_EQ(r.records, 1);
  r = Convert("SO  - Only a source");
  EXPECT_EQ(r.output, Dos({"**", "PB: Only a source", "**"}));
  // A last line that adds nothing writable leaves an abstract pending.
  r = Convert(Dos({"AB  - Abstract", "LA  - eng"}));
  EXPECT_EQ(r.output, "**\r\n");
}

TEST_F(ConversionTest, RecordsAreCounted) {
  const Result r = Convert(Dos({"TI  - a1", "", "TI  - a2", "", "", "TI  - a3", ""}));
  EXPECT_EQ(r.records, 3);
  EXPECT_EQ(r.lines, 7);
}

// Random inputs made of the pieces the parser looks at: tags, markers in the
// middle of lines and after the 255th character, dashes after one or two
// blanks, indents, short and long lines, every kind of line end and Ctrl-Z.
std::string RandomMedline(std::mt19937& rng, std::size_t lines) {
  static const char* const kStarts[] = {"AU  - ", "TI  - ", "AB  - ",  "MH  - ", "SO  - ",
                                        "FAU - ", "PMID- ", "LA  - ",  "AU  -",  "TI -",
                                        "  ",     "      ", "       ", " ",      ""};
  static const char* const kWords[] = {"blood", "follow-up", "No Abstract Available",
                                       "AU  -", "TI  -",     "AB  -",
                                       "MH  -", "SO  -",     "  -",
                                       " -",    "-",         "XY  -",
                                       "a",     "bb",        "Pressure Rats"};
  static const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\n", "\n\r", ""};
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::string out;
  const char* end = kEnds[pick(4)];
  for (std::size_t i = 0; i < lines; ++i) {
    std::string line = kStarts[pick(std::size(kStarts))];
    const std::size_t words = pick(16);
    for (std::size_t w = 0; w < words; ++w) {
      if (pick(20) == 0) {
        line += std::string(pick(300), 'x');
      } else {
        line += kWords[pick(std::size(kWords))];
      }
      line += ' ';
    }
    if (pick(30) == 0) line = std::string(pick(5), ' ');
    if (pick(25) == 0) line = std::string(250 + pick(10), 'y') + "TI  - cut";
    out += line;
    out += pick(10) == 0 ? kEnds[pick(std::size(kEnds))] : end;
  }
  if (pick(4) == 0) out.insert(pick(out.size() + 1), 1, '\x1a');
  return out;
}

// The conversion loop takes the reader's scan for tag dashes instead of
// searching every line for markers; the results must be those of ParseLine,
// which searches every line, at every buffer size and across the pieces the
// reader indexes at a time (the inputs are tens of kilobytes).
TEST_F(ConversionTest, TheScanForMarkersAgreesWithTheFullSearch) {
  std::mt19937 rng(1990);
  for (int round = 0; round < 12; ++round) {
    const std::string input = RandomMedline(rng, 200 + rng() % 1800);
    const std::string in = dir_ + "/IN.TXT";
    std::ofstream(in, std::ios::binary) << input;
    for (std::size_t size : {std::size_t{3}, std::size_t{64}, std::size_t{5000}, std::size_t{20000},
                             TextReader::kDefaultBufferSize}) {
      // The full search: ReadLine and ParseLine.
      std::string expected;
      {
        TextReader reader(size);
        TextWriter writer;
        ASSERT_TRUE(reader.Open(in).ok());
        ASSERT_TRUE(writer.Create(dir_ + "/REF.TVA").ok());
        ConversionState state;
        state.input = &reader;
        state.output = &writer;
        std::string line;
        while (!reader.AtEnd()) {
          reader.ReadLine(line);
          ParseLine(state, "MEDLINE", line);
        }
        FinishImportFile(state);
        writer.Close();
        std::ifstream read(dir_ + "/REF.TVA", std::ios::binary);
        std::stringstream text;
        text << read.rdbuf();
        expected = text.str();
      }
      EXPECT_EQ(ConvertWith(input, "", "MEDLINE", size).output, expected)
          << "round " << round << ", buffer " << size;
      if (size > 64) {
        EXPECT_EQ(ConvertWith(input, "", "MEDLINE", size, true).output, expected)
            << "round " << round << ", buffer " << size << ", read ahead";
      }
    }
  }
}

TEST(ParseLineTest, StoresIntoThePendingRecord) {
  // ParseLine on its own, with a line that is a view into a longer text.
  char pattern[] = "/tmp/medline_parser_test.XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  std::ofstream(dir + "/IN.TXT") << "more\r\n";
  TextReader reader;
  ASSERT_TRUE(reader.Open(dir + "/IN.TXT").ok());
  TextWriter writer;
  ASSERT_TRUE(writer.Create(dir + "/OUT.TVA").ok());
  ConversionState state;
  state.input = &reader;
  state.output = &writer;
  const std::string text = "TI  - A title that is longer";
  ParseLine(state, "MEDLINE", std::string_view(text).substr(0, 13));
  EXPECT_EQ(state.record.t1, "A title");
  EXPECT_TRUE(state.record.titleLineSeen);
  EXPECT_EQ(state.lastTag, "TI");
  ParseLine(state, "MEDLINE", "");
  EXPECT_EQ(state.recordCount, 1);
  EXPECT_EQ(state.lastTag, "DU");
  EXPECT_TRUE(state.record.t1.empty());
  std::system(("rm -rf '" + dir + "'").c_str());
}

struct WrapCase {
  std::string text;
  std::size_t width;
  std::string first;
  std::string rest;
};

// The split as its steps read, position by position: the reference that
// WrapSplit, which finds its cut from the characters at the width, must
// agree with.
WrapPieces WrapSplitByItsSteps(std::string_view text, std::size_t width) {
  const std::size_t length = text.size();
  if (length <= width) return {text, std::string_view()};
  auto blank = [text](std::size_t i) { return text[i - 1] == ' '; };  // character i, from 1
  std::size_t i = width;
  while (i <= length && i > 0 && !blank(i)) ++i;
  if (i > length) i = length;
  while (i > 0 && blank(i)) --i;
  if (i > width) {
    while (i > 0 && !blank(i)) --i;
    if (i == 0) {
      i = width;
    } else {
      while (i > 0 && blank(i)) --i;
    }
  }
  std::size_t j = i + 1;
  while (j <= length && blank(j)) ++j;
  return {text.substr(0, i), j > length ? std::string_view() : text.substr(j - 1)};
}

TEST(WrapSplitTest, AgreesWithItsStepsOnRandomTexts) {
  // Short texts at small widths, and texts around the field width, where the
  // split looks at the 64 characters up to the width at once: words longer
  // than that, blank runs that reach back past them or to the start.
  struct Shape {
    std::size_t minWidth, maxWidth, maxLength;
    unsigned blankOneIn;  // how often a character is a blank
  };
  const Shape shapes[] = {{0, 9, 24, 3}, {60, 80, 200, 3}, {60, 80, 200, 12}, {60, 80, 200, 40}};
  std::mt19937 rng(70);
  for (const Shape& shape : shapes) {
    for (int round = 0; round < 100000; ++round) {
      std::string text;
      for (std::size_t n = rng() % (shape.maxLength + 1); n > 0; --n) {
        // Runs of blanks now and then, so that some reach back a long way.
        if (rng() % 200 == 0) text.append(rng() % 90, ' ');
        text += rng() % shape.blankOneIn == 0 ? ' ' : 'a';
      }
      const std::size_t width = shape.minWidth + rng() % (shape.maxWidth - shape.minWidth + 1);
      const WrapPieces got = WrapSplit(text, width), want = WrapSplitByItsSteps(text, width);
      ASSERT_EQ(got.first, want.first) << '"' << text << "\" at " << width;
      ASSERT_EQ(got.rest, want.rest) << '"' << text << "\" at " << width;
    }
  }
}

TEST(WrapSplitTest, Cases) {
  const WrapCase cases[] = {
      {"short", 70, "short", ""},
      {"trailing blanks kept   ", 70, "trailing blanks kept   ", ""},
      {std::string(70, 'a'), 70, std::string(70, 'a'), ""},
      {"abc def ghi", 5, "abc", "def ghi"},
      {"abcd efgh", 4, "abcd", "efgh"},
      {"abc   defgh", 5, "abc", "defgh"},
      {"abcdefghij", 4, "abcd", "efghij"},
      {"ab cdefghij", 4, "ab", "cdefghij"},
      {"   abcdefghij", 4, "", "abcdefghij"},
      {"abcd    ", 4, "abcd", ""},
      {"      ", 4, "", ""},
      {"a b c d e", 4, "a b", "c d e"},
  };
  for (const WrapCase& c : cases) {
    const WrapPieces p = WrapSplit(c.text, c.width);
    EXPECT_EQ(p.first, c.first) << '"' << c.text << "\" at " << c.width;
    EXPECT_EQ(p.rest, c.rest) << '"' << c.text << "\" at " << c.width;
  }
}

}  // namespace
}  // namespace refshift
