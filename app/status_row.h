// The status row, the last row in use (StatusRow()): its one owner. The
// program shows the background pattern there, or one line of help or a note
// that the caller lays out in full.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/cell_display.h"

namespace refshift {

// The pattern behind the windows: a shaded block in white.
constexpr std::uint8_t kBackgroundChar = 177;
constexpr Attr kBackgroundAttr = 15;

// The background pattern, as the rest of the screen behind the windows.
void ShowStatusPattern();
// A line from the first column, in attr; what it does not cover stays.
void ShowStatusLine(std::string_view cp437, Attr attr);

}  // namespace refshift
