// refshift-screenshot: runs refshift in a pseudo-terminal under the terminal
// emulator of the tests, waits for its main screen (the background, the intro
// box and the main menu) and writes that screen as an SVG picture: the 80 x 25
// cells, each with its background and its glyph in its colour, in a monospace
// font. The picture in the README is made with it:
//
//   ninja -C build refshift refshift-screenshot &&
//     build/tests/refshift-screenshot build/refshift doc/main-screen.svg
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "harness/vt_session.h"

namespace {

using refshift::testing::SessionOptions;
using refshift::testing::VtCell;
using refshift::testing::VtColour;
using refshift::testing::VtSession;

constexpr int kColumns = 80, kRows = 25;
constexpr int kCellWidth = 10, kCellHeight = 20, kFontSize = 16;

// The 16 colours of a text-mode display, by xterm colour index (xterm puts
// red where the display has blue: index 1 is red, 4 blue).
const char* const kPalette[16] = {"#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa",
                                  "#00aaaa", "#aaaaaa", "#555555", "#ff5555", "#55ff55", "#ffff55",
                                  "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};

std::string ColourOf(const VtColour& c, bool foreground) {
  if (c.kind == VtColour::Kind::kIndexed && c.index >= 0 && c.index < 16) return kPalette[c.index];
  // The VGA values a 256-colour terminal is sent.
  for (int dos = 0; c.kind == VtColour::Kind::kIndexed && dos < 16; ++dos) {
    if (c.index != refshift::testing::kVga256Index[dos]) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06x", refshift::testing::kVgaRgb[dos]);
    return hex;
  }
  if (c.kind == VtColour::Kind::kRgb) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", c.red, c.green, c.blue);
    return hex;
  }
  return foreground ? kPalette[7] : kPalette[0];
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out.push_back(c);
  }
  return out;
}

// Whether the program's main menu is up: its bar (white on red) is drawn.
bool MainScreenUp(const VtSession& s) {
  if (s.Text(14).find("Main Menu") == std::string::npos) return false;
  const VtCell bar = s.Cell(22, 18);
  return bar.bg.IsIndex(1) || bar.bg.IsIndex(refshift::testing::kVga256Index[4]);
}

std::string Svg(const VtSession& s) {
  std::ostringstream out;
  const int width = kColumns * kCellWidth, height = kRows * kCellHeight;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << " " << height << "\">\n";
  out << "<title>refshift: the main screen</title>\n";
  // Backgrounds, as runs of cells of one colour.
  for (int r = 1; r <= kRows; ++r) {
    int c = 1;
    while (c <= kColumns) {
      const VtCell first = s.Cell(c, r);
      const std::string bg = ColourOf(first.reverse ? first.fg : first.bg, first.reverse);
      int end = c;
      while (end + 1 <= kColumns) {
        const VtCell next = s.Cell(end + 1, r);
        if (ColourOf(next.reverse ? next.fg : next.bg, next.reverse) != bg) break;
        ++end;
      }
      out << "<rect x=\"" << (c - 1) * kCellWidth << "\" y=\"" << (r - 1) * kCellHeight
          << "\" width=\"" << (end - c + 1) * kCellWidth << "\" height=\"" << kCellHeight
          << "\" fill=\"" << bg << "\"/>\n";
      c = end + 1;
    }
  }
  // Glyphs, as runs of one colour with a position for every cell.
  out << "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"" << kFontSize
      << "\" xml:space=\"preserve\">\n";
  for (int r = 1; r <= kRows; ++r) {
    int c = 1;
    while (c <= kColumns) {
      const VtCell first = s.Cell(c, r);
      const std::string fg = ColourOf(first.reverse ? first.bg : first.fg, !first.reverse);
      std::string text, xs;
      int end = c;
      for (;;) {
        const VtCell cell = s.Cell(end, r);
        text += Escaped(cell.text);
        xs += (xs.empty() ? "" : " ") + std::to_string((end - 1) * kCellWidth);
        if (end + 1 > kColumns) break;
        const VtCell next = s.Cell(end + 1, r);
        if (ColourOf(next.reverse ? next.bg : next.fg, !next.reverse) != fg) break;
        ++end;
      }
      if (text.find_first_not_of(' ') != std::string::npos)
        out << "<text x=\"" << xs << "\" y=\"" << r * kCellHeight - 5 << "\" fill=\"" << fg << "\">"
            << text << "</text>\n";
      c = end + 1;
    }
  }
  out << "</g>\n</svg>\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: refshift-screenshot REFSHIFT-PROGRAM OUTPUT.svg\n");
    return 2;
  }
  char dir[] = "/tmp/refshift-screenshot-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    std::perror("refshift-screenshot: mkdtemp");
    return 1;
  }
  // The program starts in the scratch directory: its path must not be
  // relative.
  char program[PATH_MAX];
  if (realpath(argv[1], program) == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  SessionOptions o;
  o.program = program;
  o.workingDirectory = dir;
  o.env = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  o.unsetEnv = {"LINES", "COLUMNS", "TMUX", "STY"};
  o.columns = kColumns;
  o.rows = kRows;
  int status = 0;
  {
    VtSession s(o);
    if (!s.Started() || !s.WaitUntil([&] { return MainScreenUp(s); }, 10000)) {
      std::fprintf(stderr, "refshift-screenshot: the main screen did not come up%s%s\n",
                   s.StartError().empty() ? "" : ": ", s.StartError().c_str());
      status = 1;
    } else {
      s.WaitQuiet(100, 2000);  // the last of the screen may come in a second piece
      std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
      file << Svg(s);
      if (!file) {
        std::fprintf(stderr, "refshift-screenshot: cannot write %s\n", argv[2]);
        status = 1;
      }
      s.Send("q");
      s.WaitExit(3000);
    }
  }
  rmdir(dir);
  return status;
}
