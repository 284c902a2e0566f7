// Text and file-name helpers.

#include "convert/string_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace refshift {
namespace {

TEST(BlanksTest, CountsAndLimits) {
  EXPECT_EQ(Blanks(70), std::string(70, ' '));
  EXPECT_EQ(Blanks(1), " ");
  EXPECT_EQ(Blanks(0), "");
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
  EXPECT_EQ(LongToText(std::int64_t{1} << 31), "2147483648");
  EXPECT_EQ(LongToText(INT64_MAX), "9223372036854775807");
}

TEST(TrimLeftTest, RemovesControlsAndBlanksInFront) {
  EXPECT_EQ(TrimLeft(" \t Blood-Pressure Rats "), "Blood-Pressure Rats ");
  EXPECT_EQ(TrimLeft(std::string("\x01\x1f\x20x", 4)), "x");
  EXPECT_EQ(TrimLeft(std::string("\0\0a", 3)), "a");
  EXPECT_EQ(TrimLeft("   \t"), "");
  EXPECT_EQ(TrimLeft(""), "");
  EXPECT_EQ(TrimLeft("abc"), "abc");
  EXPECT_EQ(TrimLeft("\x7f"
                     "a"),
            "\x7f"
            "a");  // 127 is above 32
  EXPECT_EQ(TrimLeft("\xff a"), "\xff a");
  EXPECT_EQ(TrimLeft(" " + std::string(300, 'y')).size(), 255u);
}

// The built-in code page 437 table, written out independently of the code.
std::map<int, int> ExpectedAccentTable() {
  return {{129, 154}, {130, 69},  {131, 65}, {132, 142}, {133, 65}, {134, 143}, {135, 128},
          {136, 69},  {137, 69},  {138, 69}, {139, 73},  {140, 73}, {141, 73},  {145, 146},
          {147, 79},  {148, 153}, {149, 79}, {150, 85},  {151, 85}, {152, 89},  {160, 65},
          {161, 73},  {162, 79},  {163, 85}, {164, 165}};
}

TEST(UpperCaseTest, BuiltInTableForEveryCharacter) {
  const std::map<int, int> accents = ExpectedAccentTable();
  for (int c = 0; c < 256; ++c) {
    int expected = c;
    if (c >= 'a' && c <= 'z') expected = c - 'a' + 'A';
    if (auto it = accents.find(c); it != accents.end()) expected = it->second;
    EXPECT_EQ(UpperCaseBuiltIn(static_cast<unsigned char>(c)), expected) << "character " << c;
    const std::string one(1, static_cast<char>(c));
    EXPECT_EQ(UpperCaseBuiltIn(one), std::string(1, static_cast<char>(expected))) << c;
  }
}

TEST(UpperCaseTest, TextsThroughTheBuiltInTable) {
  EXPECT_EQ(UpperCaseBuiltIn("c:\\data\\medline.txt"), "C:\\DATA\\MEDLINE.TXT");
  EXPECT_EQ(UpperCaseBuiltIn("\x82"), "E");     // e acute loses its accent
  EXPECT_EQ(UpperCaseBuiltIn("\x84"), "\x8e");  // a umlaut becomes A umlaut
  EXPECT_EQ(UpperCaseBuiltIn(std::string(300, 'a')), std::string(255, 'A'));
}

class LocaleGuard {
 public:
  explicit LocaleGuard(const char* name) { ok_ = std::setlocale(LC_ALL, name) != nullptr; }
  ~LocaleGuard() {
    std::setlocale(LC_ALL, "C");
    InitCaseMap();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

TEST(UpperCaseTest, CLocaleUsesTheBuiltInTable) {
  LocaleGuard locale("C");
  InitCaseMap();
  EXPECT_FALSE(CaseMapUsesLocale());
  EXPECT_EQ(UpperCase("out.tva \x82\x84"), "OUT.TVA E\x8e");
}

TEST(UpperCaseTest, Utf8LocaleUpperCasesValidUtf8ByCharacter) {
  LocaleGuard locale("C.UTF-8");
  if (!locale.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  InitCaseMap();
  EXPECT_TRUE(CaseMapUsesLocale());
  EXPECT_EQ(UpperCase("/home/ann/\xc3\xa9tude \xc3\xa4rzte.txt"),
            "/HOME/ANN/\xc3\x89TUDE \xc3\x84RZTE.TXT");
  // Not valid UTF-8: the built-in table, byte by byte.
  EXPECT_EQ(UpperCase("caf\x82"), "CAFE");
  // Bounded to 255 bytes without cutting a character in two.
  std::string many;
  for (int i = 0; i < 200; ++i) many += "\xc3\xa9";
  const std::string upper = UpperCase(many);
  EXPECT_EQ(upper.size(), 254u);
  EXPECT_EQ(upper.substr(0, 2), "\xc3\x89");
}

struct ExtensionCase {
  std::string name;
  std::string extension;
  std::string expected;
};

TEST(ForceExtensionTest, Cases) {
  const std::string longName(260, 'n');
  const std::string longPart(70, 'p');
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
  char pattern[] = "/tmp/string_helpers_test.XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  const std::string file = dir + "/IN.TXT";
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists("/dev/null"));
  EXPECT_FALSE(FileExists(dir));
  EXPECT_FALSE(FileExists(dir + "/"));
  EXPECT_FALSE(FileExists(dir + "/MISSING.TXT"));
  EXPECT_FALSE(FileExists(file + "/x"));
  EXPECT_FALSE(FileExists(""));
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace refshift
