// The text window layer and the screen primitives under it, on the headless
// backend.
#include "textwin/window_stack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "platform/cell_display.h"
#include "platform/headless_backend.h"
#include "platform/key_codes.h"
#include "platform/program_exit.h"
#include "tests/unit/screen_picture.h"
#include "textwin/screen_kit.h"

namespace refshift {
namespace {

// The looks of the session's boxes and of the progress window.
constexpr WindowStyle kCyanBox{.textAttr = MakeAttr(0, 3),
                               .frameAttr = MakeAttr(0, 3),
                               .frameStyle = frame::kSingle,
                               .shadowAttr = 7,
                               .shadow = WindowShadow::kLowerRight,
                               .opening = WindowOpening::kExplode};
// Only the two colour attributes differ from the cyan box, so a change to its frame, shadow or
// opening reaches this style as well. MakeAttr(15, 4) is 4 * 16 + 15 = 79, the value the tests
// compare with.
constexpr WindowStyle kRedBox = [] {
  WindowStyle style = kCyanBox;
  style.textAttr = style.frameAttr = MakeAttr(15, 4);
  return style;
}();
// Where the program opens them.
constexpr WindowPlace kIntroBox{.top = 3, .left = 4, .height = 9, .width = 74};
// Covers rows 4-12 and columns 4-77, because height and width include the frame.
constexpr WindowPlace kExplanationBox{.top = 4, .left = 4, .height = 9, .width = 74};
// Covers rows 16-23 and columns 3-77, so the progress box at rows 18-20 and columns 4-33 lies
// wholly inside it. Tests that stack the two depend on this overlap.
constexpr WindowPlace kPromptBox{.top = 16, .left = 3, .height = 8, .width = 75};
constexpr WindowPlace kProgressBox{.top = 18, .left = 4, .height = 3, .width = 30};

// Gives the raw CP437 bytes of the shown cells, both ends included and counted from 1 on the whole
// screen, whatever text window is set.
std::string Row(int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(ShownDisplay().At(c, row).ch));
  return s;
}

// Whole rows top to bottom of the display as a picture: s shadow (7), b
// background (15), c cyan box (48), t title (49), r red box (79).
std::string Picture(int top, int bottom) {
  // Each screen row becomes two lines, its characters and then one letter per cell for the
  // attribute. A new colour in a pictured area needs its own letter in this table.
  return ScreenPicture({1, top, kDisplayColumns, bottom},
                       {{'s', 7}, {'b', 15}, {'c', 48}, {'t', 49}, {'r', 79}});
}

// One number for the sequence of screens the backend was asked to show.
struct PresentDigest {
  // Carried on from one screen to the next, so it depends on the order of the screens as well as
  // on their cells. The multiplication is meant to wrap, which is well defined for an unsigned
  // type.
  std::uint64_t value = 1469598103934665603ull;
  int presents = 0;
  // Takes in the whole display as it stands at the call, character before attribute for each cell.
  // Swapping the two or changing the cell order gives another number for the same screens.
  void Add() {
    ++presents;
    for (int i = 0; i < CellDisplay::kCells; ++i) {
      value = (value ^ ShownDisplay().Data()[i].ch) * 1099511628211ull;
      value = (value ^ ShownDisplay().Data()[i].attr) * 1099511628211ull;
    }
  }
};

// Gives each test a newly installed backend whose screen is filled with a shaded character in
// attribute 15. Against such a background a shadow that keeps the characters, or a cell that is
// not restored, shows up, which a blank screen would hide.
class WindowStackTest : public ::testing::Test {
 protected:
  // The display is filled and the cursor placed before StartUnits, so the units start on this
  // screen and not on a blank one. One test also calls this by hand to start over between its
  // cases.
  void SetUp() override {
    backend_ = &UseHeadlessBackend();
    ShownDisplay().Fill(Cell{177, 15});
    ShownDisplay().SetCursor(1, 1);
    StartUnits(*backend_);
  }
  // Set by the latest SetUp. Tests use it to push keys, read the clock and watch the presented
  // screens.
  HeadlessBackend* backend_ = nullptr;
};

TEST_F(WindowStackTest, OpenDrawsFrameInsideAndShadowThenCloseRestores) {
  // A copy by value, so it keeps the old cells while the live display changes.
  const CellDisplay before = ShownDisplay();
  OpenWindow(kProgressBox, kRedBox);
  EXPECT_EQ(OpenWindowCount(), 1);
  // Frame at rows 18-20, columns 4-33.
  EXPECT_EQ(ShownDisplay().At(4, 18).ch, 218);
  // The codes are CP437 single lines: 218, 191, 192 and 217 are the corners, 196 is the horizontal
  // line and 179 the vertical one.
  EXPECT_EQ(ShownDisplay().At(33, 18).ch, 191);
  EXPECT_EQ(ShownDisplay().At(4, 20).ch, 192);
  EXPECT_EQ(ShownDisplay().At(33, 20).ch, 217);
  EXPECT_EQ(ShownDisplay().At(10, 18).ch, 196);
  EXPECT_EQ(ShownDisplay().At(4, 19).ch, 179);
  EXPECT_EQ(ShownDisplay().At(5, 19).ch, ' ');
  EXPECT_EQ(ShownDisplay().At(5, 19).attr, 79);
  // Shadow: one row below from column 6, two columns right from row 19;
  // characters kept, attribute 7.
  EXPECT_EQ(ShownDisplay().At(6, 21).attr, 7);
  EXPECT_EQ(ShownDisplay().At(6, 21).ch, 177);
  EXPECT_EQ(ShownDisplay().At(35, 19).attr, 7);
  // These two cells lie just outside the shadow: column 5 is left of where its bottom row starts,
  // and row 18 is above where its right side starts.
  EXPECT_EQ(ShownDisplay().At(5, 21).attr, 15);
  EXPECT_EQ(ShownDisplay().At(34, 18).attr, 15);
  // The inside is the text window, the cursor on its first cell.
  EXPECT_EQ(TextWindow().left, 5);
  // A height of 3 leaves one row inside the frame, and a width of 30 leaves columns 5 to 32.
  EXPECT_EQ(TextWindow().top, 19);
  EXPECT_EQ(TextWindow().right, 32);
  EXPECT_EQ(CurrentAttr(), 79);
  EXPECT_EQ(ShownDisplay().CursorColumn(), 5);
  EXPECT_EQ(ShownDisplay().CursorRow(), 19);

  // WriteAt takes the row first and then the column, both relative to the text window. The label
  // fills columns 1-17, column 18 stays blank, and "123" starts at column 19, which is screen
  // column 5 + 19 - 1 = 23.
  WriteAt(1, 1, "Processing line: ");
  WriteAt(1, 19, "123");
  EXPECT_EQ(Row(19, 5, 25), "Processing line:  123");

  CloseWindow();
  EXPECT_EQ(OpenWindowCount(), 0);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      ASSERT_EQ(ShownDisplay().At(c, r), before.At(c, r)) << c << "," << r;
  // The text window is the whole screen again and the cursor is back at the corner where SetUp put
  // it, although the writes moved it.
  EXPECT_EQ(TextWindow().right, 80);
  EXPECT_EQ(ShownDisplay().CursorColumn(), 1);
}

TEST_F(WindowStackTest, TitlesAndCentredText) {
  OpenWindow(kIntroBox, kCyanBox);
  TitleWindow(TitlePlace::kLeft, 49, " REFSHIFT 1.1 ");
  TitleWindow(TitlePlace::kRight, 49, " For TAVI 5.50 or later ");
  // The box spans columns 4-77. The left title starts two columns after the corner, at 6, and its
  // 14 characters end at 19.
  EXPECT_EQ(Row(3, 6, 19), " REFSHIFT 1.1 ");
  // The right title's 24 characters end at column 75, leaving one piece of line before the corner
  // at 77.
  EXPECT_EQ(Row(3, 52, 75), " For TAVI 5.50 or later ");
  EXPECT_EQ(ShownDisplay().At(52, 3).attr, 49);
  // The row counts from the inside of the box, so row 3 is screen row 4 + 3 - 1 = 6. The text has
  // 64 characters and the inside 72, which leaves four on each side, and the text starts at column
  // 5 + 4 = 9.
  WriteCentred(3, "Use this utility to convert data retrieved from MEDLINE systems.");
  EXPECT_EQ(Row(6, 9, 11), "Use");
}

TEST_F(WindowStackTest, NestedWindowsCloseInReverseOrder) {
  const CellDisplay before = ShownDisplay();
  OpenWindow(kExplanationBox, kCyanBox);
  WindowStyle atOnce = kCyanBox;
  // One window of the stack opens in a single step, so restoring is checked for both ways of
  // opening.
  atOnce.opening = WindowOpening::kAtOnce;
  OpenWindow(kPromptBox, atOnce);
  OpenWindow(kProgressBox, kRedBox);
  EXPECT_EQ(OpenWindowCount(), 3);
  CloseWindow();
  // With the progress box gone the prompt box is on top again: its inside starts at row 16 + 1,
  // and the current attribute is cyan's 48, no longer red's 79.
  EXPECT_EQ(TextWindow().top, 17);
  EXPECT_EQ(CurrentAttr(), 48);
  CloseWindow();
  CloseWindow();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(ShownDisplay().At(c, r), before.At(c, r));
}

// What a window owes the one below it, with the cursor anywhere but a
// corner: opening puts the cursor on the first inside cell, makes the inside
// the text window in the text attribute; closing gives back every cell, the
// text window and attribute below, and the cursor where it stood (absolute),
// whatever the cursor did inside the window meanwhile.
struct StackCase {
  const char* name;
  // Where the cursor stands before each window opens, relative to the text
  // window then on top (the whole screen for the first).
  std::vector<std::pair<int, int>> cursorBefore;
  // Opened in this order, each with the cursor position of the same index, so both lists must have
  // the same length.
  std::vector<WindowPlace> windows;
};

TEST_F(WindowStackTest, ContractWithTheCursorAwayFromEveryCorner) {
  const StackCase cases[] = {
      {"one window, cursor in mid-screen", {{37, 12}}, {kProgressBox}},
      {"one window, cursor under the window", {{10, 19}}, {kProgressBox}},
      {"one window, cursor on the status row", {{41, 25}}, {kIntroBox}},
      {"one window, cursor at the right edge", {{80, 9}}, {kIntroBox}},
      {"two windows, cursor inside the first", {{5, 6}, {13, 4}}, {kExplanationBox, kProgressBox}},
      {"three windows", {{60, 2}, {30, 5}, {2, 3}}, {kExplanationBox, kPromptBox, kProgressBox}},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture prepares the screen once per test, not per case, so each case calls this itself
    // to get a new backend and background.
    SetUp();
    // The state just before a window opens, which closing that window must bring back. The entries
    // form a stack that runs parallel to the open windows.
    struct Below {
      CellDisplay cells;
      TextRect window;
      Attr attr;
      int column, row;
    };
    std::vector<Below> below;
    for (std::size_t i = 0; i < c.windows.size(); ++i) {
      // The position is relative to the window on top. In the last case {2, 3} inside the prompt
      // box, whose first cell is (4, 17), becomes screen cell (5, 19), which the progress box then
      // covers.
      MoveCursor(c.cursorBefore[i].first, c.cursorBefore[i].second);
      const TextRect window = TextWindow();
      // A move outside the text window is ignored, so these checks stop a case whose position does
      // not fit before it can test the wrong thing.
      ASSERT_EQ(ShownDisplay().CursorColumn(), window.left + c.cursorBefore[i].first - 1);
      ASSERT_EQ(ShownDisplay().CursorRow(), window.top + c.cursorBefore[i].second - 1);
      below.push_back({ShownDisplay(), window, CurrentAttr(), ShownDisplay().CursorColumn(),
                       ShownDisplay().CursorRow()});
      const WindowPlace& place = c.windows[i];
      // The colours alternate so that neighbouring windows differ in text attribute; with equal
      // colours an attribute that was not restored would go unnoticed.
      OpenWindow(place, i % 2 == 0 ? kCyanBox : kRedBox);
      EXPECT_EQ(TextWindow().left, place.left + 1);
      EXPECT_EQ(TextWindow().top, place.top + 1);
      // The right frame stands at left + width - 1 and the inside ends one column before it: 4 +
      // 30 - 2 = 32 for the progress box.
      EXPECT_EQ(TextWindow().right, place.left + place.width - 2);
      EXPECT_EQ(TextWindow().bottom, place.top + place.height - 2);
      EXPECT_EQ(CurrentAttr(), (i % 2 == 0 ? kCyanBox : kRedBox).textAttr);
      EXPECT_EQ(ShownDisplay().CursorColumn(), place.left + 1);
      EXPECT_EQ(ShownDisplay().CursorRow(), place.top + 1);
      // Writing inside moves the cursor; closing must not care.
      ScreenWrite("xy\r\nz");
    }
    while (!below.empty()) {
      CloseWindow();
      // The last entry belongs to the window just closed. It is a reference into the vector, so
      // the entry may be removed only after the last comparison.
      const Below& b = below.back();
      EXPECT_EQ(ShownDisplay().CursorColumn(), b.column) << "window " << below.size();
      EXPECT_EQ(ShownDisplay().CursorRow(), b.row) << "window " << below.size();
      EXPECT_EQ(TextWindow().left, b.window.left);
      EXPECT_EQ(TextWindow().top, b.window.top);
      EXPECT_EQ(TextWindow().right, b.window.right);
      EXPECT_EQ(TextWindow().bottom, b.window.bottom);
      EXPECT_EQ(CurrentAttr(), b.attr);
      for (int r = 1; r <= kDisplayRows; ++r)
        for (int col = 1; col <= kDisplayColumns; ++col)
          ASSERT_EQ(ShownDisplay().At(col, r), b.cells.At(col, r)) << col << "," << r;
      below.pop_back();
    }
    EXPECT_EQ(OpenWindowCount(), 0);
  }
}

TEST_F(WindowStackTest, ExplodeIsQuick) {
  // Time is taken from the backend's own clock. The opening must stay under 250 ms and still
  // present more than one screen.
  const auto start = backend_->NowMs();
  OpenWindow(kIntroBox, kCyanBox);
  EXPECT_LT(backend_->NowMs() - start, 250u);
  EXPECT_GT(backend_->Presents(), 1);
}

TEST_F(WindowStackTest, StandardOutputScrollsWrapsAndIsKept) {
  // The arguments are left, top, right and bottom, so this window is 10 columns wide and 3 rows
  // high, small enough to scroll after a few lines.
  SetTextWindow(1, 1, 10, 3);
  SetCurrentAttr(7);
  ClearScreen();
  StdoutWrite("abc\r\nde");
  EXPECT_EQ(Row(1, 1, 3), "abc");
  EXPECT_EQ(Row(2, 1, 2), "de");
  StdoutWrite("\r\n1\r\n2");  // scrolls the 3-row window once
  EXPECT_EQ(Row(1, 1, 2), "de");
  EXPECT_EQ(Row(3, 1, 1), "2");
  // Row 3 holds "2" with the cursor behind it. Nine digits fill columns 2-10, the next character
  // wraps and scrolls the window, and so the full line ends up in row 2 with "9X" below it.
  ScreenWrite(
      "012345678"
      "9X");  // from column 2: wraps at the right edge, scrolling
  EXPECT_EQ(Row(2, 1, 10), "2012345678");
  EXPECT_EQ(Row(3, 1, 2), "9X");
  // Only text sent through StdoutWrite is kept for the exit output; what ScreenWrite put on the
  // screen is missing here. Lines that have scrolled away stay in it.
  EXPECT_EQ(ExitOutput(), "abc\r\nde\r\n1\r\n2");
  // The kept text is UTF-8: CP437 byte 205, the double horizontal line, comes back as three bytes.
  StdoutWrite(std::string(1, static_cast<char>(205)));
  EXPECT_EQ(ExitOutput().substr(ExitOutput().size() - 3), "\xE2\x95\x90");
}

TEST_F(WindowStackTest, SetTextWindowRejectsBadRectangles) {
  // Here the right edge is left of the left edge, and the next call reaches past column 80. Both
  // calls leave the text window as it was, the whole screen.
  SetTextWindow(5, 5, 4, 10);
  SetTextWindow(1, 1, 81, 25);
  EXPECT_EQ(TextWindow().right, 80);
  SetTextWindow(10, 5, 30, 8);
  MoveCursor(2, 2);
  // The display counts columns on the whole screen, 10 + 2 - 1 = 11, while CursorColumn() below
  // counts from the window's left edge and gives 2.
  EXPECT_EQ(ShownDisplay().CursorColumn(), 11);
  MoveCursor(30, 1);  // outside: ignored
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 2);
}

TEST_F(WindowStackTest, KeysAndCaughtBreak) {
  backend_->PushKey('a');
  backend_->PushKey(key::kUp);
  // Asking whether a key waits does not consume it: both keys can still be read, in the order they
  // were pushed.
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), 'a');
  EXPECT_EQ(ReadKeyCode(), key::kUp);
  // A break counts as waiting input. Pushed ahead of 'z', it makes the read throw ProgramEnd
  // instead of returning a key.
  backend_->PushBreak();
  backend_->PushKey('z');
  EXPECT_TRUE(KeyWaiting());
  try {
    ReadKeyCode();
    FAIL() << "a caught break ends the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 255);
  }
  // The break also leaves its mark in the exit output, ended by a line break.
  EXPECT_EQ(ExitOutput(), "^C\r\n");
}

// The session's boxes as the program opens them, and every step of their
// opening, on the program's background.
TEST_F(WindowStackTest, SessionBoxPictures) {
  PresentDigest steps;
  // Runs at each present, so the digest also covers the steps between the finished boxes, which
  // the pictures cannot show. It holds a reference to the local steps and must be removed before
  // that goes out of scope.
  backend_->onPresent = [&] { steps.Add(); };
  OpenWindow(kIntroBox, kCyanBox);
  TitleWindow(TitlePlace::kLeft, MakeAttr(1, 3), " REFSHIFT 1.1 ");
  TitleWindow(TitlePlace::kRight, 49, " For TAVI 5.50 or later ");
  // Pictures are text copies taken while the box is open; the intro box must be read before it
  // closes, since the explanation box then takes nearly the same place.
  const std::string intro = Picture(2, 13);
  CloseWindow();
  OpenWindow(kExplanationBox, kCyanBox);
  OpenWindow(kPromptBox, kCyanBox);
  const std::string prompt = Picture(15, 25);
  OpenWindow(kProgressBox, kRedBox);
  const std::string progress = Picture(17, 22);
  // Ends the count before the comparisons and drops the reference to steps.
  backend_->onPresent = nullptr;
  // The shadow starts one row below the top of the frame and two columns in from its left, so row
  // 3 has none at the right and row 12 starts its shadow at column 6.
  EXPECT_EQ(intro, R"(
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
▒▒▒┌─ REFSHIFT 1.1 ──────────────────────────────── For TAVI 5.50 or later ─┐▒▒▒
bbbccttttttttttttttccccccccccccccccccccccccccccccccttttttttttttttttttttttttccbbb
▒▒▒│                                                                        │▒▒▒
bbbccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒▒│                                                                        │▒▒▒
bbbccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒▒│                                                                        │▒▒▒
bbbccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒▒│                                                                        │▒▒▒
bbbccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒▒│                                                                        │▒▒▒
bbbccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒▒│                                                                        │▒▒▒
bbbccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒▒│                                                                        │▒▒▒
bbbccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒▒└────────────────────────────────────────────────────────────────────────┘▒▒▒
bbbccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
bbbbbssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssb
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
)");
  EXPECT_EQ(prompt, R"(
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
▒▒┌─────────────────────────────────────────────────────────────────────────┐▒▒▒
bbcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccbbb
▒▒│                                                                         │▒▒▒
bbcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒│                                                                         │▒▒▒
bbcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒│                                                                         │▒▒▒
bbcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒│                                                                         │▒▒▒
bbcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒│                                                                         │▒▒▒
bbcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒│                                                                         │▒▒▒
bbcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒└─────────────────────────────────────────────────────────────────────────┘▒▒▒
bbcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
bbbbsssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssb
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
)");
  // The red box's shadow falls on the cyan box and recolours only the cells it covers: columns
  // 34-35 beside the box and 6-35 below it.
  EXPECT_EQ(progress, R"(
▒▒│                                                                         │▒▒▒
bbcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
▒▒│┌────────────────────────────┐                                           │▒▒▒
bbcrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrccccccccccccccccccccccccccccccccccccccccccccssb
▒▒││                            │                                           │▒▒▒
bbcrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrssccccccccccccccccccccccccccccccccccccccccccssb
▒▒│└────────────────────────────┘                                           │▒▒▒
bbcrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrssccccccccccccccccccccccccccccccccccccccccccssb
▒▒│                                                                         │▒▒▒
bbcccssssssssssssssssssssssssssssssccccccccccccccccccccccccccccccccccccccccccssb
▒▒│                                                                         │▒▒▒
bbcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssb
)");
  // Counts every present from the first opening to the last, with the titles and the one closing
  // in between. Changing the number of steps in an opening changes this count and the digest
  // together.
  EXPECT_EQ(steps.presents, 41);
  // If the count still matches but this differs, some cell in some step has changed, or the order
  // of the screens has, even when all three pictures agree.
  EXPECT_EQ(steps.value, 8287237713169160698u);
}

}  // namespace
}  // namespace refshift
