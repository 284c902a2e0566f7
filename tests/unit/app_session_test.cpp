// The whole program, headless: start-up, the menu loop with views, the
// Process command from the picker to the report, and the halts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/program.h"
#include "app/session.h"
#include "app/setup_dialog.h"
#include "app/view_command.h"
#include "convert/string_helpers.h"
#include "session_test_support.h"
#include "test_files.h"
#include "ui/file_entry_list.h"
#include "ui/line_editor.h"

namespace refshift {
namespace {

namespace fs = std::filesystem;

// Whether one of the blank-separated masks matches the name.
bool Listed(std::string_view masks, std::string_view name) {
  while (!masks.empty()) {
    const std::size_t end = std::min(masks.find(' '), masks.size());
    if (MaskMatches(masks.substr(0, end), name)) return true;
    masks.remove_prefix(std::min(end + 1, masks.size()));
  }
  return false;
}

// Both pickers list the downloads by their names (.nbib, .medline, .ris,
// .ciw, .bib, .enw, .xml, in any case); an extension is matched whole.
TEST(PickerMasks, ListTheDownloadsByTheirWholeExtension) {
  const struct {
    const char* name;
    bool listed;
  } cases[] = {
      {"pubmed-heart-set.nbib", true},
      {"CITATIONS.NBIB", true},
      {"pubmed.medline", true},
      {"SEARCH.MEDLINE", true},
      {"download.txt", true},
      {"NOEXT", true},
      {"x.medical", false},
      {"x.medlin", false},
      {"x.nbi", false},
      {"x.nbibx", false},
      {"x.medline.gz", false},
      // The other kinds of download.
      {"scopus.ris", true},
      {"savedrecs.ciw", true},
      {"library.bib", true},
      {"export.enw", true},
      {"pubmed_result.xml", true},
      {"x.risk", false},
      {"x.bibtex", false},
      {"x.xm", false},
      {"x.enwx", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Listed(kInputFileMasks, c.name), c.listed) << c.name;
    EXPECT_EQ(Listed(kViewFileMasks, c.name), c.listed) << c.name;
  }
  EXPECT_TRUE(Listed(kViewFileMasks, "OUT.TVA"));
  EXPECT_FALSE(Listed(kInputFileMasks, "OUT.TVA"));
}

class SessionTest : public SessionFixture {
 protected:
  SessionTest() : SessionFixture("session") {}
  void SetUp() override {
    SessionFixture::SetUp();
    std::ofstream(dir_ / "CARDIO.TXT", std::ios::binary)
        << "AU  - Smith J\r\nTI  - Heart\r\n\r\nAU  - Lee K\r\nTI  - Valve\r\n";
    std::ofstream(dir_ / "NOTES.DOC", std::ios::binary) << "line one\r\nline two\r\n";
    std::ofstream(dir_ / "SKIP.DAT", std::ios::binary) << "not listed\r\n";
  }
};

TEST_F(SessionTest, ProcessFromThePickerToTheReport) {
  // CARDIO.TXT is the first file of the picker; NOTES.DOC the second.
  Keys({'m', key::kEnter});
  Text("OUT.TXT");
  Keys({key::kEnter});
  Text("  Cardiology ");
  Keys({key::kEnter});
  ASSERT_EQ(RunToEnd(), 0);
  EXPECT_EQ(ReadAll(dir_ / "OUT.TVA"),
            "**\r\nA1: Smith J\r\nT1: Heart\r\nSU: Cardiology\r\n"
            "**\r\nA1: Lee K\r\nT1: Valve\r\nSU: Cardiology\r\n**\r\n");
  const std::string& out = ExitOutput();
  EXPECT_NE(out.find("    Subject field in each record: Cardiology\r\n"), std::string::npos);
  EXPECT_NE(
      out.find("                   Original file: " + (dir_ / "CARDIO.TXT").string() + "\r\n"),
      std::string::npos);
  EXPECT_NE(out.find("            New TAVI import file: " + (dir_ / "OUT.TVA").string() + "\r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  Records written to import file: 2\r\n"), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 18);
}

TEST_F(SessionTest, EmptyOutputNameIsAskedAgainAndNoSubject) {
  Keys({'M', key::kDown, key::kEnter, key::kEnter, key::kEnter});
  Text("NOTES");
  Keys({key::kEnter, key::kEnter});
  ASSERT_EQ(RunToEnd(), 0);
  EXPECT_EQ(ReadAll(dir_ / "NOTES.TVA"), "**\r\n");
  EXPECT_NE(ExitOutput().find("Subject field in each record: None.\r\n"), std::string::npos);
}

TEST_F(SessionTest, CancelledPickerHalts) {
  Keys({'m', key::kEsc});
  ASSERT_EQ(RunToEnd(), 0);
  EXPECT_EQ(ExitOutput(), "REFSHIFT  Execution halted. No input file selected.\r\n");
  EXPECT_EQ(OpenWindowCount(), 0);
}

TEST_F(SessionTest, ViewsReturnToTheMenuWithTheIntroBoxAndStatusRow) {
  CellDisplay browsing;
  bool seen = false;
  backend_->onPresent = [&] {
    if (!seen && RowText(25).find("F5 Zoom") != std::string::npos &&
        RowText(3).find("line") != std::string::npos) {
      browsing = ShownDisplay();
      seen = true;
    }
  };
  // View NOTES.DOC, close it; cancel a second view; view again; quit.
  Keys({'v', key::kDown, key::kEnter, key::kEsc, 'v', key::kEsc, 'V', key::kEnter, key::kF10, 'q'});
  ASSERT_EQ(RunToEnd(), 0);
  EXPECT_EQ(ExitOutput(), "REFSHIFT 1.1\r\n");
  // While browsing: the help line on row 25 and the file in the window.
  std::string row25, row3;
  for (int c = 1; c <= 80; ++c) row25.push_back(static_cast<char>(browsing.At(c, 25).ch));
  for (int c = 4; c <= 11; ++c) row3.push_back(static_cast<char>(browsing.At(c, 3).ch));
  EXPECT_EQ(row25,
            " F5 Zoom  PgUp/PgDn Space b  ^PgUp/^PgDn g G top/bottom  / n N Find  ESC q Close");
  EXPECT_EQ(browsing.At(4, 25).attr, 48);
  EXPECT_EQ(row3, "line one");
}

TEST_F(SessionTest, MenuComesBackWithTheBarOnQuitAndRow25Restored) {
  CellDisplay atMenu;
  int menus = 0;
  backend_->onPresent = [&] {
    if (RowText(14).find(" Main Menu ") != std::string::npos) {
      atMenu = ShownDisplay();
      ++menus;
    }
  };
  Keys({'v', key::kEsc});
  ASSERT_EQ(RunToEnd(), HeadlessBackend::kScriptExhausted);
  EXPECT_GT(menus, 1);
  EXPECT_EQ(atMenu.At(26, 18).attr, 79);  // bar on QUIT again
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(atMenu.At(c, 25), (Cell{177, 15})) << c;
  EXPECT_EQ(atMenu.At(6, 3).ch, ' ');  // the intro box is still there
  EXPECT_EQ(atMenu.At(4, 3).ch, 218);
}

TEST_F(SessionTest, StartingAgainLeavesNothingOfTheRunBefore) {
  // What a run that ended early leaves behind: open files, an open window,
  // a form's fields and output waiting to be printed.
  Session& s = TheSession();
  ASSERT_TRUE(s.inputFile.Open((dir_ / "CARDIO.TXT").string()).ok());
  ASSERT_TRUE(s.outputFile.Create((dir_ / "OUT.TVA").string()).ok());
  OpenWindow({.top = 4, .left = 4, .height = 9, .width = 74}, kSessionBox);
  EditText name;
  AddTextField(5, 5, 10, name);
  AppendExitOutput("left over");
  Restart();
  EXPECT_FALSE(s.inputFile.IsOpen());
  EXPECT_FALSE(s.outputFile.IsOpen());
  EXPECT_EQ(OpenWindowCount(), 0);
  EXPECT_EQ(FieldCount(), 0);
  EXPECT_EQ(ExitOutput(), "");
}

// A session starts with nothing counted and no tag from a run before.
TEST_F(SessionTest, StartingASessionClearsTheCountsAndTheTag) {
  Session& s = TheSession();
  s.conversion.recordCount = 2;
  s.conversion.shortenedCount = 3;
  s.conversion.currentTag = TagKind::kAbstract;
  s.conversion.record.shortened = true;
  StartSession();
  EXPECT_EQ(s.conversion.recordCount, 0);
  EXPECT_EQ(s.conversion.shortenedCount, 0);
  EXPECT_EQ(s.conversion.currentTag, TagKind::kNone);
  EXPECT_FALSE(s.conversion.record.shortened);
}

TEST_F(SessionTest, InputThatCannotBeOpenedEndsWithItsErrorNumber) {
  // The picker lists the file; it is gone by the time it is opened.
  backend_->onPresent = [&] {
    if (RowText(20).find("Name for Output File") != std::string::npos)
      fs::remove(dir_ / "CARDIO.TXT");
  };
  Keys({'m', key::kEnter});
  Text("X");
  Keys({key::kEnter, key::kEnter});
  EXPECT_EQ(RunToEnd(), ENOENT);
  EXPECT_EQ(ExitOutput().rfind("Runtime error 2", 0), 0u);
}

}  // namespace
}  // namespace refshift
