// Keys and mouse clicks as one stream of KeyCodes, on the headless backend
// with its virtual clock (it starts at 1000 ms) and scripted mouse reports.
#include "ui/key_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/mouse_driver.h"
#include "platform/program_exit.h"
#include "tests/unit/ui_test_support.h"

namespace refshift {
namespace {

struct MouseEvent {
  int held;
  int column, row;
  std::uint64_t at;
};

class KeyInputTest : public ::testing::Test {
 protected:
  void Start(bool mouse = true, int buttons = 2) {
    backend_ = &StartHeadlessUi(true, mouse, buttons);
  }
  void SetUp() override { Start(); }
  void Script(const std::vector<MouseEvent>& events) {
    for (const MouseEvent& e : events) backend_->PushMouse(e.held, e.column, e.row, e.at);
  }
  HeadlessBackend* backend_ = nullptr;
};

TEST_F(KeyInputTest, StartsWithHiddenPointerAndNothingRecorded) {
  EXPECT_TRUE(MouseInUse());
  EXPECT_FALSE(MouseVisible());
  EXPECT_FALSE(SlowClick());
  EXPECT_EQ(ClickPause(), 100);
  EXPECT_EQ(LastKeyCode(), 0);
}

TEST_F(KeyInputTest, KeysPassThroughAsTheyAreDelivered) {
  // Characters, extended keys, keypad keys with Shift folded in, and a key
  // outside the keypad range.
  const std::vector<KeyCode> codes = {'a',           key::kEnter,    key::kF10, key::kShiftHome,
                                      key::kAltHome, key::kCtrlLeft, key::kAltT};
  for (KeyCode c : codes) backend_->PushKey(c);
  for (KeyCode c : codes) EXPECT_EQ(WaitKeyCode(), c);
  EXPECT_EQ(LastKeyCode(), key::kAltT);
}

// A backend whose second read of the terminal brings a click: the read of
// the key test, after the mouse was polled. Like a terminal, it waits only
// for input that has not been read yet.
class ClickDuringTheKeyTest : public HeadlessBackend {
 public:
  void Pump() override {
    HeadlessBackend::Pump();
    if (++pumps_ == 2) {
      Mouse().Report(kLeftMask, 30, 9);
      Mouse().Report(0, 30, 9);
    }
  }
  bool WaitInput(int) override {
    AppendExitOutput("slept over the click\n");
    EndProgram(HeadlessBackend::kScriptExhausted);
  }

 private:
  int pumps_ = 0;
};

TEST_F(KeyInputTest, AClickReadByTheKeyTestIsNotSleptOver) {
  // Outlives the units over it, which the next test's start ends.
  static ClickDuringTheKeyTest backend;
  backend.Mouse().Reset(true, 2);
  StartUnits(backend);
  try {
    EXPECT_EQ(WaitKeyCode(), key::kLeftClick);
  } catch (const ProgramEnd& end) {
    FAIL() << ExitOutput();
  }
  EXPECT_EQ(LastMouseColumn(), 30);
  EXPECT_EQ(LastMouseRow(), 9);
}

TEST_F(KeyInputTest, FirstClickWaitsThePauseAndReportsTheReleasedButton) {
  Script({{kLeftMask, 12, 7, 1000}, {0, 12, 7, 1040}});
  EXPECT_EQ(WaitKeyCode(), key::kLeftClick);
  // One pause of P (100 ms) after the poll at 1000.
  EXPECT_EQ(backend_->NowMs(), 1100u);
  EXPECT_EQ(LastMouseColumn(), 12);
  EXPECT_EQ(LastMouseRow(), 7);
}

TEST_F(KeyInputTest, ClickCodes) {
  struct Case {
    const char* name;
    int buttons;
    std::vector<MouseEvent> events;
    KeyCode expected;
  };
  const std::vector<Case> cases = {
      {"double click left",
       2,
       {{kLeftMask, 5, 5, 1000}, {0, 5, 5, 1020}, {kLeftMask, 5, 5, 1040}, {0, 5, 5, 1060}},
       key::kLeftDouble},
      {"double click right",
       2,
       {{kRightMask, 5, 5, 1000}, {0, 5, 5, 1020}, {kRightMask, 5, 5, 1040}, {0, 5, 5, 1060}},
       key::kRightDouble},
      {"double click middle",
       3,
       {{kMiddleMask, 5, 5, 1000}, {0, 5, 5, 1020}, {kMiddleMask, 5, 5, 1040}, {0, 5, 5, 1060}},
       key::kMiddleDouble},
      {"right alone", 2, {{kRightMask, 5, 5, 1000}, {0, 5, 5, 1050}}, key::kRightClick},
      {"left and right",
       2,
       {{kLeftMask | kRightMask, 5, 5, 1000}, {0, 5, 5, 1050}},
       key::kLeftRightClick},
      {"left and middle on three buttons",
       3,
       {{kLeftMask | kMiddleMask, 5, 5, 1000}, {0, 5, 5, 1050}},
       key::kLeftMiddleClick},
      {"right and middle on three buttons",
       3,
       {{kRightMask | kMiddleMask, 5, 5, 1000}, {0, 5, 5, 1050}},
       key::kRightMiddleClick},
      {"all three",
       3,
       {{kLeftMask | kRightMask | kMiddleMask, 5, 5, 1000}, {0, 5, 5, 1050}},
       key::kAllClick},
      // Two buttons: the middle one is not counted in the release test.
      {"left and middle on two buttons",
       2,
       {{kLeftMask | kMiddleMask, 5, 5, 1000}, {0, 5, 5, 1050}},
       key::kLeftClick},
      {"middle double click on two buttons",
       2,
       {{kLeftMask | kMiddleMask, 5, 5, 1000},
        {kLeftMask, 5, 5, 1020},
        {kLeftMask | kMiddleMask, 5, 5, 1030},
        {0, 5, 5, 1050}},
       key::kLeftClick},
      // Held through the pause: the button held at the poll.
      {"left held through the pause",
       2,
       {{kLeftMask, 5, 5, 1000}, {0, 5, 5, 1500}},
       key::kLeftClick},
      {"right held through the pause",
       2,
       {{kRightMask, 5, 5, 1000}, {0, 5, 5, 1500}},
       key::kRightClick},
      {"middle held on two buttons",
       2,
       {{kMiddleMask, 5, 5, 1000}, {0, 5, 5, 1500}},
       key::kMiddleClick},
      // A press and its release that arrive together still make a click.
      {"press and release in one read",
       2,
       {{kLeftMask, 5, 5, 1000}, {0, 5, 5, 1000}},
       key::kLeftClick},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(true, c.buttons);
    Script(c.events);
    EXPECT_EQ(WaitKeyCode(), c.expected);
  }
}

TEST_F(KeyInputTest, HeldButtonGivesItsPressCodeOnEveryCall) {
  Script({{kLeftMask, 3, 4, 1000}, {0, 3, 4, 5000}});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(WaitKeyCode(), key::kLeftClick) << "call " << i;
  // One pause of P, then 20 ms per call.
  EXPECT_EQ(backend_->NowMs(), 1100u + 4 * 20u);
}

TEST_F(KeyInputTest, ClickSoonAfterTheLastEventIsNotTestedForADoubleClick) {
  // First click at 1000; the next press comes 250 ms later, within P + 200.
  Script({{kLeftMask, 5, 5, 1000},
          {0, 5, 5, 1030},
          {kLeftMask, 5, 5, 1250},
          {0, 5, 5, 1260},
          {kLeftMask, 5, 5, 1270},
          {0, 5, 5, 1280}});
  EXPECT_EQ(WaitKeyCode(), key::kLeftClick);
  EXPECT_EQ(WaitKeyCode(), key::kLeftClick);  // quick path, releases not counted
  EXPECT_EQ(backend_->NowMs(), 1270u);
}

TEST_F(KeyInputTest, ClickAfterAQuietSpellIsTestedAgain) {
  Script({{kLeftMask, 5, 5, 1000},
          {0, 5, 5, 1030},
          {kLeftMask, 5, 5, 1400},
          {0, 5, 5, 1410},
          {kLeftMask, 5, 5, 1420},
          {0, 5, 5, 1430}});
  EXPECT_EQ(WaitKeyCode(), key::kLeftClick);
  EXPECT_EQ(WaitKeyCode(), key::kLeftDouble);
}

TEST_F(KeyInputTest, SlowClickWidensThePause) {
  // The second release comes 300 ms after the first press: inside 350 ms,
  // outside 100 ms.
  const std::vector<MouseEvent> events = {
      {kLeftMask, 5, 5, 1000}, {0, 5, 5, 1100}, {kLeftMask, 5, 5, 1200}, {0, 5, 5, 1300}};
  for (bool slow : {true, false}) {
    SCOPED_TRACE(slow ? "slow" : "fast");
    Start();
    SetSlowClick(slow);
    EXPECT_EQ(SlowClick(), slow);
    EXPECT_EQ(ClickPause(), slow ? 350 : 100);
    Script(events);
    EXPECT_EQ(WaitKeyCode(), slow ? key::kLeftDouble : key::kLeftClick);
  }
}

TEST_F(KeyInputTest, KeyWaitingWhileAButtonIsHeldComesAfterTheMouseCode) {
  Script({{kLeftMask, 5, 5, 1000}, {0, 5, 5, 1050}});
  backend_->PushKey('x', 1000);
  EXPECT_EQ(WaitKeyCode(), key::kLeftClick);
  EXPECT_EQ(WaitKeyCode(), 'x');
}

TEST_F(KeyInputTest, KeyKeepsThePositionOfTheLastPoll) {
  Script({{kLeftMask, 30, 9, 1000}, {0, 31, 10, 1050}});
  backend_->PushKey('k', 2000);
  EXPECT_EQ(WaitKeyCode(), key::kLeftClick);
  EXPECT_EQ(WaitKeyCode(), 'k');
  EXPECT_EQ(LastMouseColumn(), 31);
  EXPECT_EQ(LastMouseRow(), 10);
}

TEST_F(KeyInputTest, WheelNotchesComeOneByOneAndAreNeverClicks) {
  backend_->PushWheel(key::kWheelDown, 20, 8, 1000);
  backend_->PushWheel(key::kWheelDown, 20, 8, 1000);
  backend_->PushWheel(key::kWheelUp, 21, 9, 1000);
  backend_->PushKey('k', 1000);
  EXPECT_EQ(WaitKeyCode(), key::kWheelDown);
  EXPECT_EQ(backend_->NowMs(), 1000u);  // no click pause
  EXPECT_EQ(WaitKeyCode(), key::kWheelDown);
  EXPECT_EQ(WaitKeyCode(), key::kWheelUp);
  EXPECT_EQ(LastMouseColumn(), 21);
  EXPECT_EQ(LastMouseRow(), 9);
  EXPECT_EQ(WaitKeyCode(), 'k');
  // The wheel leaves the click timing alone: a click right after it is a
  // first click, tested for a double click.
  Script({{kLeftMask, 21, 9, 1010}, {0, 21, 9, 1020}, {kLeftMask, 21, 9, 1030}, {0, 21, 9, 1040}});
  EXPECT_EQ(WaitKeyCode(), key::kLeftDouble);
}

TEST_F(KeyInputTest, WheelWhileAButtonIsHeldLeavesTheClickWhole) {
  Script({{kLeftMask, 5, 5, 1000}});
  backend_->PushWheel(key::kWheelUp, 5, 5, 1000);
  Script({{0, 5, 5, 1050}});
  EXPECT_EQ(WaitKeyCode(), key::kWheelUp);
  EXPECT_EQ(WaitKeyCode(), key::kLeftClick);
}

TEST_F(KeyInputTest, NoWheelWithoutAMouse) {
  Start(false);
  backend_->PushWheel(key::kWheelUp, 5, 5, 1000);
  backend_->PushKey('k', 1000);
  EXPECT_EQ(WaitKeyCode(), 'k');
}

TEST_F(KeyInputTest, MouseStatusAndPosition) {
  Script({{kLeftMask | kRightMask, 40, 12, 1000}});
  backend_->AdvanceClock(10);
  bool l = false, m = true, r = false;
  int col = 0, row = 0;
  MouseStatus(l, m, r, col, row);
  EXPECT_TRUE(l);
  EXPECT_FALSE(m);
  EXPECT_TRUE(r);
  EXPECT_EQ(col, 40);
  EXPECT_EQ(row, 12);
}

TEST_F(KeyInputTest, PointerVisibilityAndRegion) {
  Script({{0, 20, 10, 1000}});
  backend_->AdvanceClock(10);
  backend_->Pump();
  // Hidden: never in a region.
  EXPECT_FALSE(MouseInRegion(1, 1, 80, 25));
  MouseShow();
  EXPECT_TRUE(MouseVisible());
  EXPECT_TRUE(MouseInRegion(20, 10, 20, 10));
  EXPECT_TRUE(MouseInRegion(1, 1, 80, 25));
  EXPECT_FALSE(MouseInRegion(21, 1, 80, 25));
  EXPECT_FALSE(MouseInRegion(1, 11, 80, 25));
  MouseHide();
  EXPECT_FALSE(MouseVisible());
  EXPECT_FALSE(MouseInRegion(20, 10, 20, 10));
}

TEST_F(KeyInputTest, WithoutAMouse) {
  Start(false);
  EXPECT_FALSE(MouseInUse());
  MouseShow();
  EXPECT_FALSE(MouseVisible());
  EXPECT_FALSE(MouseInRegion(1, 1, 80, 25));
  bool l = true, m = true, r = true;
  int col = 9, row = 9;
  MouseStatus(l, m, r, col, row);
  EXPECT_FALSE(l || m || r);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 1);
  backend_->PushMouse(kLeftMask, 5, 5, 1000);
  backend_->PushKey('q', 1200);
  EXPECT_EQ(WaitKeyCode(), 'q');
}

TEST_F(KeyInputTest, WaitingForAKeyDoesNotSpin) {
  // Nothing is polled in between: the wait sleeps until the key is due.
  backend_->PushKey('z', 60000);
  const int before = backend_->Presents();
  EXPECT_EQ(WaitKeyCode(), 'z');
  EXPECT_EQ(backend_->NowMs(), 60000u);
  EXPECT_LT(backend_->Presents() - before, 5);
}

}  // namespace
}  // namespace refshift
