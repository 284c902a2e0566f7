// Padding and text routines of the user interface.
#include "ui/text_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace refshift {
namespace {

// The count is clamped to 0 through 255: zero and negative counts give an empty string, and 300
// gives 255 characters.
TEST(TextUtilsTest, RepeatChar) {
  EXPECT_EQ(RepeatChar(0, 'x'), "");
  EXPECT_EQ(RepeatChar(-2, 'x'), "");
  EXPECT_EQ(RepeatChar(3, 'x'), "xxx");
  EXPECT_EQ(RepeatChar(300, 'x').size(), 255u);
}

TEST(TextUtilsTest, Padding) {
  struct Case {
    std::string text;
    int width;
    std::string right, centre;
  };
  // Centring puts the odd spare character on the right: "ab" in 5 leaves three, one before and two
  // after. PadRight does cut, so width 0 empties "ab".
  const std::vector<Case> cases = {
      {"ab", 5, "ab...", ".ab.."}, {"abc", 6, "abc...", ".abc.."},
      {"abcd", 4, "abcd", "abcd"}, {"abcdef", 4, "abcd", "abcdef"},  // a centred text is never cut
      {"", 3, "...", "..."},       {"ab", 0, "", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + "/" + std::to_string(c.width));
    EXPECT_EQ(PadRight(c.text, c.width, '.'), c.right);
    EXPECT_EQ(PadCentre(c.text, c.width, '.'), c.centre);
  }
}

TEST(TextUtilsTest, StripChar) {
  struct Case {
    std::string mode;
    std::string expected;
  };
  const std::string text = "~~a~b~~";
  // Runs at both ends and a lone one inside make the left, right, both and all modes differ. An
  // unknown or empty mode returns the text as it came.
  const std::vector<Case> cases = {
      {"L", "a~b~~"}, {"l", "a~b~~"}, {"R", "~~a~b"}, {"r", "~~a~b"}, {"B", "a~b"},
      {"b", "a~b"},   {"A", "ab"},    {"a", "ab"},    {"X", text},    {"", text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(StripChar(c.mode, '~', text), c.expected);
  }
  EXPECT_EQ(StripChar("B", '~', "~~~"), "");
  // The text has 27 characters and loses its two tildes; the spaces stay.
  EXPECT_EQ(StripChar("A", '~', "  ~M~  Process Medline file").size(), 25u);
}

TEST(TextUtilsTest, ElideStart) {
  struct Case {
    const char* path;
    int width;
    const char* shown;
  } cases[] = {
      {"/home/me/search-2026/pubmed.txt", 31, "/home/me/search-2026/pubmed.txt"},  // fits
      {"/home/me/search-2026/pubmed.txt", 26, ".../search-2026/pubmed.txt"},
      {"/home/me/search-2026/pubmed.txt", 25, ".../pubmed.txt"},   // whole names only
      {"/home/me/a-very-long-file-name.txt", 12, "...-name.txt"},  // the name keeps its end
      {"/abc/defgh", 3, "fgh"},
      {"/abc/defgh", 0, ""},
  };
  // Dropping "/home/me" gives 3 + 12 + 11 = 26 characters, so 25 loses the next directory too. At
  // width 3 the dots are left out and the last three characters remain.
  for (const Case& c : cases) EXPECT_EQ(ElideStart(c.path, c.width), c.shown) << c.width;
}

}  // namespace
}  // namespace refshift
