// Keyboard and mouse input as one stream of KeyCodes, and the mouse itself:
// detection, pointer visibility and position queries.
#pragma once

#include "platform/key_codes.h"

namespace refshift {

// Start-up, after ScreenStartup: detects the mouse.
void InputStartup();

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

}  // namespace refshift
