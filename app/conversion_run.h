// The conversion itself: the progress window and line counter, the line
// loop over the MEDLINE file, and the final report. Ends the program.
#pragma once

#include <cstdint>

#include "app/session.h"
#include "platform/cell_display.h"
#include "textwin/cell_surface.h"
#include "textwin/window_stack.h"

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

// The line number in decimal, written into the display through a view of
// the counter's place (to the screen's right edge) in the window's text
// attribute. The count only grows, so no old digit needs erasing.
class LineCounter {
 public:
  LineCounter();
  // Shows n when it is above 0 (a run starts from 0, with nothing shown).
  void Show(std::int64_t n);

 private:
  CellSurface place_;
};

// Expects the session's files open and its names, input type and subject
// set. Never returns: ends with exit code 0 after the report, or with the
// run time's error report on an input/output error.
[[noreturn]] void RunConversion();
[[noreturn]] void FinalReport();

// The report's 18 lines written to the standard output (exposed for tests).
void WriteReport();

}  // namespace refshift
