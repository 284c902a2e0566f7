/*
 * Maps positions relative to an origin onto a cell buffer that the surface points to but does not
 * own. Text, Chars, Attrs, Fill and Paint all end in Run, which does the cutting, while Save,
 * Restore and ScrollUp address the buffer directly in absolute rows. Copies of a surface share the
 * cells and the bound cursor, yet each has its own origin, clip and run-on setting.
 */
#include "textwin/cell_surface.h"

#include <algorithm>

namespace refshift {

CellSurface::CellSurface(Cell* cells, int width, int height)
    : cells_(cells), width_(width), height_(height) {
  Reset();
}

void CellSurface::SetOrigin(int column, int row) {
  originColumn_ = column;
  originRow_ = row;
}

// Run and ScrollUp index the buffer relying on this cut. A rectangle wholly outside leaves an
// empty clip, and clipped writes then do nothing.
void CellSurface::SetClip(Rect clip) {
  clip_ = Rect{std::max(clip.x1, 1), std::max(clip.y1, 1), std::min(clip.x2, width_),
               std::min(clip.y2, height_)};
}

void CellSurface::SetWindow(Rect window) {
  // The origin is the uncut corner, so a window partly off the buffer keeps its layout: with x1 =
  // -1, relative column 3 lands in absolute column 1.
  SetOrigin(window.x1, window.y1);
  SetClip(window);
}

void CellSurface::Reset() { SetWindow(Rect{1, 1, width_, height_}); }

template <class Put>
void CellSurface::Run(int column, int row, int count, Put put) {
  if (cells_ == nullptr) return;
  // Run-on ignores origin and clip. With width 80, four cells from column 79 of row 1 end in
  // columns 1 and 2 of row 2.
  if (runOn_) {
    const int at = (row - 1) * width_ + (column - 1);
    const int from = std::max(at, 0), to = std::min(at + count, width_ * height_);
    for (int i = from; i < to; ++i) put(cells_[i], i - at);
    return;
  }
  const int y = row + originRow_ - 1;
  if (y < clip_.y1 || y > clip_.y2) return;
  const int x = column + originColumn_ - 1;
  const int from = std::max(x, clip_.x1);
  const int to = std::min(x + count - 1, clip_.x2);
  Cell* line = cells_ + static_cast<std::ptrdiff_t>(y - 1) * width_;
  // The callback gets the offset within the run, not the column, so text cut on the left stays
  // aligned: a run starting at x = 8 under a clip from 10 begins with its third character.
  for (int c = from; c <= to; ++c) put(line[c - 1], c - x);
}

void CellSurface::Text(int column, int row, Attr attr, std::string_view text) {
  Run(column, row, static_cast<int>(text.size()), [&](Cell& cell, int i) {
    cell = Cell{static_cast<std::uint8_t>(text[i]), attr};
  });
}

void CellSurface::Chars(int column, int row, std::string_view text) {
  Run(column, row, static_cast<int>(text.size()),
      [&](Cell& cell, int i) { cell.ch = static_cast<std::uint8_t>(text[i]); });
}

void CellSurface::Attrs(int column, int row, Attr attr, int count) {
  Run(column, row, count, [&](Cell& cell, int) { cell.attr = attr; });
}

void CellSurface::Fill(Rect area, Attr attr, std::uint8_t ch) {
  if (area.Empty()) return;
  for (int row = area.y1; row <= area.y2; ++row)
    Run(area.x1, row, area.x2 - area.x1 + 1, [&](Cell& cell, int) { cell = Cell{ch, attr}; });
}

void CellSurface::Paint(Rect area, Attr attr) {
  if (area.Empty()) return;
  for (int row = area.y1; row <= area.y2; ++row) Attrs(area.x1, row, attr, area.x2 - area.x1 + 1);
}

SavedArea CellSurface::Save(Rect area) const {
  SavedArea saved;
  saved.area = Rect{std::max(area.x1, 1), std::max(area.y1, 1), std::min(area.x2, width_),
                    std::min(area.y2, height_)};
  if (cells_ == nullptr || saved.area.Empty()) return saved;
  saved.cells.reserve(static_cast<std::size_t>(saved.area.CellCount()));
  for (int row = saved.area.y1; row <= saved.area.y2; ++row) {
    const Cell* line = cells_ + static_cast<std::ptrdiff_t>(row - 1) * width_;
    // The inclusive 1-based x2 is also the exclusive 0-based end, hence no -1 on the second
    // pointer.
    saved.cells.insert(saved.cells.end(), line + saved.area.x1 - 1, line + saved.area.x2);
  }
  return saved;
}

void CellSurface::Restore(const SavedArea& saved) {
  const Rect& a = saved.area;
  // An area that does not fit whole, or has too few cells, is refused rather than cut, since the
  // source advances by full saved rows.
  if (cells_ == nullptr || a.Empty() || a.x1 < 1 || a.y1 < 1 || a.x2 > width_ || a.y2 > height_ ||
      static_cast<int>(saved.cells.size()) < a.CellCount())
    return;
  const int n = a.x2 - a.x1 + 1;
  const Cell* from = saved.cells.data();
  for (int row = a.y1; row <= a.y2; ++row, from += n)
    std::copy(from, from + n, cells_ + static_cast<std::ptrdiff_t>(row - 1) * width_ + a.x1 - 1);
}

void CellSurface::ScrollUp(Attr attr) {
  if (cells_ == nullptr || clip_.Empty()) return;
  const int n = clip_.x2 - clip_.x1 + 1;
  // Going from the top down, each row is read before it is overwritten. A clip of one row skips
  // the loop and is only blanked.
  for (int row = clip_.y1; row < clip_.y2; ++row) {
    Cell* to = cells_ + static_cast<std::ptrdiff_t>(row - 1) * width_ + clip_.x1 - 1;
    std::copy(to + width_, to + width_ + n, to);
  }
  Cell* bottom = cells_ + static_cast<std::ptrdiff_t>(clip_.y2 - 1) * width_ + clip_.x1 - 1;
  std::fill(bottom, bottom + n, Cell{' ', attr});
}

Cursor CellSurface::GetCursor() const {
  if (cursor_ == nullptr) return Cursor{};
  Cursor at = *cursor_;
  // Inverse of MoveCursor: with origin column 11, absolute column 15 reads as 5.
  at.column -= originColumn_ - 1;
  at.row -= originRow_ - 1;
  return at;
}

void CellSurface::MoveCursor(int column, int row) {
  if (cursor_ == nullptr) return;
  cursor_->column = column + originColumn_ - 1;
  cursor_->row = row + originRow_ - 1;
}

void CellSurface::SetCursorShape(int top, int bottom) {
  if (cursor_ == nullptr) return;
  cursor_->top = std::clamp(top, 0, 15);
  cursor_->bottom = std::clamp(bottom, 0, 15);
}

// The surface points into the display, which must outlive it. Its height is kDisplayRows, whatever
// display.Rows() gives.
CellSurface SurfaceOf(CellDisplay& display) {
  CellSurface surface(display.Data(), kDisplayColumns, kDisplayRows);
  surface.BindCursor(&display.CursorOfSurface());
  return surface;
}

}  // namespace refshift
