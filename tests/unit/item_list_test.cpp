#include "ui/item_list.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/unit/sanitizer_build.h"

namespace refshift {
namespace {

// Lines "1" to "count", so that every node tells its own number.
void Number(StringList& list, int count) {
  for (int i = 1; i <= count; ++i) EXPECT_EQ(list.AddString(std::to_string(i)), 0);
}

std::vector<std::string> Lines(StringList& list) {
  std::vector<std::string> out;
  for (int i = 1; i <= list.ItemCount(); ++i) out.push_back(list.NodeText(list.NodeAt(i), 0, 0));
  return out;
}

TEST(StringListSlice, CasesOfFromAndTo) {
  StringList list;
  list.AddString("ABCDEFG");
  const std::string longLine = std::string(200, 'x') + std::string(100, 'y');
  list.AddString(longLine);
  ItemNode* abc = list.NodeAt(1);
  ItemNode* wide = list.NodeAt(2);
  struct Case {
    ItemNode* node;
    int from, to;
    std::string expected;
  } cases[] = {
      {abc, 3, 5, "CDE"},
      {abc, 10, 20, ""},
      {abc, 5, 3, "ABCDEFG"},  // from > to: the first 255
      {abc, 0, 0, "ABCDEFG"},
      {abc, -4, -1, "ABCDEFG"},  // negatives count as 0
      {abc, 0, 3, "ABC"},        // from 0 counts as 1
      {abc, 7, 7, "G"},
      {abc, 6, 100, "FG"},
      {abc, 8, 9, ""},
      {wide, 0, 0, longLine.substr(0, 255)},
      {wide, 5, 3, longLine.substr(0, 255)},
      {wide, 10, 400, longLine.substr(9, 255)},  // a span over 255 is cut
      {wide, 0, 300, longLine.substr(0, 254)},   // to = from + 254 before from 0 becomes 1
      {nullptr, 1, 5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.NodeText(c.node, c.from, c.to), c.expected) << c.from << ".." << c.to;
  }
}

TEST(StringListAdd, EmptyLineHasNoPayloadAndLongestTracksLargest) {
  StringList list;
  EXPECT_EQ(list.AddString("hello"), 0);
  EXPECT_EQ(list.AddString(""), 0);
  EXPECT_EQ(list.LongestItem(), 5);
  ItemNode* empty = list.NodeAt(2);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->size, 0);
  EXPECT_EQ(empty->Payload(), nullptr);
  EXPECT_EQ(list.NodeText(empty, 0, 0), "");
  list.AddString("abc");
  EXPECT_EQ(list.LongestItem(), 5);
  list.AddString(std::string(300, 'z'));
  EXPECT_EQ(list.LongestItem(), 300);
  EXPECT_EQ(list.NodeAt(4)->size, 300);  // payload keeps the whole line
}

TEST(ItemListNodes, NodeAtFromEveryAnchorAndBounds) {
  StringList list;
  Number(list, 100);
  EXPECT_EQ(list.ItemCount(), 100);
  EXPECT_EQ(list.Position(), 100);
  EXPECT_EQ(list.NodeAt(0), nullptr);
  EXPECT_EQ(list.NodeAt(101), nullptr);
  EXPECT_EQ(list.NodeAt(-3), nullptr);
  // Current at several places; every n must still give node n, and NodeAt
  // must not move the current node.
  for (int mark : {1, 30, 50, 77, 100}) {
    list.MarkCurrent(list.NodeAt(mark), mark);
    for (int n = 1; n <= 100; ++n) {
      ASSERT_EQ(list.NodeText(list.NodeAt(n), 0, 0), std::to_string(n)) << mark;
    }
    EXPECT_EQ(list.Position(), mark);
    EXPECT_EQ(list.NodeText(list.Current(), 0, 0), std::to_string(mark));
  }
  EXPECT_EQ(list.NodeAt(1), list.First());
  EXPECT_EQ(list.NodeAt(100), list.Last());
}

TEST(ItemListNodes, AddInsertsAfterCurrent) {
  StringList list;
  Number(list, 3);
  list.MarkCurrent(list.NodeAt(1), 1);
  list.AddString("x");
  EXPECT_EQ(list.Position(), 2);
  list.MarkCurrent(list.NodeAt(4), 4);
  list.AddString("y");  // after the last: becomes last
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"1", "x", "2", "3", "y"}));
  EXPECT_EQ(list.Last()->prev->next, list.Last());
  EXPECT_EQ(list.First()->prev, nullptr);
  EXPECT_EQ(list.Last()->next, nullptr);
}

TEST(ItemListNodes, Flags) {
  StringList list;
  Number(list, 2);
  ItemNode* n = list.NodeAt(2);
  EXPECT_FALSE(list.FlagBit(n, 0));
  list.SetFlagBit(n, 0, true);
  list.SetFlagBit(n, 7, true);
  list.SetFlagBit(n, 8, true);  // ignored
  EXPECT_TRUE(list.FlagBit(n, 0));
  EXPECT_TRUE(list.FlagBit(n, 7));
  EXPECT_FALSE(list.FlagBit(n, 8));
  EXPECT_EQ(n->flags, 0x81);
  list.SetFlagBit(n, 0, false);
  EXPECT_EQ(n->flags, 0x80);
}

TEST(ItemListSort, ZeroOrOneNodeKeepsKeyAndDirection) {
  for (int count : {0, 1}) {
    StringList list;
    Number(list, count);
    list.SortList(3, false);
    EXPECT_EQ(list.SortKey(), 0);
    EXPECT_TRUE(list.Ascending());
    EXPECT_TRUE(list.Sorted());
  }
}

TEST(ItemListSort, StringsBothDirectionsWithDifferentSizes) {
  StringList list;
  for (const char* s : {"pear", "", "apple", "fig", "banana", "kiwi", "apple", "\xE9t\xE9"}) {
    list.AddString(s);
  }
  list.NodeAt(1)->flags = 5;  // flags travel with the payload
  list.SortList(1, true);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"", "apple", "apple", "banana", "fig", "kiwi",
                                                   "pear", "\xE9t\xE9"}));
  EXPECT_EQ(list.NodeAt(7)->flags, 5);
  EXPECT_EQ(list.SortKey(), 1);
  EXPECT_TRUE(list.Sorted());
  list.SortList(1, false);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"\xE9t\xE9", "pear", "kiwi", "fig", "banana",
                                                   "apple", "apple", ""}));
  EXPECT_FALSE(list.Ascending());
  for (int i = 1; i <= list.ItemCount(); ++i) {
    const ItemNode* n = list.NodeAt(i);
    EXPECT_EQ(n->size, static_cast<int>(list.NodeText(n, 0, 0).size()));
  }
}

TEST(ItemListClear, KeepsSortStateAndLongest) {
  StringList list;
  list.AddString("bb");
  list.AddString("a");
  list.SortList(1, false);
  list.ClearList();
  EXPECT_EQ(list.ItemCount(), 0);
  EXPECT_EQ(list.Position(), 0);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
  EXPECT_EQ(list.Current(), nullptr);
  EXPECT_EQ(list.NodeAt(1), nullptr);
  EXPECT_EQ(list.SortKey(), 1);
  EXPECT_FALSE(list.Ascending());
  EXPECT_EQ(list.LongestItem(), 2);
  EXPECT_EQ(list.ReservedBytes(), 0u);
  EXPECT_EQ(list.AddString("again"), 0);  // usable after clearing
  EXPECT_EQ(list.Position(), 1);
}

TEST(ItemListMemory, SimulatedShortage) {
  StringList list;
  ItemList::SimulateNoMemory(1, ItemList::kNoNodeMemory);
  EXPECT_EQ(list.AddString("one"), 0);
  EXPECT_EQ(list.AddString("two"), 1);
  EXPECT_EQ(list.ItemCount(), 1);  // nothing changed
  EXPECT_EQ(list.Position(), 1);
  ItemList::SimulateNoMemory(0, ItemList::kNoPayloadMemory);
  EXPECT_EQ(list.AddString("three"), 2);
  ItemList::SimulateNoMemory(0, 0);
  EXPECT_EQ(list.ItemCount(), 2);
  EXPECT_EQ(list.Last()->size, 0);
  EXPECT_EQ(list.Last()->Payload(), nullptr);
  EXPECT_EQ(list.LongestItem(), 3);
  EXPECT_EQ(list.AddString("four"), 0);
}

TEST(ItemListMemory, LargeItemsAndManySmallOnes) {
  StringList list;
  const std::string big(200000, 'q');  // a block beyond the arena's chunk share
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(list.AddString("line of sixty characters"), 0);
  ASSERT_EQ(list.AddString(big), 0);
  ASSERT_EQ(list.AddString("after"), 0);
  EXPECT_EQ(list.NodeAt(20001)->PayloadView(), big);
  EXPECT_EQ(list.NodeText(list.NodeAt(20002), 0, 0), "after");
  EXPECT_EQ(list.NodeText(list.NodeAt(20000), 0, 0), "line of sixty characters");
  // 24 header + 24 payload per small node, plus the chunks' slack.
  EXPECT_LT(list.ReservedBytes(), 20000u * 48u + big.size() + (2u << 20));
}

// Texts laid out one after another in one buffer, with the readable slack
// that AddStrings needs after the last one.
struct PaddedTexts {
  explicit PaddedTexts(const std::vector<std::string>& texts) {
    for (const std::string& t : texts) {
      offsets.push_back(buffer.size());
      buffer += t;
    }
    offsets.push_back(buffer.size());
    buffer.append(StringList::kReadSlack, '#');
  }
  std::size_t Count() const { return offsets.size() - 1; }
  std::string_view Text(std::size_t i) const {
    return std::string_view(buffer).substr(offsets[i], offsets[i + 1] - offsets[i]);
  }
  // A reader for AddStrings over the texts from `from` on; `calls` counts
  // its calls.
  std::function<bool(std::string_view&)> Reader(std::size_t from = 0) {
    next = from;
    calls = 0;
    return [this](std::string_view& text) {
      ++calls;
      if (next >= Count()) return false;
      text = Text(next++);
      return true;
    };
  }
  std::string buffer;
  std::vector<std::size_t> offsets;
  std::size_t next = 0;
  int calls = 0;
};

// Every node, walked forward and backward, against the expected texts.
void ExpectNodes(StringList& list, const std::vector<std::string_view>& expected) {
  ASSERT_EQ(list.ItemCount(), static_cast<std::int32_t>(expected.size()));
  std::size_t i = 0;
  const ItemNode* previous = nullptr;
  for (ItemNode* n = list.First(); n != nullptr; n = n->next, ++i) {
    ASSERT_LT(i, expected.size());
    ASSERT_EQ(n->PayloadView(), expected[i]) << i;
    ASSERT_EQ(n->size, static_cast<std::int32_t>(expected[i].size()));
    ASSERT_EQ(n->HasPayload(), !expected[i].empty());
    ASSERT_EQ(n->prev, previous);
    ASSERT_EQ(n->flags, 0);
    previous = n;
  }
  EXPECT_EQ(i, expected.size());
  EXPECT_EQ(previous, list.Last());
  i = expected.size();
  for (ItemNode* n = list.Last(); n != nullptr; n = n->prev)
    ASSERT_EQ(n->PayloadView(), expected[--i]);
  EXPECT_EQ(i, 0u);
}

TEST(StringListAddStrings, GivesTheListThatAddStringGives) {
  // Sizes around the block copy's steps, the 4-byte rounding and the least
  // room, and beyond 255, over enough lines to grow the arena several times.
  const std::size_t sizes[] = {0,  1,  3,  4,  7,   8,   9,   31,  32,
                               33, 63, 64, 65, 200, 255, 256, 257, 300};
  std::vector<std::string> texts;
  for (int i = 0; texts.size() < 120000; ++i) {
    const std::size_t size = i % 5000 == 4999 ? 70000 : sizes[i % std::size(sizes)];
    std::string t = std::to_string(i) + ":";
    while (t.size() < size) t += static_cast<char>('a' + (t.size() * 7 + i) % 26);
    t.resize(size);
    texts.push_back(t);
  }
  PaddedTexts padded(texts);
  StringList bulk;
  EXPECT_EQ(bulk.AddStrings(padded.Reader()), ItemList::kAdded);
  StringList single;
  for (const std::string& t : texts) ASSERT_EQ(single.AddString(t), ItemList::kAdded);

  std::vector<std::string_view> expected(texts.begin(), texts.end());
  ExpectNodes(bulk, expected);
  EXPECT_EQ(bulk.LongestItem(), single.LongestItem());
  EXPECT_EQ(bulk.Position(), bulk.ItemCount());
  EXPECT_EQ(bulk.Current(), bulk.Last());
  for (std::int32_t n : {1, 2, 17, 5000, 60001, 119999, 120000}) {
    EXPECT_EQ(bulk.NodeText(bulk.NodeAt(n), 0, 0), single.NodeText(single.NodeAt(n), 0, 0)) << n;
  }
  // The arena holds what it was given and little more.
  EXPECT_LE(bulk.ReservedBytes(), single.ReservedBytes());
  // Filling goes on after a bulk fill.
  EXPECT_EQ(bulk.AddString("more"), ItemList::kAdded);
  EXPECT_EQ(bulk.NodeText(bulk.Last(), 0, 0), "more");
  EXPECT_EQ(bulk.Last()->prev->PayloadView(), texts.back());
}

TEST(StringListAddStrings, EmptyListAndCurrentInTheMiddle) {
  PaddedTexts padded({"a", "", "bc"});
  StringList list;
  EXPECT_EQ(list.AddStrings(padded.Reader()), ItemList::kAdded);  // the first node too
  ExpectNodes(list, {"a", "", "bc"});
  EXPECT_EQ(list.LongestItem(), 2);
  // Inserted after the current node, in order, as AddString would.
  list.MarkCurrent(list.NodeAt(1), 1);
  EXPECT_EQ(list.AddStrings(padded.Reader()), ItemList::kAdded);
  ExpectNodes(list, {"a", "a", "", "bc", "", "bc"});
  EXPECT_EQ(list.Position(), 4);
  // Nothing to add.
  EXPECT_EQ(list.AddStrings(padded.Reader(3)), ItemList::kAdded);
  EXPECT_EQ(list.ItemCount(), 6);
}

TEST(StringListAddStrings, StopsAtTheFirstShortage) {
  struct Case {
    int status;
    std::int32_t count;  // nodes after the stop
  } cases[] = {{ItemList::kNoNodeMemory, 3}, {ItemList::kNoPayloadMemory, 4}};
  for (const Case& c : cases) {
    PaddedTexts padded({"one", "two", "three", "four", "five", "six"});
    StringList list;
    list.AddString("zero");
    ItemList::SimulateNoMemory(2, c.status);
    EXPECT_EQ(list.AddStrings(padded.Reader()), c.status);
    ItemList::SimulateNoMemory(0, 0);
    EXPECT_EQ(padded.calls, 3);  // nothing read after the stop
    EXPECT_EQ(list.ItemCount(), c.count);
    EXPECT_EQ(list.NodeText(list.NodeAt(3), 0, 0), "two");
    EXPECT_EQ(list.LongestItem(), 4);
    if (c.status == ItemList::kNoPayloadMemory) {
      EXPECT_EQ(list.Last()->Payload(), nullptr);
    }
  }
}

TEST(StringListAddStrings, AReaderThatThrowsLeavesTheItemsGivenBefore) {
  PaddedTexts padded({"zero", "one", "two", "three"});
  StringList list;
  auto reader = padded.Reader();
  try {
    list.AddStrings([&](std::string_view& text) {
      if (padded.next == 3) throw 7;
      return reader(text);
    });
    FAIL() << "nothing thrown";
  } catch (int) {
  }
  ExpectNodes(list, {"zero", "one", "two"});
  EXPECT_EQ(list.Position(), 3);
  EXPECT_EQ(list.LongestItem(), 4);
  EXPECT_EQ(list.AddString("after"), ItemList::kAdded);
  ExpectNodes(list, {"zero", "one", "two", "after"});
}

// Real lack of memory, under a limit on the address space in a child
// process: AddString reports it, and every node added before stays intact.

// The child's part: limits its address space to what it uses plus 48 MiB,
// fills a list until AddString fails and checks what the list holds; the
// exit code tells the first check that failed.
[[noreturn, maybe_unused]] void FillUnderAddressSpaceLimit() {
  unsigned long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) std::_Exit(3);
  std::fclose(statm);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * 4096 + (rlim_t{48} << 20);
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(4);
  StringList list;
  const std::string line(200, 'x');
  int status;
  std::int32_t added = 0;
  while ((status = list.AddString(line + std::to_string(added))) == ItemList::kAdded) ++added;
  if (added < 1000) std::_Exit(5);
  if (status == ItemList::kNoPayloadMemory) {
    if (list.ItemCount() != added + 1 || list.Last()->Payload() != nullptr) std::_Exit(6);
  } else if (status != ItemList::kNoNodeMemory || list.ItemCount() != added) {
    std::_Exit(7);
  }
  for (std::int32_t n = 1; n <= added; n += 997) {
    if (list.NodeText(list.NodeAt(n), 1, 255) != line + std::to_string(n - 1)) std::_Exit(8);
  }
  std::_Exit(0);
}

TEST(ItemListMemoryDeathTest, AddressSpaceLimitEndsFilling) {
#ifdef REFSHIFT_SANITIZED
  GTEST_SKIP() << "sanitizers need the address space";
#else
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(FillUnderAddressSpaceLimit(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace refshift
