// The one in-memory text display: 80 x 25 cells, each a CP437 character and
// an attribute byte, plus the hardware cursor. Everything the user interface
// shows is written here; a backend brings the real terminal up to date.
#pragma once

#include <array>
#include <cstdint>

namespace refshift {

using Attr = std::uint8_t;

constexpr int kDisplayColumns = 80;
constexpr int kDisplayRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  Attr attr = 7;
  bool operator==(const Cell&) const = default;
};

class CellDisplay {
 public:
  static constexpr int kCells = kDisplayColumns * kDisplayRows;

  // 1-based column and row; no bounds check beyond an assertion in debug builds.
  Cell& At(int column, int row) { return cells_[Index(column, row)]; }
  const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }
  Cell* Data() { return cells_.data(); }
  const Cell* Data() const { return cells_.data(); }

  // Absolute 1-based cursor position.
  int CursorColumn() const { return cursor_column_; }
  int CursorRow() const { return cursor_row_; }
  void SetCursor(int column, int row) {
    cursor_column_ = column;
    cursor_row_ = row;
  }
  // Cursor shape as top and bottom scan line (0-15); (0, 0) is hidden.
  int CursorTop() const { return cursor_top_; }
  int CursorBottom() const { return cursor_bottom_; }
  void SetCursorShape(int top, int bottom) {
    cursor_top_ = top;
    cursor_bottom_ = bottom;
  }
  bool CursorVisible() const { return !(cursor_top_ == 0 && cursor_bottom_ == 0); }
  // Block cursor: the shape starts at the top scan line.
  bool CursorBlock() const { return CursorVisible() && cursor_top_ == 0; }

  void Fill(Cell c) { cells_.fill(c); }

 private:
  static int Index(int column, int row) { return (row - 1) * kDisplayColumns + (column - 1); }

  std::array<Cell, kCells> cells_{};
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  int cursor_top_ = 6;
  int cursor_bottom_ = 7;
};

// The display that the whole program draws into.
CellDisplay& Display();

}  // namespace refshift
