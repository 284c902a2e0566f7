// The conversion itself: the progress window and line counter, the line
// loop over the MEDLINE file, and the final report. Ends the program.
#pragma once

#include <cstdint>

#include "app/session.h"
#include "platform/cell_display.h"
#include "platform/window_stack.h"

namespace refshift {

// The progress window covers rows 18 to 20 and columns 4 to 33; the counter
// stands at its window row 1, column 19 (screen row 19 from column 23).
inline constexpr int kCounterRow = 1, kCounterColumn = 19;
inline constexpr Attr kProgressAttr = MakeAttr(15, 4);
// The progress window looks like the session's boxes, in white on red.
inline constexpr WindowStyle kProgressBox = [] {
  WindowStyle style = kSessionBox;
  style.textAttr = style.frameAttr = kProgressAttr;
  return style;
}();

// The line number in decimal, counted up in place: a step changes only the
// digits that carry, so showing it costs one or two cells per line, written
// straight into the display in the window's text attribute.
class LineCounter {
 public:
  // Counts on from start, which is shown when it is above 0 (a run starts
  // from 0, with nothing shown).
  explicit LineCounter(std::int64_t start = 0);

  void Step() {
    int i = length_ - 1;
    while (i >= 0 && digits_[i] == '9') digits_[i--] = '0';
    if (i < 0) {
      // One more digit: 9..9 becomes 10..0.
      for (int j = length_; j > 0; --j) digits_[j] = digits_[j - 1];
      digits_[0] = '1';
      ++length_;
      i = 0;
    } else {
      ++digits_[i];
    }
    for (int j = i; j < length_ && j < room_; ++j)
      cells_[j] = Cell{static_cast<std::uint8_t>(digits_[j]), kProgressAttr};
  }

 private:
  char digits_[20] = {'0'};  // a 64-bit count has at most 19
  int length_ = 1;
  Cell* cells_;
  int room_;
};

// Expects the session's files open and its names, input type and subject
// set. Never returns: ends with exit code 0 after the report, or with the
// run time's error report on an input/output error.
[[noreturn]] void RunConversion();
[[noreturn]] void FinalReport();

// The report's 18 lines written to the standard output (exposed for tests).
void WriteReport();

}  // namespace refshift
