// The screen's size. The display is always kDisplayColumns x kDisplayRows
// cells; how many of its rows are in use is the display's own
// (CellDisplay::Rows).
#pragma once

namespace refshift {

constexpr int kDisplayColumns = 80;
constexpr int kDisplayRows = 25;

}  // namespace refshift
