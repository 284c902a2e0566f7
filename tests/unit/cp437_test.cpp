#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace refshift {
namespace {

TEST(Cp437, GlyphsOfTheThreeRegions) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x08, U'\u25D8'}, {0x0D, U'\u266A'},
      {0x10, U'\u25BA'}, {0x11, U'\u25C4'}, {0x18, U'\u2191'}, {0x19, U'\u2193'}, {0x1A, U'\u2192'},
      {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {'A', U'A'},       {'~', U'~'},       {0x7F, U'\u2302'},
      {0x80, U'\u00C7'}, {0x82, U'\u00E9'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'},
      {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'},
      {0xDF, U'\u2580'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xFB, U'\u221A'}, {0xFE, U'\u25A0'},
      {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, EveryCodeRoundTripsThroughItsGlyph) {
  for (int code = 1; code < 256; ++code) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_EQ(UnicodeToCp437(glyph), code) << code;
  }
  // The blank of code 0 reads back as the ordinary blank.
  EXPECT_EQ(UnicodeToCp437(U' '), ' ');
}

TEST(Cp437, CodePointsWithoutGlyphGiveTheFallback) {
  EXPECT_EQ(UnicodeToCp437(U'\u4E2D'), '?');
  EXPECT_EQ(UnicodeToCp437(U'\u20AC', 0), 0);
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);  // beta shares the sharp s
}

TEST(Cp437, Utf8OfTextKeepsOnlyTheTextControls) {
  // Bell, backspace, tab, LF and CR stay actions in plain text; every other
  // control (ESC above all) shows its glyph, 0 a blank.
  const std::string text("a\x07\x08\t\n\rb\x1b[2J\x01\x7f\x00z", 15);
  EXPECT_EQ(Cp437ToUtf8(text), "a\x07\x08\t\n\rb\u2190[2J\u263A\u2302 z");
  EXPECT_EQ(Cp437ToUtf8(text, false), "a\u2022\u25D8\u25CB\u25D9\u266Ab\u2190[2J\u263A\u2302 z");
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB \x82t\xE9"), "\u2554\u2550\u2557 \u00E9t\u0398");
}

TEST(Cp437, AppendUtf8EncodesEveryLength) {
  std::string s;
  for (char32_t cp : {U'\u0041', U'\u00E9', U'\u2554', U'\U0001F600'}) AppendUtf8(s, cp);
  EXPECT_EQ(s, "A\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80");
  EXPECT_TRUE(IsValidUtf8(s));
}

TEST(Cp437, Utf8Validation) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC3", false},              // cut short
      {"\xE2\x95", false},          // cut short
      {"\xC0\xAF", false},          // overlong slash
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\x80", false},              // lone continuation
      {"\xC3\x28", false},          // continuation missing
      {"\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

}  // namespace
}  // namespace refshift
