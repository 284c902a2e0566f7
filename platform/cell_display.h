// The in-memory text display: 80 x 25 cells, each a CP437 character and an
// attribute byte, plus the hardware cursor. Everything the user interface
// shows is written here; the backend that owns it (platform/backend.h)
// brings the real terminal up to date.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen_size.h"

namespace refshift {

using Attr = std::uint8_t;

// Foreground 0-15 plus 16 times background 0-7.
constexpr Attr MakeAttr(int fg, int bg) { return static_cast<Attr>(fg + 16 * bg); }

// A terminal of exactly this many rows shows the screen without its row 24:
// the status row takes its place.
constexpr int kShortScreenRows = kDisplayRows - 1;

struct Cell {
  std::uint8_t ch = ' ';
  Attr attr = 7;
  bool operator==(const Cell&) const = default;
};

// A text cursor: its position and its shape as top and bottom scan line
// (0-15); (0, 0) is hidden.
struct Cursor {
  int column = 1, row = 1;
  int top = 6, bottom = 7;
  bool operator==(const Cursor&) const = default;
  bool Visible() const { return !(top == 0 && bottom == 0); }
  // Block cursor: the shape starts at the top scan line.
  bool Block() const { return Visible() && top == 0; }
};

class CellDisplay {
 public:
  static constexpr int kCells = kDisplayColumns * kDisplayRows;

  // 1-based column and row; no bounds check beyond an assertion in debug builds.
  Cell& At(int column, int row) { return cells_[Index(column, row)]; }
  const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }
  Cell* Data() { return cells_.data(); }
  const Cell* Data() const { return cells_.data(); }

  // The cursor, at an absolute 1-based position.
  const Cursor& GetCursor() const { return cursor_; }
  int CursorColumn() const { return cursor_.column; }
  int CursorRow() const { return cursor_.row; }
  void SetCursor(int column, int row) {
    cursor_.column = column;
    cursor_.row = row;
  }
  int CursorTop() const { return cursor_.top; }
  int CursorBottom() const { return cursor_.bottom; }
  void SetCursorShape(int top, int bottom) {
    cursor_.top = top;
    cursor_.bottom = bottom;
  }
  bool CursorVisible() const { return cursor_.Visible(); }
  bool CursorBlock() const { return cursor_.Block(); }
  // The cursor itself, for the display's cell surface, which moves and
  // shapes it.
  Cursor& CursorOfSurface() { return cursor_; }

  void Fill(Cell c) { cells_.fill(c); }

  // The rows in use, from the first: kDisplayRows unless a terminal one row
  // short set kShortScreenRows. The status row is the last of them; windows
  // zoom, move and centre within them.
  int Rows() const { return rows_; }
  // Makes rows (kShortScreenRows or kDisplayRows; anything else counts as
  // kDisplayRows) the rows in use, moving the status row with them, and the
  // cursor when it stands on the status row: row 24's own cells are kept
  // aside while the status row stands there, and come back when it moves
  // down to row 25 again. Nothing needs drawing afresh.
  void UseRows(int rows);
  // What row 24 holds under the status row of a short terminal until a
  // window covers it: the background that the program drew there, which
  // shows again when the terminal grows to kDisplayRows.
  void SetRowUnderStatus(Cell c) { keptRow_.fill(c); }
  // The same, a row of kDisplayColumns cells (what a window that covered row
  // 24 gives back when the status row moves there from under it).
  void KeepRowUnderStatus(const Cell* row);

 private:
  static int Index(int column, int row) { return (row - 1) * kDisplayColumns + (column - 1); }

  std::array<Cell, kCells> cells_{};
  Cursor cursor_;
  std::array<Cell, kDisplayColumns> keptRow_{};
  int rows_ = kDisplayRows;
};

}  // namespace refshift
