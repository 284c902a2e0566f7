// The storage of the line-tagged readers: a field's text as its lines come
// (joined, kept within a limit, decoded whole) and the strings of names kept
// from one citation to the next.

#include "convert/field_buffers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace refshift {
namespace {

struct Taken {
  std::string text;
  bool shortened = false;
};

Taken TakeLines(const std::vector<std::string>& lines, std::size_t limit, bool cut = false) {
  FieldBuffer field;
  field.Start(limit, lines.empty() ? std::string() : lines[0], cut);
  for (std::size_t i = 1; i < lines.size(); ++i) field.Continue(lines[i], false);
  Citation citation;
  Taken taken;
  taken.text = field.Take(citation);
  taken.shortened = citation.shortened;
  return taken;
}

TEST(FieldBuffer, JoinsLinesAndDecodesTheFieldWhole) {
  struct Case {
    std::vector<std::string> lines;
    std::string text;
  };
  const Case cases[] = {
      {{"one"}, "one"},
      {{"one", "two", "three"}, "one\ntwo\nthree"},
      {{"", "two"}, "two"},  // nothing before: no line feed
      {{"M\xC3\xBCller"}, "M\xC3\xBCller"},
      // One byte that is not UTF-8 makes the whole field Windows-1252, the
      // lines that were valid UTF-8 too.
      {{"M\xC3\xBCller", "Caf\xE9"}, "M\xC3\x83\xC2\xBCller\nCaf\xC3\xA9"},
      {{"Caf\xE9 au lait, a text that is longer than thirty-two bytes"},
       "Caf\xC3\xA9 au lait, a text that is longer than thirty-two bytes"},
      {{"\x81"}, "?"},  // undefined in Windows-1252
  };
  for (const Case& c : cases) {
    const Taken taken = TakeLines(c.lines, 4096);
    EXPECT_EQ(taken.text, c.text) << c.lines[0];
    EXPECT_FALSE(taken.shortened);
  }
}

TEST(FieldBuffer, SeesAByteAbove127WhereverItStands) {
  // Texts of 1 to 80 bytes with one Windows-1252 byte at each place: every
  // one is decoded.
  for (std::size_t size = 1; size <= 80; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      std::string text(size, 'a');
      text[at] = '\xE9';
      std::string expected = text;
      expected.replace(at, 1, "\xC3\xA9");
      EXPECT_EQ(TakeLines({text}, 4096).text, expected) << size << " " << at;
    }
  }
}

TEST(FieldBuffer, KeepsWithinItsLimit) {
  // Cut at a character, the citation shortened.
  const Taken cut = TakeLines({"abc\xC3\xA9xyz"}, 4);
  EXPECT_EQ(cut.text, "abc");
  EXPECT_TRUE(cut.shortened);
  // Only blanks beyond the limit: not shortened.
  const Taken blanks = TakeLines({"abcd   "}, 4);
  EXPECT_EQ(blanks.text, "abcd");
  EXPECT_FALSE(blanks.shortened);
  // A continuation line beyond the limit.
  const Taken later = TakeLines({"abcd", "efgh"}, 6);
  EXPECT_EQ(later.text, "abcd\ne");
  EXPECT_TRUE(later.shortened);
  // A line that the input cut.
  EXPECT_TRUE(TakeLines({"abc"}, 4096, true).shortened);
  // A cut with the kept part ASCII and the dropped part not.
  EXPECT_EQ(TakeLines({"abcd\xE9"}, 4).text, "abcd");
}

TEST(FieldBuffer, AFieldNotConvertedKeepsNothing) {
  FieldBuffer field;
  field.Start(0, "text", true);
  field.Continue("more", true);
  EXPECT_TRUE(field.IsOpen());
  EXPECT_FALSE(field.Keeps());
  Citation citation;
  EXPECT_EQ(field.Take(citation), "");
  EXPECT_FALSE(citation.shortened);
  EXPECT_FALSE(field.IsOpen());
}

}  // namespace
}  // namespace refshift
