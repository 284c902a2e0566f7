// refshift in a real terminal: the View command (picker, browser, back to
// the menu), the browser's keys, zoom, resize and move on a long file, and a
// picker of 60 files worked with the keyboard and the mouse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_driver.h"

namespace refshift::testing {
namespace {

std::string Pattern(int n) {
  std::string row;
  for (int i = 0; i < n; ++i) row += "▒";
  return row;
}

class ViewTest : public ::testing::Test {
 protected:
  void Start() {
    s_ = StartRefshift(dir_.Path());
    ASSERT_TRUE(WaitMenu(*s_)) << Dump(*s_);
    first_ = CopyScreen(*s_);
  }

  bool PickerUp(const std::string& title) {
    // ... with its highlight bar drawn on one of the first rows.
    return refshift::testing::PickerUp(*s_, title) && Settle(*s_, [&] {
             return AttrOf(*s_, 5, 4) == 0x4F || AttrOf(*s_, 5, 5) == 0x4F ||
                    AttrOf(*s_, 5, 6) == 0x4F;
           });
  }

  // The browser at its place (columns 3 to 77, rows 2 to 22) showing the
  // file, its first row the given text.
  bool BrowserUp(const std::string& name, const std::string& firstRow) {
    return Settle(*s_, [&] {
      return s_->Text(2).find("/" + name) != std::string::npos && TextIsAt(*s_, 4, 3, firstRow) &&
             s_->Text(25).find("ESC q Close") != std::string::npos;
    });
  }

  // Back at the menu, over the first screen exactly as it was.
  void ExpectMenuAsAtFirst() {
    ASSERT_TRUE(WaitMenu(*s_)) << Dump(*s_);
    EXPECT_TRUE(SameScreen(*s_, first_));
  }

  void View() {
    s_->Send("v");
    ASSERT_TRUE(PickerUp(" Select file to view ")) << Dump(*s_);
  }

  ScratchDir dir_;
  std::unique_ptr<VtSession> s_;
  ScreenCopy first_;
};

TEST_F(ViewTest, SeveralFilesOneAfterTheOtherThenProcess) {
  dir_.Write("A.TXT", DosText({"alpha one", "alpha two"}));
  dir_.Write("B.DOC", DosText({"beta"}));
  dir_.Write("C.TVA", DosText({"**", "T1: gamma", "**"}));
  dir_.Write("NOEXT", DosText({"no extension"}));
  dir_.Write("SKIP.DAT", DosText({"not listed"}));
  ASSERT_NO_FATAL_FAILURE(Start());

  ASSERT_NO_FATAL_FAILURE(View());
  EXPECT_TRUE(TextIsAt(*s_, 5, 4, "../"));
  EXPECT_TRUE(TextIsAt(*s_, 5, 5, "A.TXT"));
  EXPECT_TRUE(TextIsAt(*s_, 5, 6, "B.DOC"));
  EXPECT_TRUE(TextIsAt(*s_, 5, 7, "C.TVA"));
  EXPECT_TRUE(TextIsAt(*s_, 5, 8, "NOEXT"));
  EXPECT_EQ(s_->ScreenText().find("SKIP.DAT"), std::string::npos);
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(BrowserUp("A.TXT", "alpha one")) << Dump(*s_);
  EXPECT_TRUE(TextIsAt(*s_, 4, 4, "alpha two "));
  // The help line while browsing, black on cyan.
  EXPECT_EQ(s_->Text(25),
            " F5 Zoom  PgUp/PgDn Space b  ^PgUp/^PgDn g G top/bottom  / n N Find  ESC q Close");
  EXPECT_TRUE(AttrsAre(*s_, 25, 1, 80, 48));
  // Light grey on blue frame and text, white on blue title.
  EXPECT_TRUE(TextIsAt(*s_, 3, 2, "╓─[■]"));
  EXPECT_TRUE(AttrsAre(*s_, 2, 3, 4, 0x17));
  EXPECT_TRUE(AttrsAre(*s_, 3, 4, 76, 0x17));
  const std::size_t title = s_->Text(2).find(dir_.Path("A.TXT"));
  ASSERT_NE(title, std::string::npos) << s_->Text(2);
  s_->SendKey(Key::kEsc);
  ASSERT_NO_FATAL_FAILURE(ExpectMenuAsAtFirst());

  ASSERT_NO_FATAL_FAILURE(View());
  for (int i = 0; i < 3; ++i) s_->SendKey(Key::kDown);
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(BrowserUp("NOEXT", "no extension")) << Dump(*s_);
  s_->SendKey(Key::kF10);  // F10 closes as Esc does
  ASSERT_NO_FATAL_FAILURE(ExpectMenuAsAtFirst());

  ASSERT_NO_FATAL_FAILURE(View());
  s_->SendKey(Key::kDown);
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(BrowserUp("B.DOC", "beta")) << Dump(*s_);
  Click(*s_, 6, 2);  // the close icon
  ASSERT_NO_FATAL_FAILURE(ExpectMenuAsAtFirst());

  // Then Process: the intro box goes, the input masks list other files.
  s_->Send("m");
  ASSERT_TRUE(PickerUp(" Select Input File ")) << Dump(*s_);
  EXPECT_TRUE(TextIsAt(*s_, 5, 4, "../"));
  EXPECT_TRUE(TextIsAt(*s_, 5, 5, "A.TXT"));
  EXPECT_TRUE(TextIsAt(*s_, 5, 6, "B.DOC"));
  EXPECT_TRUE(TextIsAt(*s_, 5, 7, "NOEXT"));
  EXPECT_EQ(s_->ScreenText().find("C.TVA"), std::string::npos);
  s_->SendKey(Key::kEsc);
  ExpectExit(*s_, 0);
  EXPECT_EQ(FinalLines(*s_),
            std::vector<std::string>{"REFSHIFT  Execution halted. No input file selected."});
}

TEST_F(ViewTest, CancellingThePickerGoesStraightBackToTheMenu) {
  dir_.Write("A.TXT", DosText({"alpha"}));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(View());
  EXPECT_TRUE(AttrsAre(*s_, 25, 1, 80, 48));
  s_->SendKey(Key::kEsc);
  ASSERT_NO_FATAL_FAILURE(ExpectMenuAsAtFirst());
  EXPECT_EQ(s_->Text(25), Pattern(80));
  EXPECT_TRUE(AttrsAre(*s_, 25, 1, 80, 15));
  // The menu works as before.
  s_->Send("q");
  ExpectExit(*s_, 0);
}

TEST_F(ViewTest, AnEmptyDirectoryOffersNoFiles) {
  ASSERT_NO_FATAL_FAILURE(Start());
  s_->Send("v");
  ASSERT_TRUE(Settle(*s_, [&] {
    return TextIsAt(*s_, 5, 5, "No Files") && AttrOf(*s_, 5, 5) == 0x4F;
  })) << Dump(*s_);
  EXPECT_NE(s_->Text(19).find("No matching files found"), std::string::npos) << s_->Text(19);
  // Choosing it shows nothing: there is no such file.
  s_->SendKey(Key::kEnter);
  ASSERT_NO_FATAL_FAILURE(ExpectMenuAsAtFirst());
}

TEST_F(ViewTest, AHundredCharacterPathInTheTitleKeepsTheFileName) {
  const std::string folder(100 - dir_.Path().size() - 1 - 11, 'f');
  ASSERT_EQ(mkdir(dir_.Path(folder).c_str(), 0700), 0);
  ASSERT_EQ(dir_.Path(folder + "/pubmed.txt").size(), 100u);
  dir_.Write(folder + "/pubmed.txt", DosText({"first line"}));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(View());
  s_->SendKey(Key::kUp);  // from "No Files" to the folder
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(Settle(*s_, [&] { return TextIsAt(*s_, 5, 5, "pubmed.txt"); })) << Dump(*s_);
  s_->SendKey(Key::kDown);
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(BrowserUp("pubmed.txt", "first line")) << Dump(*s_);
  // The start of the path gives way; the frame and both icons stay.
  const std::string top = s_->Text(2);
  EXPECT_NE(top.find(".../pubmed.txt"), std::string::npos) << top;
  EXPECT_TRUE(TextIsAt(*s_, 3, 2, "╓─[■]")) << top;
  EXPECT_TRUE(TextIsAt(*s_, 73, 2, "[↑]─╖")) << top;
  // Zoomed, the title is measured again: only whole names are shown.
  s_->SendKey(Key::kF5);
  ASSERT_TRUE(Settle(*s_, [&] { return TextIsAt(*s_, 1, 1, "╓─[■]"); })) << Dump(*s_);
  EXPECT_NE(s_->Text(1).find(".../pubmed.txt"), std::string::npos) << s_->Text(1);
  s_->SendKey(Key::kEsc);
  ASSERT_NO_FATAL_FAILURE(ExpectMenuAsAtFirst());
}

// A file of 100 lines; line 5 is 200 characters long, the digits 0 to 9
// over and over.
std::string LongFile() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 100; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "Line %03d", i);
    lines.push_back(text);
  }
  lines[4].clear();
  for (int k = 0; k < 200; ++k) lines[4].push_back(static_cast<char>('0' + k % 10));
  return DosText(lines);
}

TEST_F(ViewTest, BrowsingALongFile) {
  dir_.Write("LONG.TXT", LongFile());
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(View());
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(BrowserUp("LONG.TXT", "Line 001")) << Dump(*s_);
  EXPECT_TRUE(TextIsAt(*s_, 4, 7, "0123456789"));
  EXPECT_TRUE(TextIsAt(*s_, 4, 21, "Line 019"));
  EXPECT_TRUE(TextIsAt(*s_, 73, 2, "[↑]─╖"));

  struct Step {
    std::string keys;
    int row;  // the row that shows the text
    std::string text;
  };
  const Step steps[] = {
      {XtermKey(Key::kPgDn), 3, "Line 020"},
      {XtermKey(Key::kPgDn), 3, "Line 039"},
      {XtermKey(Key::kPgUp), 3, "Line 020"},
      {XtermKey(Key::kDown), 3, "Line 021"},
      {XtermKey(Key::kUp), 3, "Line 020"},
      {XtermKey(Key::kPgDn, kCtrl), 21, "Line 100"},
      {XtermKey(Key::kPgUp, kCtrl), 3, "Line 001"},
      // End: the first column becomes 200 - 72 = 128, the digit 7.
      {XtermKey(Key::kEnd), 7, "789012"},
      {XtermKey(Key::kRight), 7, "890123"},
      {XtermKey(Key::kHome), 7, "0123456789"},
      // A pager's keys.
      {"G", 21, "Line 100"},
      {"g", 3, "Line 001"},
      {" ", 3, "Line 020"},
      {"f", 3, "Line 039"},
      {"b", 3, "Line 020"},
      // / and a text: the next line that holds it on the first row; n, N.
      {"/Line 05\r", 3, "Line 050"},
      {"n", 3, "Line 051"},
      {"N", 3, "Line 050"},
      {"g", 3, "Line 001"},
  };
  for (const Step& step : steps) {
    s_->Send(step.keys);
    EXPECT_TRUE(s_->WaitUntil([&] { return TextIsAt(*s_, 4, step.row, step.text); }))
        << ::testing::PrintToString(step.keys) << Dump(*s_);
  }
  // No match: a note on the status row, the view as it was.
  s_->Send("/no such text\r");
  EXPECT_TRUE(s_->WaitUntil([&] { return s_->Text(25).rfind(" Not found: no such text", 0) == 0; }))
      << Dump(*s_);
  EXPECT_TRUE(TextIsAt(*s_, 4, 3, "Line 001"));
  // A click at position 5 of 17 on the vertical bar: line 100 * 5 / 17 = 29.
  Click(*s_, 77, 8);
  ASSERT_TRUE(s_->WaitUntil([&] { return TextIsAt(*s_, 4, 3, "Line 029"); })) << Dump(*s_);
  s_->SendKey(Key::kPgUp, kCtrl);
  ASSERT_TRUE(s_->WaitUntil([&] { return TextIsAt(*s_, 4, 3, "Line 001"); })) << Dump(*s_);

  // F5: the whole screen, 23 rows of 78 columns, the icon shows the zoom.
  s_->SendKey(Key::kF5);
  ASSERT_TRUE(Settle(*s_, [&] {
    return TextIsAt(*s_, 1, 1, "╓─[■]") && TextIsAt(*s_, 2, 24, "Line 023");
  })) << Dump(*s_);
  EXPECT_TRUE(TextIsAt(*s_, 76, 1, "[↕]─╖"));
  EXPECT_TRUE(TextIsAt(*s_, 1, 25, "╙"));
  EXPECT_TRUE(TextIsAt(*s_, 80, 25, "╜"));
  s_->SendKey(Key::kF5);
  ASSERT_TRUE(Settle(*s_, [&] {
    return TextIsAt(*s_, 3, 2, "╓─[■]") && TextIsAt(*s_, 4, 21, "Line 019") &&
           s_->Cell(1, 1).text == "▒";
  })) << Dump(*s_);
  EXPECT_TRUE(TextIsAt(*s_, 73, 2, "[↑]─╖"));

  // Dragging the lower-right corner from (77, 22) to (60, 15).
  s_->MousePress(kMouseLeft, 77, 22);
  ASSERT_TRUE(s_->WaitUntil([&] {
    return s_->Cell(77, 22).text == "█" && s_->Cell(3, 2).text == "█";
  })) << Dump(*s_);
  s_->MouseDrag(kMouseLeft, 60, 15);
  ASSERT_TRUE(s_->WaitUntil([&] {
    return s_->Cell(60, 15).text == "█" && s_->Cell(77, 22).text != "█";
  })) << Dump(*s_);
  s_->MouseRelease(kMouseLeft, 60, 15);
  ASSERT_TRUE(Settle(*s_, [&] {
    return TextIsAt(*s_, 60, 15, "╜") && TextIsAt(*s_, 4, 14, "Line 012");
  })) << Dump(*s_);
  EXPECT_TRUE(TextIsAt(*s_, 56, 2, "[↑]─╖"));
  EXPECT_TRUE(TextIsAt(*s_, 4, 3, "Line 001"));
  // What the window gave up shows the intro box and the pattern again; the
  // new shadow falls beside and below it.
  EXPECT_EQ(AttrOf(*s_, 65, 5), 48);
  EXPECT_TRUE(AttrsAre(*s_, 5, 61, 62, 7));
  EXPECT_TRUE(AttrsAre(*s_, 16, 5, 62, 7));
  EXPECT_EQ(s_->Cell(70, 20).text, "▒");
  EXPECT_EQ(AttrOf(*s_, 70, 20), 15);

  // Ctrl-F5 and the arrows move it: five columns right, three rows down.
  s_->SendKey(Key::kF5, kCtrl);
  for (int i = 0; i < 5; ++i) s_->SendKey(Key::kRight);
  for (int i = 0; i < 3; ++i) s_->SendKey(Key::kDown);
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(Settle(*s_, [&] {
    return TextIsAt(*s_, 8, 5, "╓─[■]") && TextIsAt(*s_, 65, 18, "╜") && AttrOf(*s_, 66, 19) == 7;
  })) << Dump(*s_);
  EXPECT_TRUE(TextIsAt(*s_, 9, 6, "Line 001"));
  EXPECT_EQ(s_->Cell(3, 2).text, "▒");
  // The keys still scroll it.
  s_->SendKey(Key::kDown);
  ASSERT_TRUE(s_->WaitUntil([&] { return TextIsAt(*s_, 9, 6, "Line 002"); })) << Dump(*s_);

  s_->SendKey(Key::kEsc);
  ASSERT_NO_FATAL_FAILURE(ExpectMenuAsAtFirst());
}

TEST_F(ViewTest, WheelScrollsTheViewerThreeLinesANotch) {
  dir_.Write("LONG.TXT", LongFile());
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(View());
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(BrowserUp("LONG.TXT", "Line 001")) << Dump(*s_);
  struct Step {
    std::string bytes;
    std::string firstRow;
  };
  const auto sgr = [](bool up, int notches) {
    std::string bytes;
    for (int i = 0; i < notches; ++i) bytes += up ? "\x1b[<64;40;10M" : "\x1b[<65;40;10M";
    return bytes;
  };
  const Step steps[] = {
      {sgr(false, 1), "Line 004"},
      {sgr(false, 3), "Line 013"},
      {sgr(true, 1), "Line 010"},
      {"\x1b[M`H*", "Line 007"},  // the X10 form: wheel up at (40, 10)
      {"\x1b[MaH*", "Line 010"},  // and down
      // Over the close icon the wheel is no click: the viewer stays.
      {"\x1b[<64;6;2M", "Line 007"},
      {sgr(true, 5), "Line 001"},
  };
  for (const Step& step : steps) {
    s_->Send(step.bytes);
    EXPECT_TRUE(s_->WaitUntil([&] { return TextIsAt(*s_, 4, 3, step.firstRow); }))
        << ::testing::PrintToString(step.bytes) << Dump(*s_);
  }
  s_->WaitQuiet(50);
  EXPECT_TRUE(BrowserUp("LONG.TXT", "Line 001"));
  s_->SendKey(Key::kEsc);
  ASSERT_NO_FATAL_FAILURE(ExpectMenuAsAtFirst());
}

TEST_F(ViewTest, AFileThatCannotBeReadEndsTheProgram) {
  dir_.Write("LOCKED.TXT", DosText({"secret"}));
  ASSERT_EQ(chmod(dir_.Path("LOCKED.TXT").c_str(), 0), 0);
  // Root reads files without read permission: the program runs as nobody.
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
  SessionOptions options = RefshiftOptions(dir_.Path());
  options.asNobody = true;
  s_ = std::make_unique<VtSession>(options);
  ASSERT_TRUE(s_->Started()) << s_->StartError();
  ASSERT_TRUE(WaitMenu(*s_)) << Dump(*s_);
  ASSERT_NO_FATAL_FAILURE(View());
  s_->SendKey(Key::kEnter);
  ExpectExit(*s_, 0);
  EXPECT_EQ(FinalLines(*s_),
            std::vector<std::string>{"totLIST error: Error trying to reset File in Browse object"});
}

// --- a picker of 60 files ----------------------------------------------------

// Columns of 15 from screen column 5 (the fifth, of 13, from 65), rows 4 to
// 17; the message line is row 19.
int CellColumn(int column) { return 5 + 15 * (column - 1); }

// Item 1 is the parent folder; the files F02.TXT to F60.TXT are items 2 to
// 60.
std::string Name(int n) {
  if (n == 1) return "../";
  char text[16];
  std::snprintf(text, sizeof text, "F%02d.TXT", n);
  return text;
}

class SixtyFilesTest : public ViewTest {
 protected:
  void SetUp() override {
    for (int n = 2; n <= 60; ++n) dir_.Write(Name(n), DosText({"File " + std::to_string(n)}));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(View());
  }

  // The file stands highlighted at the cell, and the message line names it.
  bool HighlightOn(int n, int column, int row) {
    return TextIsAt(*s_, CellColumn(column), row, Name(n)) &&
           AttrOf(*s_, CellColumn(column), row) == 0x4F &&
           s_->Text(19).find(n == 1 ? std::string("..   ") : Name(n)) != std::string::npos;
  }

  void ExpectBrowsing(int n) {
    ASSERT_TRUE(BrowserUp(Name(n), "File " + std::to_string(n))) << Dump(*s_);
    s_->SendKey(Key::kEsc);
    ASSERT_NO_FATAL_FAILURE(ExpectMenuAsAtFirst());
  }
};

TEST_F(SixtyFilesTest, LaidOutInFiveColumns) {
  // The highlight starts on the first file, after the folder.
  EXPECT_TRUE(HighlightOn(2, 1, 5));
  EXPECT_TRUE(TextIsAt(*s_, 5, 4, "../" + std::string(12, ' ')));
  EXPECT_EQ(AttrOf(*s_, 5, 4), 0x17);
  for (int n = 3; n <= 56; ++n) {
    const int column = (n - 1) / 14 + 1, row = 4 + (n - 1) % 14;
    EXPECT_TRUE(TextIsAt(*s_, CellColumn(column), row, Name(n) + std::string(8, ' ')));
    EXPECT_EQ(AttrOf(*s_, CellColumn(column), row), 0x1F) << n;
  }
  // Files 57 to 60 in the narrow fifth column, then blank cells.
  for (int n = 57; n <= 60; ++n) EXPECT_TRUE(TextIsAt(*s_, 65, 4 + n - 57, Name(n) + "      "));
  EXPECT_TRUE(TextIsAt(*s_, 65, 8, std::string(13, ' ')));
  // The separator and the message line.
  EXPECT_TRUE(TextIsAt(*s_, 4, 18, "║─────"));
  EXPECT_TRUE(AttrsAre(*s_, 18, 5, 77, 0x17));
  EXPECT_TRUE(AttrsAre(*s_, 19, 5, 77, 0x1F));
  EXPECT_TRUE(TextIsAt(*s_, 74, 3, "[↑]─╖"));
  EXPECT_TRUE(TextIsAt(*s_, 78, 4, "↑"));
  EXPECT_TRUE(TextIsAt(*s_, 78, 19, "↓"));
}

TEST_F(SixtyFilesTest, MovedThroughWithTheKeyboard) {
  struct Step {
    std::string keys;
    int file, column, row;
  };
  const Step steps[] = {
      {XtermKey(Key::kUp), 1, 1, 4},
      {XtermKey(Key::kRight), 15, 2, 4},
      {XtermKey(Key::kDown), 16, 2, 5},
      {XtermKey(Key::kLeft), 2, 1, 5},
      {XtermKey(Key::kUp), 1, 1, 4},
      // End: the last usable column, then pages on while the row has a file.
      {XtermKey(Key::kDown) + XtermKey(Key::kEnd), 58, 4, 5},
      {XtermKey(Key::kHome), 2, 1, 5},
  };
  for (const Step& step : steps) {
    s_->Send(step.keys);
    EXPECT_TRUE(s_->WaitUntil([&] { return HighlightOn(step.file, step.column, step.row); }))
        << ::testing::PrintToString(step.keys) << Dump(*s_);
  }
  // Ctrl-PgDn from the first page: file 60 alone in the first cell.
  s_->SendKey(Key::kPgUp, kCtrl);
  ASSERT_TRUE(s_->WaitUntil([&] { return HighlightOn(1, 1, 4); })) << Dump(*s_);
  s_->SendKey(Key::kPgDn, kCtrl);
  ASSERT_TRUE(s_->WaitUntil([&] { return HighlightOn(60, 1, 4); })) << Dump(*s_);
  EXPECT_TRUE(TextIsAt(*s_, 5, 5, std::string(15, ' ')));
  EXPECT_TRUE(TextIsAt(*s_, 20, 4, std::string(15, ' ')));
  // Down from cell 56 scrolls the page by one file.
  s_->SendKey(Key::kPgUp, kCtrl);
  for (int i = 0; i < 3; ++i) s_->SendKey(Key::kRight);
  for (int i = 0; i < 13; ++i) s_->SendKey(Key::kDown);
  ASSERT_TRUE(s_->WaitUntil([&] { return HighlightOn(56, 4, 17); })) << Dump(*s_);
  EXPECT_TRUE(TextIsAt(*s_, 5, 4, "../"));
  s_->SendKey(Key::kDown);
  ASSERT_TRUE(s_->WaitUntil([&] { return HighlightOn(57, 4, 17); })) << Dump(*s_);
  EXPECT_TRUE(TextIsAt(*s_, 5, 4, "F02.TXT"));
  EXPECT_TRUE(TextIsAt(*s_, 65, 4, "F58.TXT"));
  s_->SendKey(Key::kEnter);
  ASSERT_NO_FATAL_FAILURE(ExpectBrowsing(57));
}

TEST_F(SixtyFilesTest, WheelMovesTheHighlightAndChoosesNothing) {
  // Over file 20's cell, which a click would choose.
  Wheel(*s_, false, CellColumn(2), 9, 3);
  ASSERT_TRUE(s_->WaitUntil([&] { return HighlightOn(5, 1, 8); })) << Dump(*s_);
  Wheel(*s_, true, CellColumn(2), 9);
  ASSERT_TRUE(Settle(*s_, [&] { return HighlightOn(4, 1, 7); })) << Dump(*s_);
  EXPECT_TRUE(s_->Running());
  s_->SendKey(Key::kEnter);
  ASSERT_NO_FATAL_FAILURE(ExpectBrowsing(4));
}

TEST_F(SixtyFilesTest, MovedThroughWithTheMouse) {
  // A double click chooses (the first click of the session is always looked
  // at for a second one).
  Click(*s_, 22, 9, 2);
  ASSERT_NO_FATAL_FAILURE(ExpectBrowsing(20));

  // A single click chooses too, whatever was highlighted.
  ASSERT_NO_FATAL_FAILURE(View());
  Click(*s_, 40, 5);
  ASSERT_NO_FATAL_FAILURE(ExpectBrowsing(30));

  // A click on the track of the vertical bar at position 6 of 14 jumps to
  // file 60 * 6 / 14 = 25, on a page of its own.
  ASSERT_NO_FATAL_FAILURE(View());
  Click(*s_, 78, 10);
  ASSERT_TRUE(s_->WaitUntil([&] { return HighlightOn(25, 1, 4); })) << Dump(*s_);
  // The down arrow of the bar moves one file on.
  Click(*s_, 78, 19);
  ASSERT_TRUE(s_->WaitUntil([&] { return HighlightOn(26, 1, 5); })) << Dump(*s_);
  // A click in the narrow fifth column hits nothing.
  Click(*s_, 66, 5);
  s_->SendKey(Key::kEnter);
  ASSERT_NO_FATAL_FAILURE(ExpectBrowsing(26));
}

}  // namespace
}  // namespace refshift::testing
