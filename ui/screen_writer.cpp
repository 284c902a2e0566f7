#include "ui/screen_writer.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/program_exit.h"
#include "platform/screen_size.h"
#include "textwin/screen_kit.h"
#include "ui/colour_scheme.h"
#include "ui/frames.h"
#include "ui/free_memory.h"
#include "ui/key_input.h"
#include "ui/text_utils.h"

namespace refshift {

namespace {

constexpr std::size_t kMaxText = 255;

std::string_view Bounded(std::string_view text) {
  return text.substr(0, std::min(text.size(), kMaxText));
}

// The cursor position saved by SuspendWindow, shared by all screens.
Cursor& Saved() {
  static Cursor saved;
  return saved;
}

std::unique_ptr<ScreenWriter>& MainSlot() {
  static std::unique_ptr<ScreenWriter> screen;
  return screen;
}

// Hides a visible pointer for the lifetime of the guard.
class PointerHidden {
 public:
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

// --- CellWriter ---------------------------------------------------------------

namespace {

// Where a text written at (column, row) goes: the first cell's index and the
// number of characters that may be written, after the WriteWindow rules.
struct Placement {
  int index = 0;
  int count = 0;
};

Placement Place(const CellWriter& w, int column, int row, int length) {
  Placement p;
  if (w.cells == nullptr || w.width <= 0 || length <= 0) return p;
  int x = column, y = row;
  int count = length;
  if (w.active) {
    x = column + w.x1 - 1;
    y = row + w.y1 - 1;
    if (x > w.x2 || y > w.y2) return p;
    count = std::min(count, w.x2 - x + 1);
  }
  p.index = (y - 1) * w.width + (x - 1);
  p.count = count;
  return p;
}

}  // namespace

void CellWriter::PutText(int column, int row, Attr attr, std::string_view text) {
  text = Bounded(text);
  const Placement p = Place(*this, column, row, static_cast<int>(text.size()));
  for (int i = 0; i < p.count; ++i) {
    const int at = p.index + i;
    if (at < 0) continue;
    if (at >= cellCount) break;
    cells[at] = Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
}

void CellWriter::PutChars(int column, int row, std::string_view text) {
  text = Bounded(text);
  const Placement p = Place(*this, column, row, static_cast<int>(text.size()));
  for (int i = 0; i < p.count; ++i) {
    const int at = p.index + i;
    if (at < 0) continue;
    if (at >= cellCount) break;
    cells[at].ch = static_cast<std::uint8_t>(text[i]);
  }
}

void CellWriter::EchoText(std::string_view text) { StdoutWrite(text); }

void CellWriter::EchoLine(std::string_view text) { StdoutWriteLine(text); }

void CellWriter::PlaceCursor(int column, int row) { MoveCursor(column, row); }

int CellWriter::CursorCol() { return CursorColumn(); }

int CellWriter::CursorLine() { return CursorRow(); }

void CellWriter::SetWindow(int left, int top, int right, int bottom) {
  SetTextWindow(left, top, right, bottom);
  x1 = left;
  y1 = top;
  x2 = right;
  y2 = bottom;
  active = true;
}

void CellWriter::FullWindow() {
  SetTextWindow(1, 1, kDisplayColumns, UsableRows());
  x1 = 1;
  y1 = 1;
  x2 = kDisplayColumns;
  y2 = UsableRows();
  active = false;
}

void CellWriter::PutAttrs(int column, int row, Attr attr, int count) {
  const Placement p = Place(*this, column, row, count);
  for (int i = 0; i < p.count; ++i) {
    const int at = p.index + i;
    if (at < 0) continue;
    if (at >= cellCount) break;
    cells[at].attr = attr;
  }
}

void CellWriter::TakeCells(int from, Cell* to, int count) {
  if (cells == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const int at = from + i;
    if (at >= 0 && at < cellCount) to[i] = cells[at];
  }
}

void CellWriter::GiveCells(const Cell* from, int to, int count) {
  if (cells == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const int at = to + i;
    if (at >= 0 && at < cellCount) cells[at] = from[i];
  }
}

void CellWriter::BlankWindow(Attr attr, std::uint8_t ch) {
  if (cells == nullptr || width <= 0) return;
  const int rows = cellCount / width;
  const int left = active ? x1 : 1, top = active ? y1 : 1;
  const int right = active ? x2 : width, bottom = active ? y2 : rows;
  for (int r = top; r <= bottom && r <= rows; ++r)
    for (int c = left; c <= right && c <= width; ++c)
      cells[(r - 1) * width + (c - 1)] = Cell{ch, attr};
}

// --- ScreenWriter ---------------------------------------------------------------

ScreenWriter::ScreenWriter() : writer(new CellWriter) {
  writer->cells = cells;
  writer->width = width;
  writer->cellCount = 0;
  writer->FullWindow();
}

ScreenWriter::~ScreenWriter() { delete writer; }

void ScreenWriter::SizeToDisplay() {
  owned_.clear();
  width = kDisplayColumns;
  depth = UsableRows();
  followsDisplayDepth = true;
  cells = DisplayCells();
  writer->cells = cells;
  writer->width = width;
  writer->cellCount = CellDisplay::kCells;
  isDisplay = true;
  ReadCursor();
  ResetWriteWindow();
}

int ScreenWriter::ScreenDepth() const { return followsDisplayDepth ? UsableRows() : depth; }

// --- text -----------------------------------------------------------------------

namespace {

// The absolute position of (column, row) under the writer's WriteWindow.
void Absolute(const CellWriter& w, int column, int row, int& x, int& y) {
  x = w.active ? column + w.x1 - 1 : column;
  y = w.active ? row + w.y1 - 1 : row;
}

}  // namespace

void ScreenWriter::WriteText(int column, int row, Attr attr, std::string_view text) {
  if (attr == 0) {
    WritePlain(column, row, text);
    return;
  }
  text = Bounded(text);
  int x, y;
  Absolute(*writer, column, row, x, y);
  const bool protect = MouseVisible() && MouseInRegion(x, y, x + static_cast<int>(text.size()), y);
  if (protect) MouseHide();
  writer->PutText(column, row, attr, text);
  if (protect) MouseShow();
}

void ScreenWriter::WritePlain(int column, int row, std::string_view text) {
  text = Bounded(text);
  int x, y;
  Absolute(*writer, column, row, x, y);
  const bool protect = MouseVisible() && MouseInRegion(x, y, x + static_cast<int>(text.size()), y);
  if (protect) MouseHide();
  writer->PutChars(column, row, text);
  if (protect) MouseShow();
}

void ScreenWriter::WriteMiddle(int row, Attr attr, std::string_view text) {
  text = Bounded(text);
  const int length = static_cast<int>(text.size());
  const int span = writer->active ? writer->x2 - writer->x1 + 1 : ScreenWidth();
  int column = (span - length) / 2;
  if (column < 1 || length > span) column = 1;
  WriteText(column, row, attr, text);
}

void ScreenWriter::WriteBetween(int left, int right, int row, Attr attr, std::string_view text) {
  text = Bounded(text);
  const int length = static_cast<int>(text.size());
  const int span = right - left + 1;
  const int column = length >= span ? left : left + (span - length) / 2;
  WriteText(column, row, attr, text);
}

void ScreenWriter::WriteRight(int column, int row, Attr attr, std::string_view text) {
  text = Bounded(text);
  const int start = std::max(1, column - static_cast<int>(text.size()) + 1);
  WriteText(start, row, attr, text);
}

void ScreenWriter::WriteMarked(int column, int row, Attr highlightAttr, Attr normalAttr,
                               std::string_view text) {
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
  for (int row = y1; row <= y2; ++row) writer->PutAttrs(x1, row, attr, x2 - x1 + 1);
}

void ScreenWriter::FillBox(int x1, int y1, int x2, int y2, Attr attr, std::uint8_t ch) {
  if (x2 < x1 || y2 < y1) return;
  PaintAttr(x1, y1, x2, y2, attr);
  const std::string line = RepeatChar(x2 - x1 + 1, static_cast<char>(ch));
  for (int row = y1; row <= y2; ++row) WritePlain(x1, row, line);
}

void ScreenWriter::ClearAll(Attr attr, std::uint8_t ch) {
  FillBox(1, 1, ScreenWidth(), ScreenDepth(), attr, ch);
}

// --- blocks and whole screens -------------------------------------------------------

void ScreenWriter::SaveBlock(int x1, int y1, int x2, int y2, Cell* buffer) {
  if (x2 < x1 || y2 < y1) return;
  PointerHidden pointer;
  const int n = x2 - x1 + 1;
  for (int row = y1; row <= y2; ++row, buffer += n)
    writer->TakeCells((row - 1) * width + (x1 - 1), buffer, n);
}

void ScreenWriter::RestoreBlock(int x1, int y1, int x2, int y2, const Cell* buffer) {
  if (x2 < x1 || y2 < y1) return;
  PointerHidden pointer;
  const int n = x2 - x1 + 1;
  for (int row = y1; row <= y2; ++row, buffer += n)
    writer->GiveCells(buffer, (row - 1) * width + (x1 - 1), n);
}

void ScreenWriter::ReadCells(int from, Cell* to, int count) { writer->TakeCells(from, to, count); }

void ScreenWriter::WriteCells(const Cell* from, int to, int count) {
  writer->GiveCells(from, to, count);
}

void ScreenWriter::CloneScreen() {
  owned_.clear();
  owned_.shrink_to_fit();
  cells = nullptr;
  const int columns = kDisplayColumns;
  const int rows = UsableRows();
  if (!MemoryFor(static_cast<std::int64_t>(columns) * rows * kCellBytes)) ScreenFail(1);
  width = columns;
  depth = rows;
  followsDisplayDepth = false;
  isDisplay = false;
  owned_.resize(static_cast<std::size_t>(columns) * rows);
  {
    PointerHidden pointer;
    const Cell* display = DisplayCells();
    std::copy(display, display + std::min<int>(columns * rows, CellDisplay::kCells),
              owned_.begin());
  }
  cells = owned_.data();
  ReadCursor();
  writer->cells = cells;
  writer->width = width;
  writer->cellCount = static_cast<int>(owned_.size());
  const Rect main = MainScreen().GetWriteWindow();
  writer->SetWindow(main.x1, main.y1, main.x2, main.y2);
}

void ScreenWriter::ShowScreen() {
  if (isDisplay || cells == nullptr) return;
  ScreenWriter& main = MainScreen();
  if (kDisplayColumns == width) {
    PointerHidden pointer;
    main.WriteCells(cells, 0, std::min(width * depth, CellDisplay::kCells));
  } else {
    CopyToScreen(1, 1, std::min(width, kDisplayColumns), std::min(depth, UsableRows()), 1, 1);
  }
  // The window first: setting it moves the cursor to the window's corner.
  main.SetWriteWindow(writer->x1, writer->y1, writer->x2, writer->y2);
  main.RestoreCursor(cursor);
}

void ScreenWriter::CopyToScreen(int x1, int y1, int x2, int y2, int toColumn, int toRow) {
  if (cells == nullptr) return;
  x2 = std::min(x2, width);
  y2 = std::min(y2, depth);
  if (x2 < x1 || y2 < y1 || x1 < 1 || y1 < 1) return;
  PointerHidden pointer;
  ScreenWriter& main = MainScreen();
  const int n = x2 - x1 + 1;
  for (int r = y1; r <= y2; ++r) {
    const int to = (toRow + r - y1 - 1) * main.ScreenWidth() + (toColumn - 1);
    main.WriteCells(cells + (r - 1) * width + (x1 - 1), to, n);
  }
}

// --- window ---------------------------------------------------------------------

void ScreenWriter::SetWriteWindow(int x1, int y1, int x2, int y2) {
  writer->SetWindow(x1, y1, x2, y2);
}

void ScreenWriter::ResetWriteWindow() { writer->FullWindow(); }

bool ScreenWriter::SuspendWindow() {
  if (!writer->active) return false;
  writer->active = false;
  Saved().column = writer->CursorCol();
  Saved().row = writer->CursorLine();
  SetTextWindow(1, 1, kDisplayColumns, UsableRows());
  return true;
}

void ScreenWriter::ResumeWindow() {
  writer->SetWindow(writer->x1, writer->y1, writer->x2, writer->y2);
  writer->PlaceCursor(Saved().column, Saved().row);
}

Rect ScreenWriter::GetWriteWindow() const {
  return Rect{writer->x1, writer->y1, writer->x2, writer->y2};
}

bool ScreenWriter::WindowIsActive() const { return writer->active; }

// --- cursor ---------------------------------------------------------------------

void ScreenWriter::ReadCursor() {
  cursor = Cursor{CursorColumn(), CursorRow(), Display().CursorTop(), Display().CursorBottom()};
}

int ScreenWriter::CursorX() { return isDisplay ? CursorColumn() : cursor.column; }

int ScreenWriter::CursorY() { return isDisplay ? CursorRow() : cursor.row; }

Cursor ScreenWriter::SaveCursor() {
  Cursor saved;
  saved.column = CursorX();
  saved.row = CursorY();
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
  if (isDisplay) {
    MoveCursor(column, row);
  } else {
    cursor.column = column;
    cursor.row = row;
  }
}

void ScreenWriter::SetCursorShape(int top, int bottom) {
  if (isDisplay) {
    if (top == 0 && bottom == 0)
      CursorHidden();
    else
      Display().SetCursorShape(std::clamp(top, 0, 15), std::clamp(bottom, 0, 15));
  }
  cursor.top = top;
  cursor.bottom = bottom;
}

// --- the display screen -------------------------------------------------------------

ScreenWriter& MainScreen() {
  std::unique_ptr<ScreenWriter>& slot = MainSlot();
  if (!slot) {
    slot = std::make_unique<ScreenWriter>();
    slot->SizeToDisplay();
  }
  return *slot;
}

void ScreenWriterStartup() {
  MainSlot() = std::make_unique<ScreenWriter>();
  MainSlot()->SizeToDisplay();
  Saved() = Cursor{};
  ScrollBarChars();
  ShadowStyle();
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
  AppendExitOutput(std::string("totFAST error: ") + message + "\n");
  EndProgram(0);
}

}  // namespace refshift
