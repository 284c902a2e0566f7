// Keyboard and mouse input as one stream of KeyCodes, and the mouse itself:
// detection, pointer visibility and position queries.
#pragma once

#include <functional>

#include "platform/key_codes.h"

namespace refshift {

// A cell of the screen, 1-based.
struct CellPosition {
  int column = 1, row = 1;
  bool operator==(const CellPosition&) const = default;
};

class Backend;

// Start-up, after ScreenStartup: detects the backend's mouse.
void InputStartup(Backend& backend);

// Waits for the next key or mouse event and records its code and the mouse
// position.
void NextInput();
KeyCode WaitKeyCode();
KeyCode LastKeyCode();
int LastMouseColumn();
int LastMouseRow();

void SetSlowClick(bool on);
bool SlowClick();
// The pause that decides between a click and a double click.
int ClickPause();

bool MouseInUse();
int MouseButtonCount();
void MouseShow();
void MouseHide();
bool MouseVisible();
void MouseStatus(bool& left, bool& middle, bool& right, int& column, int& row);
void MousePosition(int& column, int& row);
bool MouseInRegion(int left, int top, int right, int bottom);

// The one loop that follows the pointer while the left button is held (a
// drag, a press on a menu): onMove gets every new position after from; while
// the pointer stands still the loop waits a little for it. Returns when the
// button is up. A key typed meanwhile stays queued for the next input.
void FollowPointerWhileHeld(CellPosition from, const std::function<void(CellPosition)>& onMove);

}  // namespace refshift
