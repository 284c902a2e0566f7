/*
 * Keeps one row count, kDisplayRows until set, that both getters return.
 */
#include "platform/screen_size.h"

#include <algorithm>

namespace refshift {

namespace {

int& Rows() {
  static int rows = kDisplayRows;
  return rows;
}

}  // namespace

int UsableRows() { return Rows(); }
int StatusRow() { return Rows(); }
// A request for 0 rows gives 1, and 40 gives 25.
void SetUsableRows(int rows) { Rows() = std::clamp(rows, 1, kDisplayRows); }

}  // namespace refshift
