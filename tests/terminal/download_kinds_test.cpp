// refshift in a real terminal with downloads of other kinds than MEDLINE:
// the kind named in the set-up dialog and in the report, the import file the
// same as the batch converter's, and a file that gives no record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_driver.h"

namespace refshift::testing {
namespace {

class DownloadKindsTest : public ::testing::Test {
 protected:
  // Chooses Process, picks the only file, names the output OUT, gives no
  // subject; waits for the name prompt in between, whose first line names
  // the kind.
  void Convert(const std::string& name, const std::string& kindLine) {
    s_ = StartRefshift(dir_.Path());
    ASSERT_TRUE(WaitMenu(*s_)) << Dump(*s_);
    s_->Send("m");
    ASSERT_TRUE(PickerUp(*s_, " Select Input File ")) << Dump(*s_);
    s_->SendKey(Key::kEnter);
    ASSERT_TRUE(Settle(*s_, [&] {
      return TextIsAt(*s_, 5, 20, "Name for Output File (TVA extension automatic): ");
    })) << Dump(*s_);
    EXPECT_TRUE(TextIsAt(*s_, 5, 18, kindLine + " File to be processed: " + dir_.Path(name)))
        << Dump(*s_);
    s_->Send("OUT");
    s_->SendKey(Key::kEnter);
    ASSERT_TRUE(Settle(*s_, [&] { return TextIsAt(*s_, 5, 21, "SUBJECT? "); })) << Dump(*s_);
    s_->SendKey(Key::kEnter);
    ExpectExit(*s_, 0);
  }

  ScratchDir dir_;
  std::unique_ptr<VtSession> s_;
};

TEST_F(DownloadKindsTest, RisIsNamedAndConvertedAsTheConverterDoes) {
  dir_.Write("SCOPUS.RIS",
             DosText({"TY  - JOUR", "AU  - Li, W.", "AU  - Dou, Z.", "TI  - Tree mortality",
                      "T2  - Forest Ecology", "J2  - Forest Ecol.", "PY  - 2020", "VL  - 455",
                      "SP  - 117694", "KW  - Drought", "ER  - ", ""}));
  ASSERT_NO_FATAL_FAILURE(Convert("SCOPUS.RIS", "[RIS]"));
  EXPECT_EQ(dir_.Read("OUT.TVA"),
            DosText({"**", "A1: Li W; Dou Z", "T1: Tree mortality",
                     "PB: Forest Ecol. 2020;455:117694.", "DE: Drought", "**"}));
  EXPECT_EQ(dir_.Read("OUT.TVA"), ConverterOutput(dir_.Path("SCOPUS.RIS"), ""));
  const std::vector<std::string> report = FinalLines(*s_);
  ASSERT_GE(report.size(), 14u);
  EXPECT_EQ(report[7], "                 Input file type: RIS");
  EXPECT_EQ(report[12], "  Records written to import file: 1");
  EXPECT_EQ(report[13], "");
}

TEST_F(DownloadKindsTest, AFileWithoutRecordsSaysSo) {
  dir_.Write("NOTES.TXT", DosText({"Results of my search, to be done again", ""}));
  ASSERT_NO_FATAL_FAILURE(Convert("NOTES.TXT", "[MEDLINE]"));
  const std::vector<std::string> report = FinalLines(*s_);
  ASSERT_GE(report.size(), 14u);
  EXPECT_EQ(report[12], "  Records written to import file: 0");
  EXPECT_EQ(report[13], "  No records: is this a citation download?");
  EXPECT_EQ(dir_.Read("OUT.TVA"), "**\r\n");
}

TEST_F(DownloadKindsTest, AnEmptyFileIsNoMissingRecord) {
  dir_.Write("EMPTY.TXT", "\xEF\xBB\xBF\r\n\r\n");
  ASSERT_NO_FATAL_FAILURE(Convert("EMPTY.TXT", "[MEDLINE]"));
  const std::vector<std::string> report = FinalLines(*s_);
  ASSERT_GE(report.size(), 14u);
  EXPECT_EQ(report[13], "");
}

}  // namespace
}  // namespace refshift::testing
