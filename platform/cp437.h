// The CP437 character set: the glyph of every code as a Unicode code point,
// and UTF-8 conversions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace refshift {

// Unicode code point of the glyph of a CP437 code (0 shows as a blank,
// 1-31 and 127 as their display glyphs: 16 -> U+25BA, 24 -> U+2191, ...).
char32_t Cp437ToUnicode(std::uint8_t code);
// The CP437 code showing a code point, or fallback when there is none.
std::uint8_t UnicodeToCp437(char32_t cp, std::uint8_t fallback = '?');

// CP437 bytes to UTF-8 text. With keepControls (plain text output) bell,
// backspace, tab, LF and CR pass through as themselves; every other control
// code, ESC included, shows its glyph, and 0 a blank.
std::string Cp437ToUtf8(std::string_view cp437, bool keepControls = true);
// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);
// Whether the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

}  // namespace refshift
