// The cell surface: where a write lands through an origin and a clip, the
// writer's run-on mode, saved areas and the scroll of a view.
#include "textwin/cell_surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace refshift {
namespace {

// A 10 x 4 buffer of dots.
class CellSurfaceTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 10, kHeight = 4;
  // This member must stay declared before surface_, which takes its data pointer when it is
  // initialised. The tests may refill the vector but not resize it, since new storage would leave
  // the surface pointing at the old cells.
  std::vector<Cell> cells_ = std::vector<Cell>(kWidth * kHeight, Cell{'.', 7});
  CellSurface surface_{cells_.data(), kWidth, kHeight};

  std::string Row(int row) const {
    std::string s;
    for (int c = 0; c < kWidth; ++c)
      s.push_back(static_cast<char>(cells_[(row - 1) * kWidth + c].ch));
    return s;
  }
  // Columns and rows count from 1, as in the surface's own calls: AttrAt(2, 2) reads cells_[1 * 10
  // + 2 - 1], which is index 11.
  Attr AttrAt(int column, int row) const { return cells_[(row - 1) * kWidth + column - 1].attr; }
};

// A position is counted from the origin, whose own cell is (1, 1), while the clip is given in
// buffer coordinates. In ViewCutsBothSides column 0 with origin 4 is buffer column 3, so "a" falls
// left of the clip, "bcde" fills columns 4 to 7 and "fg" is cut.
TEST_F(CellSurfaceTest, WritesLandRelativeToTheOriginAndAreCutToTheClip) {
  struct Case {
    const char* name;
    Rect clip;
    int originColumn, originRow;
    int column, row;
    const char* text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"WholeBuffer",
       {1, 1, 10, 4},
       1,
       1,
       3,
       2,
       "abc",
       {"..........", "..abc.....", "..........", ".........."}},
      {"CutAtTheRightEdge",
       {1, 1, 10, 4},
       1,
       1,
       8,
       1,
       "abcde",
       {".......abc", "..........", "..........", ".........."}},
      {"CutAtTheLeftEdge",
       {1, 1, 10, 4},
       1,
       1,
       -1,
       4,
       "abcde",
       {"..........", "..........", "..........", "cde......."}},
      {"BelowTheBufferNothing",
       {1, 1, 10, 4},
       1,
       1,
       1,
       5,
       "abc",
       {"..........", "..........", "..........", ".........."}},
      {"ViewOrigin",
       {4, 2, 7, 3},
       4,
       2,
       1,
       1,
       "ab",
       {"..........", "...ab.....", "..........", ".........."}},
      {"ViewCutsBothSides",
       {4, 2, 7, 3},
       4,
       2,
       0,
       2,
       "abcdefg",
       {"..........", "..........", "...bcde...", ".........."}},
      {"ViewCutsRowsOutside",
       {4, 2, 7, 3},
       4,
       2,
       1,
       0,
       "abc",
       {"..........", "..........", "..........", ".........."}},
      {"ClipCutToTheBuffer",
       {-5, -5, 50, 50},
       1,
       1,
       9,
       4,
       "xyz",
       {"..........", "..........", "..........", "........xy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one buffer and one surface, so the dots, the origin and the clip are set
    // anew each time.
    std::fill(cells_.begin(), cells_.end(), Cell{'.', 7});
    surface_.SetOrigin(c.originColumn, c.originRow);
    surface_.SetClip(c.clip);
    surface_.Text(c.column, c.row, 0x1F, c.text);
    for (int r = 1; r <= kHeight; ++r) EXPECT_EQ(Row(r), c.rows[r - 1]) << "row " << r;
  }
}

TEST_F(CellSurfaceTest, CharsAttrsFillAndPaintKeepWhatTheyDoNotWrite) {
  surface_.SetOrigin(2, 2);
  surface_.SetClip(Rect{2, 2, 6, 3});
  surface_.Paint(Rect{1, 1, 9, 9}, 0x4E);  // the clip, attributes only
  EXPECT_EQ(Row(2), "..........");
  EXPECT_EQ(AttrAt(2, 2), 0x4E);
  EXPECT_EQ(AttrAt(6, 3), 0x4E);
  EXPECT_EQ(AttrAt(7, 3), 7);
  EXPECT_EQ(AttrAt(1, 2), 7);
  surface_.Chars(4, 2, "xyz");  // (5, 3) and (6, 3); z is cut
  EXPECT_EQ(Row(3), "....xy....");
  EXPECT_EQ(AttrAt(5, 3), 0x4E);
  surface_.Attrs(1, 1, 0x70, 2);
  EXPECT_EQ(AttrAt(2, 2), 0x70);
  EXPECT_EQ(AttrAt(3, 2), 0x70);
  EXPECT_EQ(AttrAt(4, 2), 0x4E);
  // From origin (2, 2) this is columns 3 to 4 and rows 1 to 2 of the buffer; the clip starts at
  // row 2, so row 1 keeps its dots.
  surface_.Fill(Rect{2, 0, 3, 1}, 0x11, '#');
  EXPECT_EQ(Row(1), "..........");
  EXPECT_EQ(Row(2), "..##......");
  EXPECT_EQ(AttrAt(3, 2), 0x11);
}

TEST_F(CellSurfaceTest, RunOnGoesIntoTheNextRowAndStopsAtTheBufferEnd) {
  surface_.SetRunOn(true);
  // Three letters fit in columns 8 to 10 and "de" goes on at the start of row 2. In the last row
  // there is no next one, so "YZ" below is dropped.
  surface_.Text(8, 1, 7, "abcde");
  surface_.Text(9, 4, 7, "WXYZ");
  surface_.Text(-1, 1, 7, "12");  // before the first cell: nothing
  EXPECT_EQ(Row(1), ".......abc");
  EXPECT_EQ(Row(2), "de........");
  EXPECT_EQ(Row(4), "........WX");
  surface_.Text(0, 1, 7, "12");  // the cell before the first is skipped
  EXPECT_EQ(Row(1), "2......abc");
}

TEST_F(CellSurfaceTest, SavedAreaPutsBackExactlyWhatWasThereWhateverTheClip) {
  surface_.Text(1, 2, 0x21, "0123456789");
  surface_.Text(1, 3, 0x31, "abcdefghij");
  surface_.SetOrigin(5, 5);
  surface_.SetClip(Rect{9, 4, 10, 4});  // the save ignores origin and clip
  // Columns 11 and 12 do not exist, which leaves three columns by two rows. The six cells are
  // stored row by row, so cells[0] is (8, 2) and cells[5] is (10, 3).
  const SavedArea saved = surface_.Save(Rect{8, 2, 12, 3});
  EXPECT_EQ(saved.area, (Rect{8, 2, 10, 3}));  // cut to the buffer
  ASSERT_EQ(saved.cells.size(), 6u);
  EXPECT_EQ(saved.cells[0], (Cell{'7', 0x21}));
  EXPECT_EQ(saved.cells[5], (Cell{'j', 0x31}));
  // The narrow clip set above would keep the next Fill from blanking the whole buffer, and old
  // text could then pass for restored text.
  surface_.Reset();
  surface_.Fill(Rect{1, 1, 10, 4}, 7, ' ');
  surface_.Restore(saved);
  EXPECT_EQ(Row(2), "       789");
  EXPECT_EQ(Row(3), "       hij");
  EXPECT_EQ(AttrAt(8, 3), 0x31);
  EXPECT_EQ(AttrAt(7, 3), 7);
  // A value with too few cells for its area is not put back.
  SavedArea broken = saved;
  // Five cells are left for an area of six. The row must stay fully blank, so the value is refused
  // as a whole and not put back in part.
  broken.cells.pop_back();
  surface_.Fill(Rect{1, 1, 10, 4}, 7, ' ');
  surface_.Restore(broken);
  EXPECT_EQ(Row(2), "          ");
}

TEST_F(CellSurfaceTest, ScrollUpMovesTheClipsRowsAndBlanksItsBottomRow) {
  for (int r = 1; r <= kHeight; ++r)
    surface_.Text(1, r, 7, std::string(kWidth, static_cast<char>('0' + r)));
  surface_.SetOrigin(3, 2);
  surface_.SetClip(Rect{3, 2, 6, 4});
  // Only columns 3 to 6 of rows 2 to 4 move. Row 2 takes "3333" from row 3 there and keeps its own
  // "2" on both sides; the given attribute goes to the blanked cells of row 4.
  surface_.ScrollUp(0x17);
  EXPECT_EQ(Row(1), "1111111111");
  EXPECT_EQ(Row(2), "2233332222");
  EXPECT_EQ(Row(3), "3344443333");
  EXPECT_EQ(Row(4), "44    4444");
  EXPECT_EQ(AttrAt(3, 4), 0x17);
  EXPECT_EQ(AttrAt(7, 4), 7);
}

TEST_F(CellSurfaceTest, CursorMovesRelativeToTheOriginAndKeepsItsCutShape) {
  Cursor cursor;
  // The surface works on this Cursor through the pointer, which is how a second surface bound to
  // it sees the same position.
  surface_.BindCursor(&cursor);
  surface_.SetOrigin(3, 2);
  surface_.SetClip(Rect{3, 2, 6, 4});
  // Relative (1, 1) is the origin's cell; a cursor just past the clip's
  // right edge stays where it is put.
  surface_.MoveCursor(1, 1);
  EXPECT_EQ(cursor.column, 3);
  EXPECT_EQ(cursor.row, 2);
  // Column 5 from origin 3 is buffer column 7, one past the clip's right edge at 6. GetCursor
  // takes the origin off again and so returns 5 and 3.
  surface_.MoveCursor(5, 3);
  EXPECT_EQ(cursor.column, 7);
  EXPECT_EQ(cursor.row, 4);
  EXPECT_EQ(surface_.GetCursor().column, 5);
  EXPECT_EQ(surface_.GetCursor().row, 3);
  // Another view of the same buffer sees the same cursor from its origin.
  CellSurface whole(cells_.data(), kWidth, kHeight);
  whole.BindCursor(&cursor);
  EXPECT_EQ(whole.GetCursor().column, 7);
  EXPECT_EQ(whole.GetCursor().row, 4);

  // Both lines of the shape are cut to the range 0 to 15. The shape 0, 0 set afterwards hides the
  // cursor.
  surface_.SetCursorShape(-3, 20);
  EXPECT_EQ(cursor.top, 0);
  EXPECT_EQ(cursor.bottom, 15);
  surface_.SetCursorShape(0, 0);
  EXPECT_FALSE(whole.GetCursor().Visible());

  // Without a cursor: moves and shapes change nothing.
  CellSurface bare(cells_.data(), kWidth, kHeight);
  bare.MoveCursor(4, 4);
  bare.SetCursorShape(1, 2);
  EXPECT_EQ(bare.GetCursor(), Cursor{});
}

}  // namespace
}  // namespace refshift
