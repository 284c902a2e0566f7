#include "ui/item_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(ItemListNodes, FlagsAndCopyPayload) {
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
  char buffer[4] = {'-', '-', '-', '-'};
  list.CopyPayload(n, buffer);
  EXPECT_EQ(std::string(buffer, 4), "2---");
  list.AddString("");
  list.CopyPayload(list.Last(), buffer);  // no payload: nothing copied
  EXPECT_EQ(std::string(buffer, 4), "2---");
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

}  // namespace
}  // namespace refshift
