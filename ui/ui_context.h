// The running user interface as one object, over a backend and the cell
// display that the backend owns and shows: its constructor starts the parts
// in the one order they need, each given what it reads (the screen kit the
// backend and its display, the window stack the kit's attribute, the input
// the backend, the display facts whether the backend shows colours and the
// display's cells, the colour scheme that kind of display, the display
// screen the display). It owns the state of the screen kit, the window
// stack, the line editor, the input, the colours and the display screen
// (MainScreen) for its lifetime; the backend outlives it.
#pragma once

#include <optional>

#include "platform/backend.h"
#include "platform/cell_display.h"
#include "textwin/screen_kit.h"
#include "textwin/window_stack.h"
#include "ui/colour_scheme.h"
#include "ui/key_input.h"
#include "ui/line_editor.h"
#include "ui/screen_writer.h"

namespace refshift {

class UiContext {
 public:
  explicit UiContext(Backend& backend);
  ~UiContext();
  UiContext(const UiContext&) = delete;
  UiContext& operator=(const UiContext&) = delete;

  ScreenWriter& Screen() { return *screen_; }

 private:
  ScreenKitState kit_;
  WindowStackState windows_;
  EditorState editor_;
  InputState input_;
  ColourState colours_;
  // Made in its turn: a screen writer sets the kit's text window (and with
  // it the cursor) as it is made.
  std::optional<ScreenWriter> screen_;
};

}  // namespace refshift
