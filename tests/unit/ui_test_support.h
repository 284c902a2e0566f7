// Helpers for headless tests: a fresh headless terminal with the units
// started by the program's own start-up, and the screen read back.
#pragma once

#include <string>

#include "app/program.h"
#include "platform/cell_display.h"
#include "platform/headless_backend.h"
#include "platform/program_exit.h"
#include "tests/unit/test_backend.h"
#include "textwin/screen_kit.h"
#include "textwin/window_stack.h"
#include "ui/colour_scheme.h"
#include "ui/key_input.h"
#include "ui/screen_writer.h"

namespace refshift {

// Installs a fresh headless backend (with a blank display of its own) and
// starts the units (StartUnits). buttons: the number of mouse buttons when a
// mouse is present.
inline HeadlessBackend& StartHeadlessUi(bool colour = true, bool mouse = true, int buttons = 2) {
  HeadlessBackend& backend = UseHeadlessBackend(colour, mouse, buttons);
  StartUnits(backend);
  return backend;
}

// Reads the next input event and gives its key code (the pointer's events
// as their codes).
inline KeyCode WaitKeyCode() {
  NextInput();
  return LastKeyCode();
}

// The CP437 bytes of the cells of a row, from column from to column to.
inline std::string RowText(int row, int from = 1, int to = kDisplayColumns) {
  std::string s;
  for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(ShownDisplay().At(c, row).ch));
  return s;
}

inline Attr AttrAt(int col, int row) { return ShownDisplay().At(col, row).attr; }

}  // namespace refshift
