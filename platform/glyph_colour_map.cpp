#include "platform/glyph_colour_map.h"

#include <climits>
#include <cwchar>

#include "platform/text_encoding.h"

namespace refshift {

GlyphFallback FallbackFor(std::uint8_t code) {
  // 0-31 and 127.
  static constexpr char kLow[] = " oo*****#o#mfdd*><|!PS_|^v><L-^v";
  static constexpr char kLowAcs[] = "    `  ~                -.+,    ";
  static_assert(sizeof kLow == 33 && sizeof kLowAcs == 33);
  if (code < 32) return {kLowAcs[code] == ' ' ? '\0' : kLowAcs[code], kLow[code]};
  if (code == 127) return {0, '^'};
  if (code < 127) return {0, static_cast<char>(code)};
  // 128-255: letters lose their accents; lines, blocks and signs use the
  // terminal's line drawing where it has them.
  static constexpr char kHigh[] =
      "CueaaaaceeeiiiAA"   // 80
      "EaAooouuyOUcLYPf"   // 90
      "aiounNao?--%%!<>"   // A0
      "###|++++++|+++++"   // B0
      "++++-++++++++=++"   // C0
      "+++++++++++#_[]~"   // D0
      "aBGpSsutFOOd8fen"   // E0
      "=+><()/~o..vn2# ";  // F0
  static constexpr char kHighAcs[] =
      "                "   // 80
      "            }   "   // 90
      "                "   // A0
      "aaaxuuukkuxkjjjk"   // B0
      "mvwtqnttmlvwtqnv"   // C0
      "vwwmmllnnjl0    "   // D0
      "   {            "   // E0
      " gzy    f ~     ";  // F0
  static_assert(sizeof kHigh == 129 && sizeof kHighAcs == 129);
  const int i = code - 128;
  return {kHighAcs[i] == ' ' ? '\0' : kHighAcs[i], kHigh[i]};
}

bool LocaleShowsInOneColumn(char32_t cp) {
  const auto wc = static_cast<wchar_t>(cp);
  char buffer[MB_LEN_MAX];
  std::mbstate_t state{};
  return wcwidth(wc) == 1 && std::wcrtomb(buffer, wc, &state) != static_cast<std::size_t>(-1);
}

GlyphChoice ChooseGlyph(std::uint8_t code, LocaleShowsFn shows) {
  const char32_t cp = Cp437ToUnicode(code);
  if (cp >= 0x20 && shows(cp)) return {cp, {}};
  return {0, FallbackFor(code)};
}

std::string TextForLocale(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    const Utf8Step step = DecodeUtf8Char(utf8);
    if (!step.valid || step.cp < 0x80) {
      out.push_back(utf8[0]);  // ASCII, or a byte that is not UTF-8: as it is
      utf8.remove_prefix(1);
      continue;
    }
    char buffer[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t n = std::wcrtomb(buffer, static_cast<wchar_t>(step.cp), &state);
    if (n != static_cast<std::size_t>(-1)) {
      out.append(buffer, n);
    } else {
      const std::uint8_t code = UnicodeToCp437(step.cp, 0);
      const auto plain = PlainFormOf(step.cp);
      if (code != 0)
        out.push_back(FallbackFor(code).ascii);
      else if (plain)
        out.append(*plain);
      else
        out.push_back('?');
    }
    utf8.remove_prefix(step.length);
  }
  return out;
}

ColourMode ColourModeFor(bool hasColours, int colours, int pairs, bool directColour) {
  if (!hasColours) return ColourMode::kMono;
  if (directColour && colours >= (1 << 24) && pairs >= 129) return ColourMode::kRgb;
  if (colours >= 256 && pairs >= 129) return ColourMode::kVga256;
  if (colours >= 16 && pairs >= 129) return ColourMode::kSixteen;
  if (colours >= 8 && pairs >= 64) return ColourMode::kEight;
  return ColourMode::kMono;
}

short TerminalColour(int textColour) {
  // The cell display numbers blue, green and red as bits 0, 1 and 2; the
  // terminal red, green and blue.
  static constexpr short kDark[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return static_cast<short>(kDark[textColour & 7] + (textColour & 8));
}

int VgaRgb(int textColour) {
  static constexpr int kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  return kVga[textColour & 15];
}

int Vga256Colour(int textColour) {
  // The 6 x 6 x 6 colour cube (16-231) and the grey ramp (232-255) hold
  // these nearest to the VGA values.
  static constexpr int kNearest[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                       240, 63, 83, 87, 203, 207, 227, 231};
  return kNearest[textColour & 15];
}

int ModeColour(int textColour, ColourMode mode) {
  switch (mode) {
    case ColourMode::kVga256:
      return Vga256Colour(textColour);
    case ColourMode::kRgb:
      return VgaRgb(textColour);
    default:
      return TerminalColour(textColour);
  }
}

std::vector<ColourPair> ColourPairsFor(ColourMode mode) {
  std::vector<ColourPair> pairs;
  if (mode == ColourMode::kSixteen || mode == ColourMode::kVga256 || mode == ColourMode::kRgb) {
    // Pair 1 + fg + 16 * bg: every foreground, bright ones included, on the
    // eight backgrounds.
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        pairs.push_back(
            {static_cast<short>(1 + fg + 16 * bg), ModeColour(fg, mode), ModeColour(bg, mode)});
  } else if (mode == ColourMode::kEight) {
    // Pair fg + 8 * bg (fg 0-7, bright ones bold). Pair 0 cannot be set, so
    // black on black has no pair: it is shown as a blank in pair 7.
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg)
        if (fg + 8 * bg != 0)
          pairs.push_back(
              {static_cast<short>(fg + 8 * bg), TerminalColour(fg), TerminalColour(bg)});
  }
  return pairs;
}

CellStyle StyleFor(Attr attr, ColourMode mode, bool hasDim) {
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 7;  // the blink bit is not shown
  CellStyle s;
  switch (mode) {
    case ColourMode::kSixteen:
    case ColourMode::kVga256:
    case ColourMode::kRgb:
      s.pair = static_cast<short>(1 + fg + 16 * bg);
      break;
    case ColourMode::kEight:
      if ((fg & 7) == 0 && bg == 0) {
        // Black (or dark grey) on black.
        s.pair = 7;
        if (fg == 0)
          s.blank = true;
        else
          s.dim = hasDim;
      } else {
        s.pair = static_cast<short>((fg & 7) + 8 * bg);
        s.bold = fg >= 8;
      }
      break;
    case ColourMode::kMono:
      // Normal, bold for bright text, dim for dark grey, reverse on a light
      // (or any coloured ground under black text); text in the colour of
      // its ground is not seen.
      if ((fg & 7) == bg && fg < 8) {
        s.blank = true;
        s.reverse = bg == 7;
        break;
      }
      s.reverse = bg == 7 || (bg != 0 && fg == 0);
      s.dim = fg == 8;
      s.bold = fg > 8;
      break;
  }
  return s;
}

}  // namespace refshift
