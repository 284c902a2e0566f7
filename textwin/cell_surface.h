// The one way cells are written: a clipped view of a buffer of cells (the
// display, or a virtual screen in memory) and of its cursor. Positions are
// 1-based and relative to the view's origin; every write is cut to its clip
// rectangle, which lies inside the buffer. The cells a window covers are kept as a
// SavedArea, the one saved-area value of both window kits.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/cell_display.h"

namespace refshift {

// A rectangle of cells: left column, top row, right column, bottom row, all
// inclusive.
struct Rect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const Rect&) const = default;
  bool Empty() const { return x2 < x1 || y2 < y1; }
  int CellCount() const { return Empty() ? 0 : (x2 - x1 + 1) * (y2 - y1 + 1); }
};

// What the drawing operations (frames, shadows) write with.
class CellPainter {
 public:
  virtual ~CellPainter() = default;
  virtual void Text(int column, int row, Attr attr, std::string_view text) = 0;
  virtual void Fill(Rect area, Attr attr, std::uint8_t ch) = 0;
  // Attributes only, characters kept.
  virtual void Paint(Rect area, Attr attr) = 0;
};

// The cells of a rectangle (absolute, cut to the buffer) as they were, row
// after row, to be put back.
struct SavedArea {
  Rect area{1, 1, 0, 0};
  std::vector<Cell> cells;
};

class CellSurface : public CellPainter {
 public:
  CellSurface() = default;
  // The whole buffer of width x height cells; origin (1, 1).
  CellSurface(Cell* cells, int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  Cell* Cells() { return cells_; }
  const Cell* Cells() const { return cells_; }

  // Relative (1, 1) is the absolute cell (column, row).
  void SetOrigin(int column, int row);
  // Absolute; cut to the buffer.
  void SetClip(Rect clip);
  // A window of the buffer: origin its top-left corner, clipped to it.
  void SetWindow(Rect window);
  // The whole buffer, origin (1, 1).
  void Reset();
  Rect Clip() const { return clip_; }
  // Whole-buffer writes that run on past the right edge into the next row,
  // as in the display's memory, up to the buffer's end (the screen writer
  // without a window); off, writes are cut to the clip.
  void SetRunOn(bool on) { runOn_ = on; }

  // A run of text: characters and attr; Chars keeps the attributes, Attrs
  // the characters of count cells.
  void Text(int column, int row, Attr attr, std::string_view text) override;
  void Chars(int column, int row, std::string_view text);
  void Attrs(int column, int row, Attr attr, int count);
  void Fill(Rect area, Attr attr, std::uint8_t ch) override;
  void Paint(Rect area, Attr attr) override;

  // Absolute areas, cut to the buffer (not to the clip).
  SavedArea Save(Rect area) const;
  void Restore(const SavedArea& saved);

  // The clip's rows one up, its bottom row blanked in attr.
  void ScrollUp(Attr attr);

  // The buffer's one cursor (the display's, which the backend shows):
  // position relative to the origin, not held to the clip (a cursor may
  // stand just past a window's edge), and shape. A surface without a cursor
  // ignores the moves and reads the default cursor.
  void BindCursor(Cursor* cursor) { cursor_ = cursor; }
  Cursor GetCursor() const;
  void MoveCursor(int column, int row);
  // Top and bottom scan line, each cut to 0-15; (0, 0) hides it.
  void SetCursorShape(int top, int bottom);

 private:
  // The one clipped loop: put(cell, i) for the i-th cell of a run of count
  // cells from the relative (column, row) that lies inside the clip.
  template <class Put>
  void Run(int column, int row, int count, Put put);

  Cell* cells_ = nullptr;
  int width_ = 0, height_ = 0;
  int originColumn_ = 1, originRow_ = 1;
  Rect clip_{1, 1, 0, 0};
  bool runOn_ = false;
  Cursor* cursor_ = nullptr;
};

// A display's cells and cursor as a surface: the whole display, origin
// (1, 1).
CellSurface SurfaceOf(CellDisplay& display);

}  // namespace refshift
