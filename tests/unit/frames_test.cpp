// Frames with titles, lines, scroll bars and shadows drawn by MainScreen,
// read back from the display.
#include "ui/frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/ui_test_support.h"
#include "ui/screen_writer.h"

namespace refshift {
namespace {

// Each test draws through MainScreen onto a headless display and then reads single cells back,
// character and attribute separately. The fixture first fills the display with '.' in kBack, so a
// cell that still holds both was not drawn on. Border, title, body and background have different
// attributes, which lets a test tell which part of a frame wrote a cell. Tests that draw more than
// once call Clear between drawings, because leftovers would pass for new output. Coordinates are
// 1-based and inclusive, on a screen of 80 columns by 25 rows.
constexpr Attr kBorder = 0x4C, kTitle = 0x4E, kBody = 0x4F, kBack = 0x1E;

class FramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessUi();
    Clear();
  }
  // Writes to the display directly, not through the ScreenWriter, so the background does not
  // depend on the code under test.
  static void Clear() { ShownDisplay().Fill(Cell{'.', kBack}); }
  static std::uint8_t Ch(int c, int r) { return ShownDisplay().At(c, r).ch; }
  ScreenWriter& S() { return MainScreen(); }
};

TEST_F(FramesTest, FrameStyles) {
  struct Case {
    int style;
    // The order is top left, top edge, top right, left side, right tee, bottom right, bottom left,
    // left tee, right side, bottom edge.
    std::vector<std::uint8_t> chars;  // the ten characters in order
  };
  // Only style 5 has different left and right sides and different top and bottom edges, so it
  // alone catches a mix-up of those entries. Styles 219 and 42 show a number that is itself the
  // character code for all ten places.
  const std::vector<Case> cases = {
      {0, {32, 32, 32, 32, 32, 32, 32, 32, 32, 32}},
      {1, {218, 196, 191, 179, 180, 217, 192, 195, 179, 196}},
      {2, {201, 205, 187, 186, 185, 188, 200, 204, 186, 205}},
      {3, {214, 196, 183, 186, 182, 189, 211, 199, 186, 196}},
      {4, {213, 205, 184, 179, 181, 190, 212, 198, 179, 205}},
      {5, {218, 196, 183, 179, 181, 188, 212, 198, 186, 205}},
      {219, std::vector<std::uint8_t>(10, 219)},
      {42, std::vector<std::uint8_t>(10, 42)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const FrameCharSet set = FrameChars(c.style);
    EXPECT_EQ(std::vector<std::uint8_t>(set.c, set.c + 10), c.chars);

    Clear();
    // A bar title so that the tees show as well.
    S().FrameBox(5, 3, 15, 8, 0, 0, kBorder, kTitle, kBody, c.style, false, "|T");
    const auto& k = c.chars;
    EXPECT_EQ(Ch(5, 3), k[0]);
    // Columns 6 to 14 are the nine between the corners at 5 and 15. The cast is needed because
    // most of these codes lie above 127.
    EXPECT_EQ(RowText(3, 6, 14), std::string(9, static_cast<char>(k[1])));
    EXPECT_EQ(Ch(15, 3), k[2]);
    for (int r = 4; r <= 7; ++r) {
      if (r == 5) continue;  // the separator row
      EXPECT_EQ(Ch(5, r), k[3]) << r;
      EXPECT_EQ(Ch(15, r), k[8]) << r;
    }
    EXPECT_EQ(Ch(5, 5), k[7]);
    // The separator takes the top edge character, not the bottom one: in style 5 it is 196 while
    // the bottom edge is 205.
    EXPECT_EQ(RowText(5, 6, 14), std::string(9, static_cast<char>(k[1])));
    EXPECT_EQ(Ch(15, 5), k[4]);
    EXPECT_EQ(Ch(5, 8), k[6]);
    EXPECT_EQ(RowText(8, 6, 14), std::string(9, static_cast<char>(k[9])));
    EXPECT_EQ(Ch(15, 8), k[5]);
    EXPECT_EQ(AttrAt(5, 3), kBorder);
    EXPECT_EQ(AttrAt(15, 8), kBorder);
    // Not cleared: the inside keeps its cells.
    EXPECT_EQ(RowText(6, 6, 14), ".........");
    EXPECT_EQ(AttrAt(6, 6), kBack);
    // Nothing outside.
    EXPECT_EQ(Ch(4, 3), '.');
    EXPECT_EQ(Ch(16, 8), '.');
    EXPECT_EQ(Ch(5, 9), '.');
  }
}

// With an empty title there is no title row or separator, so all four rows between the edges must
// be blank. Columns 6 and 14 are the outermost inside cells.
TEST_F(FramesTest, ClearedFrameBlanksTheInsideInBodyAttr) {
  S().FrameBox(5, 3, 15, 8, 0, 0, kBorder, kTitle, kBody, 1, true, "");
  for (int r = 4; r <= 7; ++r) {
    EXPECT_EQ(RowText(r, 6, 14), std::string(9, ' '));
    EXPECT_EQ(AttrAt(6, r), kBody);
    EXPECT_EQ(AttrAt(14, r), kBody);
  }
}

TEST_F(FramesTest, TitleBarStyle) {
  // Style 6 spans the full width, border columns included: 30 - 10 + 1 = 21 cells. The top row is
  // 223, the title sits one row below it and a 205 line two rows below.
  S().FrameBox(10, 4, 30, 9, 2, 2, kBorder, kTitle, kBody, 6, false, "<Bar");
  EXPECT_EQ(RowText(4, 10, 30), std::string(21, static_cast<char>(223)));
  EXPECT_EQ(RowText(6, 10, 30), std::string(21, static_cast<char>(205)));
  EXPECT_EQ(AttrAt(10, 4), kBorder);
  // Codes are not read: the whole title is centred between 10 and 30.
  EXPECT_EQ(RowText(5, 10, 30), "        <Bar         ");
  // (21 - 4) / 2 gives 8 blanks before the title, hence column 18. Only the title's own cells get
  // kTitle; the blanks around it are in kBody.
  EXPECT_EQ(AttrAt(18, 5), kTitle);
  EXPECT_EQ(AttrAt(10, 5), kBody);
  // Filled whatever clear says; no sides, no bottom edge.
  EXPECT_EQ(RowText(9, 9, 31), "." + std::string(21, ' ') + ".");
  EXPECT_EQ(AttrAt(10, 9), kBody);
}

TEST_F(FramesTest, TitlePlacement) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2, leftGap, rightGap;
    std::string title;
    int row;     // where the title shows, 0 for nowhere
    int column;  // its first column
    std::string shown;
  };
  // Longer than the widest room in any case, so the length shown is the limit itself.
  const std::string long60(60, 'L');
  // On the top or bottom edge the room is the inside width less both gaps and two more cells: 70 -
  // 10 - 1 - 8 - 2 = 49, and 17 - 10 - 1 - 4 - 2 = 0, which shows nothing. In the bar the whole
  // inside width of 19 is usable. Centring works on the span between the gaps: with a left gap of
  // 4 that is 14 to 30, 17 cells, so a five-letter title starts at 14 + 6 = 20.
  const std::vector<Case> cases = {
      {"centred on top", 10, 5, 30, 12, 0, 0, "Title", 5, 18, "Title"},
      {"centre code", 10, 5, 30, 12, 0, 0, "+Title", 5, 18, "Title"},
      {"top code", 10, 5, 30, 12, 0, 0, "^Title", 5, 18, "Title"},
      {"left on top", 10, 5, 30, 12, 0, 0, "<Title", 5, 11, "Title"},
      {"left on top after the gap", 10, 5, 30, 12, 3, 0, "<Title", 5, 14, "Title"},
      {"right on top", 10, 5, 30, 12, 0, 0, ">Title", 5, 25, "Title"},
      {"right on top before the gap", 10, 5, 30, 12, 0, 4, ">Title", 5, 21, "Title"},
      {"centred between the gaps", 10, 5, 30, 12, 4, 0, "Title", 5, 20, "Title"},
      {"left on the bottom", 10, 5, 30, 12, 0, 0, "<_Low", 12, 11, "Low"},
      {"vertical code first", 10, 5, 30, 12, 0, 0, "_<Low", 12, 11, "Low"},
      {"right on the bottom", 10, 5, 30, 12, 0, 0, "_>Low", 12, 27, "Low"},
      {"centred on the bottom", 10, 5, 30, 12, 0, 0, "_Low", 12, 19, "Low"},
      {"bar, left", 10, 5, 30, 12, 0, 0, "<|Bar", 6, 11, "Bar"},
      {"bar, centred", 10, 5, 30, 12, 0, 0, "|Bar", 6, 19, "Bar"},
      {"bar, right", 10, 5, 30, 12, 0, 0, "|>Bar", 6, 27, "Bar"},
      {"bar refused in a flat box", 10, 5, 30, 6, 0, 0, "|Bar", 5, 19, "Bar"},
      {"codes only", 10, 5, 30, 12, 0, 0, "<_", 0, 0, ""},
      {"one code only", 10, 5, 30, 12, 0, 0, ">", 0, 0, ""},
      {"long title cut on top", 10, 5, 30, 12, 0, 0, "<" + long60, 5, 11, std::string(17, 'L')},
      {"long title cut on the bottom", 10, 5, 30, 12, 0, 0, "<_" + long60, 12, 11,
       std::string(17, 'L')},
      {"long title cut in the bar", 10, 5, 30, 12, 0, 0, "|" + long60, 6, 11, std::string(19, 'L')},
      {"the 49-character example", 10, 5, 70, 20, 4, 4, long60, 5, 16, std::string(49, 'L')},
      {"no room on top", 10, 5, 17, 12, 2, 2, "Title", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    S().FrameBox(c.x1, c.y1, c.x2, c.y2, c.leftGap, c.rightGap, kBorder, kTitle, kBody, 2, false,
                 c.title);
    // Every cell in title attribute is part of the title.
    int firstCol = 0, firstRow = 0;
    std::string seen;
    // Scanning the whole screen finds a title wherever it lands, and going row by row collects its
    // letters in reading order.
    for (int r = 1; r <= 25; ++r) {
      for (int col = 1; col <= 80; ++col) {
        if (AttrAt(col, r) != kTitle) continue;
        // Rows start at 1, so 0 means that no title cell has been found yet, matching the 0 in
        // cases where none is expected.
        if (firstRow == 0) {
          firstRow = r;
          firstCol = col;
        }
        EXPECT_EQ(r, firstRow) << "title on two rows";
        seen.push_back(static_cast<char>(Ch(col, r)));
      }
    }
    EXPECT_EQ(firstRow, c.row);
    if (c.row != 0) {
      EXPECT_EQ(firstCol, c.column);
    }
    EXPECT_EQ(seen, c.shown);
  }
}

TEST_F(FramesTest, BarTitleDrawsASeparatorUnderIt) {
  S().FrameBox(10, 5, 30, 12, 0, 0, kBorder, kTitle, kBody, 1, true, "|Bar");
  EXPECT_EQ(Ch(10, 7), 195);
  EXPECT_EQ(RowText(7, 11, 29), std::string(19, static_cast<char>(196)));
  EXPECT_EQ(Ch(30, 7), 180);
  EXPECT_EQ(AttrAt(10, 7), kBorder);
  // Top and bottom titles draw none.
  Clear();
  // The inside is not cleared here, so a '.' at column 11 proves that no separator was drawn, and
  // the border shows a plain side instead of a tee.
  S().FrameBox(10, 5, 30, 12, 0, 0, kBorder, kTitle, kBody, 1, false, "_Low");
  EXPECT_EQ(Ch(10, 7), 179);
  EXPECT_EQ(Ch(11, 7), '.');
}

TEST_F(FramesTest, OutlineBoxUsesOneAttributeAndLeavesTheInside) {
  S().OutlineBox(2, 2, 6, 4, 0x70, 2);
  EXPECT_EQ(Ch(2, 2), 201);
  EXPECT_EQ(Ch(6, 4), 188);
  EXPECT_EQ(AttrAt(4, 2), 0x70);
  EXPECT_EQ(Ch(3, 3), '.');
  EXPECT_EQ(AttrAt(3, 3), kBack);
}

TEST_F(FramesTest, FrameInAWindowIsClipped) {
  // Later coordinates count from the window's corner, which is 1,1: column 5 becomes 10 + 5 - 1 =
  // 14 and row 2 becomes 5 + 2 - 1 = 6.
  S().SetWriteWindow(10, 5, 20, 10);
  S().OutlineBox(5, 2, 15, 4, 0x70, 1);  // absolute 14..24: cut at column 20
  EXPECT_EQ(Ch(14, 6), 218);
  // Still the plain edge character, not a corner: the box is cut off at the window, not shrunk to
  // fit it.
  EXPECT_EQ(Ch(20, 6), 196);
  EXPECT_EQ(Ch(21, 6), '.');
  EXPECT_EQ(Ch(24, 6), '.');
}

TEST_F(FramesTest, HorizLine) {
  struct Case {
    int style;
    std::uint8_t ch;
  };
  // Styles 1 and 3 give the single line, 2 and 4 the double one. Unlike in FrameBox, 5 and 6 have
  // no special meaning here and are drawn as their own character codes.
  for (const Case& c : std::vector<Case>{
           {0, ' '}, {1, 196}, {3, 196}, {2, 205}, {4, 205}, {5, 5}, {6, 6}, {177, 177}}) {
    SCOPED_TRACE(c.style);
    Clear();
    S().HorizLine(3, 7, 9, 0x30, c.style);
    // The range takes in one cell on each side, so a line that is too long fails as well.
    EXPECT_EQ(RowText(9, 2, 8), "." + std::string(5, static_cast<char>(c.ch)) + ".");
    EXPECT_EQ(AttrAt(3, 9), 0x30);
    EXPECT_EQ(AttrAt(7, 9), 0x30);
  }
}

TEST_F(FramesTest, ScrollBarThumbs) {
  struct Case {
    std::int32_t current, total;
    int thumb;  // column of the thumb, 0 for none
  };
  // The track has ten cells, 11 to 20. The expected columns follow 11 + current * 10 / total,
  // rounded down and held at 20: 89 of 100 gives 11 + 8 = 19, 2 of 3 gives 11 + 6 = 17. A current
  // of 1 stays at the start, even when the total is 1. A current below 1 or above the total gives
  // no thumb, yet the arrows and track are still drawn.
  const std::vector<Case> cases = {
      {1, 100, 11},
      {50, 100, 16},
      {100, 100, 20},
      {2, 100, 11},
      {99, 100, 20},
      {89, 100, 19},
      {1, 1, 11},
      {5, 5, 20},
      {0, 100, 0},
      {1, 0, 0},
      {0, 0, 0},
      {101, 100, 0},
      {-3, 100, 0},
      {2, 3, 17},
      // Large totals do not overflow the product.
      {1000000000, 2100000000, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " of " + std::to_string(c.total));
    Clear();
    S().HorizScrollBar(10, 21, 3, 0x3F, c.current, c.total);
    EXPECT_EQ(Ch(10, 3), 27);
    EXPECT_EQ(Ch(21, 3), 26);
    EXPECT_EQ(Ch(9, 3), '.');
    EXPECT_EQ(Ch(22, 3), '.');
    for (int col = 11; col <= 20; ++col) {
      EXPECT_EQ(Ch(col, 3), col == c.thumb ? 8 : 176) << col;
      EXPECT_EQ(AttrAt(col, 3), 0x3F);
    }

    Clear();
    // Rows 10 to 21 match the columns of the horizontal bar, so the same thumb values serve as
    // rows.
    S().VertScrollBar(40, 10, 21, 0x3F, c.current, c.total);
    EXPECT_EQ(Ch(40, 10), 24);
    EXPECT_EQ(Ch(40, 21), 25);
    EXPECT_EQ(Ch(40, 9), '.');
    EXPECT_EQ(Ch(40, 22), '.');
    for (int row = 11; row <= 20; ++row) EXPECT_EQ(Ch(40, row), row == c.thumb ? 8 : 176) << row;
  }
}

TEST_F(FramesTest, ScrollBarWithoutTrackHasNoThumb) {
  // The arrows are side by side with no cell between them. Position 1 of 10 is valid, so it is the
  // missing track that leaves the thumb out.
  S().HorizScrollBar(10, 11, 3, 0x3F, 1, 10);
  EXPECT_EQ(RowText(3, 9, 12), ".\x1b\x1a.");
}

TEST_F(FramesTest, ShadowOfTheDefaultExample) {
  // Characters under the shadow stay; only the attribute changes.
  S().DrawShadow(Rect{4, 3, 78, 20});
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // The shadow is two columns wide and one row deep. It starts two columns right of the box's
      // left edge (4 + 2 = 6) and one row below its top (3 + 1 = 4).
      const bool shaded = (r == 21 && c >= 6) || (r >= 4 && r <= 20 && c >= 79);
      // An assertion that stops at the first wrong cell keeps one misplaced shadow from reporting
      // up to 2000 failures.
      ASSERT_EQ(AttrAt(c, r), shaded ? 7 : kBack) << c << "," << r;
      ASSERT_EQ(Ch(c, r), '.');
    }
  }
  // The extent covers the box and its shadow together: 78 + 2 = 80 and 20 + 1 = 21.
  EXPECT_EQ(S().ShadowExtent(Rect{4, 3, 78, 20}), (Rect{4, 3, 80, 21}));
}

TEST_F(FramesTest, ShadowAtTheScreenEdge) {
  // A box at the right edge gets only its bottom shadow, cut at column 80.
  S().DrawShadow(Rect{60, 5, 80, 10});
  EXPECT_EQ(S().ShadowExtent(Rect{60, 5, 80, 10}), (Rect{60, 5, 80, 11}));
  for (int c = 62; c <= 80; ++c) EXPECT_EQ(AttrAt(c, 11), 7) << c;
  // Column 61 is under the box but left of where the shadow begins, at 60 + 2.
  EXPECT_EQ(AttrAt(61, 11), kBack);
  EXPECT_EQ(AttrAt(80, 10), kBack);

  // A box on the bottom row gets only its side shadow.
  Clear();
  S().DrawShadow(Rect{10, 20, 30, 25});
  EXPECT_EQ(S().ShadowExtent(Rect{10, 20, 30, 25}), (Rect{10, 20, 32, 25}));
  for (int r = 21; r <= 25; ++r) {
    EXPECT_EQ(AttrAt(31, r), 7) << r;
    EXPECT_EQ(AttrAt(32, r), 7) << r;
  }
  // The side shadow starts one row below the top of the box, so row 20 is untouched, and column 33
  // lies just past its two columns.
  EXPECT_EQ(AttrAt(31, 20), kBack);
  EXPECT_EQ(AttrAt(33, 22), kBack);

  // The corner of the screen: no shadow at all.
  Clear();
  // The box touches both the right and the bottom edge, so both parts of the shadow would fall off
  // the screen.
  S().DrawShadow(Rect{70, 20, 80, 25});
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(AttrAt(c, r), kBack) << c << "," << r;
}

}  // namespace
}  // namespace refshift
