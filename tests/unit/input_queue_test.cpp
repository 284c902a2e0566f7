// The input queue both backends fill: keys in order, the break kept until it
// is taken, and mouse positions counted from the screen's place on the
// terminal, a press or a wheel notch outside the screen dropped and the
// other reports held at its edge.
#include "platform/input_queue.h"

#include <gtest/gtest.h>

#include "platform/key_codes.h"

namespace refshift {
namespace {

TEST(InputQueueTest, KeysInOrderAndTheBreakUntilTaken) {
  InputQueue q;
  q.Reset(false, 0);
  EXPECT_TRUE(q.Apply(InputEvent::Key('a')));
  EXPECT_TRUE(q.Apply(InputEvent::Break()));
  EXPECT_TRUE(q.Apply(InputEvent::Key(key::kEnter)));
  EXPECT_EQ(q.KeyCount(), 2u);
  std::uint16_t code = 0;
  ASSERT_TRUE(q.PopKey(code));
  EXPECT_EQ(code, 'a');
  ASSERT_TRUE(q.PopKey(code));
  EXPECT_EQ(code, key::kEnter);
  EXPECT_FALSE(q.PopKey(code));
  EXPECT_TRUE(q.BreakPending());
  EXPECT_TRUE(q.TakeBreak());
  EXPECT_FALSE(q.TakeBreak());
  // Without a mouse, reports change nothing.
  EXPECT_FALSE(q.Apply(InputEvent::Mouse(kLeftMask, 3, 3)));
  EXPECT_FALSE(q.Apply(InputEvent::Wheel(key::kWheelUp, 3, 3)));
  EXPECT_FALSE(q.Mouse().Held(kLeftButton));
}

// The screen 80 x 24 with 20 columns and 7 rows before it, as in the middle
// of a terminal of 120 columns (of 24 rows here, so the status row is 24).
TEST(InputQueueTest, MousePositionsCountFromTheScreensPlace) {
  struct Case {
    const char* what;
    int heldBefore;  // the buttons held by an earlier report (inside)
    InputEvent event;
    bool taken;
    int column, row;  // the pointer after it
    int held;
  };
  const Case cases[] = {
      {"press at the top left cell", 0, InputEvent::Mouse(kLeftMask, 21, 8), true, 1, 1, kLeftMask},
      {"press at the bottom right cell", 0, InputEvent::Mouse(kRightMask, 100, 31), true, 80, 24,
       kRightMask},
      {"press left of the screen", 0, InputEvent::Mouse(kLeftMask, 20, 10), false, 5, 5, 0},
      {"press below the screen", 0, InputEvent::Mouse(kLeftMask, 50, 32), false, 5, 5, 0},
      {"press above the screen", 0, InputEvent::Mouse(kLeftMask, 50, 7), false, 5, 5, 0},
      {"drag out to the right: held at the edge", kLeftMask, InputEvent::Mouse(kLeftMask, 119, 10),
       true, 80, 3, kLeftMask},
      {"release above the screen", kLeftMask, InputEvent::Mouse(0, 40, 1), true, 20, 1, 0},
      {"a second button pressed outside", kLeftMask,
       InputEvent::Mouse(kLeftMask | kRightMask, 2, 2), false, 5, 5, kLeftMask},
      {"release outside of a button never seen", 0, InputEvent::Mouse(0, 1, 1), true, 1, 1, 0},
      {"wheel on the screen", 0, InputEvent::Wheel(key::kWheelDown, 30, 10), true, 10, 3, 0},
      {"wheel outside", 0, InputEvent::Wheel(key::kWheelDown, 110, 40), false, 5, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputQueue q;
    q.Reset(true, 3);
    q.SetPlace({.left = 20, .top = 7, .columns = 80, .rows = 24});
    ASSERT_TRUE(q.Apply(InputEvent::Mouse(c.heldBefore, 25, 12)));  // at (5, 5)
    q.Mouse().ClearCounters();
    EXPECT_EQ(q.Apply(c.event), c.taken);
    EXPECT_EQ(q.Mouse().Column(), c.column);
    EXPECT_EQ(q.Mouse().Row(), c.row);
    EXPECT_EQ(q.Mouse().HeldMask(), c.held);
    std::uint16_t wheel = 0;
    EXPECT_EQ(q.Mouse().TakeWheel(wheel), c.taken && c.event.kind == InputEvent::Kind::kWheel);
  }
}

}  // namespace
}  // namespace refshift
