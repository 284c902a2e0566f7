// Keyboard and mouse input as one stream of KeyCodes, and the mouse itself:
// detection, pointer visibility and position queries.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/key_codes.h"

namespace refshift {

// A cell of the screen, 1-based.
struct CellPosition {
  int column = 1, row = 1;
  bool operator==(const CellPosition&) const = default;
};

class Backend;
class MouseDriver;

// What the input keeps between two reads: its backend, the mouse found at
// start-up, the last event and the pointer's last polled place.
struct InputState {
  Backend* backend = nullptr;  // where keys and mouse reports come from
  struct Keys {
    bool mouseInUse = false;
    KeyCode lastCode = 0;
    int lastColumn = 1, lastRow = 1;
    bool slowClick = false;
    int buttons = 0;
    int rowsSeen = 0;  // the rows in use when NextInput last looked
  } keys;
  struct Pointer {
    bool present = false;
    int buttons = 0;
    bool visible = false;
  } mouse;
  // 0 at start, so the first click is always tested for a double click.
  std::uint64_t lastMouseEventMs = 0;
  CellPosition lastPoll;
};

// Start-up, after ScreenStartup: state becomes the input's state, afresh,
// reading keys and the mouse from backend; InputEnd when state goes.
void InputStartup(Backend& backend, InputState& state);
void InputEnd(const InputState& state);

// Waits for the next key or mouse event and records its code and the mouse
// position. A change of the rows in use since the last look comes first, as
// the code key::kRowsChanged.
void NextInput();
KeyCode LastKeyCode();
int LastMouseColumn();
int LastMouseRow();

void SetSlowClick(bool on);
bool SlowClick();
// The pause that decides between a click and a double click.
int ClickPause();

bool MouseInUse();
// The backend's mouse driver: the reports that came and are not read yet.
const MouseDriver& InputMouseDriver();
void MouseShow();
void MouseHide();
bool MouseVisible();
void MouseStatus(bool& left, bool& middle, bool& right, int& column, int& row);
bool MouseInRegion(int left, int top, int right, int bottom);

// The one loop that follows the pointer while the left button is held (a
// drag, a press on a menu): onMove gets every new position after from; while
// the pointer stands still the loop waits a little for it. Returns when the
// button is up. A key typed meanwhile stays queued for the next input.
void FollowPointerWhileHeld(CellPosition from, const std::function<void(CellPosition)>& onMove);

}  // namespace refshift
