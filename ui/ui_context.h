// The running user interface as one object: its constructor starts the
// parts in the one order they need, each given what it reads (the screen
// kit the attribute under the display's cursor, the window stack the kit's
// attribute, the input the backend's mouse, the display facts whether the
// backend shows colours, the colour scheme that kind of display), and it
// owns the display screen (MainScreen) for its lifetime.
#pragma once

#include "platform/backend.h"
#include "platform/cell_display.h"
#include "ui/screen_writer.h"

namespace refshift {

class UiContext {
 public:
  UiContext(Backend& backend, CellDisplay& display);
  ~UiContext();
  UiContext(const UiContext&) = delete;
  UiContext& operator=(const UiContext&) = delete;

  ScreenWriter& Screen() { return screen_; }

 private:
  ScreenWriter screen_;
};

}  // namespace refshift
