#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <string>

namespace refshift {
namespace {

TEST(TextEncoding, GlyphsOfTheThreeRegions) {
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

TEST(TextEncoding, EveryCodeRoundTripsThroughItsGlyph) {
  for (int code = 1; code < 256; ++code) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_EQ(UnicodeToCp437(glyph), code) << code;
  }
  // The blank of code 0 reads back as the ordinary blank.
  EXPECT_EQ(UnicodeToCp437(U' '), ' ');
}

TEST(TextEncoding, CodePointsWithoutGlyphGiveTheFallback) {
  EXPECT_EQ(UnicodeToCp437(U'\u4E2D'), '?');
  EXPECT_EQ(UnicodeToCp437(U'\u20AC', 0), 0);
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);  // beta shares the sharp s
}

TEST(TextEncoding, Utf8OfTextKeepsOnlyTheTextControls) {
  // Bell, backspace, tab, LF and CR stay actions in plain text; every other
  // control (ESC above all) shows its glyph, 0 a blank.
  const std::string text("a\x07\x08\t\n\rb\x1b[2J\x01\x7f\x00z", 15);
  EXPECT_EQ(Cp437ToUtf8(text), "a\x07\x08\t\n\rb\u2190[2J\u263A\u2302 z");
  EXPECT_EQ(Cp437ToUtf8(text, false), "a\u2022\u25D8\u25CB\u25D9\u266Ab\u2190[2J\u263A\u2302 z");
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB \x82t\xE9"), "\u2554\u2550\u2557 \u00E9t\u0398");
}

TEST(TextEncoding, AppendUtf8EncodesEveryLength) {
  std::string s;
  for (char32_t cp : {U'\u0041', U'\u00E9', U'\u2554', U'\U0001F600'}) AppendUtf8(s, cp);
  EXPECT_EQ(s, "A\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80");
  EXPECT_TRUE(IsValidUtf8(s));
}

TEST(TextEncoding, Utf8Validation) {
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

TEST(TextEncoding, DecodingStepByStep) {
  struct Case {
    std::string bytes;
    char32_t cp;
    std::size_t length;
    bool valid, truncated;
  };
  const Case cases[] = {
      {"A", U'A', 1, true, false},
      {"\xC3\xA9x", U'\u00E9', 2, true, false},
      {"\xE2\x80\x9C", U'\u201C', 3, true, false},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true, false},
      {"\xE2\x80", 0, 2, false, true},       // the text ends inside the sequence
      {"\xE2\x80x", 0, 2, false, false},     // broken off by x
      {"\x80z", 0, 1, false, false},         // a lone continuation byte
      {"\xC0\xAF", 0, 1, false, false},      // C0 starts only overlong forms
      {"\xE0\x80\xAF", 0, 3, false, false},  // overlong
      {"\xED\xA0\x80", 0, 3, false, false},  // surrogate
      {"\xF5\x80", 0, 1, false, false},
  };
  for (const Case& c : cases) {
    const Utf8Step step = DecodeUtf8Char(c.bytes);
    EXPECT_EQ(step.valid, c.valid) << c.bytes;
    EXPECT_EQ(step.truncated, c.truncated) << c.bytes;
    EXPECT_EQ(step.length, c.length) << c.bytes;
    if (c.valid) {
      EXPECT_EQ(step.cp, c.cp) << c.bytes;
    }
  }
}

// The characters of today's downloads as they arrive in an import file.
TEST(TextEncoding, CharactersAsCp437Text) {
  struct Case {
    const char* utf8;
    std::string cp437;
  };
  const Case cases[] = {
      // Letters that CP437 has stay themselves; others lose their marks.
      {"\u00F6", "\x94"},
      {"\u00E9", "\x82"},
      {"\u00D6", "\x99"},
      {"\u00F1", "\xA4"},
      {"\u00DF", "\xE1"},
      {"\u0144", "n"},
      {"\u0142", "l"},
      {"\u0141", "L"},
      {"\u017D", "Z"},
      {"\u0151", "o"},
      {"\u00D8", "O"},
      {"\u00F8", "o"},
      {"\u0111", "d"},
      {"\u0110", "D"},
      {"\u010D", "c"},
      {"\u0219", "s"},
      {"\u1EC7", "e"},
      {"\u0153", "oe"},
      {"\u0152", "OE"},
      // Quotes, dashes and the ellipsis.
      {"\u2018", "'"},
      {"\u2019", "'"},
      {"\u201A", "'"},
      {"\u201C", "\""},
      {"\u201D", "\""},
      {"\u201E", "\""},
      {"\u2013", "-"},
      {"\u2014", "-"},
      {"\u2212", "-"},
      {"\u2026", "..."},
      // Signs.
      {"\u00A9", "(C)"},
      {"\u00AE", "(R)"},
      {"\u2122", "TM"},
      {"\u20AC", "EUR"},
      // Spaces become blanks; soft hyphen and zero-width characters go.
      {"\u00A0", " "},
      {"\u2009", " "},
      {"\u202F", " "},
      {"\u00AD", ""},
      {"\u200B", ""},
      {"\u200D", ""},
      {"\uFEFF", ""},
      // Anything else.
      {"\u4E2D", "?"},
      {"\U0001F600", "?"},
      {"\u0085", "?"},  // a C1 control
      // Glyphs that CP437 shows on control codes are no text.
      {"\u263A", "?"},
      {"\u2302", "?"},
      {"\u2022", "*"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

// The ends of every range of the base-letter table, taken from the table
// itself: the first and last two code points give their letters (a blank
// gives none from the range), and the code points just outside a range give
// nothing from it - neither a letter nor an empty form that would drop the
// character.
TEST(TextEncoding, BaseLetterRangesEndWhereTheirLettersEnd) {
  const auto ranges = BaseLetterRanges();
  ASSERT_FALSE(ranges.empty());
  const auto inAnyRange = [&](char32_t cp) {
    for (const BaseLetterRange& r : ranges)
      if (cp >= r.first && cp <= r.Last()) return true;
    return false;
  };
  for (const BaseLetterRange& r : ranges) {
    ASSERT_GE(r.letters.size(), 2u);
    for (const char32_t cp : {r.first, char32_t(r.first + 1), char32_t(r.Last() - 1), r.Last()}) {
      const char letter = r.letters[cp - r.first];
      const auto form = PlainFormOf(cp);
      if (letter == ' ') {
        EXPECT_TRUE(!form || form->size() != 1 ||
                    !std::isalpha(static_cast<unsigned char>((*form)[0])))
            << std::hex << static_cast<unsigned>(cp);
        continue;
      }
      ASSERT_TRUE(form.has_value()) << std::hex << static_cast<unsigned>(cp);
      EXPECT_EQ(*form, std::string(1, letter)) << std::hex << static_cast<unsigned>(cp);
      // As text: its CP437 letter when CP437 has one, else that base letter.
      std::string utf8, expected;
      AppendUtf8(utf8, cp);
      const std::uint8_t glyph = UnicodeToCp437(cp, 0);
      expected = glyph >= 128 && glyph != 255 ? std::string(1, static_cast<char>(glyph))
                                              : std::string(1, letter);
      EXPECT_EQ(Utf8ToCp437(utf8), expected) << std::hex << static_cast<unsigned>(cp);
    }
    for (const char32_t cp : {char32_t(r.first - 1), char32_t(r.Last() + 1)}) {
      if (inAnyRange(cp)) continue;
      const auto form = PlainFormOf(cp);
      EXPECT_FALSE(form.has_value())
          << std::hex << static_cast<unsigned>(cp) << " gives \"" << form.value_or("") << "\"";
    }
  }
}

TEST(TextEncoding, OnlyCharactersWithoutAnEntryAreRefused) {
  std::string out;
  EXPECT_TRUE(AppendCp437Text(out, U'\u0144'));
  EXPECT_TRUE(AppendCp437Text(out, U'\u00AD'));
  EXPECT_FALSE(AppendCp437Text(out, U'\u4E2D'));
  EXPECT_EQ(out, "n?");
  EXPECT_FALSE(PlainFormOf(U'\u4E2D').has_value());
}

TEST(TextEncoding, Cp437TextIsCutByCharactersNeverInsideOne) {
  // "W\u00F6rmann" is 8 bytes and 7 characters; the cut counts characters.
  EXPECT_EQ(Utf8ToCp437("W\u00F6rmann", 2), "W\x94");
  EXPECT_EQ(Utf8ToCp437("a\u00A9b", 3), "a(C");
  char buffer[4];
  EXPECT_EQ(Utf8ToCp437("\u0144\u0142\u00F6\u2026", buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "nl\x94.");
  // Bytes of a broken sequence become "?" each.
  EXPECT_EQ(Utf8ToCp437("a\xE2\x80z"), "a??z");
}

// Lines of a text file as CP437 text: decoded only when valid UTF-8 with a
// character beyond ASCII; a character cut in two by the cut of a long line
// does not count against it.
TEST(TextEncoding, LinesAsCp437Text) {
  std::string e7;
  for (int i = 0; i < 7; ++i) e7 += "\u00E9";
  struct Case {
    std::string line;
    std::size_t maxChars;
    std::string text;
  };
  const Case cases[] = {
      {"plain ASCII", 5, "plain"},
      {"W\u00F6rmann", 255, "W\x94rmann"},
      {"W\x94rmann", 255, "W\x94rmann"},        // CP437: byte for byte
      {"\u00E9\xE9", 255, "\xC3\xA9\xE9"},      // not all UTF-8: byte for byte
      {e7 + "a\xC3", 3, "\x82\x82\x82"},        // cut inside its last character
      {"\u00E9\u00E9\xC3", 3, "\xC3\xA9\xC3"},  // not cut: invalid
  };
  char buffer[255];
  for (const Case& c : cases) {
    ASSERT_EQ(Utf8LineBytes(3), 16u);
    EXPECT_EQ(LineToCp437(c.line, c.maxChars, buffer), c.text) << c.line;
  }
}

// A whole line: judged on all of it, its characters counted as written
// (removed ones not at all), and whether more than blanks did not fit.
TEST(TextEncoding, WholeLinesAsCp437Text) {
  std::string soft;
  for (int i = 0; i < 10; ++i) soft += "\u00AD";
  struct Case {
    std::string line;
    std::size_t maxChars;
    std::string text;
    bool more;
  };
  const Case cases[] = {
      {"plain ASCII", 5, "plain", true},
      {"plain     ", 5, "plain", false},  // blanks at the cut are not missed
      {"\u00FC" + std::string(1100, '0') + "\xFF", 4,
       "\xC3\xBC"
       "00",
       true},
      {"\u00FC" + std::string(1100, '0'), 4,
       "\x81"
       "000",
       true},
      {soft + "abc", 3, "abc", false},
      {"Mo\u0308ller", 255, "M\x94ller", false},
      {"a\u00A9b", 2, "a(", true},         // a plain form cut: its rest is missed
      {"\u0301x\u0301", 255, "x", false},  // marks that compose with nothing
      // Runs of ASCII are taken at once, but for the letter in front of a
      // byte above 127, which may carry a combining mark; past the room
      // they only tell whether more than blanks is left.
      {"Results of the Mo\u0308ller and Mu\u0308ller study", 255,
       "Results of the M\x94ller and M\x81ller study", false},
      {"a long plain run before \u00FC" + std::string(20, ' '), 25, "a long plain run before \x81",
       false},
      {"\u00FC a long plain run past the room", 10, "\x81 a long p", true},
      {"\u00FC short" + std::string(30, ' '), 10, "\x81 short   ", false},
      {"\u00FC room" + std::string(10, ' ') + "x", 9, "\x81 room   ", true},
  };
  char buffer[255];
  for (const Case& c : cases) {
    const Cp437Line line = WholeLineToCp437(c.line, c.maxChars, buffer);
    EXPECT_EQ(line.text, c.text) << c.line.substr(0, 20);
    EXPECT_EQ(line.more, c.more) << c.line.substr(0, 20);
  }
}

// Typed text by one rule under every locale: UTF-8 when it is valid, a
// character without a code page 437 form left out and named, other bytes as
// code page 437.
TEST(TextEncoding, TypedTextAsCp437Text) {
  std::string left;
  EXPECT_EQ(TypedTextToCp437("Jose\u0301 \u0418\u0432 \u0153", &left), "Jos\x82  oe");
  EXPECT_EQ(left, "\u0418\u0432");
  left.clear();
  EXPECT_EQ(TypedTextToCp437("Caf\xE9 \x81", &left), "Caf\xE9 \x81");
  EXPECT_EQ(left, "");
}

TEST(TextEncoding, ControlCharactersAreShownVisibly) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain.txt", "plain.txt"},
      {"E\x1b[2Jx.TXT", "E^[[2Jx.TXT"},
      {"a\nb\rc\td", "a^Jb^Mc^Id"},
      {std::string("\x00\x7f", 2), "^@^?"},
      {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},  // UTF-8 passes
      {"\xC2\x9B"
       "2J",
       "M-^[2J"},  // U+009B, CSI
      {"\x9B"
       "2J",
       "M-^[2J"},                      // the byte 0x9B outside UTF-8
      {"caf\xE9.txt", "caf\xE9.txt"},  // a Latin byte above the C1 range
  };
  for (const Case& c : cases) EXPECT_EQ(DisplaySafe(c.text), c.shown) << c.text;
}

// Runs the body in the named locale when the machine has it.
class InLocale {
 public:
  explicit InLocale(const char* name) { ok_ = std::setlocale(LC_ALL, name) != nullptr; }
  ~InLocale() { std::setlocale(LC_ALL, "C"); }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

TEST(TextEncoding, NamesInTheLocalesEncoding) {
  {
    InLocale utf8("C.UTF-8");
    if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
    EXPECT_EQ(LocaleToCp437("caf\xC3\xA9.txt"), "caf\x82.txt");
    EXPECT_EQ(LocaleToCp437("Kami\xC5\x84ska"), "Kaminska");
    EXPECT_EQ(LocaleToCp437("caf\xE9.txt"), "caf\xE9.txt");  // not UTF-8: bytes as they are
    EXPECT_EQ(Cp437ToLocale("\xA4\x82.TVA"), "\xC3\xB1\xC3\xA9.TVA");
  }
  // Under LANG=C every byte stays what it is, both ways.
  EXPECT_EQ(LocaleToCp437("caf\xC3\xA9.txt"), "caf\xC3\xA9.txt");
  EXPECT_EQ(Cp437ToLocale("\xA4\x82.TVA"), "\xA4\x82.TVA");
}

}  // namespace
}  // namespace refshift
