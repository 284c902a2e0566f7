// The text window layer: a stack of framed, shadowed pop-up windows drawn
// into the cell display, with titles, text written relative to the top
// window, and absolute writes for the status line.
#pragma once

#include <string_view>
#include <vector>

#include "platform/cell_display.h"
#include "platform/screen_size.h"
#include "textwin/box_drawing.h"
#include "textwin/cell_surface.h"

namespace refshift {

constexpr int kMaxStackedWindows = 30;

// The shadow a window casts.
enum class WindowShadow {
  kNone = 0,
  // One row below and two columns right of the window, characters kept.
  kLowerRight = 2,
};

// How a window appears: at once, or growing from a small box at its centre.
enum class WindowOpening {
  kAtOnce = 0,
  kExplode = 1,
};

// Where a window stands: top row, left column, height and width, the frame
// included.
struct WindowPlace {
  int top = 1, left = 1, height = 3, width = 3;
};

// How a window looks and opens.
struct WindowStyle {
  Attr textAttr = 7;
  Attr frameAttr = 7;
  int frameStyle = frame::kSingle;
  Attr shadowAttr = 7;
  WindowShadow shadow = WindowShadow::kNone;
  WindowOpening opening = WindowOpening::kAtOnce;
};

// One window of the stack (entry 0 is the whole screen).
struct StackedWindow {
  int top = 1, left = 1, height = kDisplayRows, width = kDisplayColumns;
  Attr textAttr = 7;
  int frameStyle = 0;
  WindowShadow shadow = WindowShadow::kNone;
  Cursor cursor;  // absolute, recorded at opening
  // The covered rectangle (window and shadow, cut to the screen) and its cells.
  SavedArea saved;
};

// The stack's state, which the running context owns.
struct WindowStackState {
  std::vector<StackedWindow> windows = std::vector<StackedWindow>(1);
};

// Start-up, after ScreenStartup: state becomes the stack, emptied; entry 0
// (the whole screen) has the text attribute wholeScreenAttr. EndWindowStack
// when state goes.
void ResetWindowStack(Attr wholeScreenAttr, WindowStackState& state);
void EndWindowStack(const WindowStackState& state);

// Records the cursor and saves the cells the window and its shadow cover,
// draws the frame with its inside blanked and then the shadow; the inside
// becomes the text window, in the text attribute, the cursor on its first
// cell. Beyond kMaxStackedWindows nothing is opened.
void OpenWindow(const WindowPlace& place, const WindowStyle& style);
void CloseWindow();
// Number of windows above the whole screen.
int OpenWindowCount();

// Where TitleWindow puts a title on the top frame row.
enum class TitlePlace {
  kLeft = 1,   // from the third column of the window
  kRight = 3,  // ending two columns before its right edge
};
void TitleWindow(TitlePlace place, Attr attr, std::string_view text);
void WriteAt(int dr, int dc, std::string_view text);
void WriteCentred(int dr, std::string_view text);
void PutTextAt(int row, int column, std::string_view text, Attr attr);

// The pause between two steps of an exploding window, in milliseconds.
constexpr int kExplodeStepMs = 3;

}  // namespace refshift
