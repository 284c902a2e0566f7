// The context over a backend: its parts draw into that backend's display,
// start from what that display holds, and reach it only while the context
// runs.
#include "ui/ui_context.h"

#include <gtest/gtest.h>

#include "platform/headless_backend.h"
#include "textwin/screen_kit.h"
#include "ui/screen_writer.h"

namespace refshift {
namespace {

TEST(UiContextTest, ItsPartsDrawIntoTheDisplayOfItsOwnBackend) {
  HeadlessBackend shown, other;
  CellDisplay& display = shown.Display();
  // What the terminal showed before: the attribute under the cursor, a
  // terminal one row short.
  display.SetCursor(5, 3);
  display.At(5, 3).attr = 0x9E;
  display.UseRows(kShortScreenRows);
  const CellDisplay untouched = other.Display();
  {
    UiContext ui(shown);
    // The kit starts in that attribute, without blinking; the status row
    // is the display's last row in use.
    EXPECT_EQ(CurrentAttr(), 0x1E);
    EXPECT_EQ(StatusRow(), kShortScreenRows);
    PutString("abc", 2, 10, 0x4F);
    FillArea(1, 5, 3, 5, '#', 0x70);
    ui.Screen().WriteText(20, 7, 0x2F, "xy");
    EXPECT_EQ(display.At(10, 2), (Cell{'a', 0x4F}));
    EXPECT_EQ(display.At(12, 2), (Cell{'c', 0x4F}));
    EXPECT_EQ(display.At(3, 5), (Cell{'#', 0x70}));
    EXPECT_EQ(display.At(21, 7), (Cell{'y', 0x2F}));
    MoveCursorTo(30, 9);
    EXPECT_EQ(display.CursorColumn(), 30);
    EXPECT_EQ(display.CursorRow(), 9);
  }
  // The other backend's display was never reached, and with the context
  // gone no part reaches a display.
  for (int row = 1; row <= kDisplayRows; ++row)
    for (int column = 1; column <= kDisplayColumns; ++column)
      ASSERT_EQ(other.Display().At(column, row), untouched.At(column, row));
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(PutString("x", 1, 1, 7), "no user interface running");
}

}  // namespace
}  // namespace refshift
