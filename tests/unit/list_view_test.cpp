// The list engine driven by keys through its own run, over layouts of one
// and of several columns (with and without a narrow last column) and item
// counts around every page boundary. What it shows is read back from the
// screen after every key, so that the checks hold whatever draws the cells.
#include "ui/list_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/screen_picture.h"
#include "tests/unit/ui_test_support.h"

namespace refshift {
namespace {

// Where the list's window stands: frame style 1, so the cells start one
// cell inside the frame.
constexpr int kLeft = 5, kTop = 3;

struct ListLayout {
  const char* name;
  int insideWidth, insideHeight;
  int columnWidth;  // 0: one column as wide as the inside
  // What that gives (worked out here from the sizes, not asked of the list).
  int rows, usableColumns;
  bool narrowLast;  // a last column narrower than the others, shown, never entered by Down
};

const ListLayout kLayouts[] = {
    {"one column of five rows", 20, 5, 0, 5, 1, false},
    {"one column of one row", 20, 1, 0, 1, 1, false},
    {"three columns of four rows", 30, 4, 10, 4, 3, false},
    {"two columns and a narrow one", 24, 4, 10, 4, 2, true},
    {"one column and a narrow one", 14, 3, 10, 3, 1, true},
};

// Items show as "#n".
class NumberList : public ListView {
 public:
  NumberList(const ListLayout& layout, int items) {
    window.SetCoords(kLeft, kTop, kLeft + layout.insideWidth + 1, kTop + layout.insideHeight + 1,
                     1);
    columnWidthRequest = layout.columnWidth;
    itemCount = items;
    tagging = false;
    loaded = true;
  }
  int KeyHook(std::int32_t item, WindowEvent& event) override {
    if (onKey) onKey(item, event.code);
    return kCarryOn;
  }
  std::string MessageText(std::int32_t) override { return ""; }
  std::string CellText(std::int32_t item, int, int) override { return "#" + std::to_string(item); }
  bool ItemFlag(std::int32_t, int) override { return false; }
  void SetItemFlag(std::int32_t, int, bool) override {}
  void SetAllFlags(bool) override {}

  // Sees every key as it comes, with the item then highlighted, before
  // the list acts on it.
  std::function<void(std::int32_t, KeyCode)> onKey;
};

// The page as the screen shows it: the item of every cell (0 for a blank
// one), cells numbered down each column, and the one highlighted cell.
struct Page {
  std::vector<int> items;
  std::vector<int> highlighted;  // cell indexes (from 0) in the highlight colour
  int columns = 0;
};

Page ReadPage(const ListLayout& layout) {
  Page page;
  const int width = layout.columnWidth == 0 ? layout.insideWidth : layout.columnWidth;
  page.columns = layout.usableColumns + (layout.narrowLast ? 1 : 0);
  for (int column = 0; column < page.columns; ++column) {
    const int x = kLeft + 1 + column * width;
    const int w = std::min(width, kLeft + layout.insideWidth - x + 1);
    for (int row = 0; row < layout.rows; ++row) {
      const int y = kTop + 1 + row;
      const std::string text = RowText(y, x, x + w - 1);
      const std::size_t hash = text.find('#');
      int item = 0;
      for (std::size_t i = hash == std::string::npos ? text.size() : hash + 1;
           i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        item = item * 10 + (text[i] - '0');
      page.items.push_back(item);
      if (AttrAt(x, y) == ColourScheme().selectedAttr)
        page.highlighted.push_back(static_cast<int>(page.items.size()) - 1);
    }
  }
  return page;
}

// What every page must be: consecutive items from the first cell, blanks
// only after the last item, one highlighted cell on the page showing the
// highlighted item.
void CheckPage(const ListLayout& layout, int count, std::int32_t item, const std::string& where) {
  SCOPED_TRACE(where);
  const Page page = ReadPage(layout);
  ASSERT_GE(item, 1);
  ASSERT_LE(item, count);
  ASSERT_GE(page.items[0], 1);
  for (std::size_t k = 1; k < page.items.size(); ++k) {
    const int expected = page.items[0] + static_cast<int>(k);
    ASSERT_EQ(page.items[k], expected <= count ? expected : 0) << "cell " << k;
  }
  ASSERT_EQ(page.highlighted.size(), 1u);
  const int cell = page.highlighted[0];
  // The narrow column is entered only by Right or PgDn onto the one item
  // beyond the usable cells, shown in its first cell.
  const int usable = layout.usableColumns * layout.rows;
  if (cell >= usable) {
    EXPECT_EQ(cell, usable) << "highlight in the narrow column";
    EXPECT_EQ(item, count) << "highlight in the narrow column";
  }
  EXPECT_EQ(page.items[static_cast<std::size_t>(cell)], item);
}

const char* KeyName(KeyCode key) {
  switch (key) {
    case key::kDown:
      return "Down";
    case key::kUp:
      return "Up";
    case key::kPgDn:
      return "PgDn";
    case key::kPgUp:
      return "PgUp";
    case key::kHome:
      return "Home";
    case key::kEnd:
      return "End";
    case key::kCtrlPgUp:
      return "Ctrl-PgUp";
    case key::kCtrlPgDn:
      return "Ctrl-PgDn";
    case key::kLeft:
      return "Left";
    case key::kRight:
      return "Right";
    default:
      return "?";
  }
}

// What a key does to the highlighted item, from the page shown before it,
// as a user of the list expects it.
void CheckMove(const ListLayout& layout, int count, KeyCode key, std::int32_t before,
               const Page& pageBefore, std::int32_t after) {
  const int top = pageBefore.items[0];
  const int rows = layout.rows;
  const bool oneColumn = layout.usableColumns == 1;
  switch (key) {
    case key::kDown:
      EXPECT_EQ(after, before < count ? before + 1 : before);
      break;
    case key::kUp:
      EXPECT_EQ(after, before > 1 ? before - 1 : before);
      break;
    case key::kCtrlPgUp:
      EXPECT_EQ(after, 1);
      break;
    case key::kCtrlPgDn:
      EXPECT_EQ(after, count);
      break;
    case key::kPgDn:
      if (oneColumn) {
        // The next page, from its first item; on the last page nothing moves.
        EXPECT_EQ(after, top + rows <= count ? top + rows : before);
      } else {
        EXPECT_EQ(after, std::min(before + rows, count));  // one column on
      }
      break;
    case key::kRight:
      EXPECT_EQ(after, oneColumn ? std::min(before + 1, count) : std::min(before + rows, count));
      break;
    case key::kPgUp:
      if (oneColumn) {
        // The page before, the highlight on the same row.
        const int newTop = std::max(1, top - rows);
        EXPECT_EQ(after, before - (top - newTop));
      } else {
        EXPECT_LE(after, std::max(1, before - rows));
      }
      break;
    case key::kLeft:
      if (oneColumn) {
        EXPECT_EQ(after, before > 1 ? before - 1 : before);
      } else {
        EXPECT_LE(after, std::max(1, before - rows));
      }
      break;
    case key::kHome:
      // The first page, the highlight on the same row of the first column.
      EXPECT_EQ(after, (before - top) % rows + 1);
      break;
    case key::kEnd:
      EXPECT_GE(after, before);
      break;
    default:
      break;
  }
}

TEST(ListView, KeysOverLayoutsAndItemCounts) {
  const KeyCode keys[] = {key::kDown, key::kUp,   key::kPgDn,  key::kPgUp,     key::kHome,
                          key::kEnd,  key::kLeft, key::kRight, key::kCtrlPgUp, key::kCtrlPgDn};
  for (const ListLayout& layout : kLayouts) {
    const int page = layout.rows * layout.usableColumns;
    const int shown = layout.rows * (layout.usableColumns + (layout.narrowLast ? 1 : 0));
    std::vector<int> counts = {1, 2, 37};
    for (int n : {layout.rows, page, shown, 2 * page})
      for (int d : {-1, 0, 1})
        if (n + d >= 1) counts.push_back(n + d);
    for (int count : counts) {
      // Start items: each end, around every page boundary, and the middle.
      std::vector<int> starts = {1, 2, count / 2, count - 1, count};
      for (int n : {layout.rows, page, count - layout.rows, count - page})
        for (int d : {0, 1}) starts.push_back(n + d);
      for (KeyCode key : keys) {
        for (int start : starts) {
          if (start < 1 || start > count) continue;
          // Reached from the top (Down) and from the end (Up), which leave
          // different pages on the screen.
          for (bool fromEnd : {false, true}) {
            const std::string where = std::string(layout.name) + ", " + std::to_string(count) +
                                      " items, " + KeyName(key) + " twice from item " +
                                      std::to_string(start) + (fromEnd ? " reached by Up" : "");
            HeadlessBackend& backend = StartHeadlessUi();
            NumberList list(layout, count);
            backend.PushKey(fromEnd ? key::kCtrlPgDn : key::kCtrlPgUp);
            const int steps = fromEnd ? count - start : start - 1;
            for (int i = 0; i < steps; ++i) backend.PushKey(fromEnd ? key::kUp : key::kDown);
            backend.PushKey(key);
            backend.PushKey(key);
            backend.PushKey(ColourScheme().endKey);
            // Each key's effect is seen when the next key comes.
            struct Before {
              KeyCode key;
              std::int32_t item;
              Page page;
            };
            std::vector<Before> keysSeen;
            list.onKey = [&](std::int32_t item, KeyCode code) {
              const std::string at = where + ", key " + std::to_string(keysSeen.size() + 1);
              CheckPage(layout, count, item, at);
              if (!keysSeen.empty()) {
                const Before& b = keysSeen.back();
                SCOPED_TRACE(at + " (after " + KeyName(b.key) + " from item " +
                             std::to_string(b.item) + ")");
                CheckMove(layout, count, b.key, b.item, b.page, item);
              }
              keysSeen.push_back({code, item, ReadPage(layout)});
            };
            list.RunList();
            ASSERT_EQ(list.LastKey(), ColourScheme().endKey) << where;
            ASSERT_EQ(static_cast<int>(keysSeen.size()), steps + 4) << where;
            if (::testing::Test::HasFailure()) return;  // one failing case is enough to read
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace refshift
