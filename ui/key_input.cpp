#include "ui/key_input.h"

#include <cstdint>

#include "platform/backend.h"
#include "platform/context_state.h"
#include "textwin/screen_kit.h"

namespace refshift {

namespace {

ContextState<InputState>& Installed() {
  static constinit ContextState<InputState> state;
  return state;
}

InputState::Keys& Input() { return Installed().Get().keys; }
InputState::Pointer& Mouse() { return Installed().Get().mouse; }
std::uint64_t& LastMouseEventMs() { return Installed().Get().lastMouseEventMs; }
// Pointer position read by the last poll.
CellPosition& LastPoll() { return Installed().Get().lastPoll; }
Backend& InputBackend() { return *Installed().Get().backend; }

constexpr int kQuickPauseMs = 20;
// How long the pointer-following loop waits for the mouse when nothing
// changed.
constexpr int kFollowWaitMs = 20;
constexpr int kDoubleClickSlackMs = 200;

// The code of a set of buttons: 513 left, 514 right, 515 middle, 516 left
// and right, 517 left and middle, 518 right and middle, 519 all three.
KeyCode ButtonsCode(bool left, bool right, bool middle) {
  if (left && right && middle) return key::kAllClick;
  if (left && right) return key::kLeftRightClick;
  if (left && middle) return key::kLeftMiddleClick;
  if (right && middle) return key::kRightMiddleClick;
  if (left) return key::kLeftClick;
  if (right) return key::kRightClick;
  if (middle) return key::kMiddleClick;
  return 0;
}

// One poll of the mouse. Returns the code of the event (a click, a double
// click or a wheel notch), or 0 when none was made.
KeyCode PollMouse(int pause) {
  Backend& backend = InputBackend();
  MouseDriver& driver = backend.Mouse();
  const std::uint64_t t = backend.NowMs();
  bool left, middle, right;
  int column, row;
  MouseStatus(left, middle, right, column, row);
  LastPoll() = {column, row};
  // A wheel notch is an event of its own, one per poll, never a click; the
  // button counters stay for the next poll.
  KeyCode wheel = 0;
  if (driver.TakeWheel(wheel)) return wheel;
  // A press and its release may reach us in one terminal read; a button
  // pressed since the previous poll counts as held at this poll.
  left = left || driver.Presses(kLeftButton) > 0;
  right = right || driver.Presses(kRightButton) > 0;
  middle = middle || driver.Presses(kMiddleButton) > 0;
  KeyCode code = 0;
  if (left || middle || right) {
    std::uint64_t& lastEvent = LastMouseEventMs();
    if (t - lastEvent > static_cast<std::uint64_t>(pause + kDoubleClickSlackMs)) {
      DelayMs(pause);
      backend.Pump();
      const int releasedLeft = driver.Releases(kLeftButton);
      const int releasedRight = driver.Releases(kRightButton);
      const int releasedMiddle = Input().buttons > 2 ? driver.Releases(kMiddleButton) : 0;
      code = ButtonsCode(releasedLeft > 0, releasedRight > 0, releasedMiddle > 0);
      if (releasedLeft >= 2)
        code = key::kLeftDouble;
      else if (releasedRight >= 2)
        code = key::kRightDouble;
      else if (releasedMiddle >= 2)
        code = key::kMiddleDouble;
    } else {
      DelayMs(kQuickPauseMs);
    }
    lastEvent = t;
    if (code == 0) code = left ? key::kLeftClick : right ? key::kRightClick : key::kMiddleClick;
  }
  driver.ClearCounters();
  return code;
}

// A press or a held button that the last poll did not see.
bool ReportWaiting() {
  const MouseDriver& driver = InputBackend().Mouse();
  return driver.HeldMask() != 0 || driver.Presses(kLeftButton) > 0 ||
         driver.Presses(kRightButton) > 0 || driver.Presses(kMiddleButton) > 0;
}

}  // namespace

void InputStartup(Backend& backend, InputState& state) {
  Installed().Install(state);
  state = InputState{};
  state.backend = &backend;
  MouseDriver& driver = backend.Mouse();
  InputState::Pointer& mouse = Mouse();
  mouse.present = driver.Present();
  mouse.buttons = mouse.present ? driver.Buttons() : 0;
  mouse.visible = false;
  if (mouse.present) driver.ClearCounters();

  InputState::Keys& input = Input();
  input.mouseInUse = mouse.present;
  input.buttons = mouse.buttons;
  input.rowsSeen = UsableRows();
}

void InputEnd(const InputState& state) { Installed().Uninstall(state); }

void NextInput() {
  InputState::Keys& input = Input();
  const int pause = ClickPause();
  KeyCode code = 0;
  for (;;) {
    // The terminal was resized between 24 and 25 rows (while waiting, or
    // since the last input): the windows follow before the next key.
    if (UsableRows() != input.rowsSeen) {
      input.rowsSeen = UsableRows();
      code = key::kRowsChanged;
      break;
    }
    // The mouse is polled before the keyboard is asked: a key that waits
    // while a button is held comes after the mouse code.
    if (input.mouseInUse) {
      code = PollMouse(pause);
      if (code != 0) break;
    }
    if (KeyWaiting()) break;
    // The key test reads the terminal as well: a mouse report that it read
    // is polled at once, not slept over until the next input.
    if (input.mouseInUse && ReportWaiting()) continue;
    if (UsableRows() != input.rowsSeen) continue;
    // Nothing held and no key: sleep until a key or a mouse report comes
    // (or the rows in use change).
    InputBackend().WaitInput(-1);
  }
  // The backends fold the shift state of the keypad keys into the codes
  // they deliver, so the code read is used as it is.
  if (code == 0) code = ReadKeyCode();
  input.lastCode = code;
  input.lastColumn = LastPoll().column;
  input.lastRow = LastPoll().row;
}

KeyCode LastKeyCode() { return Input().lastCode; }
int LastMouseColumn() { return Input().lastColumn; }
int LastMouseRow() { return Input().lastRow; }

void SetSlowClick(bool on) { Input().slowClick = on; }
bool SlowClick() { return Input().slowClick; }
int ClickPause() { return Input().slowClick ? 350 : 100; }

bool MouseInUse() { return Input().mouseInUse; }
const MouseDriver& InputMouseDriver() { return InputBackend().Mouse(); }

void MouseShow() {
  InputState::Pointer& mouse = Mouse();
  if (!mouse.present || mouse.visible) return;
  mouse.visible = true;
}

void MouseHide() {
  InputState::Pointer& mouse = Mouse();
  if (!mouse.present || !mouse.visible) return;
  mouse.visible = false;
}

bool MouseVisible() { return Mouse().visible; }

void MouseStatus(bool& left, bool& middle, bool& right, int& column, int& row) {
  if (!Mouse().present) {
    left = middle = right = false;
    column = row = 1;
    return;
  }
  Backend& backend = InputBackend();
  backend.Pump();
  const MouseDriver& driver = backend.Mouse();
  left = driver.Held(kLeftButton);
  right = driver.Held(kRightButton);
  middle = driver.Held(kMiddleButton);
  column = driver.Column();
  row = driver.Row();
}

bool MouseInRegion(int left, int top, int right, int bottom) {
  const InputState::Pointer& mouse = Mouse();
  if (!mouse.present || !mouse.visible) return false;
  // The position the driver knows last; no input is read for this test.
  const MouseDriver& driver = InputBackend().Mouse();
  const int column = driver.Column();
  const int row = driver.Row();
  return left <= column && column <= right && top <= row && row <= bottom;
}

void FollowPointerWhileHeld(CellPosition from, const std::function<void(CellPosition)>& onMove) {
  CellPosition last = from;
  for (;;) {
    bool left = false, middle = false, right = false;
    CellPosition now = last;
    MouseStatus(left, middle, right, now.column, now.row);
    if (!left) return;
    if (now == last) {
      // A key typed meanwhile stays queued and would end the wait at once,
      // so the wait is then a plain pause.
      Backend& backend = InputBackend();
      if (backend.WaitInput(kFollowWaitMs)) backend.Sleep(kFollowWaitMs);
      continue;
    }
    last = now;
    onMove(now);
  }
}

}  // namespace refshift
