// Screen and cursor primitives: the current text window and attribute, the
// cursor, clearing and filling, absolute writes, raw key reads, delays and
// tones. Standard output is bound to the screen: what the program writes
// there appears in the text window and is also kept to be printed on the real
// standard output when the program ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/backend.h"
#include "platform/cell_display.h"
#include "textwin/cell_surface.h"

namespace refshift {

struct TextRect {
  int left = 1, top = 1, right = kDisplayColumns, bottom = kDisplayRows;
};

// The attribute the program starts in: the one of the cell under the
// display's cursor, without blinking.
Attr StartupAttr(const CellDisplay& display);
// One read of the keyboard: a key's code, or a caught break.
struct KeyRead {
  bool isBreak = false;
  std::uint16_t code = 0;
};

// The kit's state, which the running context owns.
struct ScreenKitState {
  // The backend it shows on, reads keys from, waits and rings on, and the
  // display of that backend, which it draws into.
  Backend* backend = nullptr;
  CellDisplay* display = nullptr;
  Attr currentAttr = 7;
  // The text window: a view of the display, origin its top-left corner and
  // clipped to it. The kit's writes, cursor moves and scrolls go through it,
  // and so do the display screen writer's while its write window is active.
  CellSurface text;
  std::optional<KeyRead> lookahead;  // a key or break taken by KeyWaiting
  bool toneOn = false;
};

// Start-up, before the other screen parts: state becomes the kit's, afresh,
// over backend and drawing into its display, with the current attribute the
// one under the display's cursor (StartupAttr) and the whole screen as text
// window; ScreenEnd when state goes.
void ScreenStartup(Backend& backend, ScreenKitState& state);
void ScreenEnd(const ScreenKitState& state);

// The display the kit was started with, as a surface: the whole display,
// origin (1, 1).
CellSurface DisplaySurface();
// What a short terminal's row 24 holds under the status row
// (CellDisplay::SetRowUnderStatus).
void SetRowUnderStatus(Cell cell);
// The same, a row of kDisplayColumns cells (CellDisplay::KeepRowUnderStatus).
void KeepRowUnderStatus(const Cell* row);
// The rows of the display in use (CellDisplay::Rows), and the row the
// status line stands on: the last of them.
int UsableRows();
int StatusRow();

Attr CurrentAttr();
void SetCurrentAttr(Attr attr);
TextRect TextWindow();
// The text window as the view of the display that it is.
CellSurface& TextSurface();
// 7 on a monochrome display, 3 otherwise.
int VideoMode();

// Writes with terminal semantics to the cursor in the text window, in
// CurrentAttr: CR to the first column, LF to the next row (scrolling the
// window at its bottom), BS one column left, bell beeps, wrapping at the
// right edge. ScreenWrite only draws; StdoutWrite also keeps the text for the
// real standard output (CP437 text).
void ScreenWrite(std::string_view cp437);
void StdoutWrite(std::string_view cp437);
// A name or text in the locale's encoding (a file name as it is on disk):
// the screen shows it decoded, the real standard output gets it as it is;
// its control characters are shown visibly on both.
void StdoutWriteName(std::string_view bytes);
void StdoutWriteLine(std::string_view cp437);

void ClearScreen();
void FillArea(int left, int top, int right, int bottom, std::uint8_t ch, Attr attr);
void PutString(std::string_view text, int row, int column, Attr attr);

// The display cursor's shape, set through the display's surface: top and
// bottom scan line, each cut to 0-15; (0, 0) hides it.
void SetCursorShape(int top, int bottom);
void CursorNormal();
void CursorBlock();
void CursorHidden();
// Relative to the text window; ignored outside it.
void MoveCursor(int column, int row);
// To an absolute cell, inside the text window or not (a closed window puts
// the cursor back where it was).
void MoveCursorTo(int column, int row);
int CursorColumn();
int CursorRow();
// The one setter of the text window: its view takes the rectangle as origin
// and clip, and the cursor goes to its first cell. A rectangle that is empty
// or not wholly on the display is refused (false); the window stays.
bool SetTextWindow(int left, int top, int right, int bottom);

bool KeyWaiting();
// The one key reader: waits for a key and gives its whole code. A caught
// break writes "^C" and ends the program with exit code 255.
std::uint16_t ReadKeyCode();
// For loops that read no keys (a run, a file load): acts at once on a
// signal that has come, and a break ends the program there as ReadKeyCode
// does ("^C", exit code 255). Cheap while nothing has come. ScreenStartup
// makes it what the file readers do with a signal.
void ActOnSignalsAndBreak();

void DelayMs(int ms);
void ToneOn(int hz);
void ToneOff();
// The terminal brought up to date with the display (Backend::Present: unless
// force is set, at a bounded rate), its bell, and a flash of the screen.
void PresentScreen(bool force = false);
void RingBell();
void FlashScreen();

}  // namespace refshift
