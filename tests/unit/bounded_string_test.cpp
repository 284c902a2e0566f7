// Texts of at most N characters: the cut at N, assigning from a view into the
// text itself, copies, and the storage for code that fills it itself.

#include "platform/bounded_string.h"

#include <gtest/gtest.h>

#include <string>

namespace refshift {
namespace {

TEST(BoundedStringTest, AssignAndAppendKeepTheFirstNCharacters) {
  struct Case {
    const char* name;
    std::string first, second, expected;
  };
  const Case cases[] = {
      {"fits", "abc", "de", "abcde"},
      {"assign cut", "abcdefghij", "", "abcdefgh"},
      {"append cut", "abcdef", "ghijk", "abcdefgh"},
      {"append to a full text", "abcdefgh", "x", "abcdefgh"},
      {"bytes pass through", std::string("\0\xff", 2), "\x80", std::string("\0\xff\x80", 3)},
  };
  for (const Case& c : cases) {
    BoundedString<8> t(c.first);
    t += c.second;
    EXPECT_EQ(t.str(), c.expected) << c.name;
    EXPECT_EQ(t.size(), c.expected.size()) << c.name;
  }
}

TEST(BoundedStringTest, TheTextItselfCanBeAssignedAndAppended) {
  BoundedString<10> t("abcdefgh");
  t = t.view().substr(2);  // overlapping: moved to the front
  EXPECT_EQ(t, "cdefgh");
  t += t.view();
  EXPECT_EQ(t, "cdefghcdef");
}

TEST(BoundedStringTest, CopiesAreIndependent) {
  BoundedString<255> a(std::string(200, 'a'));
  BoundedString<255> b = a;
  a = "x";
  EXPECT_EQ(b.size(), 200u);
  EXPECT_EQ(b.str(), std::string(200, 'a'));
  b = a;
  EXPECT_EQ(b, "x");
}

TEST(BoundedStringTest, StorageAndResize) {
  BoundedString<70> t;
  static_assert(BoundedString<70>::kStorage == 80 && BoundedString<255>::kStorage == 256);
  std::string(80, 'z').copy(t.Storage(), 80);
  t.Resize(5);
  EXPECT_EQ(t, "zzzzz");
  t.Resize(100);  // at most N
  EXPECT_EQ(t.size(), 70u);
}

}  // namespace
}  // namespace refshift
