// The conversion run of the interactive program, headless: the progress
// window, the import file, the final report and the error paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/conversion_run.h"
#include "app/program.h"
#include "app/session.h"
#include "convert/string_helpers.h"
#include "platform/cell_display.h"
#include "platform/headless_backend.h"
#include "platform/program_exit.h"
#include "test_files.h"
#include "tests/unit/test_backend.h"
#include "textwin/screen_kit.h"
#include "textwin/window_stack.h"

namespace refshift {
namespace {

namespace fs = std::filesystem;

const char kBlock[] =
    "AU  - Smith J\r\n"
    "AU  - Jones AB\r\n"
    "TI  - Blood flow in the\r\n"
    "      kidney of rats.\r\n"
    "AB  - We measured flow.\r\n"
    "      Flow rose.\r\n"
    "MH  - Blood Pressure\r\n"
    "MH  - Rats\r\n"
    "SO  - J Kidney Res 1990;12(3):45-9\r\n"
    "\r\n"
    "AU  - Brown C\r\n"
    "TI  - Second title\r\n";

std::string RowText(const CellDisplay& d, int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(d.At(c, row).ch));
  return s;
}

class AppConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &UseHeadlessBackend();
    ShownDisplay().Fill(Cell{177, 15});
    StartUnits(*backend_);
    StartSession();
    Session& s = TheSession();
    s.conversion.inputType = "MEDLINE";
  }

  // Opens the files as the set-up dialog leaves them (with its explanation
  // box open) and runs the conversion to its end.
  int Run(const std::string& input, const std::string& output) {
    Session& s = TheSession();
    s.inputFileName = input;
    s.outputFileName = output;
    EXPECT_TRUE(s.inputFile.Open(input).ok());
    EXPECT_TRUE(s.outputFile.Create(output).ok());
    OpenWindow({.top = 4, .left = 4, .height = 9, .width = 74}, kSessionBox);
    backend_->onPresent = [this] {
      last_ = ShownDisplay();
      // While converting, the counter shows the number of the line being read.
      if (RowText(last_, 19, 5, 21) == "Processing line: ") {
        const std::string n = LongToText(TheSession().conversion.lineCount);
        ++counterChecks_;
        if (RowText(last_, 19, 23, 22 + static_cast<int>(n.size())) != n) ++counterMismatches_;
      }
    };
    try {
      RunConversion();
    } catch (const ProgramEnd& end) {
      return end.code;
    }
    return -1;
  }

  TempDir dir_{"conv"};
  HeadlessBackend* backend_ = nullptr;
  CellDisplay last_;
  int counterChecks_ = 0;
  int counterMismatches_ = 0;
};

TEST_F(AppConversionTest, ConvertsShowsProgressAndReports) {
  const fs::path in = dir_ / "medline.txt";
  const fs::path out = dir_ / "out.tva";
  WriteAll(in, kBlock);
  TheSession().conversion.subjectText = "Kidney";

  ASSERT_EQ(Run(in.string(), out.string()), 0);

  // The last update before the report: the progress window over the
  // explanation box, the counter at the last line.
  EXPECT_EQ(RowText(last_, 19, 5, 21), "Processing line: ");
  EXPECT_EQ(RowText(last_, 19, 22, 24), " 12");
  EXPECT_EQ(last_.At(23, 19).attr, 79);
  EXPECT_EQ(last_.At(4, 18).ch, 218);
  EXPECT_EQ(last_.At(33, 20).ch, 217);
  EXPECT_EQ(last_.At(5, 4).attr, 48);  // the explanation box below

  EXPECT_EQ(ReadAll(out),
            "**\r\n"
            "A1: Smith J; Jones AB\r\n"
            "T1: Blood flow in the\r\n"
            "T2: kidney of rats.\r\n"
            "PB: J Kidney Res 1990;12(3):45-9\r\n"
            "SU: Kidney\r\n"
            "DE: Blood-Pressure Rats\r\n"
            "N1: We measured flow.\r\n"
            "N2: Flow rose.\r\n"
            "**\r\n"
            "A1: Brown C\r\n"
            "T1: Second title\r\n"
            "SU: Kidney\r\n"
            "**\r\n");

  const std::string rule = "\xE2\x95\x90";  // ═
  std::string rules;
  for (int i = 0; i < 78; ++i) rules += rule;
  const std::string expected =
      rules + "\r\n" + "REFSHIFT \xE2\x94\x82 Final Report\r\n" + rules + "\r\n" +
      "\r\n"
      "           TVA file is now ready for import into a TAVI database.\r\n"
      "\r\n"
      "\r\n"
      "                 Input file type: MEDLINE\r\n"
      " Lines processed from input file: 12\r\n"
      "    Subject field in each record: Kidney\r\n"
      "                   Original file: " +
      in.string() + "\r\n" + "            New TAVI import file: " + out.string() + "\r\n" +
      "  Records written to import file: 2\r\n"
      "\r\n"
      "\r\n"
      "Contents of TVA file may be added to TAVI via the ASCII Import option on\r\n"
      "the Maintenance sub-menu. \r\n"
      "\r\n";
  EXPECT_EQ(ExitOutput(), expected);
  EXPECT_EQ(OpenWindowCount(), 0);
  // The screen was cleared: the report is what it shows.
  EXPECT_EQ(RowText(ShownDisplay(), 5, 1, 14), "           TVA");
}

// Line 14 of the report tells how many records lost text to fit; it stays
// empty while none did.
TEST_F(AppConversionTest, TheReportCountsTheRecordsShortenedToFit) {
  const fs::path in = dir_ / "medline.txt";
  std::string authors;
  for (int i = 0; i < 12; ++i) authors += "AU  - Author" + std::to_string(i) + " AB\r\n";
  WriteAll(in, authors + "TI  - Many authors\r\n\r\nTI  - Few\r\n\r\n" + authors);
  ASSERT_EQ(Run(in.string(), (dir_ / "out.tva").string()), 0);
  EXPECT_NE(ExitOutput().find("  Records written to import file: 3\r\n"
                              "        Records shortened to fit: 2\r\n"
                              "\r\n"
                              "Contents of TVA"),
            std::string::npos)
      << ExitOutput();
}

TEST_F(AppConversionTest, EmptyInputWritesOnlyTheClosingLine) {
  const fs::path in = dir_ / "empty.txt";
  const fs::path out = dir_ / "empty.tva";
  WriteAll(in, "");
  ASSERT_EQ(Run(in.string(), out.string()), 0);
  EXPECT_EQ(ReadAll(out), "**\r\n");
  EXPECT_NE(ExitOutput().find(" Lines processed from input file: 0\r\n"), std::string::npos);
  EXPECT_NE(ExitOutput().find("    Subject field in each record: None.\r\n"), std::string::npos);
  EXPECT_NE(ExitOutput().find("  Records written to import file: 0\r\n"), std::string::npos);
}

// A fresh start (the program's, and each test's) ends the run before: an
// output that run left half written is removed with its temporary file, and
// the next session has nothing of the one before.
TEST_F(AppConversionTest, AFreshStartEndsTheSessionBefore) {
  const fs::path in = dir_ / "medline.txt";
  const fs::path out = dir_ / "left.tva";
  WriteAll(in, kBlock);
  Session& before = TheSession();
  before.inputFileName = in.string();
  ASSERT_TRUE(before.inputFile.Open(in.string()).ok());
  ASSERT_TRUE(before.outputPlace.Open(out.string(), before.outputFile).ok());
  before.conversion.recordCount = 3;
  ASSERT_TRUE(before.outputPlace.Pending());

  StartUnits(*backend_);
  // Only the input is left in the directory.
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(dir_.path())) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<fs::path>{in});
  const Session& after = TheSession();
  EXPECT_FALSE(after.inputFile.IsOpen());
  EXPECT_FALSE(after.outputPlace.Pending());
  EXPECT_TRUE(after.inputFileName.empty());
  EXPECT_EQ(after.conversion.recordCount, 0);
}

TEST_F(AppConversionTest, CounterCarriesAcrossDigits) {
  const fs::path in = dir_ / "lines.txt";
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "x\r\n";
  WriteAll(in, text);
  // The counter is looked at on every update (every 4096 lines and at the end).
  ASSERT_EQ(Run(in.string(), (dir_ / "lines.tva").string()), 0);
  EXPECT_GE(counterChecks_, 3);
  EXPECT_EQ(counterMismatches_, 0);
  EXPECT_EQ(RowText(last_, 19, 22, 28), " 10000 ");
  EXPECT_NE(ExitOutput().find(" Lines processed from input file: 10000\r\n"), std::string::npos);
}

TEST_F(AppConversionTest, CountsRightPastTwoToThe31) {
  // The counter on the screen, from the last 32-bit count on.
  LineCounter counter;
  counter.Show(INT32_MAX);
  EXPECT_EQ(RowText(ShownDisplay(), 19, 23, 32), "2147483647");
  counter.Show(std::int64_t{INT32_MAX} + 1);
  EXPECT_EQ(RowText(ShownDisplay(), 19, 23, 32), "2147483648");
  counter.Show(9999999999);
  counter.Show(10000000000);
  EXPECT_EQ(RowText(ShownDisplay(), 19, 23, 33), "10000000000");
  counter.Show(INT64_MAX);
  EXPECT_EQ(RowText(ShownDisplay(), 19, 23, 41), "9223372036854775807");
  EXPECT_EQ(ShownDisplay().At(23, 19).attr, kProgressAttr);

  // The report.
  Session& s = TheSession();
  s.conversion.lineCount = std::int64_t{1} << 32;
  s.conversion.recordCount = (std::int64_t{1} << 31) + 5;
  WriteReport();
  EXPECT_NE(ExitOutput().find(" Lines processed from input file: 4294967296\r\n"),
            std::string::npos);
  EXPECT_NE(ExitOutput().find("  Records written to import file: 2147483653\r\n"),
            std::string::npos);
}

TEST_F(AppConversionTest, SameBytesAsTheBatchConverter) {
  const fs::path in = dir_ / "medline.txt";
  const fs::path out = dir_ / "interactive.tva";
  const fs::path batch = dir_ / "batch.tva";
  WriteAll(in, std::string(kBlock) + "\nPMID- 1\nAB  - only an abstract\n\nTI  - Last\n");
  TheSession().conversion.subjectText = "Renal";
  ASSERT_EQ(Run(in.string(), out.string()), 0);
  const std::string cmd = std::string(REFSHIFT_BINARY_DIR) + "/refshift-convert -q -s Renal -o " +
                          batch.string() + " " + in.string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadAll(out), ReadAll(batch));
}

TEST_F(AppConversionTest, InputOutputErrorsEndWithTheRuntimeErrorLine) {
  // Reading a directory fails with EISDIR; writing to /dev/full with ENOSPC.
  const fs::path in = dir_ / "medline.txt";
  WriteAll(in, kBlock);
  const fs::path sub = dir_ / "sub";
  fs::create_directories(sub);

  ClearExitOutput();
  EXPECT_EQ(Run(sub.string(), (dir_ / "a.tva").string()), EISDIR);
  EXPECT_EQ(ExitOutput().rfind("Runtime error " + std::to_string(EISDIR), 0), 0u);
  EXPECT_NE(ExitOutput().find(sub.string()), std::string::npos);
  // The windows stay on the screen when the error comes before the report.
  EXPECT_GE(OpenWindowCount(), 1);

  SetUp();
  EXPECT_EQ(Run(in.string(), "/dev/full"), ENOSPC);
  EXPECT_EQ(ExitOutput().rfind("Runtime error " + std::to_string(ENOSPC), 0), 0u);
  EXPECT_EQ(std::count(ExitOutput().begin(), ExitOutput().end(), '\n'), 1);

  // A name with control characters: shown visibly on the error line too.
  SetUp();
  const fs::path odd = dir_ / "E\x1b[2Jx\nsub";
  fs::create_directories(odd);
  EXPECT_EQ(Run(odd.string(), (dir_ / "b.tva").string()), EISDIR);
  EXPECT_NE(ExitOutput().find((dir_ / "E^[[2Jx^Jsub").string()), std::string::npos) << ExitOutput();
  EXPECT_EQ(std::count(ExitOutput().begin(), ExitOutput().end(), '\n'), 1);
}

// The report names the files as they are on disk, never upper-cased, in the
// locale's encoding as they came (the text around them is UTF-8, which the
// terminal gets in its own characters); control characters in a name are
// shown visibly, so that a name cannot wipe the screen or break a line. Both
// are given with their whole path, a name without one in the current
// directory.
TEST_F(AppConversionTest, TheReportNamesTheFilesAsTheyAreOnDisk) {
  Session& s = TheSession();
  s.inputFileName = "/home/u/E\x1b[2Jx\ny.txt";
  s.outputFileName = "caf\xC3\xA9.TVA";
  WriteReport();
  const std::string& out = ExitOutput();
  EXPECT_NE(out.find("                   Original file: /home/u/E^[[2Jx^Jy.txt\r\n"),
            std::string::npos)
      << out;
  const std::string here = fs::current_path().string();
  EXPECT_NE(out.find("            New TAVI import file: " + here + "/caf\xC3\xA9.TVA\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 18);
  // For the terminal the text around the names changes, the names do not.
  const std::string shown = ExitOutputFor([](std::string_view utf8) {
    std::string upper(utf8);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  });
  EXPECT_NE(shown.find("ORIGINAL FILE: /home/u/E^[[2Jx^Jy.txt\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("NEW TAVI IMPORT FILE: " + here + "/caf\xC3\xA9.TVA\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace refshift
