// The first screen: background, intro box and main menu, headless.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/main_menu.h"
#include "app/session.h"
#include "ui_test_support.h"

namespace refshift {
namespace {

class MainMenuTest : public ::testing::Test {
 protected:
  void Start(bool colour = true) {
    backend_ = &StartHeadlessUi(colour);
    StartSession();
    ClearScreen();
    ShowBackground();
    ShowIntroBox();
    // The screen as the user sees it while the menu waits for input.
    backend_->onPresent = [this] {
      for (int row = 1; row <= kDisplayRows; ++row)
        if (RowText(row).find(" Main Menu ") != std::string::npos) menu_ = ShownDisplay();
    };
  }
  // Runs the menu; the exit code when it ended the program.
  std::optional<int> Run(int& choice) {
    try {
      choice = MainMenu();
    } catch (const ProgramEnd& end) {
      return end.code;
    }
    return std::nullopt;
  }
  std::string MenuRow(int row, int from, int to) const {
    std::string s;
    for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(menu_.At(c, row).ch));
    return s;
  }

  HeadlessBackend* backend_ = nullptr;
  CellDisplay menu_;
  std::uint64_t t_ = 2000;
};

TEST_F(MainMenuTest, FirstScreenLayout) {
  Start();
  backend_->PushKey('m', t_);
  int choice = 0;
  ASSERT_FALSE(Run(choice));
  EXPECT_EQ(choice, kChoiceProcess);
  EXPECT_EQ(TheSession().conversion.inputType.view(), "MEDLINE");

  // Background and intro box.
  EXPECT_EQ(menu_.At(1, 1).ch, 177);
  EXPECT_EQ(menu_.At(1, 1).attr, 15);
  EXPECT_EQ(menu_.At(80, 25).ch, 177);
  EXPECT_EQ(menu_.At(4, 3).ch, 218);
  EXPECT_EQ(menu_.At(77, 11).ch, 217);
  EXPECT_EQ(MenuRow(3, 6, 19), " REFSHIFT 1.1 ");
  EXPECT_EQ(menu_.At(6, 3).attr, 49);
  EXPECT_EQ(MenuRow(3, 52, 75), " For TAVI 5.50 or later ");
  EXPECT_EQ(MenuRow(6, 9, 20), "Use this uti");
  EXPECT_EQ(MenuRow(7, 11, 15), "After");
  EXPECT_EQ(MenuRow(8, 10, 16), "the res");
  EXPECT_EQ(MenuRow(9, 14, 18), "lines");
  EXPECT_EQ(menu_.At(9, 6).attr, 48);
  EXPECT_EQ(menu_.At(79, 5).attr, 7);  // the intro box's shadow
  EXPECT_EQ(menu_.At(6, 12).attr, 7);

  // The menu: title bar at rows 13-15, items from column 22 on rows 16-18.
  EXPECT_EQ(menu_.At(20, 13).ch, 223);
  EXPECT_EQ(menu_.At(63, 13).ch, 223);
  EXPECT_EQ(menu_.At(64, 13).ch, 177);
  EXPECT_EQ(MenuRow(14, 36, 46), " Main Menu ");
  EXPECT_EQ(menu_.At(20, 15).ch, 205);
  EXPECT_EQ(MenuRow(16, 22, 61), "  M  Process MEDLINE or other download  ");
  EXPECT_EQ(MenuRow(17, 22, 61), "  V  View a file (*.DOC *.TXT *.TVA *.) ");
  EXPECT_EQ(MenuRow(18, 22, 61), "  Q  QUIT to DOS                        ");
  EXPECT_EQ(menu_.At(24, 16).attr, 30);  // hot key of an item
  EXPECT_EQ(menu_.At(26, 16).attr, 31);
  EXPECT_EQ(menu_.At(24, 18).attr, 78);  // the bar starts on QUIT
  EXPECT_EQ(menu_.At(26, 18).attr, 79);
  EXPECT_EQ(menu_.At(40, 19).ch, ' ');
  // Its shadow: two columns right, one row below.
  EXPECT_EQ(menu_.At(64, 14).attr, 7);
  EXPECT_EQ(menu_.At(65, 19).attr, 7);
  EXPECT_EQ(menu_.At(22, 20).attr, 7);
  EXPECT_EQ(menu_.At(21, 20).attr, 15);

  // The menu is gone again; the intro box stays.
  EXPECT_EQ(RowText(16, 22, 30), std::string(9, static_cast<char>(177)));
  EXPECT_EQ(RowText(3, 6, 19), " REFSHIFT 1.1 ");
}

// A terminal of 24 rows that grows to 25 after the first screen: row 24
// shows the background again and the status row its pattern on row 25 (row
// 24 was left blank when the program had started short).
TEST(MainMenuRowsTest, StartedShortThenGrown) {
  StartHeadlessUi(true);
  StartSession();
  ClearScreen();
  ShownDisplay().UseRows(kShortScreenRows);
  ShowBackground();
  ShowIntroBox();
  const std::string pattern(kDisplayColumns, static_cast<char>(177));
  EXPECT_EQ(RowText(kShortScreenRows), pattern);
  ShownDisplay().UseRows(kDisplayRows);
  EXPECT_EQ(RowText(kShortScreenRows), pattern);
  EXPECT_EQ(RowText(kDisplayRows), pattern);
  for (int column = 1; column <= kDisplayColumns; ++column)
    EXPECT_EQ(ShownDisplay().At(column, kShortScreenRows).attr, 15) << column;
  CloseTopWindows(OpenWindowCount());
}

TEST_F(MainMenuTest, HotKeysInBothCases) {
  for (const char k : {'m', 'M', 'v', 'V'}) {
    Start();
    backend_->PushKey(static_cast<KeyCode>(k), t_);
    int choice = 0;
    ASSERT_FALSE(Run(choice)) << k;
    EXPECT_EQ(choice, (k == 'm' || k == 'M') ? kChoiceProcess : kChoiceView) << k;
  }
  for (const char k : {'q', 'Q'}) {
    Start();
    backend_->PushKey(static_cast<KeyCode>(k), t_);
    int choice = 0;
    EXPECT_EQ(Run(choice), 0) << k;
    EXPECT_EQ(ExitOutput(), "REFSHIFT 1.1\r\n");
    EXPECT_EQ(OpenWindowCount(), 0);
    EXPECT_EQ(RowText(1, 1, 12), "REFSHIFT 1.1");
    EXPECT_EQ(RowText(1, 13, 80), std::string(68, ' '));
  }
}

TEST_F(MainMenuTest, EscDoesNothingAndF1Beeps) {
  Start();
  backend_->PushKey(key::kEsc, t_);
  backend_->PushKey(key::kCloseIcon, t_);
  backend_->PushKey(key::kF1, t_);
  backend_->PushKey(key::kEnter, t_);
  int choice = 0;
  EXPECT_EQ(Run(choice), 0);  // Enter on the bar's item: Quit
  EXPECT_EQ(backend_->Bells(), 1);
}

TEST_F(MainMenuTest, UpAndDownWrap) {
  struct Case {
    std::vector<KeyCode> keys;
    int choice;
  };
  const Case cases[] = {
      {{key::kDown, key::kEnter}, kChoiceProcess},
      {{key::kUp, key::kEnter}, kChoiceView},
      {{key::kUp, key::kUp, key::kUp, key::kUp, key::kEnter}, kChoiceView},
      {{key::kHome, key::kDown, key::kEnter}, kChoiceView},
      {{key::kHome, key::kEnd, key::kUp, key::kEnter}, kChoiceView},
  };
  for (const Case& c : cases) {
    Start();
    for (KeyCode k : c.keys) backend_->PushKey(k, t_);
    int choice = 0;
    ASSERT_FALSE(Run(choice));
    EXPECT_EQ(choice, c.choice);
  }
}

TEST_F(MainMenuTest, ClickOnAnItemChoosesIt) {
  Start();
  backend_->PushMouse(kLeftMask, 30, 17, t_);
  backend_->PushMouse(0, 30, 17, t_ + 40);
  int choice = 0;
  ASSERT_FALSE(Run(choice));
  EXPECT_EQ(choice, kChoiceView);
}

TEST_F(MainMenuTest, DraggedByItsTopRowAndBackInPlaceNextTime) {
  Start();
  backend_->PushMouse(kLeftMask, 40, 13, t_);
  backend_->PushMouse(kLeftMask, 45, 12, t_ + 200);
  backend_->PushMouse(0, 45, 12, t_ + 400);
  backend_->PushKey('v', t_ + 600);
  int choice = 0;
  ASSERT_FALSE(Run(choice));
  EXPECT_EQ(choice, kChoiceView);
  // Moved five columns right and one row up while it was shown.
  EXPECT_EQ(menu_.At(25, 12).ch, 223);
  EXPECT_EQ(menu_.At(68, 12).ch, 223);
  EXPECT_EQ(MenuRow(15, 27, 31), "  M  ");

  backend_->PushKey('v', t_ + 5000);
  ASSERT_FALSE(Run(choice));
  EXPECT_EQ(menu_.At(20, 13).ch, 223);
}

TEST_F(MainMenuTest, MonochromeMarkersAndWidth) {
  Start(false);
  backend_->PushKey('v', t_);
  int choice = 0;
  ASSERT_FALSE(Run(choice));
  // 46 columns wide: 20 to 65; the bar framed by the markers.
  EXPECT_EQ(menu_.At(65, 13).ch, 223);
  EXPECT_EQ(menu_.At(66, 13).ch, 177);
  EXPECT_EQ(menu_.At(22, 18).ch, 16);
  EXPECT_EQ(menu_.At(63, 18).ch, 17);
  EXPECT_EQ(menu_.At(22, 16).ch, ' ');
  EXPECT_EQ(menu_.At(25, 18).attr, 7);   // hot key of the bar
  EXPECT_EQ(menu_.At(27, 18).attr, 15);  // its text
  EXPECT_EQ(menu_.At(25, 16).attr, 15);
  EXPECT_EQ(menu_.At(27, 16).attr, 112);
}

}  // namespace
}  // namespace refshift
