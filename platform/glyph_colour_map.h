// How the cell display's CP437 characters and attributes are shown on a
// terminal: each code's own glyph or a stand-in for it, the colour pairs of
// each colour mode and the style of every attribute. Without curses: the
// terminal display turns these into curses characters, pairs and
// attributes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cell_display.h"

namespace refshift {

// --- glyphs ------------------------------------------------------------------

// How a CP437 code is shown where the terminal or the locale lacks its
// glyph: a line-drawing character of the terminal, by its VT100 letter (as
// terminfo's acsc names them), or else plain ASCII.
struct GlyphFallback {
  char lineDrawing = 0;  // 0: none
  char ascii = ' ';      // always set
  bool operator==(const GlyphFallback&) const = default;
};
GlyphFallback FallbackFor(std::uint8_t code);

// Whether the locale encodes the character and shows it in one column.
using LocaleShowsFn = bool (*)(char32_t);
bool LocaleShowsInOneColumn(char32_t cp);

// What a CP437 code is shown as: its own character where it is printable
// and the locale shows it, else its fallback.
struct GlyphChoice {
  char32_t own = 0;  // 0: the fallback is shown
  GlyphFallback fallback;
  bool operator==(const GlyphChoice&) const = default;
};
GlyphChoice ChooseGlyph(std::uint8_t code, LocaleShowsFn shows = LocaleShowsInOneColumn);

// UTF-8 text (what the program prints once the full screen has gone) as
// the locale can show it: unchanged where the locale is UTF-8; elsewhere a
// character the locale cannot encode becomes the plain stand-in the screen
// uses for it (= for a double line, | for a single one, e for an e with an
// accent), or ? when it has none. setlocale has been called.
std::string TextForLocale(std::string_view utf8);

// --- colours -------------------------------------------------------------------

// Sixteen: every attribute in its colours, as the terminal's own sixteen.
// Vga256 and Rgb: the same, in the colour values of the VGA palette the
// screens were made for (the nearest of a 256-colour terminal's colours 16
// to 255, or the values themselves where the terminal takes red, green,
// blue): the terminals' own sixteen are often far from them (light grey
// next to white, which hides the shadows). Eight: bright foregrounds shown
// bold. Monochrome: normal, bold, dim and reverse.
enum class ColourMode { kMono, kEight, kSixteen, kVga256, kRgb };

// The mode of a terminal, from whether it has colours (and they could be
// started), how many colours and colour pairs it has, and whether its
// colours are numbered by their red, green and blue (direct colour).
ColourMode ColourModeFor(bool hasColours, int colours, int pairs, bool directColour = false);

// The terminal's colour number (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white; 8 more for the bright ones) of a text colour
// of the cell display (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 light grey, 8-15 their bright forms).
short TerminalColour(int textColour);
// The VGA palette's value of a text colour, as 0xRRGGBB.
int VgaRgb(int textColour);
// The colour of a 256-colour terminal nearest to a text colour's VGA value.
int Vga256Colour(int textColour);
// The colour number a mode gives a text colour: TerminalColour, Vga256Colour,
// or VgaRgb for direct colour.
int ModeColour(int textColour, ColourMode mode);

struct ColourPair {
  short pair = 0;
  int foreground = 0, background = 0;  // terminal colour numbers
  bool operator==(const ColourPair&) const = default;
};
// The colour pairs a mode sets up (none in monochrome). Pair 0, the
// terminal's own colours, is never among them.
std::vector<ColourPair> ColourPairsFor(ColourMode mode);

// What an attribute is shown with. The blink bit is not shown.
struct CellStyle {
  bool bold = false, dim = false, reverse = false;
  short pair = 0;      // 0: the terminal's own colours
  bool blank = false;  // the character cannot be seen: show a blank
  bool operator==(const CellStyle&) const = default;
};
// hasDim: whether the terminal can show dim text.
CellStyle StyleFor(Attr attr, ColourMode mode, bool hasDim);

}  // namespace refshift
