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
  static ContextState<ScreenKitState> state;
  return state;
}

ScreenKitState& Kit() { return Installed().Get(); }

// The text window as a view of the display: origin its top-left corner,
// clipped to it.
CellSurface TextSurface() {
  const TextRect w = Kit().window;
  CellSurface view = DisplaySurface();
  view.SetOrigin(w.left, w.top);
  view.SetClip(Rect{w.left, w.top, w.right, w.bottom});
  return view;
}

void NewLine() {
  auto& k = Kit();
  CellDisplay& d = Display();
  const TextRect w = k.window;
  int row = d.CursorRow() + 1;
  if (row > w.bottom) {
    row = w.bottom;
    TextSurface().ScrollUp(k.currentAttr);
  }
  d.SetCursor(d.CursorColumn(), row);
}

[[noreturn]] void CaughtBreak() {
  CurrentBackend().FlushKeys();
  Kit().lookahead.reset();
  Kit().pendingScan.reset();
  StdoutWrite("^C\r\n");
  EndProgram(255);
}

}  // namespace

Attr StartupAttr(const CellDisplay& display) {
  return display.At(display.CursorColumn(), display.CursorRow()).attr & 0x7F;
}

void ScreenStartup(Attr startAttr, ScreenKitState& state) {
  Installed().Install(state);
  auto& k = Kit();
  k = ScreenKitState{};
  k.currentAttr = startAttr;
  SetSignalService(ActOnSignalsAndBreak);
}

void ScreenEnd(const ScreenKitState& state) { Installed().Uninstall(state); }

Attr CurrentAttr() { return Kit().currentAttr; }
void SetCurrentAttr(Attr attr) { Kit().currentAttr = attr; }
TextRect TextWindow() { return Kit().window; }
int VideoMode() { return CurrentBackend().Colour() ? 3 : 7; }

void ScreenWrite(std::string_view text) {
  auto& k = Kit();
  CellDisplay& d = Display();
  const TextRect w = k.window;
  for (unsigned char ch : text) {
    switch (ch) {
      case '\r':
        d.SetCursor(w.left, d.CursorRow());
        break;
      case '\n':
        NewLine();
        break;
      case 8:
        if (d.CursorColumn() > w.left) d.SetCursor(d.CursorColumn() - 1, d.CursorRow());
        break;
      case 7:
        CurrentBackend().Bell();
        break;
      default:
        if (d.CursorColumn() > w.right) {
          d.SetCursor(w.left, d.CursorRow());
          NewLine();
        }
        // At the cursor, which a closed window may have put back outside
        // the text window.
        DisplaySurface().Text(d.CursorColumn(), d.CursorRow(), k.currentAttr,
                              std::string_view(reinterpret_cast<const char*>(&ch), 1));
        d.SetCursor(d.CursorColumn() + 1, d.CursorRow());
        break;
    }
  }
  // A cursor just past the right edge stays there until the next character.
}

void StdoutWrite(std::string_view cp437) {
  ScreenWrite(cp437);
  AppendExitOutput(Cp437ToUtf8(cp437));
}

void StdoutWriteUtf8(std::string_view utf8) {
  // The screen shows what CP437 can show of it (a glyph, else the plain
  // form); a byte that is not UTF-8 shows as the CP437 code it is.
  std::string shown;
  std::string_view rest = utf8;
  while (!rest.empty()) {
    const Utf8Step step = DecodeUtf8Char(rest);
    if (!step.valid) {
      shown.push_back(rest[0]);
      rest.remove_prefix(1);
      continue;
    }
    const std::uint8_t code =
        step.cp < 128 ? static_cast<std::uint8_t>(step.cp) : UnicodeToCp437(step.cp, 0);
    if (code != 0)
      shown.push_back(static_cast<char>(code));
    else
      AppendCp437Text(shown, step.cp);
    rest.remove_prefix(step.length);
  }
  ScreenWrite(shown);
  AppendExitOutput(utf8);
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
  auto& k = Kit();
  const TextRect w = k.window;
  FillArea(w.left, w.top, w.right, w.bottom, ' ', k.currentAttr);
  Display().SetCursor(w.left, w.top);
}

void FillArea(int left, int top, int right, int bottom, std::uint8_t ch, Attr attr) {
  DisplaySurface().Fill(Rect{left, top, right, bottom}, attr, ch);
}

void PutString(std::string_view text, int row, int column, Attr attr) {
  DisplaySurface().Text(column, row, attr, text);
}

void SetCursorShape(int top, int bottom) {
  Display().SetCursorShape(std::clamp(top, 0, 15), std::clamp(bottom, 0, 15));
}

void CursorNormal() { SetCursorShape(6, 7); }
void CursorBlock() { SetCursorShape(0, 7); }
void CursorHidden() { SetCursorShape(0, 0); }

void MoveCursor(int column, int row) {
  const TextRect w = Kit().window;
  const int c = w.left + column - 1;
  const int r = w.top + row - 1;
  if (column < 1 || row < 1 || c > w.right || r > w.bottom) return;
  Display().SetCursor(c, r);
}

void MoveCursorTo(int column, int row) { Display().SetCursor(column, row); }

int CursorColumn() { return Display().CursorColumn() - Kit().window.left + 1; }
int CursorRow() { return Display().CursorRow() - Kit().window.top + 1; }

void SetTextWindow(int left, int top, int right, int bottom) {
  if (left > right || top > bottom || left < 1 || top < 1 || right > kDisplayColumns ||
      bottom > kDisplayRows)
    return;
  Kit().window = TextRect{left, top, right, bottom};
  Display().SetCursor(left, top);
}

bool KeyWaiting() {
  auto& k = Kit();
  if (k.lookahead || k.pendingScan) return true;
  Backend& b = CurrentBackend();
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
  auto& k = Kit();
  if (k.lookahead) {
    const KeyRead read = *k.lookahead;
    k.lookahead.reset();
    return read;
  }
  Backend& b = CurrentBackend();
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
  if (read.isBreak) CaughtBreak();
  return read.code;
}

std::uint8_t ReadKeyByte() {
  auto& k = Kit();
  if (k.pendingScan) {
    const std::uint8_t scan = *k.pendingScan;
    k.pendingScan.reset();
    return scan;
  }
  const std::uint16_t code = ReadKeyCode();
  if (code <= 255) return static_cast<std::uint8_t>(code);
  k.pendingScan = ScanCodeOf(code);
  return 0;
}

void ActOnSignalsAndBreak() {
  if (!SignalNoted()) return;
  if (!HasBackend()) {
    ClearSignalNote();
    return;
  }
  Backend& b = CurrentBackend();
  b.ActOnSignals();
  if (b.TakeBreak()) CaughtBreak();
}

void DelayMs(int ms) {
  if (ms <= 0) return;
  CurrentBackend().Sleep(ms);
}

void ToneOn(int hz) {
  if (hz <= 18) return;
  // The terminal has no speaker: every tone that starts rings the bell once.
  CurrentBackend().Bell();
  Kit().toneOn = true;
}

void ToneOff() { Kit().toneOn = false; }

}  // namespace refshift
