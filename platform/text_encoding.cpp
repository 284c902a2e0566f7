#include "platform/text_encoding.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <cwchar>
#include <unordered_map>
#include <utility>

namespace refshift {

namespace {

// The glyph of every code of code page 437.
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The controls that plain text output keeps as actions: bell, backspace,
// tab, line feed, carriage return. Every other control shows its glyph, so
// text taken from files or file names can never send an escape sequence to
// the terminal.
bool IsTextControl(unsigned char c) { return c == 7 || c == 8 || c == 9 || c == 10 || c == 13; }

// Other code points shown by the same glyph.
constexpr std::pair<char32_t, std::uint8_t> kAliases[] = {
    {0x03B2, 225},  // Greek beta: the sharp s
    {0x03BC, 230},  // Greek mu: the micro sign
    {0x2126, 234},  // ohm sign: omega
    {0x2211, 228},  // n-ary summation: sigma
    {0x2205, 237},  // empty set: phi
    {0x2208, 238},  // element of: epsilon
};

const std::unordered_map<char32_t, std::uint8_t>& ReverseMap() {
  static const auto* map = [] {
    auto* m = new std::unordered_map<char32_t, std::uint8_t>;
    for (int i = 255; i >= 1; --i) (*m)[kGlyphs[i]] = static_cast<std::uint8_t>(i);
    for (int i = 32; i < 127; ++i) (*m)[static_cast<char32_t>(i)] = static_cast<std::uint8_t>(i);
    for (const auto& [cp, code] : kAliases) m->emplace(cp, code);
    return m;
  }();
  return *map;
}

// The base letters of the Latin letters with marks, one character per code
// point from the first of a range on; a blank where there is none (the
// letters that CP437 has are found in its glyphs first).
constexpr BaseLetterRange kBaseLetters[] = {
    {0x00C0,
     "AAAAAA CEEEEIIIIDNOOOOO OUUUUY  "  // 00C0
     "aaaaaa ceeeeiiiidnooooo ouuuuy y"  // 00E0
     "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGg"  // 0100
     "GgGgHhHhIiIiIiIiIi  JjKkkLlLlLlL"  // 0120
     "lLlNnNnNn   OoOoOo  RrRrRrSsSsSs"  // 0140
     "SsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs"  // 0160
     "bB     Cc D      FfG   IKkl     "  // 0180
     "Oo  Pp     tTt Uu VYyZz         "  // 01A0
     "             AaIiOoUuUuUuUuUu Aa"  // 01C0
     "Aa  GgGgKkOoOo  j   Gg  NnAa    "  // 01E0
     "AaAaEeEeIiIiOoOoRrRrUuUuSsTt  Hh"  // 0200
     " d    AaEeOoOoOoOoYylntj   CcLTs"  // 0220
     "z  B  EeJj  RrYy"},                // 0240
    {0x1E00,
     "AaBbBbBbCcDdDdDdDdDdEeEeEeEeEeFf"    // 1E00
     "GgHhHhHhHhHhIiIiKkKkKkLlLlLlLlMm"    // 1E20
     "MmMmNnNnNnNnOoOoOoOoPpPpRrRrRrRr"    // 1E40
     "SsSsSsSsSsTtTtTtTtUuUuUuUuUuVvVv"    // 1E60
     "WwWwWwWwWwXxXxYyZzZzZzhtwy      "    // 1E80
     "AaAaAaAaAaAaAaAaAaAaAaAaEeEeEeEe"    // 1EA0
     "EeEeEeEeIiIiOoOoOoOoOoOoOoOoOoOo"    // 1EC0
     "OoOoUuUuUuUuUuUuUuYyYyYyYy      "},  // 1EE0
};

struct PlainForm {
  char32_t cp;
  std::string_view form;
};

// Every other plain form, in code point order.
// clang-format off
constexpr PlainForm kPlainForms[] = {
    {0x00A0, " "},                    // no-break space
    {0x00A6, "|"},                    // broken bar
    {0x00A8, "\""},                   // diaeresis
    {0x00A9, "(C)"},                  // copyright sign
    {0x00AD, ""},                     // soft hyphen
    {0x00AE, "(R)"},                  // registered sign
    {0x00AF, "-"},                    // macron
    {0x00B3, "3"},                    // superscript three
    {0x00B4, "'"},                    // acute accent
    {0x00B8, ","},                    // cedilla
    {0x00B9, "1"},                    // superscript one
    {0x00BE, "3/4"},                  // vulgar fraction three quarters
    {0x00D7, "x"},                    // multiplication sign
    {0x00DE, "Th"},                   // thorn
    {0x00FE, "th"},                   // small thorn
    {0x0132, "IJ"},                   // ligature IJ
    {0x0133, "ij"},                   // ligature ij
    {0x0149, "'n"},                   // n preceded by apostrophe
    {0x0152, "OE"},                   // ligature OE
    {0x0153, "oe"},                   // small ligature oe
    {0x02B9, "'"},                    // modifier prime
    {0x02BB, "'"},                    // modifier turned comma
    {0x02BC, "'"},                    // modifier apostrophe
    {0x02C6, "^"},                    // modifier circumflex
    {0x02DC, "~"},                    // small tilde
    {0x1E9E, "SS"},                   // capital sharp s
    {0x2000, " "},                    // en quad
    {0x2001, " "},                    // em quad
    {0x2002, " "},                    // en space
    {0x2003, " "},                    // em space
    {0x2004, " "},                    // three-per-em space
    {0x2005, " "},                    // four-per-em space
    {0x2006, " "},                    // six-per-em space
    {0x2007, " "},                    // figure space
    {0x2008, " "},                    // punctuation space
    {0x2009, " "},                    // thin space
    {0x200A, " "},                    // hair space
    {0x200B, ""},                     // zero width space
    {0x200C, ""},                     // zero width non-joiner
    {0x200D, ""},                     // zero width joiner
    {0x200E, ""},                     // left-to-right mark
    {0x200F, ""},                     // right-to-left mark
    {0x2010, "-"},                    // hyphen
    {0x2011, "-"},                    // non-breaking hyphen
    {0x2012, "-"},                    // figure dash
    {0x2013, "-"},                    // en dash
    {0x2014, "-"},                    // em dash
    {0x2015, "-"},                    // horizontal bar
    {0x2018, "'"},                    // left single quotation mark
    {0x2019, "'"},                    // right single quotation mark
    {0x201A, "'"},                    // single low-9 quotation mark
    {0x201B, "'"},                    // single high-reversed-9 quotation mark
    {0x201C, "\""},                   // left double quotation mark
    {0x201D, "\""},                   // right double quotation mark
    {0x201E, "\""},                   // double low-9 quotation mark
    {0x201F, "\""},                   // double high-reversed-9 quotation mark
    {0x2020, "+"},                    // dagger
    {0x2022, "*"},                    // bullet
    {0x2026, "..."},                  // horizontal ellipsis
    {0x202F, " "},                    // narrow no-break space
    {0x2032, "'"},                    // prime
    {0x2033, "\""},                   // double prime
    {0x2039, "<"},                    // single left-pointing angle quotation mark
    {0x203A, ">"},                    // single right-pointing angle quotation mark
    {0x2044, "/"},                    // fraction slash
    {0x205F, " "},                    // medium mathematical space
    {0x2060, ""},                     // word joiner
    {0x20AC, "EUR"},                  // euro sign
    {0x2122, "TM"},                   // trade mark sign
    {0x2190, "<-"},                   // leftwards arrow
    {0x2192, "->"},                   // rightwards arrow
    {0x2212, "-"},                    // minus sign
    {0x2215, "/"},                    // division slash
    {0x2217, "*"},                    // asterisk operator
    {0x223C, "~"},                    // tilde operator
    {0x2260, "!="},                   // not equal to
    {0x3000, " "},                    // ideographic space
    {0xFEFF, ""},                     // zero width no-break space (byte-order mark)
};
// clang-format on

// The letters of Latin-1 as a base letter and one combining mark (the
// decomposed form that some systems write names in), in order of the pair.
// Outside them, a mark after a letter is dropped: the letter is then the
// plain form that the composed letter would have had.
struct Composition {
  char32_t base;
  char32_t mark;
  char32_t composed;
};
// clang-format off
constexpr Composition kCompositions[] = {
    {U'A', 0x0300, U'\u00C0'},
    {U'A', 0x0301, U'\u00C1'},
    {U'A', 0x0302, U'\u00C2'},
    {U'A', 0x0303, U'\u00C3'},
    {U'A', 0x0308, U'\u00C4'},
    {U'A', 0x030A, U'\u00C5'},
    {U'C', 0x0327, U'\u00C7'},
    {U'E', 0x0300, U'\u00C8'},
    {U'E', 0x0301, U'\u00C9'},
    {U'E', 0x0302, U'\u00CA'},
    {U'E', 0x0308, U'\u00CB'},
    {U'I', 0x0300, U'\u00CC'},
    {U'I', 0x0301, U'\u00CD'},
    {U'I', 0x0302, U'\u00CE'},
    {U'I', 0x0308, U'\u00CF'},
    {U'N', 0x0303, U'\u00D1'},
    {U'O', 0x0300, U'\u00D2'},
    {U'O', 0x0301, U'\u00D3'},
    {U'O', 0x0302, U'\u00D4'},
    {U'O', 0x0303, U'\u00D5'},
    {U'O', 0x0308, U'\u00D6'},
    {U'U', 0x0300, U'\u00D9'},
    {U'U', 0x0301, U'\u00DA'},
    {U'U', 0x0302, U'\u00DB'},
    {U'U', 0x0308, U'\u00DC'},
    {U'Y', 0x0301, U'\u00DD'},
    {U'a', 0x0300, U'\u00E0'},
    {U'a', 0x0301, U'\u00E1'},
    {U'a', 0x0302, U'\u00E2'},
    {U'a', 0x0303, U'\u00E3'},
    {U'a', 0x0308, U'\u00E4'},
    {U'a', 0x030A, U'\u00E5'},
    {U'c', 0x0327, U'\u00E7'},
    {U'e', 0x0300, U'\u00E8'},
    {U'e', 0x0301, U'\u00E9'},
    {U'e', 0x0302, U'\u00EA'},
    {U'e', 0x0308, U'\u00EB'},
    {U'i', 0x0300, U'\u00EC'},
    {U'i', 0x0301, U'\u00ED'},
    {U'i', 0x0302, U'\u00EE'},
    {U'i', 0x0308, U'\u00EF'},
    {U'n', 0x0303, U'\u00F1'},
    {U'o', 0x0300, U'\u00F2'},
    {U'o', 0x0301, U'\u00F3'},
    {U'o', 0x0302, U'\u00F4'},
    {U'o', 0x0303, U'\u00F5'},
    {U'o', 0x0308, U'\u00F6'},
    {U'u', 0x0300, U'\u00F9'},
    {U'u', 0x0301, U'\u00FA'},
    {U'u', 0x0302, U'\u00FB'},
    {U'u', 0x0308, U'\u00FC'},
    {U'y', 0x0301, U'\u00FD'},
    {U'y', 0x0308, U'\u00FF'},
};
// clang-format on

constexpr bool CompositionsInOrder() {
  for (std::size_t i = 1; i < std::size(kCompositions); ++i) {
    const Composition& a = kCompositions[i - 1];
    const Composition& b = kCompositions[i];
    if (a.base > b.base || (a.base == b.base && a.mark >= b.mark)) return false;
  }
  return true;
}
static_assert(CompositionsInOrder(), "the compositions are looked up by halving");

char32_t Compose(char32_t base, char32_t mark) {
  const auto* end = std::end(kCompositions);
  const auto* it =
      std::lower_bound(std::begin(kCompositions), end, Composition{base, mark, 0},
                       [](const Composition& a, const Composition& b) {
                         return a.base < b.base || (a.base == b.base && a.mark < b.mark);
                       });
  return it != end && it->base == base && it->mark == mark ? it->composed : 0;
}

// The combining marks, which stand after the letter they mark.
bool IsCombiningMark(char32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
         (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
         (cp >= 0xFE20 && cp <= 0xFE2F);
}

constexpr bool PlainFormsInOrder() {
  for (std::size_t i = 1; i < std::size(kPlainForms); ++i)
    if (kPlainForms[i - 1].cp >= kPlainForms[i].cp) return false;
  return true;
}
static_assert(PlainFormsInOrder(), "the plain forms are looked up by halving");

}  // namespace

// ---------------------------------------------------------------------------
// UTF-8

Utf8Step DecodeUtf8Char(std::string_view s) {
  Utf8Step step;
  const auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) {
    step.cp = b;
    step.length = 1;
    step.valid = true;
    return step;
  }
  std::size_t len;
  char32_t cp;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
  } else {
    step.length = 1;  // starts no sequence (C0 and C1 only ever start overlong ones)
    return step;
  }
  for (std::size_t j = 1; j < len; ++j) {
    if (j >= s.size()) {
      step.length = s.size();
      step.truncated = true;
      return step;
    }
    const auto c = static_cast<unsigned char>(s[j]);
    if ((c & 0xC0) != 0x80) {
      step.length = j;  // broken off: the byte that breaks it starts afresh
      return step;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  step.length = len;
  // No overlong forms, surrogates or values beyond the Unicode range.
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) ||
      cp > 0x10FFFF)
    return step;
  step.cp = cp;
  step.valid = true;
  return step;
}

bool IsAscii(std::string_view s) {
  // Eight bytes at a time, then the rest.
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, sizeof word);
    any |= word;
  }
  for (; i < s.size(); ++i) any |= static_cast<unsigned char>(s[i]);
  return (any & 0x8080808080808080u) == 0;
}

namespace {

// Where the run of ASCII in s from i on ends: the first byte above 127, or the
// end (eight bytes at a time).
std::size_t AsciiRunEnd(std::string_view s, std::size_t i) {
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, sizeof word);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  while (!s.empty()) {
    if (static_cast<unsigned char>(s[0]) < 0x80) {
      s.remove_prefix(AsciiRunEnd(s, 1));
      continue;
    }
    const Utf8Step step = DecodeUtf8Char(s);
    if (!step.valid) return false;
    s.remove_prefix(step.length);
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// ---------------------------------------------------------------------------
// CP437

char32_t Cp437ToUnicode(std::uint8_t code) { return kGlyphs[code]; }

std::uint8_t UnicodeToCp437(char32_t cp, std::uint8_t fallback) {
  const auto& m = ReverseMap();
  const auto it = m.find(cp);
  return it == m.end() ? fallback : it->second;
}

std::string Cp437ToUtf8(std::string_view cp437, bool keepControls) {
  std::string out;
  out.reserve(cp437.size());
  for (unsigned char c : cp437) {
    if ((c >= 32 && c < 127) || (keepControls && IsTextControl(c)))
      out.push_back(static_cast<char>(c));
    else
      AppendUtf8(out, kGlyphs[c]);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Characters as text in CP437

std::optional<std::string_view> PlainFormOf(char32_t cp) {
  const auto* end = std::end(kPlainForms);
  const auto* it = std::lower_bound(std::begin(kPlainForms), end, cp,
                                    [](const PlainForm& f, char32_t c) { return f.cp < c; });
  if (it != end && it->cp == cp) return it->form;
  for (const BaseLetterRange& range : kBaseLetters) {
    if (cp < range.first || cp - range.first >= range.letters.size()) continue;
    const std::string_view letter = range.letters.substr(cp - range.first, 1);
    if (letter != " ") return letter;
  }
  return std::nullopt;
}

std::span<const BaseLetterRange> BaseLetterRanges() { return kBaseLetters; }

bool AppendCp437Text(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return true;
  }
  const std::uint8_t code = UnicodeToCp437(cp, 0);
  if (code >= 128 && code != 255) {
    out.push_back(static_cast<char>(code));
    return true;
  }
  if (const auto plain = PlainFormOf(cp)) {
    out.append(*plain);
    return true;
  }
  out.push_back('?');
  return false;
}

std::string Utf8ToCp437(std::string_view utf8, std::size_t maxChars) {
  // No character gives more than three for each of its bytes.
  std::string out(std::min(maxChars, 3 * utf8.size()), '\0');
  out.resize(Utf8ToCp437(utf8, out.data(), out.size()));
  return out;
}

namespace {

// The CP437 text of the character at the start of utf8 (not empty) into
// one, with the combining marks after it that compose with it; gives the
// bytes taken. A combining mark left over gives nothing, a byte of an
// invalid sequence "?".
std::size_t CharacterToCp437(std::string_view utf8, std::string& one, bool* untypable = nullptr) {
  one.clear();
  const Utf8Step step = DecodeUtf8Char(utf8);
  if (!step.valid) {
    one.assign(step.length, '?');
    return step.length;
  }
  if (IsCombiningMark(step.cp)) return step.length;
  char32_t cp = step.cp;
  std::size_t taken = step.length;
  while (taken < utf8.size() && static_cast<unsigned char>(utf8[taken]) >= 0x80) {
    const Utf8Step next = DecodeUtf8Char(utf8.substr(taken));
    if (!next.valid || !IsCombiningMark(next.cp)) break;
    const char32_t composed = Compose(cp, next.cp);
    if (composed == 0) break;
    cp = composed;
    taken += next.length;
  }
  const bool typable = AppendCp437Text(one, cp);
  if (untypable) *untypable = !typable;
  return taken;
}

// How many bytes from the start of s are ASCII that no combining mark
// follows: all of them without a byte above 127, else those before the one
// in front of the first such byte.
std::size_t PlainAsciiRun(std::string_view s) {
  const std::size_t i = AsciiRunEnd(s, 0);
  return i == s.size() || i == 0 ? i : i - 1;
}

// Utf8ToCp437 into room bytes; more tells whether characters other than
// blanks were left for want of room.
std::size_t Utf8ToCp437Counted(std::string_view utf8, char* out, std::size_t room, bool* more) {
  std::size_t n = 0;
  std::string one;
  bool left = false;
  while (!utf8.empty() && !left && (n < room || more)) {
    // A run of plain ASCII at once: as much as there is room for, and past
    // the room only whether it holds more than blanks.
    if (const std::size_t run = PlainAsciiRun(utf8); run != 0) {
      const std::size_t k = std::min(run, room - n);
      std::memcpy(out + n, utf8.data(), k);
      n += k;
      left = utf8.substr(k, run - k).find_first_not_of(' ') != std::string_view::npos;
      utf8.remove_prefix(run);
      continue;
    }
    const auto b = static_cast<unsigned char>(utf8[0]);
    // A letter with a combining mark after it (U+0300 to U+036F, the bytes
    // CC and CD in front) goes the way of other characters.
    const bool marked = utf8.size() > 1 && (static_cast<unsigned char>(utf8[1]) & 0xFE) == 0xCC;
    if (b < 0x80 && !marked) {
      if (n < room) {
        out[n++] = static_cast<char>(b);
      } else if (b != ' ') {
        left = true;
      }
      utf8.remove_prefix(1);
      continue;
    }
    utf8.remove_prefix(CharacterToCp437(utf8, one));
    const std::size_t k = std::min(one.size(), room - n);
    std::copy_n(one.data(), k, out + n);
    n += k;
    left = one.find_first_not_of(' ', k) != std::string::npos;
  }
  if (more) *more = left;
  return n;
}

}  // namespace

std::size_t Utf8ToCp437(std::string_view utf8, char* out, std::size_t room) {
  return Utf8ToCp437Counted(utf8, out, room, nullptr);
}

std::string TypedTextToCp437(std::string_view bytes, std::string* leftOut) {
  if (!IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  std::string one;
  while (!bytes.empty()) {
    bool untypable = false;
    const std::size_t taken = CharacterToCp437(bytes, one, &untypable);
    if (untypable) {
      if (leftOut) leftOut->append(bytes.substr(0, taken));
    } else {
      out += one;
    }
    bytes.remove_prefix(taken);
  }
  return out;
}

std::string_view LineToCp437(std::string_view line, std::size_t maxChars, char* to) {
  if (IsAscii(line)) return line.substr(0, maxChars);
  std::string_view judged = line;
  if (line.size() >= Utf8LineBytes(maxChars)) {
    std::size_t k = line.size();
    while (k > 0 && line.size() - k < 3 && (static_cast<unsigned char>(line[k - 1]) & 0xC0) == 0x80)
      --k;
    if (k > 0 && DecodeUtf8Char(line.substr(k - 1)).truncated) judged = line.substr(0, k - 1);
  }
  if (!IsValidUtf8(judged)) return line.substr(0, maxChars);
  return std::string_view(to, Utf8ToCp437(judged, to, maxChars));
}

Cp437Line WholeLineToCp437(std::string_view line, std::size_t maxChars, char* to) {
  if (IsAscii(line) || !IsValidUtf8(line)) {
    const bool more =
        line.size() > maxChars && line.find_first_not_of(' ', maxChars) != std::string_view::npos;
    return {line.substr(0, maxChars), more};
  }
  Cp437Line decoded;
  decoded.text = std::string_view(to, Utf8ToCp437Counted(line, to, maxChars, &decoded.more));
  return decoded;
}

// ---------------------------------------------------------------------------
// Text in the locale's encoding

std::string LocaleToCp437(std::string_view bytes) {
  std::string out;
  std::mbstate_t state{};
  while (!bytes.empty()) {
    const auto b = static_cast<unsigned char>(bytes[0]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      bytes.remove_prefix(1);
      continue;
    }
    wchar_t wc;
    const std::size_t n = std::mbrtowc(&wc, bytes.data(), bytes.size(), &state);
    if (n == 0 || n > bytes.size()) {
      // Not a character of the locale (or cut short): the byte as it is.
      state = std::mbstate_t{};
      out.push_back(static_cast<char>(b));
      bytes.remove_prefix(1);
      continue;
    }
    AppendCp437Text(out, static_cast<char32_t>(wc));
    bytes.remove_prefix(n);
  }
  return out;
}

std::string Cp437ToLocale(std::string_view cp437) {
  std::string out;
  for (unsigned char c : cp437) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char buffer[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t n = std::wcrtomb(buffer, static_cast<wchar_t>(kGlyphs[c]), &state);
    if (n != static_cast<std::size_t>(-1))
      out.append(buffer, n);
    else
      out.push_back(static_cast<char>(c));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Display-safe text

std::string DisplaySafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto caret = [&out](unsigned c) {
    out.push_back('^');
    out.push_back(c == 127 ? '?' : static_cast<char>(c + 64));
  };
  while (!text.empty()) {
    const auto b = static_cast<unsigned char>(text[0]);
    if (b < 32 || b == 127) {
      caret(b);
      text.remove_prefix(1);
      continue;
    }
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      text.remove_prefix(1);
      continue;
    }
    const Utf8Step step = DecodeUtf8Char(text);
    if (step.valid && !(step.cp >= 0x80 && step.cp < 0xA0)) {
      out.append(text.substr(0, step.length));
      text.remove_prefix(step.length);
      continue;
    }
    const std::size_t taken = step.valid ? step.length : 1;
    const unsigned c1 = step.valid ? static_cast<unsigned>(step.cp) : b;
    if (c1 >= 0x80 && c1 < 0xA0) {
      out += "M-";
      caret(c1 - 0x80);
    } else {
      out.push_back(static_cast<char>(b));  // a byte of the locale's own encoding
    }
    text.remove_prefix(taken);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Windows-1252

void AppendWindows1252AsUtf8(std::string& out, std::string_view bytes) {
  // 0x80 to 0x9F; 0 where the code page leaves the byte undefined.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else if (b < 0xA0) {
      const char16_t cp = kHigh[b - 0x80];
      if (cp == 0)
        out.push_back('?');
      else
        AppendUtf8(out, cp);
    } else {
      AppendUtf8(out, b);
    }
  }
}

}  // namespace refshift
