/*
 * Keeps a stack of pop-up windows drawn straight into the cell display. Entry 0 stands for the
 * whole screen and is not popped, so there is a top entry to take position and colours from.
 * Opening a window saves the cells it will cover, draws it and pushes it; closing puts those cells
 * back and makes the entry below current. Windows therefore have to close in reverse order of
 * opening, which the stack enforces.
 */
#include "platform/window_stack.h"

#include <algorithm>
#include <vector>

#include "platform/screen_kit.h"

namespace refshift {

namespace {

struct StackedWindow {
  int top = 1, left = 1, height = ScreenRows, width = ScreenColumns;
  Attr text_attr = 7;
  int frame_style = 0;
  int shadow_kind = 0;
  int cursor_column = 1, cursor_row = 1;  // absolute, recorded at opening
  // The covered rectangle (window and shadow, cut to the screen) and its cells.
  int save_x1 = 1, save_y1 = 1, save_x2 = 0, save_y2 = 0;
  // Row by row, left to right; CloseWindow reads the cells back in the same order.
  std::vector<Cell> saved;
};

std::vector<StackedWindow>& Stack() {
  static std::vector<StackedWindow> stack(1);
  return stack;
}

// Frame characters: top-left, top-right, bottom-left, bottom-right,
// vertical, horizontal.
struct FrameChars {
  std::uint8_t tl, tr, bl, br, v, h;
};

// Styles 1 and 2 are the single and double line characters of code page 437. Another nonzero style
// is itself the character for all six places: 42 draws a frame of asterisks.
FrameChars CharsOf(int style) {
  switch (style) {
    case 0:
      return {' ', ' ', ' ', ' ', ' ', ' '};
    case 2:
      return {201, 187, 200, 188, 186, 205};
    case 1:
      return {218, 191, 192, 217, 179, 196};
    default:
      return {static_cast<std::uint8_t>(style), static_cast<std::uint8_t>(style),
              static_cast<std::uint8_t>(style), static_cast<std::uint8_t>(style),
              static_cast<std::uint8_t>(style), static_cast<std::uint8_t>(style)};
  }
}

// Cells off the screen are dropped, so a window may hang over an edge.
void PutCell(int column, int row, std::uint8_t ch, Attr attr) {
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
  Display().At(column, row) = Cell{ch, attr};
}

void DrawBox(int x1, int y1, int x2, int y2, Attr textAttr, Attr frameAttr, int style) {
  const FrameChars f = CharsOf(style);
  for (int c = x1 + 1; c < x2; ++c) {
    PutCell(c, y1, f.h, frameAttr);
    PutCell(c, y2, f.h, frameAttr);
  }
  for (int r = y1 + 1; r < y2; ++r) {
    PutCell(x1, r, f.v, frameAttr);
    PutCell(x2, r, f.v, frameAttr);
    for (int c = x1 + 1; c < x2; ++c) PutCell(c, r, ' ', textAttr);
  }
  PutCell(x1, y1, f.tl, frameAttr);
  PutCell(x2, y1, f.tr, frameAttr);
  PutCell(x1, y2, f.bl, frameAttr);
  PutCell(x2, y2, f.br, frameAttr);
}

// The text window lies inside the frame: left 10 and width 20 put the frame on columns 10 and 29
// and text on 11 to 28. Entry 0 has no frame and gets the full screen.
void ActivateTop() {
  const StackedWindow& w = Stack().back();
  if (Stack().size() == 1) {
    SetTextWindow(1, 1, ScreenColumns, ScreenRows);
  } else {
    SetTextWindow(w.left + 1, w.top + 1, w.left + w.width - 2, w.top + w.height - 2);
  }
  SetCurrentAttr(w.text_attr);
}

}  // namespace

// Drops open windows without putting back the cells they cover.
void ResetWindowStack() {
  auto& s = Stack();
  s.assign(1, StackedWindow{});
  s[0].text_attr = CurrentAttr();
}

int OpenWindowCount() { return static_cast<int>(Stack().size()) - 1; }

void OpenWindow(int top, int left, int height, int width, Attr textAttr, Attr frameAttr,
                int frameStyle, Attr shadowAttr, int shadowKind, int explode) {
  auto& s = Stack();
  // The size counts entry 0, so 31 entries mean 30 open windows, and a further call does nothing.
  if (static_cast<int>(s.size()) > kMaxStackedWindows) return;
  StackedWindow w;
  w.top = top;
  w.left = left;
  w.height = height;
  w.width = width;
  w.text_attr = textAttr;
  w.frame_style = frameStyle;
  w.shadow_kind = shadowKind;
  w.cursor_column = Display().CursorColumn();
  w.cursor_row = Display().CursorRow();

  const int x1 = left, y1 = top, x2 = left + width - 1, y2 = top + height - 1;
  const bool shadow = shadowKind == 2;
  w.save_x1 = std::max(1, x1);
  w.save_y1 = std::max(1, y1);
  w.save_x2 = std::min(ScreenColumns, x2 + (shadow ? 2 : 0));
  w.save_y2 = std::min(ScreenRows, y2 + (shadow ? 1 : 0));
  // This must come before any drawing, which overwrites these cells.
  for (int r = w.save_y1; r <= w.save_y2; ++r)
    for (int c = w.save_x1; c <= w.save_x2; ++c) w.saved.push_back(Display().At(c, r));

  if (explode == 1) {
    // From a 3 x 3 box around the centre, widening step by step.
    const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // With x1 = 10 and x2 = 30 the box spans columns 19 to 21, then 16 to 24, then 13 to 27; the
    // full width is left to the final DrawBox. Each box covers the one before, so nothing needs
    // erasing.
    int l = std::max(x1, cx - 1), r = std::min(x2, cx + 1);
    int t = std::max(y1, cy - 1), b = std::min(y2, cy + 1);
    while (l > x1 || r < x2 || t > y1 || b < y2) {
      DrawBox(l, t, r, b, textAttr, frameAttr, frameStyle);
      DelayMs(kExplodeStepMs);
      l = std::max(x1, l - 3);
      r = std::min(x2, r + 3);
      t = std::max(y1, t - 1);
      b = std::min(y2, b + 1);
    }
  }
  DrawBox(x1, y1, x2, y2, textAttr, frameAttr, frameStyle);
  if (shadow) {
    // The rectangle moved one row down and two columns right, where the
    // window leaves it uncovered: recoloured, characters kept.
    for (int r = y1 + 1; r <= y2 + 1; ++r)
      for (int c = x1 + 2; c <= x2 + 2; ++c) {
        // For columns 10 to 29 and rows 5 to 10, this leaves columns 30 and 31 on rows 6 to 11,
        // and row 11 from column 12.
        if (c <= x2 && r <= y2) continue;
        if (c < 1 || c > ScreenColumns || r < 1 || r > ScreenRows) continue;
        Display().At(c, r).attr = shadowAttr;
      }
  }
  s.push_back(std::move(w));
  // Reads the top entry, so it has to follow the push.
  ActivateTop();
}

void CloseWindow() {
  auto& s = Stack();
  if (s.size() <= 1) return;
  const StackedWindow w = std::move(s.back());
  s.pop_back();
  std::size_t i = 0;
  for (int r = w.save_y1; r <= w.save_y2; ++r)
    for (int c = w.save_x1; c <= w.save_x2; ++c) Display().At(c, r) = w.saved[i++];
  ActivateTop();
  Display().SetCursor(w.cursor_column, w.cursor_row);
}

void TitleWindow(int pos, Attr attr, std::string_view text) {
  const StackedWindow& w = Stack().back();
  // Position 3 aligns right: left 10, width 20 and four characters give columns 24 to 27, one
  // frame cell short of the corner at 29.
  const int column = pos == 3 ? w.left + w.width - static_cast<int>(text.size()) - 2 : w.left + 2;
  PutString(text, w.top, column, attr);
}

// Offsets count from the frame's corner, so 1, 1 is the first cell inside it.
void WriteAt(int dr, int dc, std::string_view text) {
  const StackedWindow& w = Stack().back();
  PutString(text, w.top + dr, w.left + dc, w.text_attr);
}

void WriteCentred(int dr, std::string_view text) {
  const StackedWindow& w = Stack().back();
  PutString(text, w.top + dr, w.left + w.width / 2 - static_cast<int>(text.size()) / 2,
            w.text_attr);
}

// Uses absolute columns, whatever window is open: ten characters between 1 and 80 start at 1 + 39
// - 5 = 35.
void WriteCentredAt(int row, int c1, int c2, std::string_view text, Attr attr) {
  PutString(text, row, c1 + (c2 - c1) / 2 - static_cast<int>(text.size()) / 2, attr);
}

void PutTextAt(int row, int column, std::string_view text, Attr attr) {
  PutString(text, row, column, attr);
}

}  // namespace refshift
