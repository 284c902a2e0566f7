// Keyboard and mouse input as one stream of KeyCodes, and the mouse itself:
// detection, pointer visibility and position queries.
#pragma once

#include <cstdint>

namespace refshift {

using KeyCode = std::uint16_t;

// Codes the user-interface units name.
namespace key {
constexpr KeyCode kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27, kSpace = 32;
constexpr KeyCode kShiftTab = 271;
constexpr KeyCode kF1 = 315, kF5 = 319, kF10 = 324;
constexpr KeyCode kHome = 327, kUp = 328, kPgUp = 329, kLeft = 331, kRight = 333, kEnd = 335,
                  kDown = 336, kPgDn = 337, kIns = 338, kDel = 339;
constexpr KeyCode kCtrlLeft = 371, kCtrlRight = 372, kCtrlEnd = 373, kCtrlPgDn = 374,
                  kCtrlHome = 375, kCtrlPgUp = 388;
constexpr KeyCode kCtrlF5 = 354, kAltF5 = 364;
constexpr KeyCode kAltT = 276, kAltU = 278;
// Mouse presses and double clicks.
constexpr KeyCode kLeftClick = 513, kRightClick = 514, kMiddleClick = 515, kLeftRightClick = 516,
                  kLeftMiddleClick = 517, kRightMiddleClick = 518, kAllClick = 519;
constexpr KeyCode kLeftDouble = 523, kRightDouble = 524, kMiddleDouble = 525;
// Window events made by the framed windows.
constexpr KeyCode kCloseIcon = 600, kWindowMoved = 601, kWindowResized = 602, kVertUp = 610,
                  kVertDown = 611, kHorizLeft = 612, kHorizRight = 613, kVertTrack = 614,
                  kHorizTrack = 615;
}  // namespace key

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
