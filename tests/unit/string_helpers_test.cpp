// Text and file-name helpers.

#include "convert/string_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace refshift {
namespace {

TEST(BlanksTest, CountsAndLimits) {
  EXPECT_EQ(Blanks(70), std::string(70, ' '));
  EXPECT_EQ(Blanks(1), " ");
  EXPECT_EQ(Blanks(0), "");
  // Negative counts give an empty string, down to the lowest 16-bit value; the highest, 32767, is
  // cut to 255 blanks.
  EXPECT_EQ(Blanks(-5), "");
  EXPECT_EQ(Blanks(-32768), "");
  EXPECT_EQ(Blanks(32767), std::string(255, ' '));
}

TEST(LongToTextTest, ShortestDecimalForm) {
  EXPECT_EQ(LongToText(0), "0");
  EXPECT_EQ(LongToText(7), "7");
  EXPECT_EQ(LongToText(-1), "-1");
  EXPECT_EQ(LongToText(65536), "65536");
  EXPECT_EQ(LongToText(INT32_MAX), "2147483647");
  EXPECT_EQ(LongToText(INT32_MIN), "-2147483648");
  // One more than INT32_MAX, so the argument must not be narrowed to 32 bits; the shift is done in
  // 64 bits for the same reason.
  EXPECT_EQ(LongToText(std::int64_t{1} << 31), "2147483648");
  EXPECT_EQ(LongToText(INT64_MAX), "9223372036854775807");
}

TEST(TrimLeftTest, RemovesControlsAndBlanksInFront) {
  EXPECT_EQ(TrimLeftView(" \t Blood-Pressure Rats "), "Blood-Pressure Rats ");
  EXPECT_EQ(TrimLeftView(std::string("\x01\x1f\x20x", 4)), "x");
  // The length is given because a plain literal would end at its first NUL and leave nothing to
  // trim.
  EXPECT_EQ(TrimLeftView(std::string("\0\0a", 3)), "a");
  EXPECT_EQ(TrimLeftView("   \t"), "");
  EXPECT_EQ(TrimLeftView(""), "");
  EXPECT_EQ(TrimLeftView("abc"), "abc");
  // The literal is split because the hex escape would otherwise take in the a as a further digit.
  EXPECT_EQ(TrimLeftView("\x7f"
                         "a"),
            "\x7f"
            "a");  // 127 is above 32
  // Characters compare as unsigned: 255 held in a signed char would be -1, below 32, and be
  // trimmed.
  EXPECT_EQ(TrimLeftView("\xff a"), "\xff a");
  // 301 characters less the blank leave 300, cut to 255.
  EXPECT_EQ(TrimLeftView(" " + std::string(300, 'y')).size(), 255u);
}

struct ExtensionCase {
  std::string name;
  std::string extension;
  std::string expected;
};

TEST(ForceExtensionTest, Cases) {
  const std::string longName(260, 'n');
  const std::string longPart(70, 'p');
  // Only a dot after the last separator starts an extension, and of several the last counts. The
  // 260-character name fills all 255 places, leaving none for dot and extension.
  const ExtensionCase cases[] = {
      {"OUT", "TVA", "OUT.TVA"},
      {"OUT.TXT", "TVA", "OUT.TVA"},
      {"OUT.", "TVA", "OUT.TVA"},
      {"", "TVA", ""},
      {"out.txt", "TVA", "out.TVA"},  // the name keeps its case
      {"C:\\DATA\\OUT.TXT", "TVA", "C:\\DATA\\OUT.TVA"},
      {"C:\\MY.DIR\\OUT", "TVA", "C:\\MY.DIR\\OUT.TVA"},
      {"/home/ann/my.dir/out", "TVA", "/home/ann/my.dir/out.TVA"},
      {"../out", "TVA", "../out.TVA"},
      {"a.b.c", "TVA", "a.b.TVA"},
      {"OUT", "ABCDEF", "OUT.ABCD"},  // only 4 characters of the extension
      {"OUT", "", "OUT."},
      // A separator long after the dot still marks the dot as a directory's.
      {"d.x" + longPart + "/out", "TVA", "d.x" + longPart + "/out.TVA"},
      {longName, "TVA", std::string(255, 'n')},
  };
  for (const ExtensionCase& c : cases) {
    EXPECT_EQ(ForceExtension(c.name, c.extension), c.expected) << c.name;
  }
}

TEST(FileExistsTest, FilesOnlyNotDirectories) {
  // A writable array, since mkdtemp puts the name it chose in place of the X's.
  char pattern[] = "/tmp/string_helpers_test.XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  const std::string file = dir + "/IN.TXT";
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileExists(file));
  // A device counts as a file, so the test is not for regular files alone.
  EXPECT_TRUE(FileExists("/dev/null"));
  EXPECT_FALSE(FileExists(dir));
  EXPECT_FALSE(FileExists(dir + "/"));
  EXPECT_FALSE(FileExists(dir + "/MISSING.TXT"));
  EXPECT_FALSE(FileExists(file + "/x"));
  EXPECT_FALSE(FileExists(""));
  // Reached after failed checks too, since EXPECT goes on where ASSERT would return.
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace refshift
