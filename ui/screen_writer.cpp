/*
 * Turns text, fill, block and cursor requests into writes on a cell surface, either the display's
 * cells or cells held in memory. Text is cut to a fixed length, placed relative to the active
 * window and sent through Writes(), which picks the text window or the writer's own surface. That
 * choice is state kept by ApplyWindow, so a change to the window fields takes effect only once it
 * has run. MainScreenStartup must come before any use of MainScreen(). CloneScreen copies the
 * display into a writer's own memory, and ShowScreen puts such a copy back with its window and
 * cursor.
 */
#include "ui/screen_writer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/program_exit.h"
#include "platform/screen_size.h"
#include "textwin/screen_kit.h"
#include "ui/colour_scheme.h"
#include "ui/free_memory.h"
#include "ui/key_input.h"
#include "ui/text_utils.h"

namespace refshift {

namespace {

// Longer text is cut without notice. WriteMarked cuts before it takes the markers out, so they
// count towards the limit.
constexpr std::size_t kMaxText = 255;

// The result is a view into the caller's characters, not a copy, and lives no longer than they do.
std::string_view Bounded(std::string_view text) {
  return text.substr(0, std::min(text.size(), kMaxText));
}

// The display screen of the running user interface, owned by its context.
ScreenWriter*& MainScreenPointer() {
  // Constant initialization makes this null before any constructor of a static object runs, so the
  // null test in MainScreen() holds even then.
  static constinit ScreenWriter* screen = nullptr;
  return screen;
}

// Hides a visible pointer for the lifetime of the guard.
class PointerHidden {
 public:
  // Only a guard that hid the pointer shows it again; one made while the pointer is hidden leaves
  // it hidden.
  PointerHidden() : hidden_(MouseVisible()) {
    if (hidden_) MouseHide();
  }
  ~PointerHidden() {
    if (hidden_) MouseShow();
  }
  PointerHidden(const PointerHidden&) = delete;
  PointerHidden& operator=(const PointerHidden&) = delete;

 private:
  bool hidden_;
};

}  // namespace

// --- ScreenWriter ---------------------------------------------------------------

namespace {

// The screen's cells and the cursor that the surface holds.
void UseCells(ScreenWriter& s, Cell* cells, int width, int depth, Cursor* cursor) {
  // Cells and cursor are borrowed, so both must outlive their use by this writer. The public
  // fields and the surface are set together because CopyToScreen steps by width while WriteCells
  // takes its bounds from the surface.
  s.cells = cells;
  s.width = width;
  s.depth = depth;
  s.surface = CellSurface(cells, width, depth);
  s.surface.BindCursor(cursor);
}

}  // namespace

// The display screen's active window is the text window (which moves the
// cursor to its corner), unless the text window cannot be that rectangle;
// every other window is the writer's own surface.
void ScreenWriter::SetWindow(Rect r) {
  // The isDisplay test comes first so that a window set on a virtual screen leaves the display's
  // text window alone.
  throughText_ = isDisplay && SetTextWindow(r.x1, r.y1, r.x2, r.y2);
  window = r;
  windowActive = true;
  ApplyWindow();
}

// Brings the writer's surface in line with the window state. The surface is clipped only for an
// active window that the text window does not carry; otherwise it covers the whole screen. Text
// may run on past the right edge only while no window is active.
void ScreenWriter::ApplyWindow() {
  if (!windowActive) throughText_ = false;
  if (windowActive && !throughText_)
    surface.SetWindow(window);
  else
    surface.Reset();
  surface.SetRunOn(!windowActive);
}

CellSurface& ScreenWriter::Writes() { return throughText_ ? TextSurface() : surface; }

// isDisplay is still false here, so the display's text window is not touched. The cells stay null
// until SizeToDisplay or CloneScreen supplies them.
ScreenWriter::ScreenWriter() { ResetWriteWindow(); }

void ScreenWriter::SizeToDisplay(CellDisplay& display) {
  owned_.clear();
  width = kDisplayColumns;
  depth = UsableRows();
  followsDisplayDepth = true;
  UseCells(*this, display.Data(), kDisplayColumns, kDisplayRows, &display.CursorOfSurface());
  // UseCells has just set depth to kDisplayRows; this puts the usable rows back, while the surface
  // goes on covering all the display's cells.
  depth = UsableRows();
  // Must be set before the next two calls: ResetWriteWindow widens the text window, and ReadCursor
  // reads anything, only for the display.
  isDisplay = true;
  ResetWriteWindow();
  ReadCursor();
}

// The usable rows can change while the program runs, so the display's depth is asked for anew and
// the stored one serves fixed-size screens.
int ScreenWriter::ScreenDepth() const { return followsDisplayDepth ? UsableRows() : depth; }

// --- text -----------------------------------------------------------------------

namespace {

// The absolute position of (column, row) under the writer's WriteWindow.
void Absolute(const ScreenWriter& s, int column, int row, int& x, int& y) {
  // With a window starting at x1 = 10, column 3 is absolute column 12.
  x = s.windowActive ? column + s.window.x1 - 1 : column;
  y = s.windowActive ? row + s.window.y1 - 1 : row;
}

}  // namespace

void ScreenWriter::WriteText(int column, int row, Attr attr, std::string_view text) {
  // Attribute 0 stands for no colour given: only the characters are written.
  if (attr == 0) {
    WritePlain(column, row, text);
    return;
  }
  text = Bounded(text);
  int x, y;
  Absolute(*this, column, row, x, y);
  // The mouse test takes absolute positions, hence the conversion above. The pointer is hidden
  // only when it stands where the text goes.
  const bool protect = MouseVisible() && MouseInRegion(x, y, x + static_cast<int>(text.size()), y);
  if (protect) MouseHide();
  Writes().Text(column, row, attr, text);
  if (protect) MouseShow();
}

void ScreenWriter::WritePlain(int column, int row, std::string_view text) {
  text = Bounded(text);
  int x, y;
  Absolute(*this, column, row, x, y);
  const bool protect = MouseVisible() && MouseInRegion(x, y, x + static_cast<int>(text.size()), y);
  if (protect) MouseHide();
  Writes().Chars(column, row, text);
  if (protect) MouseShow();
}

void ScreenWriter::WriteMiddle(int row, Attr attr, std::string_view text) {
  text = Bounded(text);
  const int length = static_cast<int>(text.size());
  const int span = windowActive ? window.x2 - window.x1 + 1 : ScreenWidth();
  // With 80 columns and 11 characters this gives (80 - 11) / 2 = 34, one column left of where
  // WriteBetween(1, 80) starts. Text of 79 characters gives 0, which the next line raises to 1.
  int column = (span - length) / 2;
  if (column < 1 || length > span) column = 1;
  WriteText(column, row, attr, text);
}

void ScreenWriter::WriteBetween(int left, int right, int row, Attr attr, std::string_view text) {
  text = Bounded(text);
  const int length = static_cast<int>(text.size());
  const int span = right - left + 1;
  // Text wider than the span starts at left and is not cut at right.
  const int column = length >= span ? left : left + (span - length) / 2;
  WriteText(column, row, attr, text);
}

void ScreenWriter::WriteRight(int column, int row, Attr attr, std::string_view text) {
  text = Bounded(text);
  // The last character lands on column: 5 characters ending at column 20 start at 16. Text too
  // long for that starts at 1 and ends beyond column.
  const int start = std::max(1, column - static_cast<int>(text.size()) + 1);
  WriteText(start, row, attr, text);
}

void ScreenWriter::WriteMarked(int column, int row, Attr highlightAttr, Attr normalAttr,
                               std::string_view text) {
  // Each marker switches the colour and takes up no column. "~F~ile" writes nothing for the empty
  // part before the first marker, then "F" highlighted at column and "ile" in the normal colour at
  // column + 1. After an unpaired marker the rest stays highlighted.
  std::string rest(Bounded(text));
  bool highlighted = false;
  std::size_t p = rest.find(hotKeyMarker);
  while (p != std::string::npos) {
    if (p > 0) WriteText(column, row, highlighted ? highlightAttr : normalAttr, rest.substr(0, p));
    rest.erase(0, p + 1);
    column += static_cast<int>(p);
    p = rest.find(hotKeyMarker);
    highlighted = !highlighted;
  }
  WriteText(column, row, highlighted ? highlightAttr : normalAttr, rest);
}

// --- areas ----------------------------------------------------------------------

void ScreenWriter::PaintAttr(int x1, int y1, int x2, int y2, Attr attr) {
  if (x2 < x1 || y2 < y1) return;
  PointerHidden pointer;
  Writes().Paint(Rect{x1, y1, x2, y2}, attr);
}

void ScreenWriter::FillBox(int x1, int y1, int x2, int y2, Attr attr, std::uint8_t ch) {
  if (x2 < x1 || y2 < y1) return;
  // The colours go down first; WritePlain then adds the characters without giving an attribute.
  PaintAttr(x1, y1, x2, y2, attr);
  const std::string line = RepeatChar(x2 - x1 + 1, static_cast<char>(ch));
  for (int row = y1; row <= y2; ++row) WritePlain(x1, row, line);
}

void ScreenWriter::ClearAll(Attr attr, std::uint8_t ch) {
  // Positions are relative, so with a window active this clears the window and not the whole
  // screen.
  FillBox(1, 1, ScreenWidth(), ScreenDepth(), attr, ch);
}

// --- blocks and whole screens -------------------------------------------------------

SavedArea ScreenWriter::SaveArea(Rect area) {
  PointerHidden pointer;
  return Writes().Save(area);
}

void ScreenWriter::RestoreArea(const SavedArea& saved) {
  PointerHidden pointer;
  Writes().Restore(saved);
}

void ScreenWriter::SaveBlock(int x1, int y1, int x2, int y2, Cell* buffer) {
  if (x2 < x1 || y2 < y1) return;
  const SavedArea saved = SaveArea(Rect{x1, y1, x2, y2});
  // A save that was cut to the screen no longer matches the packed layout the caller expects, so
  // the buffer is then left unchanged.
  if (saved.area == Rect{x1, y1, x2, y2}) std::copy(saved.cells.begin(), saved.cells.end(), buffer);
}

void ScreenWriter::RestoreBlock(int x1, int y1, int x2, int y2, const Cell* buffer) {
  if (x2 < x1 || y2 < y1) return;
  SavedArea saved{.area = Rect{x1, y1, x2, y2}, .cells = {}};
  // The buffer must hold the full rectangle, even where part of it lies off the screen.
  saved.cells.assign(buffer, buffer + saved.area.CellCount());
  RestoreArea(saved);
}

namespace {

// The part of count cells from index from that lies inside a screen of size
// cells: the first index and the number.
std::pair<int, int> InScreen(int from, int count, int size) {
  // For size 2000, 10 cells from -3 give first 0 and 7 cells; 10 from 1995 give 5 cells; 10 from
  // 2100 give none.
  const int first = std::max(from, 0);
  const int last = std::min(from + count, size);
  return {first, std::max(0, last - first)};
}

}  // namespace

// Writes one run of cells, ignoring windows and row ends. It does not hide the pointer; ShowScreen
// and CopyToScreen do so around their calls.
void ScreenWriter::WriteCells(const Cell* from, int to, int count) {
  if (cells == nullptr) return;
  const auto [first, n] = InScreen(to, count, surface.Width() * surface.Height());
  // Cells cut off at the front are skipped in the source too, so the rest keep their places.
  std::copy(from + (first - to), from + (first - to) + n, cells + first);
}

void ScreenWriter::CloneScreen() {
  owned_.clear();
  owned_.shrink_to_fit();
  cells = nullptr;
  const int columns = kDisplayColumns;
  const int rows = UsableRows();
  // ScreenFail does not return, so nothing below runs without the memory.
  if (!MemoryFor(static_cast<std::int64_t>(columns) * rows * kCellBytes)) ScreenFail(1);
  width = columns;
  depth = rows;
  followsDisplayDepth = false;
  isDisplay = false;
  owned_.resize(static_cast<std::size_t>(columns) * rows);
  {
    PointerHidden pointer;
    const Cell* display = DisplayCells();
    // Reads no more cells than the display has; any beyond that keep the value resize gave them.
    std::copy(display, display + std::min<int>(columns * rows, CellDisplay::kCells),
              owned_.begin());
  }
  // The display's cursor, where it stands and its shape, becomes the
  // virtual screen's own; the display's text window is left alone.
  cursor = DisplaySurface().GetCursor();
  UseCells(*this, owned_.data(), columns, rows, &cursor);
  // SetWindow makes the window active here even when the main screen's own is not.
  SetWindow(MainScreen().GetWriteWindow());
}

void ScreenWriter::ShowScreen() {
  if (isDisplay || cells == nullptr) return;
  ScreenWriter& main = MainScreen();
  // With equal widths the rows line up and one run copies everything; otherwise each row is placed
  // separately.
  if (kDisplayColumns == width) {
    PointerHidden pointer;
    main.WriteCells(cells, 0, std::min(width * depth, CellDisplay::kCells));
  } else {
    CopyToScreen(1, 1, std::min(width, kDisplayColumns), std::min(depth, UsableRows()), 1, 1);
  }
  // The window first: setting it moves the cursor to the window's corner.
  // The cursor then stands where it stands here, relative to that window.
  main.SetWriteWindow(window.x1, window.y1, window.x2, window.y2);
  main.RestoreCursor(surface.GetCursor());
}

void ScreenWriter::CopyToScreen(int x1, int y1, int x2, int y2, int toColumn, int toRow) {
  if (cells == nullptr) return;
  // An area too far right or down is cut, but one starting before column or row 1 is refused
  // altogether.
  x2 = std::min(x2, width);
  y2 = std::min(y2, depth);
  if (x2 < x1 || y2 < y1 || x1 < 1 || y1 < 1) return;
  PointerHidden pointer;
  ScreenWriter& main = MainScreen();
  const int n = x2 - x1 + 1;
  for (int r = y1; r <= y2; ++r) {
    // On an 80-column screen, a first row sent to column 10 of row 5 starts at cell 4 * 80 + 9 =
    // 329.
    const int to = (toRow + r - y1 - 1) * main.ScreenWidth() + (toColumn - 1);
    main.WriteCells(cells + (r - 1) * width + (x1 - 1), to, n);
  }
}

// --- window ---------------------------------------------------------------------

void ScreenWriter::SetWriteWindow(int x1, int y1, int x2, int y2) {
  SetWindow(Rect{x1, y1, x2, y2});
}

void ScreenWriter::ResetWriteWindow() {
  if (isDisplay) SetTextWindow(1, 1, kDisplayColumns, UsableRows());
  window = Rect{1, 1, kDisplayColumns, UsableRows()};
  windowActive = false;
  ApplyWindow();
}

// The window field keeps its rectangle for ResumeWindow. There is one saved cursor, and a nested
// call returns false and leaves it alone, so only a caller that got true may resume.
bool ScreenWriter::SuspendWindow() {
  if (!windowActive) return false;
  // Where the cursor stands in the window, before the writes go to the
  // whole screen.
  suspendedCursor_.column = CursorX();
  suspendedCursor_.row = CursorY();
  windowActive = false;
  ApplyWindow();
  if (isDisplay) SetTextWindow(1, 1, kDisplayColumns, UsableRows());
  return true;
}

void ScreenWriter::ResumeWindow() {
  SetWindow(window);
  // Must follow SetWindow, which moves the display's cursor to the window's corner.
  GotoCursor(suspendedCursor_.column, suspendedCursor_.row);
}

Rect ScreenWriter::GetWriteWindow() const { return window; }

bool ScreenWriter::WindowIsActive() const { return windowActive; }

// --- cursor ---------------------------------------------------------------------

void ScreenWriter::ReadCursor() {
  // A virtual screen's cursor is its own.
  if (!isDisplay) return;
  const Cursor shape = DisplaySurface().GetCursor();
  cursor = Cursor{CursorColumn(), CursorRow(), shape.top, shape.bottom};
}

int ScreenWriter::CursorX() { return isDisplay ? CursorColumn() : surface.GetCursor().column; }

int ScreenWriter::CursorY() { return isDisplay ? CursorRow() : surface.GetCursor().row; }

Cursor ScreenWriter::SaveCursor() {
  Cursor saved;
  saved.column = CursorX();
  saved.row = CursorY();
  // Refreshes the shape for the display; a virtual screen's cursor field is the one its surface is
  // bound to and is already current.
  ReadCursor();
  saved.top = cursor.top;
  saved.bottom = cursor.bottom;
  return saved;
}

void ScreenWriter::RestoreCursor(const Cursor& saved) {
  GotoCursor(saved.column, saved.row);
  SetCursorShape(saved.top, saved.bottom);
}

void ScreenWriter::GotoCursor(int column, int row) {
  if (isDisplay)
    MoveCursor(column, row);
  else
    surface.MoveCursor(column, row);
}

void ScreenWriter::SetCursorShape(int top, int bottom) {
  surface.SetCursorShape(top, bottom);
  // The display's surface is bound to the display's cursor, so the field here is a separate copy
  // that must be updated as well.
  if (isDisplay) {
    cursor.top = top;
    cursor.bottom = bottom;
  }
}

// --- the display screen -------------------------------------------------------------

ScreenWriter& MainScreen() {
  // Writing before the start-up, or after the user interface has ended, is
  // a fault of the program.
  if (MainScreenPointer() == nullptr) ScreenFail(2);
  return *MainScreenPointer();
}

void MainScreenStartup(ScreenWriter& screen, CellDisplay& display) {
  MainScreenPointer() = &screen;
  screen.SizeToDisplay(display);
}

void MainScreenEnd(const ScreenWriter& screen) {
  // A writer that is no longer the registered one leaves its successor in place.
  if (MainScreenPointer() == &screen) MainScreenPointer() = nullptr;
}

void ScreenFail(int code) {
  const char* message = "Unknown Error";
  switch (code) {
    case 1:
      message = "Not enough memory to initialize screen";
      break;
    case 2:
      message = "Cannot write to inactive screen";
      break;
    case 3:
      message = "Not enough memory for screen move/copy";
      break;
    default:
      break;
  }
  // The message has to be handed over first, because EndProgram does not return.
  AppendExitOutput(std::string("totFAST error: ") + message + "\n");
  EndProgram(0);
}

}  // namespace refshift
