// What the modal loops of the lists and the text browser change while they
// run and put back when they return: the cursor's place and shape (hidden
// during the run on a colour display), whether the mouse pointer shows, and
// the slow click, which is on during the run.
#pragma once

#include "platform/cell_display.h"

namespace refshift {

class ModalState {
 public:
  // Saves the three; hides the cursor on a colour display and turns the slow
  // click on.
  ModalState();
  ModalState(const ModalState&) = delete;
  ModalState& operator=(const ModalState&) = delete;

  // Puts back what the constructor saved. Called when the loop returns, not
  // on the way out of an ended program, which leaves the screen as it is.
  void Restore() const;

 private:
  bool colour_;
  bool pointerVisible_;
  bool slowClick_;
  Cursor cursor_{1, 1, 0, 0};
};

}  // namespace refshift
