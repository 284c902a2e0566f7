#include "ui/framed_window.h"

#include <algorithm>
#include <string>

#include "platform/program_exit.h"
#include "platform/screen_size.h"
#include "textwin/screen_kit.h"
#include "ui/colour_scheme.h"
#include "ui/free_memory.h"
#include "ui/text_utils.h"

namespace refshift {

namespace {

constexpr std::uint8_t kCloseMark = 254;  // ■
constexpr std::uint8_t kZoomIn = 24;      // ↑, not zoomed
constexpr std::uint8_t kZoomOut = 18;     // ↕, zoomed
constexpr Attr kOutlineAttr = 15;
constexpr int kOutlineStyle = 219;  // full blocks

bool OrdinaryStyle(int style) { return style >= frame::kSingle && style <= frame::kMixed; }

int CellCount(Rect r) { return r.CellCount(); }

std::string OneChar(std::uint8_t ch) { return std::string(1, static_cast<char>(ch)); }

// The window's inside, where its owner writes.
Rect InsideOf(const FramedWindow& w) {
  switch (w.style) {
    case frame::kBlank:
      return Rect{w.x1, w.y1, w.x2, w.y2};
    case frame::kTitleBar:
      return Rect{w.x1 + 1, w.y1 + 3, w.x2 - 1, w.y2};
    default:
      return Rect{w.x1 + 1, w.y1 + 1, w.x2 - 1, w.y2 - 1};
  }
}

void MakeInsideWriteWindow(const FramedWindow& w) {
  const Rect in = InsideOf(w);
  MainScreen().SetWriteWindow(in.x1, in.y1, in.x2, in.y2);
}

// Copies the cells of area that lie outside keep from a virtual screen onto
// the display.
void RepaintOutside(ScreenWriter& from, Rect area, Rect keep) {
  for (int r = area.y1; r <= area.y2; ++r) {
    if (r < keep.y1 || r > keep.y2 || keep.x2 < keep.x1) {
      from.CopyToScreen(area.x1, r, area.x2, r, area.x1, r);
      continue;
    }
    const int leftEnd = std::min(area.x2, keep.x1 - 1);
    if (area.x1 <= leftEnd) from.CopyToScreen(area.x1, r, leftEnd, r, area.x1, r);
    const int rightStart = std::max(area.x1, keep.x2 + 1);
    if (rightStart <= area.x2) from.CopyToScreen(rightStart, r, area.x2, r, rightStart, r);
  }
}

// A virtual screen showing the display without the window and its shadow.
void CloneWithoutWindow(ScreenWriter& b, const FramedWindow& w) {
  b.CloneScreen();
  b.RestoreArea(w.saved);
}

// The frame, title, icons and shadow of a window whose cells are saved, then
// its inside as the WriteWindow. stretch: the frame of a StretchWindow, with
// the zoom icon.
// The title as the top frame shows it between gaps of its own width.
std::string ShownTitle(const FramedWindow& w, int leftGap, int rightGap) {
  if (!w.titleIsPath) return w.title;
  const int room = w.x2 - w.x1 - 3 - leftGap - rightGap;
  const int text = std::min(static_cast<int>(w.titleText.size()), room);
  return w.titleText.substr(0, static_cast<std::size_t>(text)) + ElideStart(w.title, room - text);
}

void PaintFrame(FramedWindow& w, bool stretch, bool zoomed) {
  ScreenWriter& s = MainScreen();
  s.SuspendWindow();
  s.DrawShadow(w.Coords());
  const bool ordinary = OrdinaryStyle(w.style);
  if (stretch) {
    const int leftGap = w.closeIcon ? 4 : 0;
    s.FrameBox(w.x1, w.y1, w.x2, w.y2, leftGap, 4, w.borderAttr, w.titleAttr, w.bodyAttr, w.style,
               true, ShownTitle(w, leftGap, 4));
    if (w.closeIcon) {
      s.WriteText(w.x1 + 2, w.y1, w.borderAttr, "[ ]");
      s.WriteText(w.x1 + 3, w.y1, w.iconAttr, OneChar(kCloseMark));
    }
    s.WriteText(w.x2 - 4, w.y1, w.borderAttr, "[ ]");
    s.WriteText(w.x2 - 3, w.y1, w.iconAttr, OneChar(zoomed ? kZoomOut : kZoomIn));
  } else if (ordinary && w.closeIcon) {
    s.FrameBox(w.x1, w.y1, w.x2, w.y2, 4, 4, w.borderAttr, w.titleAttr, w.bodyAttr, w.style, true,
               ShownTitle(w, 4, 4));
    s.WriteText(w.x1 + 2, w.y1, w.borderAttr, "[ ]");
    s.WriteText(w.x1 + 3, w.y1, w.iconAttr, OneChar(kCloseMark));
  } else {
    s.FrameBox(w.x1, w.y1, w.x2, w.y2, 0, 0, w.borderAttr, w.titleAttr, w.bodyAttr, w.style, true,
               ShownTitle(w, 0, 0));
    if (w.style == frame::kTitleBar && w.closeIcon)
      s.WriteText(w.x1 + 3, w.y1, w.iconAttr, OneChar(kCloseMark));
  }
  MakeInsideWriteWindow(w);
  if (!w.pointerWasVisible) MouseShow();
}

// The step a key of a keyboard move or resize asks for (none for other
// keys); false for Enter or Esc, which end it.
bool StepOf(KeyCode code, int& dx, int& dy) {
  dx = dy = 0;
  switch (code) {
    case key::kUp:
      dy = -1;
      break;
    case key::kDown:
      dy = 1;
      break;
    case key::kRight:
      dx = 1;
      break;
    case key::kLeft:
      dx = -1;
      break;
    case key::kEnter:
    case key::kEsc:
      return false;
    default:
      break;
  }
  return true;
}

// Follows the keys of a keyboard move or resize until Enter or Esc: step
// gets each step asked for.
void FollowStepKeys(const std::function<void(int dx, int dy)>& step) {
  RunModal(nullptr, [&](WindowEvent& event) {
    int dx = 0, dy = 0;
    if (!StepOf(event.code, dx, dy)) return true;
    step(dx, dy);
    return false;
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// Events and the modal loop

WindowEvent LastWindowEvent() {
  return WindowEvent{.code = LastKeyCode(), .position = {LastMouseColumn(), LastMouseRow()}};
}

std::int32_t TrackPosition(const WindowEvent& event, std::int32_t total) {
  if (event.AtTrackStart()) return 1;
  if (event.AtTrackEnd()) return total;
  const std::int64_t m = std::int64_t{total} * event.along / event.trackLength;
  return m < 1 ? 1 : static_cast<std::int32_t>(m);
}

void RunModal(MovableWindow* window, const std::function<bool(WindowEvent&)>& handler,
              ModalInput input, const std::function<void()>& beforeRead) {
  for (;;) {
    // The window follows a change of the rows in use first (made while an
    // event was read, or while another loop read them); when it changed its
    // rectangle the handler sees that as a resize.
    if (window != nullptr) {
      WindowEvent rows;
      rows.code = key::kRowsChanged;
      window->HandleWindowKey(rows);
      if (rows.code != key::kRowsChanged && handler(rows)) return;
    }
    if (beforeRead) beforeRead();
    WindowEvent event;
    if (input == ModalInput::kKeysOnly) {
      event.code = ReadKeyCode();
    } else {
      NextInput();
      event = LastWindowEvent();
    }
    // A change of the rows only wakes the loop, to follow them at its top.
    if (event.code == key::kRowsChanged) continue;
    if (window != nullptr) window->HandleWindowKey(event);
    if (handler(event)) return;
  }
}

// ---------------------------------------------------------------------------
// FramedWindow

FramedWindow::FramedWindow() {
  SetCoords(10, 5, 70, 20, frame::kSingle);
  const ColourSchemeValues& c = ColourScheme();
  borderAttr = c.winBorder;
  titleAttr = c.winTitle;
  bodyAttr = c.winBody;
  iconAttr = c.winIcons;
}

FramedWindow::~FramedWindow() {
  if (removeOnDone && shown_) RemoveWindow();
  saved.cells.clear();
  saved.cells.shrink_to_fit();
}

void FramedWindow::SetCoords(int nx1, int ny1, int nx2, int ny2, int nstyle) {
  x1 = nx1;
  y1 = ny1;
  x2 = nx2;
  y2 = ny2;
  style = nstyle;
}

void FramedWindow::GetCoords(int& ox1, int& oy1, int& ox2, int& oy2, int& ostyle) const {
  ox1 = x1;
  oy1 = y1;
  ox2 = x2;
  oy2 = y2;
  ostyle = style;
}

void FramedWindow::SetColours(Attr border, Attr body, Attr titleColour, Attr icons) {
  if (border != 0) borderAttr = border;
  if (body != 0) bodyAttr = body;
  if (titleColour != 0) titleAttr = titleColour;
  if (icons != 0) iconAttr = icons;
}

void FramedWindow::SetTitle(std::string_view text) {
  title = std::string(text.substr(0, 255));
  titleIsPath = false;
  titleText.clear();
}

void FramedWindow::SaveUnder() {
  ScreenWriter& s = MainScreen();
  const Rect e = s.ShadowExtent(Coords());
  if (!MemoryFor(CellCount(e) * kCellBytes)) WindowFail(1);
  saved = s.SaveArea(e);
  shown_ = true;
  savedCursor = s.SaveCursor();
  savedWindow = s.GetWriteWindow();
  savedWindowActive = s.WindowIsActive();
}

void FramedWindow::RemoveWindow() {
  if (!shown_) return;
  ScreenWriter& s = MainScreen();
  MouseHide();
  s.RestoreArea(saved);
  saved.cells.clear();
  saved.cells.shrink_to_fit();
  shown_ = false;
  if (savedWindowActive)
    s.SetWriteWindow(savedWindow.x1, savedWindow.y1, savedWindow.x2, savedWindow.y2);
  else
    s.ResetWriteWindow();
  s.RestoreCursor(savedCursor);
  if (pointerWasVisible) MouseShow();
}

// ---------------------------------------------------------------------------
// MovableWindow

MovableWindow::MovableWindow() {
  moveKey = ColourScheme().moveKey;
  SetMoveLimits(1, 1, kDisplayColumns, UsableRows());
  bottomIsLastRowInUse = true;
}

void MovableWindow::SetMoveLimits(int lx1, int ly1, int lx2, int ly2) {
  limitX1 = lx1;
  limitY1 = ly1;
  limitX2 = lx2;
  limitY2 = ly2;
  bottomIsLastRowInUse = false;
}

int MovableWindow::LimitY2() const { return bottomIsLastRowInUse ? UsableRows() : limitY2; }

void MovableWindow::DrawWindow() {
  pointerWasVisible = MouseVisible();
  SaveUnder();
  PaintFrame(*this, false, false);
}

void MovableWindow::HandleWindowKey(WindowEvent& event) {
  const auto [column, row] = event.position;
  if (event.code == moveKey) {
    MoveByUser(false, column, row);
  } else if (event.code == key::kLeftClick && row == y1 && column >= x1 && column <= x2) {
    if (column == x1 + 3 && closeIcon) {
      RemoveWindow();
      event.code = key::kCloseIcon;
    } else {
      MoveByUser(true, column, row);
      event.code = key::kWindowMoved;
    }
  }
}

void MovableWindow::MoveByUser(bool mouse, int column, int row) {
  // Only a shown window has the cells that a move puts back behind it.
  if (!shown_) return;
  ScreenWriter& s = MainScreen();
  const Rect start = Coords();
  // One copy of the screen and one buffer of the window's cells.
  const std::int64_t need =
      (std::int64_t{s.ScreenWidth()} * s.ScreenDepth() + CellCount(start)) * kCellBytes;
  if (!MemoryFor(need)) {
    ShortMemoryTone();
    return;
  }

  const Cursor cursor = s.SaveCursor();
  s.HideCursor();
  const bool pointerWas = MouseVisible();

  ScreenWriter b;
  CloneWithoutWindow(b, *this);

  SavedArea look = s.SaveArea(start);
  RepaintOutside(b, saved.area, start);

  const auto step = [&](int dx, int dy) {
    if (dx != 0 && !(x1 + dx >= limitX1 && x2 + dx <= limitX2)) dx = 0;
    if (dy != 0 && !(y1 + dy >= limitY1 && y2 + dy <= LimitY2())) dy = 0;
    if (dx == 0 && dy == 0) return;
    const Rect old = Coords();
    x1 += dx;
    x2 += dx;
    y1 += dy;
    y2 += dy;
    saved.area = s.ShadowExtent(Coords());
    look.area = Coords();
    s.RestoreArea(look);
    RepaintOutside(b, old, Coords());
    PresentScreen();
  };
  if (mouse) {
    // A refused reading still counts as the previous one: the next step is
    // measured from it.
    CellPosition last{column, row};
    MouseShow();
    FollowPointerWhileHeld(last, [&](CellPosition now) {
      const int dx = now.column - last.column, dy = now.row - last.row;
      last = now;
      step(dx, dy);
    });
  } else {
    FollowStepKeys(step);
  }

  s.SuspendWindow();
  s.DrawShadow(Coords());
  if (pointerWas) MouseShow();
  saved = b.SaveArea(s.ShadowExtent(Coords()));
  MakeInsideWriteWindow(*this);
  s.RestoreCursor(cursor);
}

// ---------------------------------------------------------------------------
// ScrollingWindow

ScrollingWindow::ScrollingWindow() = default;

void ScrollingWindow::SetScrollBars(bool vertical, bool horizontal) {
  verticalBar = vertical;
  horizontalBar = horizontal;
}

void ScrollingWindow::HandleWindowKey(WindowEvent& event) {
  const auto [column, row] = event.position;
  if (event.code == moveKey) {
    MoveByUser(false, column, row);
    return;
  }
  if (event.code != key::kLeftClick) return;
  if (row == y1 && column >= x1 && column <= x2) {
    MovableWindow::HandleWindowKey(event);
    return;
  }
  if (verticalBar && column == x2) {
    if (row == y1 + 1) {
      event.code = key::kVertUp;
    } else if (row == y2 - 1) {
      event.code = key::kVertDown;
    } else if (row > y1 + 1 && row < y2 - 1) {
      event.code = key::kVertTrack;
      event.along = row - y1 - 1;
      event.trackLength = y2 - y1 - 3;
    }
  } else if (horizontalBar && row == y2) {
    if (column == x1 + 1) {
      event.code = key::kHorizLeft;
    } else if (column == x2 - 1) {
      event.code = key::kHorizRight;
    } else if (column > x1 + 1 && column < x2 - 1) {
      event.code = key::kHorizTrack;
      event.along = column - x1 - 1;
      event.trackLength = x2 - x1 - 3;
    }
  }
}

void ScrollingWindow::DrawVertBar(std::int32_t current, std::int32_t total) {
  if (!OrdinaryStyle(style) || !verticalBar) return;
  ScreenWriter& s = MainScreen();
  const int cx = s.CursorX(), cy = s.CursorY();
  s.SuspendWindow();
  s.VertScrollBar(x2, y1 + 1, y2 - 1, borderAttr, current, total);
  MakeInsideWriteWindow(*this);
  s.GotoCursor(cx, cy);
}

void ScrollingWindow::DrawHorizBar(std::int32_t current, std::int32_t total) {
  if (!OrdinaryStyle(style) || !horizontalBar) return;
  ScreenWriter& s = MainScreen();
  const int cx = s.CursorX(), cy = s.CursorY();
  s.SuspendWindow();
  s.HorizScrollBar(x1 + 1, x2 - 1, y2, borderAttr, current, total);
  MakeInsideWriteWindow(*this);
  s.GotoCursor(cx, cy);
}

// ---------------------------------------------------------------------------
// StretchWindow

StretchWindow::StretchWindow() {
  zoomed = false;
  normalX1 = x1;
  normalY1 = y1;
  normalX2 = x2;
  normalY2 = y2;
  minWidth = 10;
  minDepth = 5;
  stretchKey = ColourScheme().stretchKey;
  zoomKey = ColourScheme().zoomKey;
}

void StretchWindow::DrawWindow() {
  if (!OrdinaryStyle(style)) style = frame::kSingle;
  pointerWasVisible = MouseVisible();
  SaveUnder();
  PaintFrame(*this, true, zoomed);
}

void StretchWindow::RepaintFrame() {
  if (Shown()) PaintFrame(*this, true, zoomed);
}

void StretchWindow::HandleWindowKey(WindowEvent& event) {
  const auto [column, row] = event.position;
  const KeyCode code = event.code;
  if (code == stretchKey) {
    StretchByUser(false, column, row);
    event.code = key::kWindowResized;
  } else if (code == key::kLeftClick && column == x2 && row == y2) {
    StretchByUser(true, column, row);
    event.code = key::kWindowResized;
  } else if ((code == key::kLeftClick && column == x2 - 3 && row == y1) || code == zoomKey) {
    ToggleZoom();
    event.code = key::kWindowResized;
  } else if (code == key::kRowsChanged) {
    if (FollowRowsInUse()) event.code = key::kWindowResized;
  } else {
    ScrollingWindow::HandleWindowKey(event);
  }
}

bool StretchWindow::FollowRowsInUse() {
  const int rows = LimitY2();
  if (!shown_ || !zoomed || y2 == rows) return false;
  const int width = kDisplayColumns;
  const auto row = [&](int r) { return saved.cells.begin() + (r - 1) * width; };
  if (saved.area == Rect{1, 1, width, y2} && (rows == y2 - 1 || rows == y2 + 1)) {
    // The display moved the status row between rows 24 and 25 over the
    // window (platform/cell_display.h); what the window covers moves the
    // same way, so that it gives back the right cells when it goes: the
    // status row's cells, and row 24's own cells, which the display keeps
    // aside while the status row stands on row 24.
    if (rows < y2) {
      KeepRowUnderStatus(&*row(rows));
      std::copy(row(y2), row(y2) + width, row(rows));
      saved.cells.resize(static_cast<std::size_t>(rows * width));
    } else {
      saved.cells.resize(static_cast<std::size_t>(rows * width));
      std::copy(row(y2), row(y2) + width, row(rows));
      const SavedArea shown = DisplaySurface().Save(Rect{1, y2, width, y2});
      std::copy(shown.cells.begin(), shown.cells.end(), row(y2));
    }
    saved.area.y2 = rows;
    y2 = rows;
    PaintFrame(*this, true, zoomed);
  } else {
    // Anything else zoomed to the rows in use: zoomed out and in again.
    ToggleZoom();
    ToggleZoom();
  }
  return true;
}

void StretchWindow::StretchByUser(bool mouse, int column, int row) {
  if (!shown_) return;
  ScreenWriter& s = MainScreen();
  // Two copies of the screen.
  if (!MemoryFor(std::int64_t{s.ScreenWidth()} * s.ScreenDepth() * 4)) {
    ShortMemoryTone();
    return;
  }

  // What the window has to give back when it is finally removed: the state
  // from before it was first drawn, not the one the redraw below finds.
  const Cursor keepCursor = savedCursor;
  const Rect keepWindow = savedWindow;
  const bool keepWindowActive = savedWindowActive;
  const bool keepPointer = pointerWasVisible;

  const Cursor cursor = s.SaveCursor();

  s.SuspendWindow();
  {
    ScreenWriter a;
    a.CloneScreen();
    ScreenWriter b;
    CloneWithoutWindow(b, *this);
    saved.cells.clear();
    saved.cells.shrink_to_fit();
    shown_ = false;

    s.OutlineBox(x1, y1, x2, y2, kOutlineAttr, kOutlineStyle);
    s.HideCursor();
    const bool pointerWas = MouseVisible();

    // The bottom-right corner to (cx, cy), within the minimum size and the
    // limits.
    const auto stretchTo = [&](int cx, int cy) {
      if (cx == x2 && cy == y2) return;
      int nx2 = cx, ny2 = cy;
      if (cx - x1 + 1 < minWidth)
        nx2 = x1 + minWidth - 1;
      else if (cx > limitX2)
        nx2 = limitX2;
      if (cy - y1 + 1 < minDepth)
        ny2 = y1 + minDepth - 1;
      else if (cy > LimitY2())
        ny2 = LimitY2();
      if (nx2 != x2) {
        a.CopyToScreen(x2, y1, x2, y2, x2, y1);
        if (nx2 < x2) a.CopyToScreen(nx2 + 1, y1, x2, y2, nx2 + 1, y1);
      }
      if (ny2 != y2) {
        a.CopyToScreen(x1, y2, x2, y2, x1, y2);
        if (ny2 < y2) a.CopyToScreen(x1, ny2 + 1, x2, y2, x1, ny2 + 1);
      }
      x2 = nx2;
      y2 = ny2;
      s.OutlineBox(x1, y1, x2, y2, kOutlineAttr, kOutlineStyle);
      PresentScreen();
    };
    if (mouse) {
      MouseShow();
      FollowPointerWhileHeld({column, row},
                             [&](CellPosition now) { stretchTo(now.column, now.row); });
    } else {
      FollowStepKeys([&](int dx, int dy) { stretchTo(x2 + dx, y2 + dy); });
    }

    saved.area = s.ShadowExtent(Coords());
    b.ShowScreen();
    zoomed = x1 == limitX1 && y1 == limitY1 && x2 == limitX2 && y2 == LimitY2();
    if (pointerWas) MouseShow();
  }
  MakeInsideWriteWindow(*this);
  DrawWindow();

  savedCursor = keepCursor;
  savedWindow = keepWindow;
  savedWindowActive = keepWindowActive;
  pointerWasVisible = keepPointer;

  s.RestoreCursor(cursor);
}

void StretchWindow::ToggleZoom() {
  zoomed = !zoomed;
  RemoveWindow();
  if (zoomed) {
    normalX1 = x1;
    normalY1 = y1;
    normalX2 = x2;
    normalY2 = y2;
    x1 = limitX1;
    y1 = limitY1;
    x2 = limitX2;
    y2 = LimitY2();
  } else {
    x1 = normalX1;
    y1 = normalY1;
    x2 = normalX2;
    y2 = normalY2;
  }
  saved.area = MainScreen().ShadowExtent(Coords());
  DrawWindow();
}

// ---------------------------------------------------------------------------
// Failures

void WindowFail(int code) {
  const char* message = nullptr;
  switch (code) {
    case 1:
      message = "Not enough memory to create window]";
      break;
    case 2:
      message = "Invalid window dimensions]";
      break;
    case 3:
      message = "Not enough memory to create SmartWin]";
      break;
    default:
      message = "Unknown Error]";
      break;
  }
  AppendExitOutput(std::string("TAVI error [") + message + "\n");
  EndProgram(0);
}

void ShortMemoryTone() {
  ToneOn(800);
  DelayMs(150);
  ToneOn(600);
  DelayMs(100);
  ToneOff();
}

}  // namespace refshift
