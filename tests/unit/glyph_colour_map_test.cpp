// How cells are shown on a terminal: the style of each attribute in the
// three colour modes, the colour pairs behind them, the glyphs and their
// stand-ins, and printed text in the locale's encoding.
#include "platform/glyph_colour_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <ostream>
#include <set>
#include <string>

namespace refshift {

void PrintTo(const CellStyle& s, std::ostream* os) {
  *os << "{pair " << s.pair << (s.bold ? " bold" : "") << (s.dim ? " dim" : "")
      << (s.reverse ? " reverse" : "") << (s.blank ? " blank" : "") << "}";
}

namespace {

struct StyleCase {
  Attr attr;
  CellStyle style;
};

void ExpectStyles(ColourMode mode, bool hasDim, std::initializer_list<StyleCase> cases) {
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "attribute 0x" << std::hex << int{c.attr});
    EXPECT_EQ(StyleFor(c.attr, mode, hasDim), c.style);
  }
}

TEST(GlyphColourMapTest, SixteenColoursGiveEveryAttributeItsOwnPair) {
  ExpectStyles(ColourMode::kSixteen, true,
               {
                   {0x00, {.pair = 1}},
                   {0x07, {.pair = 8}},
                   {0x08, {.pair = 9}},
                   {0x1E, {.pair = 31}},
                   {0x4F, {.pair = 80}},
                   {0x70, {.pair = 113}},
                   {0x7F, {.pair = 128}},
                   // The blink bit is not shown.
                   {0x9E, {.pair = 31}},
                   {0xFF, {.pair = 128}},
               });
}

TEST(GlyphColourMapTest, EightColoursShowBrightForegroundsBold) {
  ExpectStyles(ColourMode::kEight, true,
               {
                   {0x07, {.pair = 7}},
                   {0x0F, {.bold = true, .pair = 7}},
                   {0x01, {.pair = 1}},
                   {0x09, {.bold = true, .pair = 1}},
                   {0x1E, {.bold = true, .pair = 14}},
                   {0x18, {.bold = true, .pair = 8}},
                   {0x4F, {.bold = true, .pair = 39}},
                   {0x30, {.pair = 24}},
                   {0x70, {.pair = 56}},
                   {0x7F, {.bold = true, .pair = 63}},
                   // Black on black has no pair of its own: a blank, and dark
                   // grey dim, in pair 7.
                   {0x00, {.pair = 7, .blank = true}},
                   {0x08, {.dim = true, .pair = 7}},
                   // The blink bit is not shown.
                   {0x9E, {.bold = true, .pair = 14}},
                   {0xF0, {.pair = 56}},
                   {0x80, {.pair = 7, .blank = true}},
               });
  // Without dim, dark grey on black is plain light grey.
  ExpectStyles(ColourMode::kEight, false,
               {
                   {0x08, {.pair = 7}},
                   {0x0F, {.bold = true, .pair = 7}},
               });
}

TEST(GlyphColourMapTest, MonochromeShowsAttributesAsBoldDimAndReverse) {
  for (bool hasDim : {true, false}) {
    SCOPED_TRACE(hasDim ? "with dim" : "without dim");
    ExpectStyles(ColourMode::kMono, hasDim,
                 {
                     {0x07, {}},
                     {0x0F, {.bold = true}},
                     {0x08, {.dim = true}},
                     {0x1E, {.bold = true}},
                     {0x19, {.bold = true}},
                     // A light ground, or black on any coloured one.
                     {0x70, {.reverse = true}},
                     {0x7F, {.bold = true, .reverse = true}},
                     {0x78, {.dim = true, .reverse = true}},
                     {0x10, {.reverse = true}},
                     {0x40, {.reverse = true}},
                     // Text in the colour of its ground is not seen.
                     {0x00, {.blank = true}},
                     {0x11, {.blank = true}},
                     {0x77, {.reverse = true, .blank = true}},
                     {0xF7, {.reverse = true, .blank = true}},
                 });
  }
}

TEST(GlyphColourMapTest, EveryPairShowsTheColoursOfTheAttributesThatUseIt) {
  EXPECT_TRUE(ColourPairsFor(ColourMode::kMono).empty());
  struct ModeCase {
    ColourMode mode;
    std::size_t pairs;
    int foregroundMask;  // the foreground bits a pair shows
  };
  for (const ModeCase& m :
       {ModeCase{ColourMode::kSixteen, 128, 15}, ModeCase{ColourMode::kVga256, 128, 15},
        ModeCase{ColourMode::kRgb, 128, 15}, ModeCase{ColourMode::kEight, 63, 7}}) {
    SCOPED_TRACE(static_cast<int>(m.mode));
    const std::vector<ColourPair> pairs = ColourPairsFor(m.mode);
    EXPECT_EQ(pairs.size(), m.pairs);
    std::set<short> numbers;
    for (const ColourPair& p : pairs) {
      EXPECT_GT(p.pair, 0);
      EXPECT_TRUE(numbers.insert(p.pair).second) << "pair " << p.pair << " set twice";
    }
    for (int a = 0; a < 256; ++a) {
      const CellStyle s = StyleFor(static_cast<Attr>(a), m.mode, true);
      SCOPED_TRACE(::testing::Message() << "attribute 0x" << std::hex << a);
      const auto it = std::find_if(pairs.begin(), pairs.end(),
                                   [&](const ColourPair& p) { return p.pair == s.pair; });
      ASSERT_NE(it, pairs.end()) << "pair " << s.pair << " is not set up";
      const bool blackOnBlack = m.mode == ColourMode::kEight && (a & 0x77) == 0;
      // Black on black in eight colours borrows pair 7 (light grey on black).
      const int fg = blackOnBlack ? 7 : a & m.foregroundMask;
      EXPECT_EQ(it->foreground, ModeColour(fg, m.mode));
      EXPECT_EQ(it->background, ModeColour((a >> 4) & 7, m.mode));
    }
  }
}

TEST(GlyphColourMapTest, TextColoursMapToTheTerminalsNumbers) {
  // Black, blue, green, cyan, red, magenta, brown, light grey, then bright.
  const short expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(TerminalColour(c), expected[c]) << "colour " << c;
}

// The VGA palette in which the screens were made, and the nearest colour of
// a 256-colour terminal to each value (its 6 x 6 x 6 cube has the levels 0,
// 95, 135, 175, 215 and 255, its grey ramp 8 to 238 in steps of 10): light
// grey is 248 (#a8a8a8), not the terminal's own colour 7, which is often
// hard to tell from white.
TEST(GlyphColourMapTest, TheSixteenColoursInTheVgaPalette) {
  struct Case {
    int colour;
    int rgb;
    int nearest256;
  };
  const Case cases[] = {
      {0, 0x000000, 16},   {1, 0x0000AA, 19},   {2, 0x00AA00, 34},   {3, 0x00AAAA, 37},
      {4, 0xAA0000, 124},  {5, 0xAA00AA, 127},  {6, 0xAA5500, 130},  {7, 0xAAAAAA, 248},
      {8, 0x555555, 240},  {9, 0x5555FF, 63},   {10, 0x55FF55, 83},  {11, 0x55FFFF, 87},
      {12, 0xFF5555, 203}, {13, 0xFF55FF, 207}, {14, 0xFFFF55, 227}, {15, 0xFFFFFF, 231},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    EXPECT_EQ(VgaRgb(c.colour), c.rgb);
    EXPECT_EQ(Vga256Colour(c.colour), c.nearest256);
    EXPECT_EQ(ModeColour(c.colour, ColourMode::kVga256), c.nearest256);
    EXPECT_EQ(ModeColour(c.colour, ColourMode::kRgb), c.rgb);
    EXPECT_EQ(ModeColour(c.colour, ColourMode::kSixteen), TerminalColour(c.colour));
    EXPECT_EQ(ModeColour(c.colour, ColourMode::kEight), TerminalColour(c.colour));
  }
}

TEST(GlyphColourMapTest, ColourModeFollowsTheColoursAndPairsOfTheTerminal) {
  struct Case {
    bool hasColours;
    int colours, pairs;
    bool direct;
    ColourMode mode;
  };
  constexpr int kDirect = 1 << 24;
  const Case cases[] = {
      {false, 256, 32767, false, ColourMode::kMono},
      {true, 256, 32767, false, ColourMode::kVga256},
      {true, 256, 129, true, ColourMode::kVga256},  // said to be direct, yet 256 colours
      {true, kDirect, 65536, true, ColourMode::kRgb},
      {true, kDirect, 65536, false, ColourMode::kVga256},
      {true, 88, 129, false, ColourMode::kSixteen},
      {true, 16, 129, false, ColourMode::kSixteen},
      {true, 16, 128, false, ColourMode::kEight},
      {true, 8, 64, false, ColourMode::kEight},
      {true, 256, 64, false, ColourMode::kEight},
      {true, 8, 63, false, ColourMode::kMono},
      {true, 2, 64, false, ColourMode::kMono},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.hasColours << " " << c.colours << " " << c.pairs << " " << c.direct);
    EXPECT_EQ(ColourModeFor(c.hasColours, c.colours, c.pairs, c.direct), c.mode);
  }
}

TEST(GlyphColourMapTest, FallbacksUseLineDrawingOrPlainAscii) {
  struct Case {
    std::uint8_t code;
    GlyphFallback fallback;
  };
  const Case cases[] = {
      {0x00, {0, ' '}},   {0x04, {'`', '*'}}, {0x07, {'~', '*'}}, {0x18, {'-', '^'}},
      {0x1A, {'+', '>'}}, {'A', {0, 'A'}},    {'~', {0, '~'}},    {0x7F, {0, '^'}},
      {0x82, {0, 'e'}},   {0x9C, {'}', 'L'}}, {0xB0, {'a', '#'}}, {0xB3, {'x', '|'}},
      {0xBA, {'x', '|'}}, {0xC4, {'q', '-'}}, {0xCD, {'q', '='}}, {0xC9, {'l', '+'}},
      {0xDA, {'l', '+'}}, {0xD9, {'j', '+'}}, {0xDB, {'0', '#'}}, {0xE1, {0, 'B'}},
      {0xE3, {'{', 'p'}}, {0xF1, {'g', '+'}}, {0xF8, {'f', 'o'}}, {0xFA, {'~', '.'}},
      {0xFF, {0, ' '}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << int{c.code});
    EXPECT_EQ(FallbackFor(c.code), c.fallback);
  }
  for (int code = 0; code < 256; ++code)
    EXPECT_NE(FallbackFor(static_cast<std::uint8_t>(code)).ascii, '\0') << "code " << code;
}

TEST(GlyphColourMapTest, GlyphsAreShownAsThemselvesWhereTheLocaleShowsThem) {
  const LocaleShowsFn all = [](char32_t) { return true; };
  const LocaleShowsFn none = [](char32_t) { return false; };
  EXPECT_EQ(ChooseGlyph(0xC9, all), (GlyphChoice{U'\u2554', {}}));
  EXPECT_EQ(ChooseGlyph(0xC9, none), (GlyphChoice{0, {'l', '+'}}));
  EXPECT_EQ(ChooseGlyph(0x01, all), (GlyphChoice{U'\u263A', {}}));
  EXPECT_EQ(ChooseGlyph('A', all), (GlyphChoice{U'A', {}}));
  EXPECT_EQ(ChooseGlyph('A', none), (GlyphChoice{0, {0, 'A'}}));
  // Code 0 is a blank whatever the locale shows.
  EXPECT_EQ(ChooseGlyph(0x00, all), (GlyphChoice{U' ', {}}));
  EXPECT_EQ(ChooseGlyph(0x00, none), (GlyphChoice{0, {0, ' '}}));
}

class GlyphColourMapLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { was_ = std::setlocale(LC_CTYPE, nullptr); }
  void TearDown() override { std::setlocale(LC_CTYPE, was_.c_str()); }
  std::string was_;
};

TEST_F(GlyphColourMapLocaleTest, TextForLocaleKeepsUtf8WhereTheLocaleIsUtf8) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  EXPECT_EQ(TextForLocale("W\xC3\xB6rmann \xE2\x95\x90 \xE6\x97\xA5"),
            "W\xC3\xB6rmann \xE2\x95\x90 \xE6\x97\xA5");
  EXPECT_TRUE(LocaleShowsInOneColumn(U'\u2554'));
}

TEST_F(GlyphColourMapLocaleTest, TextForLocaleUsesTheScreensStandInsElsewhere) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  // A CP437 character by its fallback, one without a plain form as ?,
  // ASCII and bytes that are not UTF-8 as they are.
  EXPECT_EQ(TextForLocale("W\xC3\xB6rmann \xE2\x95\x90\xE2\x94\x82 \xE6\x97\xA5 a\xFF"),
            "Wormann =| ? a\xFF");
  EXPECT_FALSE(LocaleShowsInOneColumn(U'\u2554'));
  EXPECT_TRUE(LocaleShowsInOneColumn(U'A'));
}

}  // namespace
}  // namespace refshift
