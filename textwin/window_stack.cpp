/*
 * Stacks framed windows over the display, each entry holding the cells and cursor position it
 * covered. Entry 0 stands for the whole screen and CloseWindow never pops it, so ResetWindowStack
 * must run first; opening and closing also need the screen kit started. OpenWindow saves, draws
 * and pushes, CloseWindow pops and restores, and both call ActivateTop to hand the new top's text
 * window and attribute to the kit. Closing in reverse order puts each saved area back over the
 * picture it came from.
 */
#include "textwin/window_stack.h"

#include <vector>

#include "platform/context_state.h"
#include "platform/screen_size.h"
#include "textwin/box_drawing.h"
#include "textwin/screen_kit.h"

namespace refshift {

namespace {

ContextState<WindowStackState>& Installed() {
  static constinit ContextState<WindowStackState> state;
  return state;
}

std::vector<StackedWindow>& Stack() { return Installed().Get().windows; }

// The frame with its inside blanked, straight into the display.
void DrawBox(Rect box, Attr textAttr, Attr frameAttr, int style) {
  CellSurface display = DisplaySurface();
  DrawFrame(display, box, style, frameAttr, textAttr, true);
}

void ActivateTop() {
  const StackedWindow& w = Stack().back();
  if (Stack().size() == 1) {
    SetTextWindow(1, 1, kDisplayColumns, kDisplayRows);
  } else {
    // The text window is the inside of the frame: left 10 and width 20 put the frame in columns 10
    // and 29 and the text in 11 to 28.
    SetTextWindow(w.left + 1, w.top + 1, w.left + w.width - 2, w.top + w.height - 2);
  }
  SetCurrentAttr(w.textAttr);
}

}  // namespace

void ResetWindowStack(Attr wholeScreenAttr, WindowStackState& state) {
  Installed().Install(state);
  auto& s = Stack();
  // Old entries are dropped without restoring their cells, and the kit's text window and attribute
  // are not touched here.
  s.assign(1, StackedWindow{});
  s[0].textAttr = wholeScreenAttr;
}

void EndWindowStack(const WindowStackState& state) { Installed().Uninstall(state); }

int OpenWindowCount() { return static_cast<int>(Stack().size()) - 1; }

void OpenWindow(const WindowPlace& place, const WindowStyle& style) {
  auto& s = Stack();
  // The size includes entry 0, so this allows kMaxStackedWindows open windows. A refusal is
  // silent; only an unchanged OpenWindowCount shows it.
  if (static_cast<int>(s.size()) > kMaxStackedWindows) return;
  StackedWindow w;
  w.top = place.top;
  w.left = place.left;
  w.height = place.height;
  w.width = place.width;
  w.textAttr = style.textAttr;
  w.frameStyle = style.frameStyle;
  w.shadow = style.shadow;
  // Taken in absolute cells, before ActivateTop homes the cursor in the new window.
  w.cursor = DisplaySurface().GetCursor();

  const Rect box{w.left, w.top, w.left + w.width - 1, w.top + w.height - 1};
  const bool shadowed = style.shadow == WindowShadow::kLowerRight;
  const ShadowStyleValues shadow{.corner = 3,
                                 .attr = style.shadowAttr,
                                 .ch = ' ',
                                 .width = shadowed ? 2 : 0,
                                 .depth = shadowed ? 1 : 0};
  // A shadow stops above the status row, which stays in view over it (on a
  // terminal of 24 rows the prompt box's shadow would reach it).
  const int shadowDepth = StatusRow() - 1;
  // Must precede all drawing, explode steps included. With no shadow, the zero width and depth add
  // nothing to the box.
  w.saved = DisplaySurface().Save(ShadowExtent(box, shadow, kDisplayColumns, shadowDepth));

  if (style.opening == WindowOpening::kExplode) {
    // Each step lies within the next and within the final box, so later drawing covers it
    // entirely.
    for (const Rect& step : ExplodeSteps(box)) {
      DrawBox(step, style.textAttr, style.frameAttr, style.frameStyle);
      DelayMs(kExplodeStepMs);
    }
  }
  DrawBox(box, style.textAttr, style.frameAttr, style.frameStyle);
  if (shadowed) {
    CellSurface display = DisplaySurface();
    DrawShadow(display, box, shadow, kDisplayColumns, shadowDepth);
  }
  s.push_back(std::move(w));
  ActivateTop();
}

void CloseWindow() {
  auto& s = Stack();
  if (s.size() <= 1) return;
  // Moved out before the pop, which destroys the entry that back() refers to.
  const StackedWindow w = std::move(s.back());
  s.pop_back();
  DisplaySurface().Restore(w.saved);
  ActivateTop();
  // Comes after ActivateTop, whose SetTextWindow sends the cursor to the window's first cell.
  MoveCursorTo(w.cursor.column, w.cursor.row);
}

void TitleWindow(TitlePlace place, Attr attr, std::string_view text) {
  const StackedWindow& w = Stack().back();
  // Either way one frame cell stays between title and corner: with left 10, width 30 and six
  // characters, kRight starts at 32 and ends at 37, the corner being at 39.
  const int column = place == TitlePlace::kRight
                         ? w.left + w.width - static_cast<int>(text.size()) - 2
                         : w.left + 2;
  PutString(text, w.top, column, attr);
}

// Offsets count from the frame's corner, so (1, 1) is the first cell inside.
void WriteAt(int dr, int dc, std::string_view text) {
  const StackedWindow& w = Stack().back();
  PutString(text, w.top + dr, w.left + dc, w.textAttr);
}

void WriteCentred(int dr, std::string_view text) {
  const StackedWindow& w = Stack().back();
  // Both halves round down: left 10, width 21 and four characters start at 10 + 10 - 2 = 18.
  PutString(text, w.top + dr, w.left + w.width / 2 - static_cast<int>(text.size()) / 2, w.textAttr);
}

void PutTextAt(int row, int column, std::string_view text, Attr attr) {
  PutString(text, row, column, attr);
}

}  // namespace refshift
