// Mouse state as a mouse driver keeps it: buttons held now, pointer
// position, press and release counters per button since they were last
// cleared, and the wheel notches not yet taken. Backends feed it with
// button-state and wheel reports; the input unit reads it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

namespace refshift {

enum MouseButton { kLeftButton = 0, kRightButton = 1, kMiddleButton = 2 };
// Bit masks of held buttons in a report.
constexpr int kLeftMask = 1, kRightMask = 2, kMiddleMask = 4;

class MouseDriver {
 public:
  void Reset(bool present, int buttons) {
    present_ = present;
    buttons_ = buttons;
    held_ = 0;
    column_ = row_ = 1;
    ClearCounters();
    wheel_.clear();
  }
  bool Present() const { return present_; }
  int Buttons() const { return buttons_; }

  // A report from the terminal: the buttons now held and the pointer
  // position (1-based). Transitions count as presses or releases.
  void Report(int heldMask, int column, int row) {
    for (int b = 0; b < 3; ++b) {
      const int m = 1 << b;
      if ((heldMask & m) && !(held_ & m)) ++presses_[b];
      if (!(heldMask & m) && (held_ & m)) ++releases_[b];
    }
    held_ = heldMask;
    column_ = column;
    row_ = row;
  }

  // A notch of the wheel (the key code of its direction) at a position.
  void Wheel(std::uint16_t code, int column, int row) {
    wheel_.push_back(code);
    column_ = column;
    row_ = row;
  }
  // The oldest notch not yet taken; false when there is none.
  bool TakeWheel(std::uint16_t& code) {
    if (wheel_.empty()) return false;
    code = wheel_.front();
    wheel_.pop_front();
    return true;
  }

  bool HasWheel() const { return !wheel_.empty(); }
  bool Held(MouseButton b) const { return (held_ & (1 << b)) != 0; }
  int HeldMask() const { return held_; }
  int Column() const { return column_; }
  int Row() const { return row_; }
  int Presses(MouseButton b) const { return presses_[b]; }
  int Releases(MouseButton b) const { return releases_[b]; }
  void ClearCounters() {
    presses_.fill(0);
    releases_.fill(0);
  }

 private:
  bool present_ = false;
  int buttons_ = 0;
  int held_ = 0;
  int column_ = 1;
  int row_ = 1;
  std::array<int, 3> presses_{};
  std::array<int, 3> releases_{};
  std::deque<std::uint16_t> wheel_;
};

}  // namespace refshift
