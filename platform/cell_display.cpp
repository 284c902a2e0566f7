/*
 * Moves the status row between rows 24 and 25 by copying cells, while keptRow_ holds what belongs
 * in row 24.
 */
#include "platform/cell_display.h"

#include <algorithm>

namespace refshift {

void CellDisplay::UseRows(int rows) {
  rows = rows == kShortScreenRows ? kShortScreenRows : kDisplayRows;
  if (rows == rows_) return;
  Cell* row24 = &At(1, kShortScreenRows);
  Cell* row25 = &At(1, kDisplayRows);
  // Each branch copies row 24 away before overwriting it; in the other order its cells would be
  // lost.
  if (rows == kShortScreenRows) {
    std::copy_n(row24, kDisplayColumns, keptRow_.begin());
    std::copy_n(row25, kDisplayColumns, row24);
  } else {
    std::copy_n(row24, kDisplayColumns, row25);
    std::copy_n(keptRow_.begin(), kDisplayColumns, row24);
  }
  // A cursor on the status row goes with it.
  if (cursor_.row == rows_) cursor_.row = rows;
  rows_ = rows;
}

void CellDisplay::KeepRowUnderStatus(const Cell* row) {
  std::copy_n(row, kDisplayColumns, keptRow_.begin());
}

}  // namespace refshift
