// The screen writer over the display, read back cell by cell.
#include "ui/screen_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/ui_test_support.h"
#include "ui/free_memory.h"

namespace refshift {
namespace {

// Each test gets a display whose cells all hold '.' in attribute 0x1E, so a cell that a write
// should have left alone can be told from one it touched. S() is the writer of the display itself;
// the tests write through it and read back through ShownDisplay, RowText and AttrAt, whose
// positions are absolute and 1-based.
class ScreenWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &StartHeadlessUi();
    // A recognisable background: '.' in attribute 0x1E everywhere.
    ShownDisplay().Fill(Cell{'.', 0x1E});
  }
  // Runs after a failed test too, so the small figure that the CloneScreen test sets cannot reach
  // the next one.
  void TearDown() override { SetFreeMemoryForTesting(-1); }
  ScreenWriter& S() { return MainScreen(); }
  HeadlessBackend* backend_ = nullptr;
};

TEST_F(ScreenWriterTest, MainScreenIsTheDisplay) {
  // The same pointer, not equal contents: the writer works on the display's own cells, which is
  // why a write shows up in ShownDisplay without a separate copy.
  EXPECT_EQ(S().Cells(), ShownDisplay().Data());
  EXPECT_EQ(S().ScreenWidth(), 80);
  EXPECT_EQ(S().ScreenDepth(), 25);
  EXPECT_TRUE(S().isDisplay);
  EXPECT_FALSE(S().WindowIsActive());
  EXPECT_EQ(S().HotKeyMarker(), '~');
}

TEST_F(ScreenWriterTest, WriteTextWithAttributeZeroKeepsTheAttributes) {
  // One cell of the row gets an attribute of its own, so the test tells "each cell keeps its
  // attribute" from "one attribute is read and used for the whole text".
  ShownDisplay().At(3, 2).attr = 0x4F;
  S().WriteText(2, 2, 0, "abc");
  EXPECT_EQ(RowText(2, 2, 4), "abc");
  EXPECT_EQ(AttrAt(2, 2), 0x1E);
  EXPECT_EQ(AttrAt(3, 2), 0x4F);
  S().WriteText(2, 3, 0x70, "abc");
  EXPECT_EQ(AttrAt(3, 3), 0x70);
}

TEST_F(ScreenWriterTest, WithoutWindowTextRunsOnIntoTheNextRowAndStopsAtTheEnd) {
  // Columns 78 to 80 take "abc" and the rest goes on at column 1 of row 4. On row 25 no cell
  // follows column 80, so the Z is dropped and row 1 stays as it was.
  S().WriteText(78, 3, 7, "abcde");
  EXPECT_EQ(RowText(3, 78, 80), "abc");
  EXPECT_EQ(RowText(4, 1, 3), "de.");
  S().WriteText(78, 25, 7, "WXYZ");
  EXPECT_EQ(RowText(25, 78, 80), "WXY");
  EXPECT_EQ(RowText(1, 1, 2), "..");
}

TEST_F(ScreenWriterTest, WindowClipsAtItsRightAndBottomEdges) {
  // The window is 21 columns by 4 rows. While it is active, positions count from its corner:
  // column x is absolute 10 + x - 1, row y is absolute 5 + y - 1.
  S().SetWriteWindow(10, 5, 30, 8);
  EXPECT_TRUE(S().WindowIsActive());
  EXPECT_EQ(S().GetWriteWindow(), (Rect{10, 5, 30, 8}));
  // The kit's text window follows.
  EXPECT_EQ(TextWindow().left, 10);
  EXPECT_EQ(TextWindow().bottom, 8);

  S().WriteText(1, 1, 0x70, "A");
  EXPECT_EQ(ShownDisplay().At(10, 5).ch, 'A');
  EXPECT_EQ(AttrAt(10, 5), 0x70);

  const std::string thirty(30, 'x');
  // Window column 15 is absolute 24, so 7 of the 30 characters fit up to column 30. The others are
  // cut; they do not run on into row 7 as they would without a window.
  S().WriteText(15, 2, 0x70, thirty);
  EXPECT_EQ(RowText(6, 24, 31), "xxxxxxx.");
  EXPECT_EQ(RowText(7, 1, 80), std::string(80, '.'));

  S().WriteText(1, 5, 0x70, "hidden");  // row 9: below the window
  EXPECT_EQ(RowText(9), std::string(80, '.'));
  S().WriteText(22, 1, 0x70, "hidden");  // column 31: right of it
  EXPECT_EQ(ShownDisplay().At(31, 5).ch, '.');
  // Window position (21, 4) is absolute (30, 8), the bottom right corner, so the second z falls
  // outside. WritePlain takes no attribute and leaves the cell's own.
  S().WritePlain(21, 4, "zz");  // the last cell only
  EXPECT_EQ(RowText(8, 30, 31), "z.");
  EXPECT_EQ(AttrAt(30, 8), 0x1E);

  // Attributes are cut the same way.
  S().PaintAttr(18, 3, 40, 3, 0x47);
  // Window column 18 is absolute 27, where the paint begins; its right edge, 40, would be absolute
  // 49 and is cut to 30.
  EXPECT_EQ(AttrAt(26, 7), 0x1E);
  EXPECT_EQ(AttrAt(27, 7), 0x47);
  EXPECT_EQ(AttrAt(30, 7), 0x47);
  EXPECT_EQ(AttrAt(31, 7), 0x1E);
}

TEST_F(ScreenWriterTest, Alignment) {
  struct Case {
    const char* name;
    int op;  // 0 middle, 1 between, 2 right
    int a, b;
    int length;
    int expectedStart;
  };
  // Middle starts at (80 - length) div 2, at least 1: 10 characters give 35. Between starts at the
  // left column plus half the spare, rounded down: 1 to 80 leaves 70 spare, so 1 + 35 = 36, one
  // column further than Middle for the same text. Right ends at its column: 20 - 3 + 1 = 18, and 5
  // - 9 + 1 = -3 is raised to 1.
  const std::vector<Case> cases = {
      {"middle of a free row", 0, 0, 0, 10, 35},
      {"middle, text too long", 0, 0, 0, 81, 1},
      {"middle, 79 characters", 0, 0, 0, 79, 1},
      {"between 1 and 80", 1, 1, 80, 10, 36},
      {"between, text as long as the span", 1, 20, 29, 10, 20},
      {"between, odd spare", 1, 20, 30, 10, 20},
      {"between, even spare", 1, 20, 31, 10, 21},
      {"right of a 9-character text at 5", 2, 5, 0, 9, 1},
      {"right at 20", 2, 20, 0, 3, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the text of the case before, whose T's would otherwise be found first.
    ShownDisplay().Fill(Cell{'.', 0x1E});
    const std::string text(c.length, 'T');
    if (c.op == 0) S().WriteMiddle(10, 7, text);
    if (c.op == 1) S().WriteBetween(c.a, c.b, 10, 7, text);
    if (c.op == 2) S().WriteRight(c.a, 10, 7, text);
    const std::string row = RowText(10);
    // find counts from 0 and columns from 1. If nothing was written, the sum is 0, which no case
    // expects.
    EXPECT_EQ(static_cast<int>(row.find('T')) + 1, c.expectedStart);
  }
}

TEST_F(ScreenWriterTest, WriteMiddleInAWindowCountsFromTheWindow) {
  S().SetWriteWindow(11, 2, 30, 6);  // 20 columns
  S().WriteMiddle(1, 7, "abcd");     // column (20 - 4) div 2 = 8, absolute 18
  EXPECT_EQ(RowText(2, 17, 22), ".abcd.");
  S().WriteMiddle(2, 7, std::string(25, 'L'));  // longer than the span: column 1, cut
  // The 25 characters start at absolute column 11 and 20 of them fit; the dots at 10 and 31 show
  // that neither side is overrun.
  EXPECT_EQ(RowText(3, 10, 31), "." + std::string(20, 'L') + ".");
}

// Each marker switches between the normal and the highlight attribute and takes no cell itself. A
// text starts in normal, and an unclosed marker keeps the highlight on to the end.
TEST_F(ScreenWriterTest, WriteMarked) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;  // from column 5
    std::string attrs;  // 'h' highlight, 'n' normal, '.' untouched
  };
  const std::vector<Case> cases = {
      {"menu item", "  ~M~  Process Medline file", "  M  Process Medline file.",
       "nnhnnnnnnnnnnnnnnnnnnnnnn."},
      {"only markers", "~~", "...", "..."},
      {"no markers", "plain", "plain.", "nnnnn."},
      {"letter marker letter", "a~b", "ab.", "nh."},
      {"marker first", "~x~yz", "xyz.", "hnn."},
      {"unclosed marker", "ab~cd", "abcd.", "nnhh."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShownDisplay().Fill(Cell{'.', 0x1E});
    // The highlight attribute comes before the normal one. The normal 0x1F differs from the
    // background's 0x1E, so a normal cell cannot pass for an untouched one.
    S().WriteMarked(5, 4, 0x4E, 0x1F, c.text);
    EXPECT_EQ(RowText(4, 5, 4 + static_cast<int>(c.shown.size())), c.shown);
    for (std::size_t i = 0; i < c.attrs.size(); ++i) {
      const Attr expected = c.attrs[i] == 'h' ? 0x4E : c.attrs[i] == 'n' ? 0x1F : 0x1E;
      EXPECT_EQ(AttrAt(5 + static_cast<int>(i), 4), expected) << "at " << i;
    }
  }
}

TEST_F(ScreenWriterTest, FillBoxAndPaintAttr) {
  // Both corners are inclusive: columns 3 to 6 give four '#' on each of the rows 2 to 4.
  S().FillBox(3, 2, 6, 4, 0x2A, '#');
  for (int r = 2; r <= 4; ++r) {
    EXPECT_EQ(RowText(r, 2, 7), ".####.");
    EXPECT_EQ(AttrAt(3, r), 0x2A);
    EXPECT_EQ(AttrAt(7, r), 0x1E);
  }
  EXPECT_EQ(RowText(5, 3, 6), "....");
  // Only attributes change here; the '#' characters under them must stay.
  S().PaintAttr(4, 3, 5, 3, 0x70);
  EXPECT_EQ(RowText(3, 2, 7), ".####.");
  EXPECT_EQ(AttrAt(4, 3), 0x70);
  EXPECT_EQ(AttrAt(6, 3), 0x2A);

  // Inverted rectangles change nothing.
  const CellDisplay before = ShownDisplay();
  // Left is beyond right here, and top is below bottom in the next call. Neither may be swapped
  // into order or drawn as a single cell.
  S().FillBox(6, 2, 5, 4, 0x11, '!');
  S().FillBox(5, 4, 6, 3, 0x11, '!');
  S().PaintAttr(6, 2, 5, 4, 0x11);
  EXPECT_TRUE(
      std::equal(before.Data(), before.Data() + CellDisplay::kCells, ShownDisplay().Data()));
}

TEST_F(ScreenWriterTest, ClearAllInsideAWindowBlanksExactlyTheWindow) {
  S().SetWriteWindow(10, 5, 30, 8);
  S().ClearAll(0x70, ' ');
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool inside = c >= 10 && c <= 30 && r >= 5 && r <= 8;
      // ASSERT rather than EXPECT, so that a wrong clear stops at its first bad cell instead of
      // reporting up to 2000 of them.
      ASSERT_EQ(ShownDisplay().At(c, r).ch, inside ? ' ' : '.') << c << "," << r;
      ASSERT_EQ(AttrAt(c, r), inside ? 0x70 : 0x1E) << c << "," << r;
    }
  }
  // With no window the same call covers the whole display, here checked by its first and last
  // rows.
  S().ResetWriteWindow();
  S().ClearAll(7, ' ');
  EXPECT_EQ(RowText(1), std::string(80, ' '));
  EXPECT_EQ(RowText(25), std::string(80, ' '));
}

TEST_F(ScreenWriterTest, SaveBlockAndRestoreBlockIgnoreTheWindow) {
  for (int c = 1; c <= 80; ++c)
    ShownDisplay().At(c, 3) = Cell{static_cast<std::uint8_t>('A' + c % 26), 5};
  for (int c = 1; c <= 80; ++c)
    ShownDisplay().At(c, 4) = Cell{static_cast<std::uint8_t>('a' + c % 26), 6};
  // The block lies outside this window on purpose. Were its corner (5, 3) taken relative to the
  // window, the cells would come from absolute (44, 12).
  S().SetWriteWindow(40, 10, 60, 20);
  // The caller supplies room for columns times rows, here 4 by 2. Cells are stored row by row, so
  // index 4 is the first cell of the second row.
  std::vector<Cell> buffer(4 * 2);
  S().SaveBlock(5, 3, 8, 4, buffer.data());
  // Column 5 holds 'A' + 5 = 'F', with the attribute 5 of its row.
  EXPECT_EQ(buffer[0], (Cell{'F', 5}));
  EXPECT_EQ(buffer[3], (Cell{'I', 5}));
  EXPECT_EQ(buffer[4], (Cell{'f', 6}));
  EXPECT_EQ(buffer[7], (Cell{'i', 6}));
  ShownDisplay().Fill(Cell{'.', 0x1E});
  S().RestoreBlock(5, 3, 8, 4, buffer.data());
  EXPECT_EQ(RowText(3, 4, 9), ".FGHI.");
  EXPECT_EQ(RowText(4, 4, 9), ".fghi.");
  EXPECT_EQ(AttrAt(5, 4), 6);
  // Back at another place.
  S().RestoreBlock(71, 24, 74, 25, buffer.data());
  EXPECT_EQ(RowText(24, 71, 74), "FGHI");
  EXPECT_EQ(RowText(25, 71, 74), "fghi");
}

TEST_F(ScreenWriterTest, WriteCells) {
  const std::vector<Cell> cells = {{'x', 9}, {'y', 9}, {'z', 9}};
  // The position 0 is the top left cell. Each cell brings its own attribute, unlike the text
  // calls, which give one for the whole text.
  S().WriteCells(cells.data(), 0, 3);
  EXPECT_EQ(RowText(1, 1, 4), "xyz.");
  EXPECT_EQ(S().Cells()[1], (Cell{'y', 9}));
}

TEST_F(ScreenWriterTest, SuspendTwiceKeepsTheFirstCursorAndResumeReturnsToIt) {
  S().SetWriteWindow(10, 5, 30, 8);
  S().GotoCursor(4, 3);
  // Window position (4, 3) is absolute 10 + 4 - 1 = 13 and 5 + 3 - 1 = 7.
  EXPECT_EQ(ShownDisplay().CursorColumn(), 13);
  EXPECT_EQ(ShownDisplay().CursorRow(), 7);
  // True means that a window was active and its cursor has been saved; false, as in the later
  // calls, that there was none and the saved cursor is untouched.
  EXPECT_TRUE(S().SuspendWindow());
  EXPECT_FALSE(S().WindowIsActive());
  EXPECT_EQ(S().GetWriteWindow(), (Rect{10, 5, 30, 8}));  // still stored
  EXPECT_EQ(TextWindow().left, 1);
  EXPECT_EQ(TextWindow().bottom, 25);
  // Absolute positions while suspended.
  S().WriteText(1, 1, 7, "Q");
  EXPECT_EQ(ShownDisplay().At(1, 1).ch, 'Q');

  // Moves the cursor away between the two suspensions. Had the second one saved it, the resume
  // below would return to (50, 20) instead of (4, 3).
  S().GotoCursor(50, 20);
  EXPECT_FALSE(S().SuspendWindow());
  S().ResumeWindow();
  EXPECT_TRUE(S().WindowIsActive());
  EXPECT_EQ(TextWindow().left, 10);
  EXPECT_EQ(S().CursorX(), 4);
  EXPECT_EQ(S().CursorY(), 3);
  EXPECT_EQ(ShownDisplay().CursorColumn(), 13);
  EXPECT_EQ(ShownDisplay().CursorRow(), 7);

  // Resume after a suspension that found no window: the saved position is
  // still the one of the last suspension that did.
  S().ResetWriteWindow();
  EXPECT_FALSE(S().SuspendWindow());
  S().ResumeWindow();
  EXPECT_TRUE(S().WindowIsActive());
  EXPECT_EQ(S().CursorX(), 4);
}

TEST_F(ScreenWriterTest, CursorShapeIsStoredAndShown) {
  S().SetCursorShape(0, 0);
  EXPECT_FALSE(ShownDisplay().CursorVisible());
  EXPECT_EQ(S().CursorTop(), 0);
  S().SetCursorShape(0, 7);
  EXPECT_TRUE(ShownDisplay().CursorBlock());
  EXPECT_EQ(S().CursorBottom(), 7);
  S().SetCursorShape(6, 7);
  EXPECT_TRUE(ShownDisplay().CursorVisible());
  EXPECT_FALSE(ShownDisplay().CursorBlock());
  S().HideCursor();
  EXPECT_FALSE(ShownDisplay().CursorVisible());
  EXPECT_EQ(S().CursorTop(), 0);
  EXPECT_EQ(S().CursorBottom(), 0);
  S().GotoCursor(7, 9);
  // Copies the display's cursor into the cursor field, which is read directly below.
  S().ReadCursor();
  EXPECT_EQ(S().cursor.column, 7);
  EXPECT_EQ(S().cursor.row, 9);
}

TEST_F(ScreenWriterTest, VirtualScreenCopiesAndPutsBackTheDisplay) {
  S().WriteText(1, 1, 0x31, "original");
  S().SetWriteWindow(5, 5, 40, 15);
  S().GotoCursor(3, 2);
  S().SetCursorShape(0, 7);

  ScreenWriter virt;
  // Takes the cells together with the window and the cursor shape, so that ShowScreen can later
  // put all of them back.
  virt.CloneScreen();
  EXPECT_FALSE(virt.isDisplay);
  EXPECT_NE(virt.Cells(), ShownDisplay().Data());
  EXPECT_EQ(virt.ScreenWidth(), 80);
  EXPECT_EQ(virt.ScreenDepth(), 25);
  EXPECT_TRUE(virt.WindowIsActive());
  EXPECT_EQ(virt.GetWriteWindow(), (Rect{5, 5, 40, 15}));
  EXPECT_EQ(virt.CursorTop(), 0);
  EXPECT_EQ(virt.CursorBottom(), 7);
  EXPECT_EQ(virt.Cells()[0], (Cell{'o', 0x31}));

  // Writes to the virtual screen stay off the display.
  virt.WriteText(1, 1, 0x70, "VV");  // relative to its window: (5, 5)
  // Cells are indexed from 0, row by row, so (5, 5) is 4 * 80 + 4.
  EXPECT_EQ(virt.Cells()[4 * 80 + 4], (Cell{'V', 0x70}));
  EXPECT_EQ(ShownDisplay().At(5, 5).ch, '.');
  virt.GotoCursor(6, 4);
  EXPECT_EQ(virt.CursorX(), 6);

  // Changes everything the clone has taken, so that the checks after ShowScreen cannot pass on
  // what was still there.
  S().ResetWriteWindow();
  S().HideCursor();
  S().ClearAll(7, ' ');
  virt.ShowScreen();
  EXPECT_EQ(RowText(1, 1, 9), "original.");
  EXPECT_EQ(RowText(5, 4, 7), ".VV.");
  EXPECT_EQ(AttrAt(5, 5), 0x70);
  EXPECT_TRUE(S().WindowIsActive());
  EXPECT_EQ(S().GetWriteWindow(), (Rect{5, 5, 40, 15}));
  EXPECT_EQ(S().CursorTop(), 0);
  EXPECT_EQ(S().CursorBottom(), 7);
  EXPECT_TRUE(ShownDisplay().CursorBlock());
  EXPECT_EQ(ShownDisplay().CursorColumn(), 10);  // relative (6, 4) in the window
  EXPECT_EQ(ShownDisplay().CursorRow(), 8);

  // A part of it to another place.
  S().ResetWriteWindow();
  S().ClearAll(7, ' ');
  // The first four numbers are the source rectangle, the last two the target corner. The source
  // counts from the virtual screen's own corner though its window is active: "orig" comes from (1,
  // 1), not (5, 5).
  virt.CopyToScreen(1, 1, 4, 1, 70, 20);
  EXPECT_EQ(RowText(20, 69, 74), " orig ");
  EXPECT_EQ(AttrAt(70, 20), 0x31);
  // Rows and columns beyond the virtual screen are dropped.
  S().ClearAll(7, ' ');
  // Of the 122 columns and 75 rows asked for, only (79, 25) and (80, 25) exist. Two dots arrive
  // and the rest of the target keeps its blanks.
  virt.CopyToScreen(79, 25, 200, 99, 1, 1);
  EXPECT_EQ(RowText(1, 1, 3), ".. ");
  EXPECT_EQ(RowText(2, 1, 3), "   ");
}

TEST_F(ScreenWriterTest, AVirtualScreenLeavesTheDisplaysTextWindowAndCursorAlone) {
  // The writer's window suspended, the text window another one (as a
  // window of the stack sets it) and the cursor away from its corners.
  S().SetWriteWindow(10, 5, 30, 8);
  ASSERT_TRUE(S().SuspendWindow());
  ASSERT_TRUE(SetTextWindow(20, 10, 60, 20));
  MoveCursorTo(33, 14);

  ScreenWriter virt;
  virt.CloneScreen();
  // Its cursor is the display's, as a cell of its own read relative to its
  // window (the display screen's stored one).
  EXPECT_EQ(virt.GetWriteWindow(), (Rect{10, 5, 30, 8}));
  // 33 - 10 + 1 = 24, and 14 - 5 + 1 = 10 for the row. The position may lie outside the window,
  // which has only 21 columns and 4 rows.
  EXPECT_EQ(virt.CursorX(), 24);
  EXPECT_EQ(virt.CursorY(), 10);
  virt.GotoCursor(5, 5);
  // True although the display's own window is suspended: the clone's window starts out active. Its
  // cursor then reads as an absolute cell, 10 + 5 - 1 = 14 and 5 + 5 - 1 = 9.
  EXPECT_TRUE(virt.SuspendWindow());
  EXPECT_EQ(virt.CursorX(), 14);
  EXPECT_EQ(virt.CursorY(), 9);
  virt.ResumeWindow();
  EXPECT_EQ(virt.CursorX(), 5);
  // A new window leaves the clone's cursor at its absolute cell (14, 9), which is where ShowScreen
  // puts it below.
  virt.SetWriteWindow(2, 2, 40, 20);
  virt.SetCursorShape(0, 7);

  const TextRect text = TextWindow();
  EXPECT_EQ(text.left, 20);
  EXPECT_EQ(text.top, 10);
  EXPECT_EQ(text.right, 60);
  EXPECT_EQ(text.bottom, 20);
  EXPECT_EQ(ShownDisplay().CursorColumn(), 33);
  EXPECT_EQ(ShownDisplay().CursorRow(), 14);
  EXPECT_FALSE(ShownDisplay().CursorBlock());
  EXPECT_FALSE(S().WindowIsActive());

  // Shown, it puts the cursor back at its own cell, in its window.
  virt.ShowScreen();
  EXPECT_EQ(S().GetWriteWindow(), (Rect{2, 2, 40, 20}));
  EXPECT_EQ(TextWindow().left, 2);
  EXPECT_EQ(ShownDisplay().CursorColumn(), 14);
  EXPECT_EQ(ShownDisplay().CursorRow(), 9);
  EXPECT_TRUE(ShownDisplay().CursorBlock());
}

TEST_F(ScreenWriterTest, CloneScreenWithoutMemoryFails) {
  // Too little for a copy of 80 by 25 cells, so CloneScreen must end the program before it has
  // one.
  SetFreeMemoryForTesting(100);
  ScreenWriter virt;
  try {
    virt.CloneScreen();
    FAIL() << "CloneScreen went on without memory";
  } catch (const ProgramEnd& end) {
    // The program ends with code 0 even here, so the message is the only sign of the failure. This
    // check is why the exception is caught by hand.
    EXPECT_EQ(end.code, 0);
  }
  EXPECT_EQ(ExitOutput(), "totFAST error: Not enough memory to initialize screen\n");
}

TEST_F(ScreenWriterTest, ScreenFailMessages) {
  // 9 stands for a code without a message of its own.
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "Not enough memory to initialize screen"},
      {2, "Cannot write to inactive screen"},
      {3, "Not enough memory for screen move/copy"},
      {9, "Unknown Error"},
  };
  for (const auto& [code, message] : cases) {
    // The output is compared whole, so the message of the case before must go first.
    ClearExitOutput();
    EXPECT_THROW(ScreenFail(code), ProgramEnd);
    EXPECT_EQ(ExitOutput(), "totFAST error: " + message + "\n");
  }
}

TEST_F(ScreenWriterTest, WritesUnderAVisiblePointerLeaveItVisible) {
  // The event is only queued here; the clock has to advance and Pump has to run before MouseShow
  // for the pointer to be in place.
  backend_->PushMouse(0, 10, 10, 1000);
  backend_->AdvanceClock(1);
  backend_->Pump();
  MouseShow();
  // The 16 characters cover columns 8 to 23 of row 10, and so the pointer's cell; the box and the
  // saved block below cover the whole display. Whatever these calls do with the pointer meanwhile,
  // it must be visible again at the end.
  S().WriteText(8, 10, 7, "over the pointer");
  S().FillBox(1, 1, 80, 25, 7, ' ');
  std::vector<Cell> buffer(80 * 25);
  S().SaveBlock(1, 1, 80, 25, buffer.data());
  EXPECT_TRUE(MouseVisible());
  MouseHide();
}

}  // namespace
}  // namespace refshift
