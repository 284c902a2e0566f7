// The box drawing both window kits share: the steps of an exploding window
// and the display surface's cut at the screen edges.
#include "textwin/box_drawing.h"

#include <gtest/gtest.h>

#include <vector>

namespace refshift {
namespace {

TEST(BoxDrawingTest, ExplodeStepsGrowFromTheCentreToJustBelowFullSize) {
  struct Case {
    Rect box;
    std::vector<Rect> steps;
  };
  const Case cases[] = {
      // The progress window: 30 x 3, only the columns grow.
      {{4, 18, 33, 20},
       {{17, 18, 19, 20}, {14, 18, 22, 20}, {11, 18, 25, 20}, {8, 18, 28, 20}, {5, 18, 31, 20}}},
      // Already 3 x 3: drawn at full size at once.
      {{10, 10, 12, 12}, {}},
      // Narrower than three columns: the first box is cut to the window.
      {{10, 5, 11, 9}, {{10, 6, 11, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.box.x1 << "," << c.box.y1);
    EXPECT_EQ(ExplodeSteps(c.box), c.steps);
  }
}

TEST(BoxDrawingTest, DisplaySurfaceCutsAtTheScreenEdges) {
  CellDisplay display;
  display.Fill(Cell{'.', 7});
  CellSurface p = SurfaceOf(display);
  p.Text(78, 25, 0x70, "abcd");
  p.Text(-1, 1, 0x70, "xyz");
  p.Paint(Rect{79, 24, 90, 30}, 0x1F);
  p.Fill(Rect{0, 0, 1, 1}, 0x4F, '#');
  EXPECT_EQ(display.At(78, 25), (Cell{'a', 0x70}));
  EXPECT_EQ(display.At(80, 25), (Cell{'c', 0x1F}));
  EXPECT_EQ(display.At(1, 1), (Cell{'#', 0x4F}));
  EXPECT_EQ(display.At(2, 1), (Cell{'.', 7}));
  EXPECT_EQ(display.At(79, 24), (Cell{'.', 0x1F}));
}

}  // namespace
}  // namespace refshift
