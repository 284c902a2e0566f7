// The one place that knows character encodings: UTF-8 (decoding, validation,
// encoding), the CP437 character set (the glyph of every code as a Unicode
// code point, and back), the plain forms of the characters that CP437 has no
// glyph for (a fixed table of this program's own, the same under every
// locale), text in the locale's encoding (file names), and display-safe text
// (control characters shown visibly, never sent to a terminal raw).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace refshift {

// ---------------------------------------------------------------------------
// UTF-8

// One step of decoding at the start of a text.
struct Utf8Step {
  char32_t cp = 0;         // the code point, when valid
  std::size_t length = 0;  // bytes taken: the character, or the broken piece
  bool valid = false;      // a well-formed character (ASCII included)
  bool truncated = false;  // the text ends inside a sequence that may go on
};

// Decodes the character at the start of s (which is not empty). A byte that
// starts no sequence, and a sequence that is overlong, a surrogate or beyond
// U+10FFFF, are invalid as a whole (length: the lead byte alone, or the
// whole sequence); a sequence broken off by a byte that does not continue it
// is invalid up to that byte; one cut short by the end of s is truncated.
Utf8Step DecodeUtf8Char(std::string_view s);

// Whether the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);
// Whether every byte is below 128.
bool IsAscii(std::string_view bytes);
// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);

// ---------------------------------------------------------------------------
// Windows-1252

// Appends Windows-1252 bytes as UTF-8: 0x80-0x9F by that code page's table
// (the euro sign, curly quotes, dashes ...), its five undefined bytes as "?",
// every other byte as the code point of its value.
void AppendWindows1252AsUtf8(std::string& out, std::string_view bytes);

// ---------------------------------------------------------------------------
// CP437

// Unicode code point of the glyph of a CP437 code (0 shows as a blank,
// 1-31 and 127 as their display glyphs: 16 -> U+25BA, 24 -> U+2191, ...).
char32_t Cp437ToUnicode(std::uint8_t code);
// The CP437 code whose glyph shows a code point (for the screen: 1-31 and
// 127 included), or fallback when there is none.
std::uint8_t UnicodeToCp437(char32_t cp, std::uint8_t fallback = '?');

// CP437 bytes to UTF-8 text. With keepControls (plain text output) bell,
// backspace, tab, LF and CR pass through as themselves; every other control
// code, ESC included, shows its glyph, and 0 a blank.
std::string Cp437ToUtf8(std::string_view cp437, bool keepControls = true);

// ---------------------------------------------------------------------------
// Characters as text in CP437

// The plain form of a character that CP437 has no letter or sign for, from
// the program's own table: letters with marks become their base letter
// (n for U+0144), ligatures their letters, quotes, dashes and spaces their
// ASCII forms, signs such as the copyright sign their spelled-out forms; an
// empty form means the character is left out (soft hyphen, zero-width
// characters). Nothing when the table has no entry.
std::optional<std::string_view> PlainFormOf(char32_t cp);

// The ranges of Latin letters with marks that PlainFormOf gives base letters
// for: one letter a code point from first on, a blank where there is none.
struct BaseLetterRange {
  char32_t first;
  std::string_view letters;
  char32_t Last() const { return first + static_cast<char32_t>(letters.size()) - 1; }
};
std::span<const BaseLetterRange> BaseLetterRanges();

// Appends a character as CP437 text (an import file, a name, a typed key):
// ASCII as itself; a character that CP437 has as a letter or sign (codes
// 128-254) as that code; else its plain form; else "?". The glyphs that CP437
// shows on control codes (1-31, 127) are never given for text, nor 255 (the
// non-breaking space is a blank). False when "?" was given for want of an
// entry.
bool AppendCp437Text(std::string& out, char32_t cp);

// UTF-8 text (valid) as CP437 text, at most maxChars characters of it; the
// characters of the input are never split. A letter followed by a combining
// mark (decomposed text) is the composed letter; a combining mark that
// composes with nothing is left out. A byte of an invalid sequence becomes
// "?".
std::string Utf8ToCp437(std::string_view utf8, std::size_t maxChars = std::string::npos);

// The same into a buffer of room bytes; gives the number of bytes written.
std::size_t Utf8ToCp437(std::string_view utf8, char* out, std::size_t room);

// How many bytes of a line to read for its first chars characters when it
// may be UTF-8: four for each, and one character more.
constexpr std::size_t Utf8LineBytes(std::size_t chars) { return 4 * (chars + 1); }

// A line of a text file (its first bytes: a line that was longer is cut at
// Utf8LineBytes(maxChars) or beyond) as CP437 text of at most maxChars
// characters: when it is valid UTF-8 with a character beyond ASCII, its
// CP437 text, written to to (room for maxChars); any other line (ASCII, or
// not UTF-8: a CP437 or Latin file) is itself, cut to maxChars. A character
// cut in two by the end of a cut line does not make it invalid.
std::string_view LineToCp437(std::string_view line, std::size_t maxChars, char* to);

// A whole line of a text file as CP437 text of at most maxChars characters:
// when the whole line is valid UTF-8 with a character beyond ASCII, its
// CP437 text, written to to (room for maxChars), the characters that are
// left out (soft hyphens, zero-width characters, combining marks that
// compose with no letter) not counted; any other line (ASCII, or not UTF-8:
// a CP437 or Latin file) is itself, cut to maxChars. more tells whether
// characters other than blanks did not fit.
struct Cp437Line {
  std::string_view text;
  bool more = false;
};
Cp437Line WholeLineToCp437(std::string_view line, std::size_t maxChars, char* to);

// Typed text (a subject given on the command line or typed at the keyboard),
// by one rule under every locale: text that is valid UTF-8 is decoded
// (composed, each character as AppendCp437Text gives it), and a character
// that CP437 text cannot hold, not even as a plain form, is left out, as the
// line editor refuses it; leftOut, when given, gets those characters, as
// UTF-8. Other bytes are taken as CP437 as they are.
std::string TypedTextToCp437(std::string_view bytes, std::string* leftOut = nullptr);

// ---------------------------------------------------------------------------
// Text in the locale's encoding (file names), after setlocale

// Text in the locale's encoding (a file name as the directory holds it) as
// CP437 text for the screen: each character the locale decodes goes through
// AppendCp437Text; a byte it does not decode stays the CP437 code of that
// byte (under LANG=C every byte above 127 shows as now).
std::string LocaleToCp437(std::string_view bytes);
// CP437 text (a typed name) in the locale's encoding; a character that the
// locale cannot encode stays the byte it is.
std::string Cp437ToLocale(std::string_view cp437);

// ---------------------------------------------------------------------------
// Display-safe text

// Text in the locale's encoding or UTF-8 with every control character shown
// visibly, so that it can go to a terminal: 0-31 as ^@ to ^_ (ESC as ^[),
// 127 as ^?, the C1 controls (U+0080 to U+009F, and the bytes 0x80 to 0x9F
// that start no valid UTF-8 sequence) as M-^@ to M-^_. Everything else
// passes byte for byte.
std::string DisplaySafe(std::string_view text);

}  // namespace refshift
