/*
 * Runs terminal-style output, the cursor, key input and tones on the ScreenKitState that
 * ScreenStartup installs, so that call must come before the others. StdoutWrite sends text through
 * ScreenWrite into the display's cells and a second copy to the exit output. Keys come from the
 * backend through a one-entry lookahead, which KeyWaiting fills and WaitKey empties. ScreenWrite
 * positions the cursor in absolute cells, whereas MoveCursor, CursorColumn and CursorRow count
 * from the text window's origin.
 */
#include "textwin/screen_kit.h"

#include <algorithm>
#include <optional>

#include "platform/backend.h"
#include "platform/context_state.h"
#include "platform/key_codes.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "platform/text_encoding.h"
#include "textwin/cell_surface.h"

namespace refshift {

namespace {

ContextState<ScreenKitState>& Installed() {
  static constinit ContextState<ScreenKitState> state;
  return state;
}

ScreenKitState& KitState() { return Installed().Get(); }
Backend& KitBackend() { return *KitState().backend; }

// The column is kept, so a lone LF drops straight down. In a window whose bottom is row 10, a
// cursor on row 10 stays there and the window scrolls instead.
void NewLine(CellSurface& display) {
  auto& k = KitState();
  const TextRect w = TextWindow();
  const Cursor at = display.GetCursor();
  int row = at.row + 1;
  if (row > w.bottom) {
    row = w.bottom;
    TextSurface().ScrollUp(k.currentAttr);
  }
  display.MoveCursor(at.column, row);
}

[[noreturn]] void CaughtBreak() {
  // Typed-ahead keys and the lookahead are dropped first, so nothing entered before the break is
  // left to be read.
  KitBackend().FlushKeys();
  KitState().lookahead.reset();
  StdoutWrite("^C\r\n");
  EndProgram(255);
}

}  // namespace

Attr StartupAttr(const CellDisplay& display) {
  // The mask clears the top bit, which is the blink bit: 0x87 becomes 0x07.
  return display.At(display.CursorColumn(), display.CursorRow()).attr & 0x7F;
}

void ScreenStartup(Backend& backend, ScreenKitState& state) {
  // Install has to precede KitState, which looks the state up through Installed. The assignment
  // that follows wipes a lookahead or tone flag left from earlier use.
  Installed().Install(state);
  auto& k = KitState();
  k = ScreenKitState{};
  k.backend = &backend;
  CellDisplay& display = backend.Display();
  k.display = &display;
  k.currentAttr = StartupAttr(display);
  // The whole display, origin (1, 1).
  k.text = SurfaceOf(display);
  SetSignalService(ActOnSignalsAndBreak);
}

void ScreenEnd(const ScreenKitState& state) { Installed().Uninstall(state); }

CellSurface DisplaySurface() { return SurfaceOf(*KitState().display); }

void SetRowUnderStatus(Cell cell) { KitState().display->SetRowUnderStatus(cell); }
void KeepRowUnderStatus(const Cell* row) { KitState().display->KeepRowUnderStatus(row); }

int UsableRows() { return KitState().display->Rows(); }
int StatusRow() { return KitState().display->Rows(); }

Attr CurrentAttr() { return KitState().currentAttr; }
void SetCurrentAttr(Attr attr) { KitState().currentAttr = attr; }
// The view's clip is the only record of the window, so there is no second rectangle to keep in
// step.
TextRect TextWindow() {
  const Rect clip = KitState().text.Clip();
  return TextRect{clip.x1, clip.y1, clip.x2, clip.y2};
}
CellSurface& TextSurface() { return KitState().text; }
int VideoMode() { return KitBackend().Colour() ? 3 : 7; }

void ScreenWrite(std::string_view text) {
  auto& k = KitState();
  CellSurface display = DisplaySurface();
  const TextRect w = TextWindow();
  for (unsigned char ch : text) {
    const Cursor at = display.GetCursor();
    switch (ch) {
      case '\r':
        display.MoveCursor(w.left, at.row);
        break;
      case '\n':
        NewLine(display);
        break;
      case 8:
        // Backspace only moves the cursor: it erases nothing and stops at the window's left edge.
        if (at.column > w.left) display.MoveCursor(at.column - 1, at.row);
        break;
      case 7:
        KitBackend().Bell();
        break;
      default: {
        // Wrapping waits for the next printable character. Eighty characters in an 80-column
        // window leave the cursor at column 81, and a CR LF after them moves down one row, not
        // two.
        if (at.column > w.right) {
          display.MoveCursor(w.left, at.row);
          NewLine(display);
        }
        // At the cursor, which a closed window may have put back outside
        // the text window.
        const Cursor put = display.GetCursor();
        display.Text(put.column, put.row, k.currentAttr,
                     std::string_view(reinterpret_cast<const char*>(&ch), 1));
        display.MoveCursor(put.column + 1, put.row);
        break;
      }
    }
  }
  // A cursor just past the right edge stays there until the next character.
}

void StdoutWrite(std::string_view cp437) {
  ScreenWrite(cp437);
  // The screen takes CP437 bytes as they are, while the exit output needs them converted to UTF-8.
  AppendExitOutput(Cp437ToUtf8(cp437));
}

void StdoutWriteName(std::string_view bytes) {
  ScreenWrite(LocaleToCp437(DisplaySafe(bytes)));
  AppendExitName(bytes);
}

void StdoutWriteLine(std::string_view cp437) {
  StdoutWrite(cp437);
  StdoutWrite("\r\n");
}

void ClearScreen() {
  const TextRect w = TextWindow();
  // The fill takes the window's absolute edges, but the cursor move below is relative, so (1, 1)
  // is the window's first cell.
  FillArea(w.left, w.top, w.right, w.bottom, ' ', CurrentAttr());
  TextSurface().MoveCursor(1, 1);
}

void FillArea(int left, int top, int right, int bottom, std::uint8_t ch, Attr attr) {
  DisplaySurface().Fill(Rect{left, top, right, bottom}, attr, ch);
}

// Takes row before column, the reverse of CellSurface::Text. It writes to absolute cells, is not
// cut to the text window and leaves the cursor alone.
void PutString(std::string_view text, int row, int column, Attr attr) {
  DisplaySurface().Text(column, row, attr, text);
}

void SetCursorShape(int top, int bottom) { DisplaySurface().SetCursorShape(top, bottom); }

void CursorNormal() { SetCursorShape(6, 7); }
void CursorBlock() { SetCursorShape(0, 7); }
void CursorHidden() { SetCursorShape(0, 0); }

void MoveCursor(int column, int row) {
  const TextRect w = TextWindow();
  // In a window over columns 11 to 20, column 10 is accepted and 11 is ignored, though ScreenWrite
  // itself may leave the cursor one past the edge.
  if (column < 1 || row < 1 || w.left + column - 1 > w.right || w.top + row - 1 > w.bottom) return;
  TextSurface().MoveCursor(column, row);
}

void MoveCursorTo(int column, int row) { DisplaySurface().MoveCursor(column, row); }

int CursorColumn() { return TextSurface().GetCursor().column; }
int CursorRow() { return TextSurface().GetCursor().row; }

bool SetTextWindow(int left, int top, int right, int bottom) {
  // Checked here because SetWindow would cut a bad rectangle silently instead of refusing it.
  if (left > right || top > bottom || left < 1 || top < 1 || right > kDisplayColumns ||
      bottom > kDisplayRows)
    return false;
  CellSurface& view = TextSurface();
  view.SetWindow(Rect{left, top, right, bottom});
  view.MoveCursor(1, 1);
  return true;
}

bool KeyWaiting() {
  auto& k = KitState();
  // A kept entry is reported again without asking the backend; taking another key here would
  // overwrite it.
  if (k.lookahead) return true;
  Backend& b = KitBackend();
  b.Pump();
  if (b.TakeBreak()) {
    // Keep the break for the next read, as a key that is waiting.
    k.lookahead = KeyRead{.isBreak = true};
    return true;
  }
  std::uint16_t code;
  if (b.PopKey(code)) {
    k.lookahead = KeyRead{.code = code};
    return true;
  }
  return false;
}

namespace {

// Waits for the next key or break, the one KeyWaiting kept first.
KeyRead WaitKey() {
  auto& k = KitState();
  if (k.lookahead) {
    const KeyRead read = *k.lookahead;
    k.lookahead.reset();
    return read;
  }
  Backend& b = KitBackend();
  // The break is tested before the key on every pass, so it overtakes keys still queued. A wake-up
  // that brings neither just waits again.
  for (;;) {
    if (b.TakeBreak()) return KeyRead{.isBreak = true};
    std::uint16_t code = 0;
    if (b.PopKey(code)) return KeyRead{.code = code};
    b.WaitInput(-1);
  }
}

}  // namespace

std::uint16_t ReadKeyCode() {
  const KeyRead read = WaitKey();
  // KeyWaiting also returns true for a break, so the read that follows it may end the program here
  // instead of returning.
  if (read.isBreak) CaughtBreak();
  return read.code;
}

void ActOnSignalsAndBreak() {
  if (!SignalNoted()) return;
  // With no kit running (its context has ended) the note is only taken back.
  if (!Installed().Has()) {
    ClearSignalNote();
    return;
  }
  Backend& b = KitBackend();
  // The backend handles the signal before the break is tested, so a break raised by that handling
  // is acted on in this same call.
  b.ActOnSignals();
  if (b.TakeBreak()) CaughtBreak();
}

void DelayMs(int ms) {
  if (ms <= 0) return;
  KitBackend().Sleep(ms);
}

void ToneOn(int hz) {
  // At 18 or below nothing rings and toneOn keeps its value; 19 is the first pitch that counts.
  if (hz <= 18) return;
  // The terminal has no speaker: every tone that starts rings the bell once.
  KitBackend().Bell();
  KitState().toneOn = true;
}

void ToneOff() { KitState().toneOn = false; }

void PresentScreen(bool force) { KitBackend().Present(force); }
void RingBell() { KitBackend().Bell(); }
void FlashScreen() { KitBackend().Flash(); }

}  // namespace refshift
