// Framed windows: saving and restoring what they cover, frames, titles and
// icons, window events, moving, resizing, zooming and memory shortage.
#include "ui/framed_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/ui_test_support.h"
#include "ui/free_memory.h"

namespace refshift {
namespace {

// One event through a window's own handling; the code it leaves.
KeyCode Handle(MovableWindow& w, KeyCode code, int column, int row) {
  // The event lives only inside this call, so the code is all a caller gets back. A test that
  // needs the event's other fields, such as along and trackLength, has to build its own event, as
  // ClickOnTheFrameGivesTheBarEvent does.
  WindowEvent event{.code = code, .position = {column, row}};
  w.HandleWindowKey(event);
  return event.code;
}

using Screen = std::vector<Cell>;

// The copy is row by row, so the 1-based cell (column, row) sits at index (row - 1) * 80 + column
// - 1. The tests that index a Screen directly rely on this: (6, 21) is 20 * 80 + 5.
Screen Snap() { return Screen(ShownDisplay().Data(), ShownDisplay().Data() + CellDisplay::kCells); }

// The first cell in which two screens differ, or "" when they are equal.
std::string FirstDiff(const Screen& got, const Screen& want) {
  // The scan stops at the first difference, so a failing test prints one cell and not 2000. The
  // index is turned back into 1-based coordinates: 1605 gives column 1605 % 80 + 1 = 6 and row
  // 1605 / 80 + 1 = 21.
  for (int i = 0; i < CellDisplay::kCells; ++i) {
    if (got[i] == want[i]) continue;
    return "(" + std::to_string(i % kDisplayColumns + 1) + "," +
           std::to_string(i / kDisplayColumns + 1) + "): got " + std::to_string(got[i].ch) + "/" +
           std::to_string(got[i].attr) + ", want " + std::to_string(want[i].ch) + "/" +
           std::to_string(want[i].attr);
  }
  return "";
}

// A background in which every cell differs from its neighbours.
void PaintBackground() {
  // One column to the right moves the letter on by 7 of 26 and the attribute by 1, one row down by
  // 3 and 5. Cells put back one column or row out of place therefore show up in FirstDiff. Only
  // the letters a to z occur, so a frame character or a blank is never mistaken for background.
  for (int r = 1; r <= kDisplayRows; ++r)
    for (int c = 1; c <= kDisplayColumns; ++c)
      ShownDisplay().At(c, r) = Cell{static_cast<std::uint8_t>('a' + (c * 7 + r * 3) % 26),
                                     static_cast<Attr>(1 + (c + r * 5) % 100)};
}

// Each test starts from a headless screen filled with the background pattern. Tests feed input
// through hb_, hand events to the window themselves and then compare whole screens.
class FramedWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hb_ = &StartHeadlessUi();
    // The amount of free memory is a setting outside the fixture, so it is reset both here and in
    // TearDown. TearDown also runs after a failed ASSERT, which keeps a shortage set by one test
    // from reaching the next.
    SetFreeMemoryForTesting(-1);
    PaintBackground();
  }
  void TearDown() override { SetFreeMemoryForTesting(-1); }

  // What the screen looks like with a window of the given kind drawn afresh
  // at (x1, y1)-(x2, y2) over the background, text at the inside's (1, 1);
  // the screen is then put back.
  template <typename W>
  Screen FreshlyDrawn(int x1, int y1, int x2, int y2, int style, const std::string& text,
                      bool closeIcon = true) {
    // Kept to prove that the helper leaves no trace. Callers go on to draw their own window over
    // the same background and would otherwise compare against a spoiled screen.
    const Screen before = Snap();
    Screen result;
    {
      // The window lives in an inner scope because its destructor is what removes it from the
      // screen. The snapshot has to be taken before that scope ends, and the check against the
      // earlier screen has to come after it.
      W w;
      w.SetCoords(x1, y1, x2, y2, style);
      w.SetCloseIcon(closeIcon);
      w.DrawWindow();
      MainScreen().WriteText(1, 1, 0, text);
      result = Snap();
    }
    EXPECT_EQ(FirstDiff(Snap(), before), "");
    return result;
  }

  // Presses the left button at (column, row) now, moves it to (toColumn,
  // toRow) and releases it there.
  void Drag(int column, int row, int toColumn, int toRow) {
    // All three events are queued ahead on the backend's own clock: the press is due at once, the
    // motion 30 ms and the release 60 ms later. The caller must then pass kLeftClick at the same
    // place to the window, whose handling follows the rest of the drag. Without the queued press
    // the button counts as up and nothing moves.
    const std::uint64_t t = hb_->NowMs();
    hb_->PushMouse(kLeftMask, column, row, t);
    hb_->PushMouse(kLeftMask, toColumn, toRow, t + 30);
    hb_->PushMouse(0, toColumn, toRow, t + 60);
    hb_->Pump();
  }

  // Set in SetUp from the reference StartHeadlessUi returns; the fixture borrows the backend and
  // does not delete it.
  HeadlessBackend* hb_ = nullptr;
};

// --- saving and restoring --------------------------------------------------

struct PriorState {
  const char* name;
  bool windowActive;
  // Used only when windowActive is true; the other case leaves it empty and it is not compared.
  Rect window;
  int cursorColumn, cursorRow;  // relative to the WriteWindow when active
  int cursorTop, cursorBottom;
};

// Runs the same save and restore check once for each state the screen writer can be in before the
// window is drawn: with a WriteWindow of its own or with none.
class SaveRestoreTest : public FramedWindowTest,
                        public ::testing::WithParamInterface<PriorState> {};

TEST_P(SaveRestoreTest, DrawingSavesWindowAndShadowAndRemovingPutsAllBack) {
  const PriorState& p = GetParam();
  ScreenWriter& s = MainScreen();
  // The WriteWindow has to be set before the cursor, because the cursor position is relative to
  // it. In the ActiveWindow case (3, 2) inside a window starting at (10, 6) is column 12, row 7 of
  // the screen.
  if (p.windowActive) s.SetWriteWindow(p.window.x1, p.window.y1, p.window.x2, p.window.y2);
  s.GotoCursor(p.cursorColumn, p.cursorRow);
  s.SetCursorShape(p.cursorTop, p.cursorBottom);
  const Screen before = Snap();
  // Read from the display and not from the writer, so these are screen positions and can be
  // compared after the removal whichever WriteWindow is active then.
  const int cursorColumn = ShownDisplay().CursorColumn(), cursorRow = ShownDisplay().CursorRow();

  MovableWindow w;
  w.SetCoords(4, 3, 78, 20, 3);
  w.DrawWindow();
  EXPECT_TRUE(w.Shown());
  // The saved area is the window plus its shadow, two columns to the right and one row below: 78 +
  // 2 = 80 and 20 + 1 = 21. That makes 80 - 4 + 1 = 77 columns by 21 - 3 + 1 = 19 rows.
  EXPECT_EQ(w.saved.area, (Rect{4, 3, 80, 21}));
  EXPECT_EQ(w.saved.cells.size(), std::size_t{77 * 19});
  // The inside is the active WriteWindow and is cleared in the body colour.
  EXPECT_TRUE(s.WindowIsActive());
  // With a line frame the inside is one cell in from each side, so (4, 3)-(78, 20) leaves (5,
  // 4)-(77, 19).
  EXPECT_EQ(s.GetWriteWindow(), (Rect{5, 4, 77, 19}));
  EXPECT_EQ(ShownDisplay().At(5, 4), (Cell{' ', w.bodyAttr}));
  EXPECT_EQ(ShownDisplay().At(77, 19), (Cell{' ', w.bodyAttr}));
  // Frame style 3 and the shadow: row 21 from column 6, columns 79-80 from
  // row 4, characters kept, attribute 7.
  EXPECT_EQ(ShownDisplay().At(4, 3).ch, 214);
  EXPECT_EQ(ShownDisplay().At(78, 20).ch, 189);
  EXPECT_EQ(ShownDisplay().At(6, 21), (Cell{before[20 * 80 + 5].ch, 7}));
  EXPECT_EQ(ShownDisplay().At(80, 21).attr, 7);
  EXPECT_EQ(ShownDisplay().At(80, 4), (Cell{before[3 * 80 + 79].ch, 7}));
  // These two cells lie inside the saved area but outside the shadow, which starts two columns in
  // from the left and one row down from the top. They must still show the background with its own
  // attribute.
  EXPECT_EQ(ShownDisplay().At(5, 21), before[20 * 80 + 4]);
  EXPECT_EQ(ShownDisplay().At(79, 3), before[2 * 80 + 78]);

  // Written after the draw, at (7, 5) on the screen. It must vanish with the window, since the
  // saved cells date from before the draw.
  s.WriteText(3, 2, 0, "owner's text");
  w.RemoveWindow();
  EXPECT_FALSE(w.Shown());
  EXPECT_EQ(FirstDiff(Snap(), before), "");
  EXPECT_EQ(ShownDisplay().CursorColumn(), cursorColumn);
  EXPECT_EQ(ShownDisplay().CursorRow(), cursorRow);
  // The cursor shape is checked in the writer and again on the display, because restoring one
  // without the other would leave them out of step for the next SetCursorShape.
  EXPECT_EQ(s.CursorTop(), p.cursorTop);
  EXPECT_EQ(s.CursorBottom(), p.cursorBottom);
  EXPECT_EQ(ShownDisplay().CursorTop(), p.cursorTop);
  EXPECT_EQ(s.WindowIsActive(), p.windowActive);
  if (p.windowActive) {
    EXPECT_EQ(s.GetWriteWindow(), p.window);
  }

  // Removing again changes nothing.
  w.RemoveWindow();
  EXPECT_EQ(FirstDiff(Snap(), before), "");
}

// The name of each case becomes part of the test name, so it must be unique and made of letters,
// digits or underscores. The two cases also differ in cursor shape, 0-7 against 6-7, so a shape
// that is not restored cannot pass in both.
INSTANTIATE_TEST_SUITE_P(
    Prior, SaveRestoreTest,
    ::testing::Values(PriorState{"ActiveWindow", true, {10, 6, 40, 12}, 3, 2, 0, 7},
                      PriorState{"NoWindow", false, {}, 17, 22, 6, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Each window saves what is on the screen when it is drawn, so the cells saved for b include parts
// of a. That is why the later window has to go first.
TEST_F(FramedWindowTest, WindowsRemovedInReverseOrderRestoreStepByStep) {
  const Screen start = Snap();
  MovableWindow a, b;
  a.SetCoords(5, 5, 40, 15, 1);
  b.SetCoords(20, 10, 60, 20, 2);
  a.DrawWindow();
  MainScreen().WriteText(2, 2, 0, "first");
  // Taken after the text is written, so removing b must bring back the contents of a along with
  // its frame. The two windows overlap in (20, 10)-(40, 15).
  const Screen withA = Snap();
  b.DrawWindow();
  b.RemoveWindow();
  EXPECT_EQ(FirstDiff(Snap(), withA), "");
  // The active WriteWindow is part of the saved state too: with b gone, output goes to the inside
  // of a again.
  EXPECT_EQ(MainScreen().GetWriteWindow(), (Rect{6, 6, 39, 14}));
  a.RemoveWindow();
  EXPECT_EQ(FirstDiff(Snap(), start), "");
}

TEST_F(FramedWindowTest, DoneRemovesTheWindowOnlyWhenRemoveOnDoneIsOn) {
  const Screen start = Snap();
  {
    // No coordinates are set, so the window is drawn at its default place. Leaving the scope runs
    // the destructor, which is the way of removal tested here.
    MovableWindow w;
    w.DrawWindow();
  }
  EXPECT_EQ(FirstDiff(Snap(), start), "");
  Screen drawn;
  {
    MovableWindow w;
    // With this off the destructor leaves the drawn cells on the screen. The snapshot is kept
    // outside the scope because the window no longer exists when the comparison is made.
    w.SetRemoveOnDone(false);
    w.DrawWindow();
    drawn = Snap();
  }
  EXPECT_EQ(FirstDiff(Snap(), drawn), "");
}

TEST_F(FramedWindowTest, DefaultsComeFromTheColourScheme) {
  StretchWindow w;
  const ColourSchemeValues& c = ColourScheme();
  EXPECT_EQ(w.Coords(), (Rect{10, 5, 70, 20}));
  EXPECT_EQ(w.GetStyle(), 1);
  EXPECT_EQ(w.borderAttr, c.winBorder);
  EXPECT_EQ(w.titleAttr, c.winTitle);
  EXPECT_EQ(w.bodyAttr, c.winBody);
  EXPECT_EQ(w.iconAttr, c.winIcons);
  EXPECT_EQ(w.moveKey, key::kCtrlF5);
  EXPECT_EQ(w.stretchKey, key::kAltF5);
  EXPECT_EQ(w.zoomKey, key::kF5);
  EXPECT_EQ((Rect{w.limitX1, w.limitY1, w.limitX2, w.limitY2}), (Rect{1, 1, 80, 25}));
  EXPECT_TRUE(w.closeIcon);
  EXPECT_FALSE(w.verticalBar || w.horizontalBar || w.zoomed);
  // Zero leaves a colour as it is.
  w.SetColours(23, 0, 31, 0);
  // Only the first and third arguments were non-zero, so border and title change while body and
  // icons still hold the scheme's values.
  EXPECT_EQ(w.borderAttr, 23);
  EXPECT_EQ(w.bodyAttr, c.winBody);
  EXPECT_EQ(w.titleAttr, 31);
  EXPECT_EQ(w.iconAttr, c.winIcons);
}

// --- frames, titles and icons ----------------------------------------------

struct TitleCase {
  const char* name;
  bool stretch;
  bool closeIcon;
  // A leading '<' places the title at the left and '>' at the right, and the sign itself is not
  // shown. Without either the title is centred.
  std::string title;
  int column;         // where the shown title starts on row 5
  std::string shown;  // what of it is shown
};

class TitleTest : public FramedWindowTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleTest, TitleKeepsClearOfTheIcons) {
  const TitleCase& t = GetParam();
  std::unique_ptr<FramedWindow> w;
  if (t.stretch)
    w = std::make_unique<StretchWindow>();
  else
    w = std::make_unique<MovableWindow>();
  w->SetCoords(10, 5, 70, 20, 1);
  w->SetCloseIcon(t.closeIcon);
  w->SetTitle(t.title);
  w->DrawWindow();
  // The end column is the start plus the length minus one: "Title" at 15 covers columns 15 to 19.
  EXPECT_EQ(RowText(5, t.column, t.column + static_cast<int>(t.shown.size()) - 1), t.shown);
  EXPECT_EQ(AttrAt(t.column, 5), w->titleAttr);
  // Nothing more of the title on either side.
  EXPECT_NE(AttrAt(t.column - 1, 5), w->titleAttr);
  // The title is told from the frame by its attribute alone, so this check and the one on the left
  // work only while titleAttr differs from the colours of the border and icons.
  EXPECT_NE(AttrAt(t.column + static_cast<int>(t.shown.size()), 5), w->titleAttr);
  if (t.closeIcon) {
    // The close icon takes columns x1 + 2 to x1 + 4, here 12 to 14, with the mark in the middle at
    // 13. The brackets belong to the border colour and only the mark has the icon colour. The
    // escape can be followed by ']' directly because that is not a hex digit.
    EXPECT_EQ(RowText(5, 12, 14), "[\xFE]");
    EXPECT_EQ(AttrAt(12, 5), w->borderAttr);
    EXPECT_EQ(AttrAt(13, 5), w->iconAttr);
  } else {
    EXPECT_NE(ShownDisplay().At(13, 5).ch, 254);
  }
  if (t.stretch) {
    // The zoom icon mirrors the close icon at the right end: columns x2 - 4 to x2 - 2, with the
    // mark at x2 - 3 = 67.
    EXPECT_EQ(RowText(5, 66, 68), "[\x18]");
    EXPECT_EQ(AttrAt(67, 5), w->iconAttr);
  } else {
    EXPECT_NE(ShownDisplay().At(66, 5).ch, '[');
  }
}

// Longer than any room on the border: a frame from column 10 to 70 has 59 columns between its
// corners, so the title is cut in every case that uses it.
const std::string kLong(60, 'T');

// The frame runs from column 10 to 70. A left title starts at 11, or at 15 behind a close icon. A
// right title ends at 69, or at 65 when either icon is present. A title that is cut keeps one more
// column free at each end: 12 to 68 is 57 characters, 12 to 64 is 53 and 16 to 64 is 49. The free
// room need not be symmetric, as 12 to 64 shows.
INSTANTIATE_TEST_SUITE_P(
    Placement, TitleTest,
    ::testing::Values(
        TitleCase{"LeftWithIcon", false, true, "<Title", 15, "Title"},
        TitleCase{"LeftWithoutIcon", false, false, "<Title", 11, "Title"},
        TitleCase{"RightWithIcon", false, true, ">Title", 61, "Title"},
        TitleCase{"RightWithoutIcon", false, false, ">Title", 65, "Title"},
        TitleCase{"LongCentredWithIcon", false, true, kLong, 16, std::string(49, 'T')},
        TitleCase{"LongCentredWithoutIcon", false, false, kLong, 12, std::string(57, 'T')},
        TitleCase{"StretchLeftWithoutIcon", true, false, "<Title", 11, "Title"},
        TitleCase{"StretchRightWithoutIcon", true, false, ">Title", 61, "Title"},
        TitleCase{"StretchLongWithoutIcon", true, false, kLong, 12, std::string(53, 'T')},
        TitleCase{"StretchLongWithIcon", true, true, kLong, 16, std::string(49, 'T')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramedWindowTest, StretchWindowDrawsStylesZeroAndSixAsStyleOne) {
  // A fresh window is made for each style, so a style corrected in one round cannot hide a failure
  // in the next. The corners 218 and 217 and an inside one cell in from each side are those of a
  // style 1 frame.
  for (int style : {0, 6, 219}) {
    SCOPED_TRACE(style);
    StretchWindow w;
    w.SetCoords(10, 5, 40, 15, style);
    w.DrawWindow();
    EXPECT_EQ(w.GetStyle(), 1);
    EXPECT_EQ(ShownDisplay().At(10, 5).ch, 218);
    EXPECT_EQ(ShownDisplay().At(40, 15).ch, 217);
    EXPECT_EQ(MainScreen().GetWriteWindow(), (Rect{11, 6, 39, 14}));
  }
}

TEST_F(FramedWindowTest, TitleBarStyleShowsTheCloseMarkAloneAndAnInsideBelowTheBar) {
  MovableWindow w;
  w.SetCoords(20, 13, 63, 19, 6);
  w.SetTitle(" Main Menu ");
  w.DrawWindow();
  // The mark stands at x1 + 3 as in the line frames, but its neighbours keep the bar's character
  // 223 and not brackets.
  EXPECT_EQ(ShownDisplay().At(23, 13), (Cell{254, w.iconAttr}));
  EXPECT_EQ(ShownDisplay().At(22, 13).ch, 223);
  EXPECT_EQ(ShownDisplay().At(24, 13).ch, 223);
  // The bar takes the rows above the inside, which starts at y1 + 3 = 16. There is no row kept for
  // a bottom border, so the inside reaches y2 = 19, while one column stays free on either side.
  EXPECT_EQ(MainScreen().GetWriteWindow(), (Rect{21, 16, 62, 19}));
  w.RemoveWindow();
  w.SetCloseIcon(false);
  w.DrawWindow();
  EXPECT_EQ(ShownDisplay().At(23, 13).ch, 223);
}

TEST_F(FramedWindowTest, StyleZeroInsideIsTheWholeRectangle) {
  MovableWindow w;
  w.SetCoords(10, 5, 30, 9, 0);
  w.DrawWindow();
  EXPECT_EQ(MainScreen().GetWriteWindow(), (Rect{10, 5, 30, 9}));
  EXPECT_EQ(ShownDisplay().At(13, 5).ch, ' ');  // no close mark outside styles 1-6
}

// --- window events -----------------------------------------------------------

TEST_F(FramedWindowTest, CloseIconClickRemovesTheWindowWhateverTheStyle) {
  // The place x1 + 3 on the top row closes the window even in style 0, where no mark is drawn. The
  // click is judged by its position and not by the character on the screen.
  for (int style : {1, 0, 6, 219}) {
    SCOPED_TRACE(style);
    const Screen before = Snap();
    MovableWindow w;
    w.SetCoords(10, 5, 50, 15, style);
    w.DrawWindow();
    KeyCode code = key::kLeftClick;
    int column = 13, row = 5;
    code = Handle(w, code, column, row);
    // By the time the owner sees kCloseIcon the window is already off the screen, so the code is a
    // notice and not a request.
    EXPECT_EQ(code, key::kCloseIcon);
    EXPECT_FALSE(w.Shown());
    EXPECT_EQ(FirstDiff(Snap(), before), "");
  }
}

TEST_F(FramedWindowTest, TopBorderClickWithReleasedButtonIsADragThatDoesNotMove) {
  for (bool closeIcon : {true, false}) {
    SCOPED_TRACE(closeIcon);
    for (int column : {10, 13, 30, 50}) {
      // With the icon on, column 13 closes the window and is covered by the test above. With the
      // icon off the same column is ordinary border, so it stays in the list for that round.
      // Columns 10 and 50 are the corners, which count as border as well.
      if (closeIcon && column == 13) continue;
      MovableWindow w;
      w.SetCoords(10, 5, 50, 15, 1);
      w.SetCloseIcon(closeIcon);
      w.DrawWindow();
      const Screen drawn = Snap();
      KeyCode code = key::kLeftClick;
      int c = column, r = 5;
      code = Handle(w, code, c, r);
      // No mouse events were queued, so the button is already up and the drag ends at once. The
      // event is still reported as kWindowMoved, so an owner cannot conclude from the code that
      // the coordinates changed.
      EXPECT_EQ(code, key::kWindowMoved);
      EXPECT_TRUE(w.Shown());
      EXPECT_EQ(w.Coords(), (Rect{10, 5, 50, 15}));
      EXPECT_EQ(FirstDiff(Snap(), drawn), "");
      EXPECT_EQ(MainScreen().GetWriteWindow(), (Rect{11, 6, 49, 14}));
    }
  }
}

TEST_F(FramedWindowTest, OtherCodesAndClicksOffTheTopBorderAreLeftAlone) {
  MovableWindow w;
  w.SetCoords(10, 5, 50, 15, 1);
  w.DrawWindow();
  const Screen drawn = Snap();
  struct Case {
    KeyCode code;
    int column, row;
  };
  // The cases lie just past the edges: one column left and right of the top border, one row below
  // the close icon, and then the icon's own place with another button or an ordinary key.
  for (Case k :
       {Case{key::kLeftClick, 9, 5}, Case{key::kLeftClick, 51, 5}, Case{key::kLeftClick, 13, 6},
        Case{key::kRightClick, 13, 5}, Case{key::kEnter, 13, 5}}) {
    KeyCode code = k.code;
    int c = k.column, r = k.row;
    code = Handle(w, code, c, r);
    EXPECT_EQ(code, k.code);
    EXPECT_EQ(c, k.column);
    EXPECT_EQ(r, k.row);
  }
  EXPECT_EQ(FirstDiff(Snap(), drawn), "");
}

struct BarClick {
  const char* name;
  bool vertical, horizontal;
  int column, row;
  KeyCode code;
  // What these two mean depends on the code: the place along the track and its length for a track
  // click, the unchanged pointer position otherwise.
  int outColumn, outRow;
};

class ScrollBarClickTest : public FramedWindowTest,
                           public ::testing::WithParamInterface<BarClick> {};

TEST_P(ScrollBarClickTest, ClickOnTheFrameGivesTheBarEvent) {
  const BarClick& b = GetParam();
  ScrollingWindow w;
  w.SetCoords(3, 2, 77, 22, 1);
  w.SetScrollBars(b.vertical, b.horizontal);
  // Built here and not through Handle, because the track place and length are read from the event
  // afterwards.
  WindowEvent event{.code = key::kLeftClick, .position = {b.column, b.row}};
  w.HandleWindowKey(event);
  EXPECT_EQ(event.code, b.code);
  // A track click tells the place along the track and the track's length;
  // every other event keeps the pointer's position.
  const bool track = event.code == key::kVertTrack || event.code == key::kHorizTrack;
  EXPECT_EQ(track ? event.along : event.position.column, b.outColumn);
  EXPECT_EQ(track ? event.trackLength : event.position.row, b.outRow);
  EXPECT_EQ(event.position, (CellPosition{b.column, b.row}));
}

// The window is (3, 2)-(77, 22). The vertical bar is column 77 with arrows at rows 3 and 21, so
// its track is rows 4 to 20, 17 long, and row 6 is place 3. The horizontal bar is row 22 with
// arrows at columns 4 and 76, so its track is columns 5 to 75, 71 long, and column 8 is place 4.
// Corners belong to neither bar, and a bar that is off leaves the click as it was.
INSTANTIATE_TEST_SUITE_P(
    Events, ScrollBarClickTest,
    ::testing::Values(BarClick{"UpArrow", true, false, 77, 3, key::kVertUp, 77, 3},
                      BarClick{"DownArrow", true, false, 77, 21, key::kVertDown, 77, 21},
                      BarClick{"VertTrack", true, false, 77, 6, key::kVertTrack, 3, 17},
                      BarClick{"VertTrackEnd", true, false, 77, 20, key::kVertTrack, 17, 17},
                      BarClick{"VertBottomCorner", true, true, 77, 22, key::kLeftClick, 77, 22},
                      BarClick{"VertBarOff", false, true, 77, 6, key::kLeftClick, 77, 6},
                      BarClick{"LeftArrow", false, true, 4, 22, key::kHorizLeft, 4, 22},
                      BarClick{"RightArrow", false, true, 76, 22, key::kHorizRight, 76, 22},
                      BarClick{"HorizTrack", false, true, 8, 22, key::kHorizTrack, 4, 71},
                      BarClick{"HorizLeftCorner", true, true, 3, 22, key::kLeftClick, 3, 22},
                      BarClick{"HorizBarOff", true, false, 8, 22, key::kLeftClick, 8, 22},
                      BarClick{"Inside", true, true, 40, 10, key::kLeftClick, 40, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramedWindowTest, ScrollBarsReplaceTheFrameAndKeepCursorAndWriteWindow) {
  ScrollingWindow w;
  w.SetCoords(10, 5, 30, 16, 1);
  w.DrawVertBar(5, 10);  // bars off: nothing
  EXPECT_EQ(ShownDisplay().At(30, 6).ch, Snap()[5 * 80 + 29].ch);
  w.SetScrollBars(true, true);
  w.DrawWindow();
  // The bars lie on the frame, outside the WriteWindow, so drawing them must reach past it. The
  // cursor is put in a known place to show that both it and the WriteWindow come back.
  MainScreen().GotoCursor(4, 3);
  // The arguments are the current place and the total. The arrows take rows 6 and 15, the track
  // rows 7 to 14, and place 1 puts the thumb on the first track row.
  w.DrawVertBar(1, 10);
  // Here the place equals the total, so the thumb is on the last track column: the arrows are at
  // 11 and 29 and the track runs from 12 to 28.
  w.DrawHorizBar(20, 20);
  EXPECT_EQ(ShownDisplay().At(30, 6).ch, 24);
  EXPECT_EQ(ShownDisplay().At(30, 7).ch, 8);  // thumb at the start for current 1
  EXPECT_EQ(ShownDisplay().At(30, 8).ch, 176);
  EXPECT_EQ(ShownDisplay().At(30, 15).ch, 25);
  EXPECT_EQ(ShownDisplay().At(11, 16).ch, 27);
  EXPECT_EQ(ShownDisplay().At(28, 16).ch, 8);  // at the end for current = total
  EXPECT_EQ(ShownDisplay().At(29, 16).ch, 26);
  EXPECT_EQ(AttrAt(30, 6), w.borderAttr);
  EXPECT_EQ(MainScreen().GetWriteWindow(), (Rect{11, 6, 29, 15}));
  EXPECT_TRUE(MainScreen().WindowIsActive());
  EXPECT_EQ(MainScreen().CursorX(), 4);
  EXPECT_EQ(MainScreen().CursorY(), 3);
}

// --- moving ------------------------------------------------------------------

TEST_F(FramedWindowTest, DraggingTheTopBorderMovesWindowContentAndShadow) {
  const Screen start = Snap();
  // Made before the window under test is drawn, while the background is still bare. The moved
  // window has to match one that was drawn at the new place from the start, shadow included.
  const Screen want = FreshlyDrawn<MovableWindow>(15, 7, 45, 17, 1, "inside text");
  MovableWindow w;
  w.SetCoords(10, 5, 40, 15, 1);
  w.DrawWindow();
  MainScreen().WriteText(1, 1, 0, "inside text");
  MainScreen().GotoCursor(3, 4);
  // Moves the pointer by 5 columns and 2 rows, and the window must follow by the same amount: (10,
  // 5) becomes (15, 7).
  Drag(20, 5, 25, 7);
  KeyCode code = key::kLeftClick;
  int column = 20, row = 5;
  code = Handle(w, code, column, row);
  EXPECT_EQ(code, key::kWindowMoved);
  EXPECT_EQ(w.Coords(), (Rect{15, 7, 45, 17}));
  // After a move the window holds the cells it covers at the new place, again with two columns and
  // one row for the shadow. This is what makes the removal below restore the background.
  EXPECT_EQ(w.saved.area, (Rect{15, 7, 47, 18}));
  EXPECT_EQ(FirstDiff(Snap(), want), "");
  EXPECT_EQ(MainScreen().GetWriteWindow(), (Rect{16, 8, 44, 16}));
  EXPECT_EQ(MainScreen().CursorX(), 3);
  EXPECT_EQ(MainScreen().CursorY(), 4);
  w.RemoveWindow();
  EXPECT_EQ(FirstDiff(Snap(), start), "");
}

TEST_F(FramedWindowTest, KeyTypedDuringADragIsKeptForTheOwner) {
  MovableWindow w;
  w.SetCoords(10, 5, 40, 15, 1);
  w.DrawWindow();
  const std::uint64_t t = hb_->NowMs();
  hb_->PushMouse(kLeftMask, 20, 5, t);
  hb_->PushKey('k', t + 150);
  hb_->PushMouse(kLeftMask, 22, 6, t + 200);
  hb_->PushMouse(0, 22, 6, t + 300);
  // As an owner's loop: the press arrives through NextInput.
  NextInput();
  KeyCode code = LastKeyCode();
  int column = LastMouseColumn(), row = LastMouseRow();
  ASSERT_EQ(code, key::kLeftClick);
  code = Handle(w, code, column, row);
  EXPECT_EQ(code, key::kWindowMoved);
  EXPECT_EQ(w.Coords(), (Rect{12, 6, 42, 16}));
  // The drag has read the motion and the release but has left the typed key in the queue, so
  // exactly one event remains for the owner.
  EXPECT_EQ(hb_->Pending(), 1u);
  EXPECT_EQ(WaitKeyCode(), 'k');
}

struct KeyMove {
  const char* name;
  Rect start;
  std::vector<KeyCode> keys;
  Rect end;
};

class KeyMoveTest : public FramedWindowTest, public ::testing::WithParamInterface<KeyMove> {};

TEST_P(KeyMoveTest, ArrowKeysMoveUntilEnterOrEscAndStopAtTheScreenEdge) {
  const KeyMove& m = GetParam();
  const Screen start = Snap();
  const Screen want =
      FreshlyDrawn<MovableWindow>(m.end.x1, m.end.y1, m.end.x2, m.end.y2, 2, "text");
  MovableWindow w;
  w.SetCoords(m.start.x1, m.start.y1, m.start.x2, m.start.y2, 2);
  w.DrawWindow();
  MainScreen().WriteText(1, 1, 0, "text");
  // The keys are queued first because the move runs its own input loop inside Handle, which
  // returns only after Enter or Esc.
  for (KeyCode k : m.keys) hb_->PushKey(k);
  KeyCode code = w.moveKey;
  int column = 1, row = 1;
  code = Handle(w, code, column, row);
  EXPECT_EQ(code, w.moveKey);  // the key itself is left in place
  // An empty queue shows that the closing Enter or Esc was consumed too, so it does not reach the
  // owner as a key of its own.
  EXPECT_EQ(hb_->Pending(), 0u);
  EXPECT_EQ(w.Coords(), m.end);
  EXPECT_EQ(FirstDiff(Snap(), want), "");
  w.RemoveWindow();
  EXPECT_EQ(FirstDiff(Snap(), start), "");
}

using namespace key;
// Each arrow moves one cell and a step past the edge is dropped, not remembered. In LeftAndTopEdge
// the first left and the up are refused, right goes to column 2, left returns to 1 and the last
// left is refused. Esc ends the move like Enter and does not take it back: two downs then Esc
// leaves row 5 at 7.
INSTANTIATE_TEST_SUITE_P(Moves, KeyMoveTest,
                         ::testing::Values(KeyMove{"EachDirection",
                                                   {10, 5, 40, 15},
                                                   {kRight, kRight, kDown, kLeft, kUp, kUp, kEnter},
                                                   {11, 4, 41, 14}},
                                           KeyMove{"EscKeepsThePlace",
                                                   {10, 5, 40, 15},
                                                   {kDown, kDown, kEsc},
                                                   {10, 7, 40, 17}},
                                           KeyMove{"OtherKeysDoNothing",
                                                   {10, 5, 40, 15},
                                                   {'x', kPgDn, kLeftClick, kEnter},
                                                   {10, 5, 40, 15}},
                                           KeyMove{"LeftAndTopEdge",
                                                   {1, 1, 30, 10},
                                                   {kLeft, kUp, kRight, kLeft, kLeft, kEnter},
                                                   {1, 1, 30, 10}},
                                           KeyMove{"RightAndBottomEdge",
                                                   {51, 16, 80, 25},
                                                   {kRight, kDown, kUp, kEnter},
                                                   {51, 15, 80, 24}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramedWindowTest, DiagonalDragMovesAlongTheFreeAxisOnly) {
  MovableWindow w;
  w.SetCoords(1, 5, 40, 10, 1);
  w.DrawWindow();
  const std::uint64_t t = hb_->NowMs();
  // Up-left: the column is refused at the left edge, the row is taken; the
  // refused reading still counts as the previous one, so the move to the
  // right afterwards is measured from it.
  hb_->PushMouse(kLeftMask, 20, 5, t);
  hb_->PushMouse(kLeftMask, 17, 3, t + 30);
  hb_->PushMouse(kLeftMask, 20, 3, t + 60);
  hb_->PushMouse(0, 20, 3, t + 90);
  hb_->Pump();
  KeyCode code = key::kLeftClick;
  int column = 20, row = 5;
  code = Handle(w, code, column, row);
  EXPECT_EQ(code, key::kWindowMoved);
  // From 20 to 17 is 3 columns left, refused at column 1, while the 2 rows up are taken: 5 becomes
  // 3. From 17 back to 20 is 3 columns right, giving 1 + 3 = 4. Measured from the press at column
  // 20 the window would have stayed at column 1.
  EXPECT_EQ(w.Coords(), (Rect{4, 3, 43, 8}));
}

TEST_F(FramedWindowTest, MoveLimitsBindTheMove) {
  MovableWindow w;
  w.SetMoveLimits(5, 3, 60, 20);
  w.SetCoords(6, 4, 30, 10, 1);
  w.DrawWindow();
  // The limits leave one free cell on each of the two sides, so the first left and the first up
  // are taken and the second of each is refused. The size is unchanged by a refused step.
  for (KeyCode k : {kLeft, kLeft, kUp, kUp, kEnter}) hb_->PushKey(k);
  KeyCode code = w.moveKey;
  int column = 0, row = 0;
  code = Handle(w, code, column, row);
  EXPECT_EQ(w.Coords(), (Rect{5, 3, 29, 9}));
}

// --- resizing and zooming ----------------------------------------------------

struct Resize {
  const char* name;
  Rect start;
  std::vector<KeyCode> keys;
  Rect end;
  bool zoomed;
};

class ResizeTest : public FramedWindowTest, public ::testing::WithParamInterface<Resize> {};

TEST_P(ResizeTest, ArrowKeysResizeWithinMinimumAndLimits) {
  const Resize& z = GetParam();
  const Screen start = Snap();
  StretchWindow w;
  w.SetCoords(z.start.x1, z.start.y1, z.start.x2, z.start.y2, 1);
  w.DrawWindow();
  // A resize does not keep the contents. The comparison below uses a window with an empty inside,
  // so text left behind would fail it, and the owner has to draw again on kWindowResized.
  MainScreen().WriteText(1, 1, 0, "gone after the resize");
  for (KeyCode k : z.keys) hb_->PushKey(k);
  KeyCode code = w.stretchKey;
  int column = 0, row = 0;
  code = Handle(w, code, column, row);
  EXPECT_EQ(code, key::kWindowResized);
  EXPECT_EQ(hb_->Pending(), 0u);
  EXPECT_EQ(w.Coords(), z.end);
  EXPECT_EQ(w.zoomed, z.zoomed);
  // The mark in the zoom icon tells the state: 18 when zoomed, 24 when not.
  EXPECT_EQ(ShownDisplay().At(z.end.x2 - 3, z.end.y1).ch, z.zoomed ? 18 : 24);
  // Drawn anew at the new size with an empty inside.
  const Screen want =
      FreshlyDrawn<StretchWindow>(z.end.x1, z.end.y1, z.end.x2, z.end.y2, 1, "", true);
  // A zoomed window shows another mark in its zoom icon than one merely placed at that size, so
  // the whole-screen comparison is made only for the other cases. The fresh window was drawn on
  // top of this one, which does no harm: the shadow keeps characters and sets attribute 7, so a
  // second one in the same place changes nothing.
  if (!z.zoomed) {
    EXPECT_EQ(FirstDiff(Snap(), want), "");
  }
  w.RemoveWindow();
  EXPECT_EQ(FirstDiff(Snap(), start), "");
}

// The smallest size is 10 columns by 5 rows: columns 10 to 19 and rows 5 to 9. Steps beyond the
// minimum or the limits are dropped, so four of the six rights take 76 to 80 and three of the four
// downs take 22 to 25. Only a window that fills the limits from (1, 1) counts as zoomed; reaching
// the right and bottom edges from (10, 5) does not.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ResizeTest,
    ::testing::Values(
        Resize{"LeftAtMinimumWidth",
               {10, 5, 19, 12},
               {kLeft, kUp, kUp, kUp, kEnter},
               {10, 5, 19, 9},
               false},
        Resize{"UpAtMinimumDepth", {10, 5, 30, 9}, {kUp, kEsc}, {10, 5, 30, 9}, false},
        Resize{"GrowStopsAtTheLimits",
               {10, 5, 76, 22},
               {kRight, kRight, kRight, kRight, kRight, kRight, kDown, kDown, kDown, kDown, kEnter},
               {10, 5, 80, 25},
               false},
        Resize{"FillingTheLimitsZooms",
               {1, 1, 78, 23},
               {kRight, kRight, kRight, kDown, kDown, kDown, kEnter},
               {1, 1, 80, 25},
               true},
        Resize{"Shrink", {5, 5, 60, 20}, {kLeft, kLeft, kUp, kEnter}, {5, 5, 58, 19}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramedWindowTest, DraggingTheLowerRightCornerResizes) {
  StretchWindow w;
  w.SetCoords(10, 5, 40, 15, 1);
  w.DrawWindow();
  // Only the lower right corner follows the pointer, so x2 becomes 50 and y2 becomes 12 while the
  // upper left stays. One drag can widen a window and make it lower at once.
  Drag(40, 15, 50, 12);
  KeyCode code = key::kLeftClick;
  int column = 40, row = 15;
  code = Handle(w, code, column, row);
  EXPECT_EQ(code, key::kWindowResized);
  EXPECT_EQ(w.Coords(), (Rect{10, 5, 50, 12}));
  EXPECT_EQ(MainScreen().GetWriteWindow(), (Rect{11, 6, 49, 11}));

  // Dragged far up-left: the minimum size holds.
  Drag(50, 12, 2, 2);
  code = key::kLeftClick;
  column = 50;
  row = 12;
  code = Handle(w, code, column, row);
  // The pointer ends above and to the left of the window, yet the corner stops at 10 + 9 = 19 and
  // 5 + 4 = 9, the smallest size.
  EXPECT_EQ(w.Coords(), (Rect{10, 5, 19, 9}));
}

TEST_F(FramedWindowTest, ResizeShowsAnOutlineOfFullBlocksWhileItRuns) {
  StretchWindow w;
  w.SetCoords(10, 5, 40, 15, 1);
  w.DrawWindow();
  Screen during;
  const std::uint64_t t = hb_->NowMs();
  hb_->PushKey(kRight, t);
  // The Enter comes 100 ms after the arrow, so the loop has time to show the new outline before it
  // ends.
  hb_->PushKey(kEnter, t + 100);
  // Look at the screen while the loop runs.
  hb_->onPresent = [&] {
    // Keeps only the first picture that has a full block at (41, 15), the new lower right corner
    // after one step to the right. Later pictures, with the finished window, must not replace it.
    if (during.empty() && ShownDisplay().At(41, 15).ch == 219) during = Snap();
  };
  KeyCode code = w.stretchKey;
  int column = 0, row = 0;
  code = Handle(w, code, column, row);
  // The hook refers to a local of this test, so it is cleared before that local goes away and
  // before anything else is presented.
  hb_->onPresent = nullptr;
  // Has to stop the test when no outline was seen, because the lines below index into the copy.
  ASSERT_FALSE(during.empty());
  EXPECT_EQ(during[4 * 80 + 9], (Cell{219, 15}));    // (10, 5)
  EXPECT_EQ(during[14 * 80 + 40], (Cell{219, 15}));  // (41, 15)
  EXPECT_NE(during[5 * 80 + 39].ch, 219);            // the old right side at (40, 6) is gone
  EXPECT_EQ(w.Coords(), (Rect{10, 5, 41, 15}));
}

TEST_F(FramedWindowTest, RemovingAfterAResizeRestoresTheStateFromBeforeTheFirstDraw) {
  ScreenWriter& s = MainScreen();
  s.SetWriteWindow(2, 2, 30, 8);
  s.GotoCursor(5, 3);
  const Screen start = Snap();
  const int cursorColumn = ShownDisplay().CursorColumn(), cursorRow = ShownDisplay().CursorRow();
  StretchWindow w;
  w.SetCoords(10, 5, 40, 15, 1);
  w.DrawWindow();
  hb_->PushKey(kRight);
  hb_->PushKey(kEnter);
  KeyCode code = w.stretchKey;
  int column = 0, row = 0;
  code = Handle(w, code, column, row);
  // The resize draws the window again, but what it saved for the owner must still be the state
  // from before the first draw: the WriteWindow (2, 2)-(30, 8) and the cursor at (5, 3) in it,
  // which is (6, 4) on the screen.
  w.RemoveWindow();
  EXPECT_EQ(FirstDiff(Snap(), start), "");
  EXPECT_TRUE(s.WindowIsActive());
  EXPECT_EQ(s.GetWriteWindow(), (Rect{2, 2, 30, 8}));
  EXPECT_EQ(ShownDisplay().CursorColumn(), cursorColumn);
  EXPECT_EQ(ShownDisplay().CursorRow(), cursorRow);
}

TEST_F(FramedWindowTest, ZoomFillsTheLimitsAndReturnsToTheNormalRectangle) {
  const Screen start = Snap();
  StretchWindow w;
  w.SetCoords(3, 2, 77, 22, 3);
  w.DrawWindow();
  KeyCode code = w.zoomKey;
  int column = 0, row = 0;
  // Never zoomed in: zooming out goes to the rectangle of construction.
  w.zoomed = true;
  code = Handle(w, code, column, row);
  EXPECT_EQ(code, key::kWindowResized);
  EXPECT_FALSE(w.zoomed);
  EXPECT_EQ(w.Coords(), (Rect{10, 5, 70, 20}));
  EXPECT_EQ(ShownDisplay().At(67, 5).ch, 24);

  // The coordinates change while the window still stands at (10, 5)-(70, 20). The final comparison
  // with the starting screen can hold only if the removal puts back the area that was covered and
  // not the new rectangle.
  w.SetCoords(3, 2, 77, 22, 3);
  w.RemoveWindow();
  w.DrawWindow();
  code = w.zoomKey;
  code = Handle(w, code, column, row);
  EXPECT_TRUE(w.zoomed);
  EXPECT_EQ(w.Coords(), (Rect{1, 1, 80, 25}));
  EXPECT_EQ(ShownDisplay().At(77, 1), (Cell{18, w.iconAttr}));
  EXPECT_EQ(MainScreen().GetWriteWindow(), (Rect{2, 2, 79, 24}));

  // A click on the zoom icon zooms out again.
  code = key::kLeftClick;
  column = 77;
  row = 1;
  code = Handle(w, code, column, row);
  EXPECT_EQ(code, key::kWindowResized);
  EXPECT_FALSE(w.zoomed);
  // Zooming in remembered the rectangle in use at that moment, so zooming out now returns there
  // and no longer to the one of construction.
  EXPECT_EQ(w.Coords(), (Rect{3, 2, 77, 22}));
  w.RemoveWindow();
  EXPECT_EQ(FirstDiff(Snap(), start), "");
}

// A terminal resized between 24 and 25 rows while a window is open: the zoom
// and the moves follow the rows in use then, not the rows of the window's
// construction (the status row stays out from under a window on 24 rows).
TEST_F(FramedWindowTest, ZoomAndMovesFollowTheRowsInUseAfterAResize) {
  // Sets the rows for a scope and goes back to the full number at its end, even when the test
  // stops early. It does not restore the previous value, so nesting two of them, as below, ends at
  // kDisplayRows.
  struct RowsInUse {
    explicit RowsInUse(int rows) { ShownDisplay().UseRows(rows); }
    ~RowsInUse() { ShownDisplay().UseRows(kDisplayRows); }
  };
  struct Case {
    int madeAt, zoomedAt;
  };
  for (const Case c : {Case{25, 24}, Case{24, 25}}) {
    SCOPED_TRACE(testing::Message() << "made at " << c.madeAt << " rows, zoomed at " << c.zoomedAt);
    RowsInUse made(c.madeAt);
    StretchWindow w;
    w.SetCoords(3, 2, 77, 20, 3);
    w.DrawWindow();
    // The window is not told of the change here: no kRowsChanged is handed to it. It has to look
    // up the rows in use itself when it zooms and moves.
    RowsInUse now(c.zoomedAt);
    KeyCode code = w.zoomKey;
    int column = 0, row = 0;
    code = Handle(w, code, column, row);
    EXPECT_TRUE(w.zoomed);
    EXPECT_EQ(w.Coords(), (Rect{1, 1, 80, c.zoomedAt}));
    code = w.zoomKey;
    code = Handle(w, code, column, row);
    EXPECT_FALSE(w.zoomed);
    // Moved down as far as it goes: its last row is the last row in use.
    hb_->PushKey(kDown);
    // Six steps in all, more than needed: from row 20 it takes four to reach 24 and five to reach
    // 25, so at least one is refused at the bottom in both cases.
    hb_->PushKey(kDown);
    hb_->PushKey(kDown);
    hb_->PushKey(kDown);
    hb_->PushKey(kDown);
    hb_->PushKey(kDown);
    hb_->PushKey(kEnter);
    code = w.moveKey;
    code = Handle(w, code, column, row);
    EXPECT_EQ(w.Coords().y2, c.zoomedAt);
    w.RemoveWindow();
  }
}

// A window zoomed while the terminal is resized between 24 and 25 rows
// takes the rows in use again (a resize for its owner), however often and
// from either size, and a window that is not zoomed keeps its place. What
// it gives back when it goes is what a screen without it shows at that
// size: the status row where the status row stands, row 24's own cells
// where they are kept.
TEST_F(FramedWindowTest, AZoomedWindowFollowsTheRowsInUse) {
  for (const int first : {kDisplayRows, kShortScreenRows}) {
    SCOPED_TRACE(testing::Message() << "zoomed at " << first << " rows");
    ShownDisplay().UseRows(first);
    PaintBackground();
    // The same screen without the window, at each size.
    ShownDisplay().UseRows(kDisplayRows);
    // The two pictures are taken by switching the rows with no window open, and the rows are then
    // set back to the size this round starts with. They serve as the measure for what the window
    // gives back at the end.
    const Screen plain25 = Snap();
    ShownDisplay().UseRows(kShortScreenRows);
    const Screen plain24 = Snap();
    ShownDisplay().UseRows(first);

    StretchWindow w;
    w.SetCoords(3, 2, 77, 20, 3);
    w.DrawWindow();
    int column = 0, row = 0;
    EXPECT_EQ(Handle(w, key::kRowsChanged, column, row), key::kRowsChanged);  // nothing changed
    // From here on the window is zoomed. The kRowsChanged just before went to a window at its
    // normal size and came back as it was.
    Handle(w, w.zoomKey, column, row);
    ASSERT_TRUE(w.zoomed);
    for (const int rows : {kShortScreenRows, kDisplayRows, kShortScreenRows, kDisplayRows}) {
      // The bottom row of the zoomed window is the number of rows it last adapted to. When the new
      // number is the same, as in the first step of the round that starts at 24, the event must
      // pass through unchanged; otherwise it turns into kWindowResized.
      const int before = w.Coords().y2;
      ShownDisplay().UseRows(rows);
      EXPECT_EQ(Handle(w, key::kRowsChanged, column, row),
                rows == before ? key::kRowsChanged : key::kWindowResized);
      EXPECT_EQ(w.Coords(), (Rect{1, 1, 80, rows}));
      EXPECT_EQ(ShownDisplay().At(1, rows).ch, 0xD3) << rows;  // the frame's bottom-left corner
    }
    for (const int rows : {kShortScreenRows, kDisplayRows}) {
      ShownDisplay().UseRows(rows);
      Handle(w, key::kRowsChanged, column, row);
      Handle(w, w.zoomKey, column, row);  // zoomed out at this size
      EXPECT_EQ(w.Coords(), (Rect{3, 2, 77, 20}));
      // Not zoomed: the rows changing do not move it.
      ShownDisplay().UseRows(rows == kDisplayRows ? kShortScreenRows : kDisplayRows);
      EXPECT_EQ(Handle(w, key::kRowsChanged, column, row), key::kRowsChanged);
      EXPECT_EQ(w.Coords(), (Rect{3, 2, 77, 20}));
      ShownDisplay().UseRows(rows);
      // Zooms in again, so that the next round and the removal after the loop both start from a
      // zoomed window.
      Handle(w, w.zoomKey, column, row);
    }
    w.RemoveWindow();
    EXPECT_EQ(FirstDiff(Snap(), plain25), "");
    ShownDisplay().UseRows(kShortScreenRows);
    // The window was removed at 25 rows, and switching to 24 afterwards must still give the plain
    // picture. So the cells kept for the other size are checked as well as the visible ones.
    EXPECT_EQ(FirstDiff(Snap(), plain24), "");
    ShownDisplay().UseRows(kDisplayRows);
  }
}

TEST_F(FramedWindowTest, ZoomingOutAfterAResizeThatFilledTheLimitsGoesToTheNormalRectangle) {
  StretchWindow w;
  w.SetCoords(1, 1, 79, 25, 1);
  w.DrawWindow();
  hb_->PushKey(kRight);
  hb_->PushKey(kEnter);
  KeyCode code = w.stretchKey;
  int column = 0, row = 0;
  code = Handle(w, code, column, row);
  // One step right takes x2 from 79 to 80 and fills the limits, which sets the zoomed state
  // without a zoom. No rectangle was remembered on the way, so zooming out falls back to the one
  // of construction and not to (1, 1)-(79, 25).
  EXPECT_TRUE(w.zoomed);
  code = w.zoomKey;
  code = Handle(w, code, column, row);
  EXPECT_FALSE(w.zoomed);
  EXPECT_EQ(w.Coords(), (Rect{10, 5, 70, 20}));
}

TEST_F(FramedWindowTest, StretchWindowStillMovesClosesAndReportsBars) {
  StretchWindow w;
  w.SetCoords(10, 5, 40, 15, 1);
  w.SetScrollBars(true, false);
  w.DrawWindow();
  hb_->PushKey(kDown);
  hb_->PushKey(kEnter);
  KeyCode code = w.moveKey;
  int column = 0, row = 0;
  code = Handle(w, code, column, row);
  EXPECT_EQ(w.Coords(), (Rect{10, 6, 40, 16}));
  code = key::kLeftClick;
  // The bar and the icon move with the window. After one step down the frame is (10, 6)-(40, 16),
  // so the up arrow is at (40, 7) and the close mark at (13, 6).
  column = 40;
  row = 7;
  code = Handle(w, code, column, row);
  EXPECT_EQ(code, key::kVertUp);
  code = key::kLeftClick;
  column = 13;
  row = 6;
  code = Handle(w, code, column, row);
  EXPECT_EQ(code, key::kCloseIcon);
  EXPECT_FALSE(w.Shown());
}

// --- memory shortage ---------------------------------------------------------

TEST_F(FramedWindowTest, ShortMemoryLeavesTheWindowAsItWasAndSoundsTwoTones) {
  StretchWindow w;
  w.SetCoords(10, 5, 40, 15, 1);
  w.DrawWindow();
  MainScreen().WriteText(1, 1, 0, "kept");
  const Screen drawn = Snap();
  // Enough to save a window, too little for a screen copy.
  SetFreeMemoryForTesting(3000);
  hb_->PushKey(kRight);
  hb_->PushKey(kEnter);

  const int bells = hb_->Bells();
  KeyCode code = w.moveKey;
  int column = 0, row = 0;
  code = Handle(w, code, column, row);
  // Each refused operation sounds ShortMemoryTone once, which is two bells. The move, the resize
  // and the drag below bring the count to 2, 4 and 6.
  EXPECT_EQ(hb_->Bells(), bells + 2);
  EXPECT_EQ(hb_->Pending(), 2u);  // the move read no keys

  code = w.stretchKey;
  code = Handle(w, code, column, row);
  EXPECT_EQ(hb_->Bells(), bells + 4);

  Drag(25, 5, 30, 8);
  code = key::kLeftClick;
  column = 25;
  row = 5;
  code = Handle(w, code, column, row);
  // The shortage is not visible in the code: a refused drag reports kWindowMoved like one that
  // ended where it began.
  EXPECT_EQ(code, key::kWindowMoved);
  EXPECT_EQ(hb_->Bells(), bells + 6);

  EXPECT_EQ(w.Coords(), (Rect{10, 5, 40, 15}));
  EXPECT_EQ(FirstDiff(Snap(), drawn), "");
  EXPECT_TRUE(w.Shown());
  EXPECT_EQ(MainScreen().GetWriteWindow(), (Rect{11, 6, 39, 14}));
}

TEST_F(FramedWindowTest, ShortMemoryToneIsTwoTonesWithPauses) {
  const std::uint64_t t = hb_->NowMs();
  const int bells = hb_->Bells();
  ShortMemoryTone();
  EXPECT_EQ(hb_->Bells(), bells + 2);
  // The tones and their pauses together take 250 ms on the backend's clock, so a caller is held up
  // that long.
  EXPECT_EQ(hb_->NowMs(), t + 250);
}

TEST_F(FramedWindowTest, DrawingWithoutMemoryForTheSavedCellsIsFatal) {
  MovableWindow w;
  w.SetCoords(4, 3, 78, 20, 1);
  // (4, 3)-(80, 21) is 77 x 19 cells of 2 bytes.
  SetFreeMemoryForTesting(77 * 19 * 2 - 1);
  try {
    w.DrawWindow();
    // Reached only if the draw comes back. In these tests a fatal end arrives as a ProgramEnd
    // exception, so returning normally means the shortage was ignored.
    FAIL() << "DrawWindow returned";
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(ExitOutput(), "TAVI error [Not enough memory to create window]\n");

  // The message of the failed draw must be cleared, or the check for empty output below would find
  // it. The same window object is used again to show that a failed draw does not stop a later one.
  ClearExitOutput();
  SetFreeMemoryForTesting(77 * 19 * 2);
  w.DrawWindow();
  EXPECT_TRUE(w.Shown());
  EXPECT_EQ(ExitOutput(), "");
}

TEST_F(FramedWindowTest, WindowFailMessages) {
  struct Case {
    int code;
    const char* line;
  };
  for (Case c :
       {Case{1, "TAVI error [Not enough memory to create window]\n"},
        Case{2, "TAVI error [Invalid window dimensions]\n"},
        Case{3, "TAVI error [Not enough memory to create SmartWin]\n"},
        Case{0, "TAVI error [Unknown Error]\n"}, Case{9, "TAVI error [Unknown Error]\n"}}) {
    // The output is cleared for each code so that the comparison sees one message only. Codes 1 to
    // 3 have their own text; 0 and 9, on either side of that range, get the general one.
    ClearExitOutput();
    try {
      WindowFail(c.code);
    } catch (const ProgramEnd& e) {
      EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(ExitOutput(), c.line);
  }
}

}  // namespace
}  // namespace refshift
