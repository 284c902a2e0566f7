/*
 * Sorts each decoded event into a key queue, the mouse driver or a break flag, which readers then
 * drain separately, so the order between keys and a break is not kept.
 */
#include "platform/input_queue.h"

#include <algorithm>

namespace refshift {

void InputQueue::Reset(bool mouse, int buttons) {
  // The screen's place survives a reset.
  keys_.clear();
  mouse_.Reset(mouse, mouse ? buttons : 0);
  break_ = false;
}

bool InputQueue::OnScreen(int& column, int& row) const {
  // With left 10, terminal column 10 gives c = 0, is clamped to 1, and the mismatch returns false.
  const int c = column - place_.left, r = row - place_.top;
  column = std::clamp(c, 1, place_.columns);
  row = std::clamp(r, 1, place_.rows);
  return c == column && r == row;
}

bool InputQueue::Apply(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::kKey:
      keys_.push_back(e.code);
      return true;
    case InputEvent::Kind::kMouse: {
      if (!mouse_.Present()) return false;
      int column = e.column, row = e.row;
      // Only newly held buttons count: held 1 against mask 1 gives 0, a drag.
      const bool pressed = (e.held & ~mouse_.HeldMask()) != 0;
      if (!OnScreen(column, row) && pressed) return false;
      mouse_.Report(e.held, column, row);
      return true;
    }
    case InputEvent::Kind::kWheel: {
      if (!mouse_.Present()) return false;
      int column = e.column, row = e.row;
      if (!OnScreen(column, row)) return false;
      mouse_.Wheel(e.code, column, row);
      return true;
    }
    case InputEvent::Kind::kBreak:
      // Breaks noted before one is taken merge into one.
      break_ = true;
      return true;
  }
  return false;
}

bool InputQueue::PopKey(std::uint16_t& code) {
  if (keys_.empty()) return false;
  code = keys_.front();
  keys_.pop_front();
  return true;
}

bool InputQueue::TakeBreak() {
  const bool b = break_;
  break_ = false;
  return b;
}

}  // namespace refshift
