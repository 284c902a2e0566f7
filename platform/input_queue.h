// The one queue of input that both backends fill: keys in order, mouse
// reports into the mouse driver, the break key as a flag. A mouse position
// arrives in the terminal's cells and is made relative to the screen's
// place on it: a press or a wheel notch outside the screen is dropped,
// other reports (a drag, a release) are held at the screen's edge.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/cell_display.h"
#include "platform/key_decoder.h"
#include "platform/mouse_driver.h"

namespace refshift {

// Where the screen's cells lie on the terminal: the terminal cells before
// its first column and row, and its size.
struct ScreenPlace {
  int left = 0, top = 0;
  int columns = kDisplayColumns, rows = kDisplayRows;
  bool operator==(const ScreenPlace&) const = default;
};

class InputQueue {
 public:
  // Empties the queue; buttons: the mouse's buttons, 0 for no mouse.
  void Reset(bool mouse, int buttons);
  void SetPlace(const ScreenPlace& place) { place_ = place; }
  const ScreenPlace& Place() const { return place_; }

  // Takes one event in; true when it changed anything (a report dropped
  // because the mouse is absent or it lies outside the screen does not).
  bool Apply(const InputEvent& event);

  bool HasKeys() const { return !keys_.empty(); }
  std::size_t KeyCount() const { return keys_.size(); }
  bool PopKey(std::uint16_t& code);
  void FlushKeys() { keys_.clear(); }

  MouseDriver& Mouse() { return mouse_; }

  // The break key, kept until it is taken.
  void NoteBreak() { break_ = true; }
  bool BreakPending() const { return break_; }
  bool TakeBreak();

 private:
  // The position on the screen of a terminal position; false when it lies
  // outside (column and row are then held at the edge).
  bool OnScreen(int& column, int& row) const;

  ScreenPlace place_;
  std::deque<std::uint16_t> keys_;
  MouseDriver mouse_;
  bool break_ = false;
};

}  // namespace refshift
