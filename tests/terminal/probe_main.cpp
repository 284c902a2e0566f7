// refshift-term-probe: a small program over the terminal backend for the
// pseudo-terminal tests. It draws a known pattern (frames, colours,
// attributes, CP437 glyphs), shows every key code, break and mouse report it
// receives, and acts on a few keys:
//   q  ends with exit code 0 after printing "probe: done"
//   x  ends through EndProgram(7)
//   c  crashes with SIGSEGV, t  calls std::terminate
//   b  rings the bell, f  flashes
//   h  hides the cursor, n  normal cursor, k  block cursor,
//   s  the cursor on the status row (after "STATUS")
//   z  changes one cell, w  works for 20 s acting on noted signals
#include <clocale>
#include <csignal>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/backend.h"
#include "platform/cell_display.h"
#include "platform/key_codes.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "platform/terminal_backend.h"

namespace refshift {
namespace {

// The probe's terminal backend, which main makes and keeps.
Backend* g_terminal = nullptr;
Backend& Terminal() { return *g_terminal; }

void Put(int column, int row, std::string_view text, Attr attr) {
  for (unsigned char ch : text) {
    if (column > kDisplayColumns) break;
    Terminal().Display().At(column++, row) = Cell{ch, attr};
  }
}

void PutLine(int row, const std::string& text, Attr attr = 0x07) {
  std::string line = text;
  line.resize(kDisplayColumns, ' ');
  Put(1, row, line, attr);
}

// The CP437 codes shown on row 8, in this order.
constexpr unsigned char kGlyphRow[] = {1,   3,   4,   7,   16,  17,  24,  25,  26,
                                       27,  176, 177, 178, 219, 220, 223, 251, 130,
                                       225, 227, 156, 127, 248, 241, 0,   '#'};

void DrawPattern() {
  CellDisplay& d = Terminal().Display();
  d.Fill(Cell{' ', 0x07});
  // Row 1-3: a single frame in white on red, a double one in yellow on blue.
  const std::string single = "\xDA" + std::string(18, '\xC4') + "\xBF";
  Put(1, 1, single, 0x4F);
  Put(1, 2, "\xB3 PROBE            \xB3", 0x4F);
  Put(1, 3, "\xC0" + std::string(18, '\xC4') + "\xD9", 0x4F);
  Put(22, 1, "\xC9" + std::string(8, '\xCD') + "\xBB", 0x1E);
  Put(22, 2, "\xBA double \xBA", 0x1E);
  Put(22, 3, "\xC8" + std::string(8, '\xCD') + "\xBC", 0x1E);
  // Row 5: the 16 foregrounds on black; row 6: the 8 backgrounds.
  Put(1, 5, "FG:", 0x07);
  for (int i = 0; i < 16; ++i) Put(5 + i, 5, std::string(1, static_cast<char>('A' + i)), i);
  Put(1, 6, "BG:", 0x07);
  for (int bg = 0; bg < 8; ++bg)
    Put(5 + bg, 6, std::string(1, static_cast<char>('a' + bg)), static_cast<Attr>(0x07 | bg << 4));
  // Row 7: what a monochrome display shows: normal, bold, dim, reverse,
  // invisible.
  Put(1, 7, "MONO:", 0x07);
  Put(7, 7, "N", 0x07);
  Put(8, 7, "B", 0x0F);
  Put(9, 7, "D", 0x08);
  Put(10, 7, "R", 0x70);
  Put(11, 7, "I", 0x00);
  // Row 8: glyphs.
  for (std::size_t i = 0; i < sizeof kGlyphRow; ++i)
    d.At(1 + static_cast<int>(i), 8) = Cell{kGlyphRow[i], 0x07};
  // Row 25: a status line, and the last cell of the screen.
  Put(1, 25, "STATUS", 0x30);
  d.At(80, 25) = Cell{'*', 0x4E};
  PutLine(14, std::string("COLOUR ") + (Terminal().Colour() ? "yes" : "no") + " MOUSE " +
                  (Terminal().Mouse().Present() ? "present" : "absent"));
  d.SetCursor(10, 15);
  d.SetCursorShape(6, 7);
}

int Run() {
  Backend& b = Terminal();
  DrawPattern();
  int keyCount = 0, breaks = 0, wheels = 0;
  std::deque<std::uint16_t> history;
  PutLine(10, "KEY #0: none");
  PutLine(13, "BREAKS 0");
  for (;;) {
    b.WaitInput(-1);
    if (b.TakeBreak()) PutLine(13, "BREAKS " + std::to_string(++breaks));
    std::uint16_t code;
    while (b.PopKey(code)) {
      ++keyCount;
      PutLine(10, "KEY #" + std::to_string(keyCount) + ": " + std::to_string(code));
      history.push_back(code);
      if (history.size() > 8) history.pop_front();
      std::string h = "HISTORY";
      for (std::uint16_t c : history) h += " " + std::to_string(c);
      PutLine(11, h);
      switch (code) {
        case 'q':
          AppendExitOutput("probe: done\n");
          return 0;
        case 'x':
          AppendExitOutput("probe: ended\n");
          EndProgram(7);
        case 'c':
          std::raise(SIGSEGV);
          break;
        case 't':
          std::terminate();
        case 'b':
          b.Bell();
          break;
        case 'f':
          b.Flash();
          break;
        case 'h':
          Terminal().Display().SetCursorShape(0, 0);
          break;
        case 'n':
          Terminal().Display().SetCursorShape(6, 7);
          break;
        case 'k':
          Terminal().Display().SetCursorShape(0, 7);
          break;
        case 's':
          Terminal().Display().SetCursor(7, Terminal().Display().Rows());
          break;
        case 'z':
          Terminal().Display().At(40, 20) = Cell{'Z', 0x1F};
          break;
        case 'w':
          PutLine(16, "WORKING");
          b.Present(true);
          for (int i = 0; i < 20000; ++i) {
            if (SignalNoted()) b.ActOnSignals();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          PutLine(16, "WORKED");
          break;
        default:
          break;
      }
    }
    MouseDriver& m = b.Mouse();
    std::uint16_t notch;
    while (m.TakeWheel(notch))
      PutLine(17, "WHEEL " + std::to_string(++wheels) +
                      (notch == key::kWheelUp ? " up " : " down ") + std::to_string(m.Column()) +
                      " " + std::to_string(m.Row()));
    PutLine(12, "MOUSE " + std::to_string(m.HeldMask()) + " " + std::to_string(m.Column()) + " " +
                    std::to_string(m.Row()) + " P " + std::to_string(m.Presses(kLeftButton)) +
                    std::to_string(m.Presses(kRightButton)) +
                    std::to_string(m.Presses(kMiddleButton)) + " R " +
                    std::to_string(m.Releases(kLeftButton)) +
                    std::to_string(m.Releases(kRightButton)) +
                    std::to_string(m.Releases(kMiddleButton)));
  }
}

}  // namespace
}  // namespace refshift

int main() {
  std::setlocale(LC_ALL, "");
  auto backend = refshift::MakeTerminalBackend();
  if (!backend.ok()) {
    std::fprintf(stderr, "%s\n", backend.error().message.c_str());
    return 1;
  }
  const std::unique_ptr<refshift::Backend> terminal = std::move(backend.value());
  refshift::g_terminal = terminal.get();
  int code = 0;
  try {
    code = refshift::Run();
  } catch (const refshift::ProgramEnd& end) {
    code = end.code;
  }
  terminal->Shutdown();
  std::fputs(refshift::ExitOutput().c_str(), stdout);
  return code;
}
