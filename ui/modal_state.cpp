#include "ui/modal_state.h"

#include "ui/colour_scheme.h"
#include "ui/key_input.h"
#include "ui/screen_writer.h"

namespace refshift {

ModalState::ModalState()
    : colour_(IsColour()), pointerVisible_(MouseVisible()), slowClick_(SlowClick()) {
  if (colour_) {
    ScreenWriter& screen = MainScreen();
    cursor_ = screen.SaveCursor();
    screen.HideCursor();
  }
  SetSlowClick(true);
}

void ModalState::Restore() const {
  if (pointerVisible_)
    MouseShow();
  else
    MouseHide();
  if (colour_) {
    MainScreen().RestoreCursor(cursor_);
  }
  SetSlowClick(slowClick_);
}

}  // namespace refshift
