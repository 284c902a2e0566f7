// The text window layer: a stack of framed, shadowed pop-up windows drawn
// into the cell display, with titles, text written relative to the top
// window, and absolute writes for the status line.
#pragma once

#include <string_view>

#include "platform/cell_display.h"

namespace refshift {

constexpr int kMaxStackedWindows = 30;

// Start-up, after ScreenStartup: empties the stack; entry 0 (the whole
// screen) takes CurrentAttr.
void ResetWindowStack();

constexpr Attr MakeAttr(int fg, int bg) { return static_cast<Attr>(fg + 16 * bg); }

void OpenWindow(int top, int left, int height, int width, Attr textAttr, Attr frameAttr,
                int frameStyle, Attr shadowAttr, int shadowKind, int explode);
void CloseWindow();
// Number of windows above the whole screen.
int OpenWindowCount();

void TitleWindow(int pos, Attr attr, std::string_view text);
void WriteAt(int dr, int dc, std::string_view text);
void WriteCentred(int dr, std::string_view text);
void WriteCentredAt(int row, int c1, int c2, std::string_view text, Attr attr);
void PutTextAt(int row, int column, std::string_view text, Attr attr);

// The pause between two steps of an exploding window, in milliseconds.
constexpr int kExplodeStepMs = 3;

}  // namespace refshift
