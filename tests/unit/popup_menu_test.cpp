// The pop-up menu: layout on colour and monochrome displays, keys, hot keys,
// the mouse, and what the menu gives back to the screen.
#include "ui/popup_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/screen_picture.h"
#include "tests/unit/ui_test_support.h"
#include "ui/free_memory.h"

namespace refshift {
namespace {

using namespace key;

// Between the two ~ markers stands the hot-key letter. The text is padded so that all three items
// show 40 characters once the markers are gone. The expected window sizes and pictures below rest
// on that width.
const char* const kItem1 = "  ~M~  Process Medline file               ";
const char* const kItem2 = "  ~V~  View a file (*.DOC *.TXT *.TVA *.) ";
const char* const kItem3 = "  ~Q~  QUIT to DOS                        ";

// An item text as shown: without its hot-key markers.
std::string Visible(const char* text) {
  // Drops the ~ characters and keeps the rest, padding included, so the result can be compared
  // with a row read from the screen.
  std::string s;
  for (const char* p = text; *p != 0; ++p)
    if (*p != '~') s.push_back(*p);
  return s;
}

// Returns a copy of the cells, so later drawing cannot change a snapshot already taken. The cursor
// is not covered; a test that cares about it must read it separately.
std::vector<Cell> Snap() {
  return std::vector<Cell>(ShownDisplay().Data(), ShownDisplay().Data() + CellDisplay::kCells);
}

// The main menu's settings.
void SetUpMainMenu(PopupMenu& m) {
  // The codes equal the item numbers here, so a result of 2 from RunMenu means the second item.
  m.AddMenuItem(kItem1, 1, 'M', "");
  m.AddMenuItem(kItem2, 2, 'V', "");
  m.AddMenuItem(kItem3, 3, 'Q', "");
  m.SetEscapeAllowed(false);
  m.SetMenuTitle(6, " Main Menu ");
  // Must come after the items are added: on a menu without items SetMenuCurrent is ignored and
  // current stays 0.
  m.SetMenuCurrent(3);
  m.SetMenuPosition(20, 13);
  // Depends on the display at the time of the call, so a monochrome test must call Start(false)
  // first. On that display the bar's hot key then shows as 7, its text as 15, other hot keys as 15
  // and item text as 112.
  if (!IsColour()) m.SetMenuColours(7, 15, 15, 112, 8);
  // One blank column on either side of the items: 40 + 2 * 1 + 2 side columns gives the 44 columns
  // from 20 to 63.
  m.SetMenuMargin(1);
  // Without the icon, column 23 of the title bar is ordinary title bar, which the drag test relies
  // on. Tests of the icon switch it on again after this call.
  m.MenuWindow().SetCloseIcon(false);
}

class PopupMenuTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(true); }
  // Undoes the shortage set by ItemCountIsCappedAndShortMemoryAddsNothing, which would otherwise
  // outlive the test and keep later menus from taking items.
  void TearDown() override { SetFreeMemoryForTesting(-1); }
  // SetUp has already started a colour display. A test that wants monochrome calls this again
  // before it builds its menu, which also points hb_ at the backend now in use.
  void Start(bool colour) {
    hb_ = &StartHeadlessUi(colour);
    SetFreeMemoryForTesting(-1);
    // Covers the whole 80 x 25 screen with a shade character in bright white, so that a shadow, a
    // leftover or a wrongly restored cell stands out in pictures and snapshots.
    FillArea(1, 1, 80, 25, 177, 15);
  }
  // A click (press and release) at (column, row), starting now.
  void Click(int column, int row) {
    // Both events take their times from one reading of the clock, so the release is 10 ms after
    // the press. They are only queued here; the menu handles them once RunMenu is called.
    const std::uint64_t t = hb_->NowMs();
    hb_->PushMouse(kLeftMask, column, row, t);
    hb_->PushMouse(0, column, row, t + 10);
  }
  // Not owned: it is the address of the backend that StartHeadlessUi returns by reference.
  HeadlessBackend* hb_ = nullptr;
};

// Letters of the menu's colours in the pictures: b the background, s the
// shadow, f the frame (and an item that cannot be chosen), c the close icon,
// i an item, h its hot key (and the title), B and H the same on the bar.
const AttrLegend kColours = {{'b', 15}, {'s', 7},  {'f', 23}, {'c', 27},
                             {'i', 31}, {'h', 30}, {'B', 79}, {'H', 78}};
// On a monochrome display: n normal, w bright, r reverse.
const AttrLegend kMonochrome = {{'n', 7}, {'w', 15}, {'r', 112}};

TEST_F(PopupMenuTest, MainMenuLayoutOnAColourDisplay) {
  PopupMenu m;
  SetUpMainMenu(m);
  // Counted without the two ~ markers; with them the strings are 42 characters long.
  EXPECT_EQ(m.widest, 40);
  EXPECT_EQ(m.count, 3);
  m.ShowMenu(m.left, m.top);
  EXPECT_TRUE(m.shown);
  // The height is three rows above the items (title bar, title, double line), three items and one
  // empty row, 7 in all: rows 13 to 19, with item 1 on row 16.
  EXPECT_EQ(m.MenuWindow().Coords(), (Rect{20, 13, 63, 19}));
  EXPECT_EQ(m.MenuWindow().GetStyle(), 6);
  // The title bar of upper half blocks, the title centred, the double line;
  // the items from column 22 without their hot-key markers, the bar on QUIT;
  // the sides inside colour; the shadow.
  EXPECT_EQ(ScreenPicture({18, 12, 66, 21}, kColours), R"(
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
▒▒▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▒▒▒
bbffffffffffffffffffffffffffffffffffffffffffffbbb
▒▒                 Main Menu                  ▒▒▒
bbiiiiiiiiiiiiiiiihhhhhhhhhhhiiiiiiiiiiiiiiiiissb
▒▒════════════════════════════════════════════▒▒▒
bbffffffffffffffffffffffffffffffffffffffffffffssb
▒▒    M  Process Medline file                 ▒▒▒
bbiiiihiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiissb
▒▒    V  View a file (*.DOC *.TXT *.TVA *.)   ▒▒▒
bbiiiihiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiissb
▒▒    Q  QUIT to DOS                          ▒▒▒
bbiiBBHBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBiissb
▒▒                                            ▒▒▒
bbiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiissb
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
bbbbssssssssssssssssssssssssssssssssssssssssssssb
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
)");
  // The cursor on the bar.
  EXPECT_EQ(ShownDisplay().CursorColumn(), 22);
  // Item 3 is on row 16 + 3 - 1 = 18.
  EXPECT_EQ(ShownDisplay().CursorRow(), 18);
}

TEST_F(PopupMenuTest, MonochromeBarIsFramedByMarkersAndTheWindowIsTwoColumnsWider) {
  // Comes before SetUpMainMenu, which picks its colours by asking what the display is.
  Start(false);
  PopupMenu m;
  SetUpMainMenu(m);
  m.ShowMenu(m.left, m.top);
  // The markers need a column on either side of the items: 40 + 2 markers + 2 margins + 2 sides =
  // 46, so the right edge is 65. Item text starts at column 23 and the left marker stands in
  // column 22.
  EXPECT_EQ(m.MenuWindow().Coords(), (Rect{20, 13, 65, 19}));
  EXPECT_EQ(m.MenuWindow().GetBorderAttr(), 112);
  EXPECT_EQ(m.MenuWindow().GetTitleAttr(), 112);
  EXPECT_EQ(m.MenuWindow().GetBodyAttr(), 112);
  EXPECT_EQ(m.MenuWindow().iconAttr, 112);
  EXPECT_EQ(ScreenPicture({18, 12, 68, 21}, kMonochrome), R"(
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
▒▒▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▒▒▒
wwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrwww
▒▒                  Main Menu                   ▒▒▒
wwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrnnw
▒▒══════════════════════════════════════════════▒▒▒
wwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrnnw
▒▒     M  Process Medline file                  ▒▒▒
wwrrrrrwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrnnw
▒▒     V  View a file (*.DOC *.TXT *.TVA *.)    ▒▒▒
wwrrrrrwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrnnw
▒▒  ►  Q  QUIT to DOS                        ◄  ▒▒▒
wwrrwwwnwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrnnw
▒▒                                              ▒▒▒
wwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrnnw
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
wwwwnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnw
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
)");
  // Moving the bar moves the markers.
  m.MoveBar(1);
  // No legend is passed, so only the characters are compared. The old markers on row 18 must have
  // been replaced by blanks.
  EXPECT_EQ(ScreenPicture({20, 16, 66, 18}), R"(
  ►  M  Process Medline file               ◄  ▒
     V  View a file (*.DOC *.TXT *.TVA *.)    ▒
     Q  QUIT to DOS                           ▒
)");
}

TEST_F(PopupMenuTest, DefaultsOfANewMenu) {
  PopupMenu m;
  // The window's colours are compared with the current scheme, while the item and bar colours
  // above them in the menu are compared with fixed numbers. A change of scheme values therefore
  // affects the two groups differently.
  const ColourSchemeValues& c = ColourScheme();
  EXPECT_EQ(m.margin, 2);
  EXPECT_EQ(m.messageColumn, 0);
  EXPECT_EQ(m.messageRow, 25);
  EXPECT_TRUE(m.escapeAllowed);
  EXPECT_TRUE(m.needsRedraw);
  EXPECT_EQ(m.frameStyle, 6);
  EXPECT_EQ(m.helpKey, kF1);
  EXPECT_EQ(m.barHotAttr, 78);
  EXPECT_EQ(m.barTextAttr, 79);
  EXPECT_EQ(m.itemHotAttr, 30);
  EXPECT_EQ(m.itemTextAttr, 31);
  EXPECT_EQ(m.unselectableAttr, 23);
  EXPECT_EQ(m.MenuWindow().title, "Menu");
  EXPECT_EQ(m.MenuWindow().GetBorderAttr(), c.menuBorder);
  EXPECT_EQ(m.MenuWindow().GetBodyAttr(), c.itemAttr);
  EXPECT_EQ(m.MenuWindow().GetTitleAttr(), c.menuTitle);
  EXPECT_EQ(m.MenuWindow().iconAttr, c.menuIcons);
  m.SetMenuCurrent(1);  // no items yet: ignored
  EXPECT_EQ(m.current, 0);
}

struct Placement {
  const char* name;
  // The position asked for; 0, 0 asks for a centred menu.
  int left, top;
  bool colour;
  // The corners expected after placement, both inclusive: left, top, right, bottom.
  Rect window;
};

class PlacementTest : public PopupMenuTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(PlacementTest, WindowIsPlacedOrCentredAndKeptOnTheScreen) {
  const Placement& p = GetParam();
  Start(p.colour);
  PopupMenu m;
  SetUpMainMenu(m);
  // Replaces the 20, 13 set by SetUpMainMenu. ShowMenu takes the position as arguments, so the
  // stored one has to be passed on.
  m.SetMenuPosition(p.left, p.top);
  m.ShowMenu(m.left, m.top);
  EXPECT_EQ(m.MenuWindow().Coords(), p.window);
}

// A window may reach column 79 and row 24 at most. Asked for column 50, the 44-column window moves
// back to 79 - 43 = 36; the 46-column monochrome one stops at 79 - 45 = 34. Seven rows asked for
// at row 22 move up to 24 - 6 = 18. Centring gives (80 - 44) / 2 = 18 and (25 - 7) / 2 = 9.
INSTANTIATE_TEST_SUITE_P(
    Positions, PlacementTest,
    ::testing::Values(Placement{"AsAsked", 20, 13, true, {20, 13, 63, 19}},
                      Placement{"Centred", 0, 0, true, {18, 9, 61, 15}},
                      Placement{"FitsExactly", 36, 18, true, {36, 18, 79, 24}},
                      Placement{"TooFarRight", 50, 13, true, {36, 13, 79, 19}},
                      Placement{"TooFarRightMonochrome", 40, 13, false, {34, 13, 79, 19}},
                      Placement{"TooLow", 20, 22, true, {20, 18, 63, 24}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PopupMenuTest, MenuWiderThanTheScreenStillStartsOnIt) {
  PopupMenu m;
  // With the default margin of 2 the window needs 80 + 4 + 2 = 86 columns. No left edge can make
  // that fit, so the left edge is held at 1.
  m.AddMenuItem(std::string(80, 'W'), 1, 'W', "");
  m.ShowMenu(0, 0);
  EXPECT_EQ(m.MenuWindow().x1, 1);
}

// --- keys ------------------------------------------------------------------

struct KeyRun {
  const char* name;
  int start;  // SetMenuCurrent
  bool escapeAllowed;
  // The last key must be the one that ends the run, since the test expects an empty queue and this
  // key in lastKey.
  std::vector<KeyCode> keys;
  // What RunMenu returns: the code of the chosen item, or 0 when the menu is left with Esc.
  std::int16_t result;
  // The item the bar is on afterwards. Leaving with Esc does not move it, so it can differ from
  // the result.
  int current;
};

class KeyRunTest : public PopupMenuTest, public ::testing::WithParamInterface<KeyRun> {};

TEST_P(KeyRunTest, KeysMoveTheBarAndChoose) {
  const KeyRun& k = GetParam();
  PopupMenu m;
  SetUpMainMenu(m);
  m.SetMenuCurrent(k.start);
  m.SetEscapeAllowed(k.escapeAllowed);
  for (KeyCode c : k.keys) hb_->PushKey(c);
  EXPECT_EQ(m.RunMenu(), k.result);
  // A run that ended too early, for instance on an Esc that is not allowed, would leave keys in
  // the queue.
  EXPECT_EQ(hb_->Pending(), 0u);
  EXPECT_EQ(m.current, k.current);
  EXPECT_EQ(m.lastKey, k.keys.back());
  // The bar is drawn on the current item.
  const MovableWindow& w = m.MenuWindow();
  // Column x1 + 2 is the first cell of the item text and row y1 + 3 is item 1. Reading the corner
  // from the window keeps the check valid when the run has moved it.
  EXPECT_EQ(AttrAt(w.x1 + 2, w.y1 + 2 + k.current), 79);
}

// Hot keys match in either case and choose at once, without Enter. In the last run Ctrl-F5 starts
// moving the window, Right moves it, the first Enter ends the move and only the second one
// chooses.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyRunTest,
    ::testing::Values(
        KeyRun{"LowerQ", 3, false, {'q'}, 3, 3}, KeyRun{"UpperQ", 1, false, {'Q'}, 3, 3},
        KeyRun{"LowerM", 3, false, {'m'}, 1, 1}, KeyRun{"UpperV", 3, false, {'V'}, 2, 2},
        KeyRun{"EnterChoosesCurrent", 3, false, {kEnter}, 3, 3},
        KeyRun{"DownWrapsToTheFirst", 3, false, {kDown, kEnter}, 1, 1},
        KeyRun{"UpWrapsToTheLast", 1, false, {kUp, kEnter}, 3, 3},
        KeyRun{"DownDown", 1, false, {kDown, kDown, kEnter}, 3, 3},
        KeyRun{"Home", 3, false, {kHome, kEnter}, 1, 1},
        KeyRun{"End", 1, false, {kEnd, kEnter}, 3, 3},
        KeyRun{"OtherKeysDoNothing", 2, false, {'x', kPgDn, kTab, kEnter}, 2, 2},
        KeyRun{"EscNotAllowed", 3, false, {kEsc, kEsc, kEnter}, 3, 3},
        KeyRun{"EscAllowedGivesZero", 2, true, {kEsc}, 0, 2},
        KeyRun{"MoveKeyMovesTheWindowOnly", 3, false, {kCtrlF5, kRight, kEnter, kEnter}, 3, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PopupMenuTest, CloseEventEndsTheRunOnlyWhenEscapeIsAllowed) {
  PopupMenu m;
  SetUpMainMenu(m);
  m.ShowMenu(m.left, m.top);
  // MenuKey handles a single event without the loop of RunMenu. Here 0 means the menu stays open
  // and -1 that it is to be left, which RunMenu reports to its caller as 0.
  EXPECT_EQ(m.MenuKey(kCloseIcon, 0, 0), 0);
  m.SetEscapeAllowed(true);
  EXPECT_EQ(m.MenuKey(kCloseIcon, 0, 0), -1);
  EXPECT_EQ(m.MenuKey(kEsc, 0, 0), -1);
}

TEST_F(PopupMenuTest, ClickOnTheCloseIconEndsARunThatMayBeLeft) {
  PopupMenu m;
  SetUpMainMenu(m);
  m.MenuWindow().SetCloseIcon(true);
  m.SetEscapeAllowed(true);
  // Taken before the menu is on the screen; RunMenu shows it, because this test does not call
  // ShowMenu.
  const auto before = Snap();
  // The icon's middle cell lies three columns right of the window's left edge: 20 + 3 = 23, on the
  // top row 13.
  Click(23, 13);
  EXPECT_EQ(m.RunMenu(), 0);
  EXPECT_FALSE(m.MenuWindow().Shown());
  EXPECT_EQ(Snap(), before);
}

TEST_F(PopupMenuTest, ClickOnTheCloseIconOfAMenuThatMayNotBeLeftShowsItAgain) {
  PopupMenu m;
  SetUpMainMenu(m);
  m.MenuWindow().SetCloseIcon(true);
  m.ShowMenu(m.left, m.top);
  const auto shownScreen = Snap();
  Click(23, 13);
  // Ends the run, since the click does not. Its time is 500 ms after the click, so the click is
  // dealt with first.
  hb_->PushKey(kEnter, hb_->NowMs() + 500);
  EXPECT_EQ(m.RunMenu(), 3);
  EXPECT_TRUE(m.MenuWindow().Shown());
  EXPECT_EQ(m.MenuWindow().Coords(), (Rect{20, 13, 63, 19}));
  EXPECT_EQ(Snap(), shownScreen);
}

TEST_F(PopupMenuTest, HelpKeyBeepsAndLeavesTheMenuOpen) {
  PopupMenu m;
  SetUpMainMenu(m);
  hb_->PushKey(kF1);
  hb_->PushKey(kEnter);
  // Only the difference is tested, so bells rung earlier do not matter. The menu has no help
  // routine set, and the help key answers with one beep instead.
  const int bells = hb_->Bells();
  EXPECT_EQ(m.RunMenu(), 3);
  EXPECT_EQ(hb_->Bells(), bells + 1);
}

// RecordHelp is a free function and cannot reach the fixture, so it passes the code to the test
// through this variable.
std::int16_t g_helpCode = 0;
void RecordHelp(std::int16_t code) { g_helpCode = code; }

TEST_F(PopupMenuTest, HelpRoutineGetsTheCurrentItemsCode) {
  PopupMenu m;
  SetUpMainMenu(m);
  m.helpRoutine = RecordHelp;
  m.SetMenuCurrent(2);
  m.ShowMenu(m.left, m.top);
  // The 0 tells the caller to carry on: asking for help neither chooses an item nor leaves the
  // menu.
  EXPECT_EQ(m.MenuKey(kF1, 0, 0), 0);
  EXPECT_EQ(g_helpCode, 2);
}

// --- the mouse -------------------------------------------------------------

TEST_F(PopupMenuTest, ClickOnAnItemChoosesIt) {
  PopupMenu m;
  SetUpMainMenu(m);
  // Row 16 is item 1 while the bar starts on item 3, so the click both moves the bar and chooses,
  // with no Enter needed.
  Click(40, 16);
  EXPECT_EQ(m.RunMenu(), 1);
  EXPECT_EQ(m.lastKey, kLeftClick);
}

TEST_F(PopupMenuTest, WheelMovesTheBarLikeUpAndDownAndNeverChooses) {
  PopupMenu m;
  SetUpMainMenu(m);  // the bar on item 3
  const std::uint64_t t = hb_->NowMs();
  // Over item 1, which a click would choose: down wraps to 1, then 2; up
  // goes back to 1 and down to 2 again.
  for (KeyCode notch : {kWheelDown, kWheelDown, kWheelUp, kWheelDown})
    hb_->PushWheel(notch, 40, 16, t);
  hb_->PushKey(kEnter, t + 100);
  EXPECT_EQ(m.RunMenu(), 2);
  EXPECT_EQ(hb_->Pending(), 0u);
  // The choice came from Enter; a notch taken as a click would have ended the run earlier with 1.
  EXPECT_EQ(m.lastKey, kEnter);
}

TEST_F(PopupMenuTest, ClicksOutsideTheItemsAreIgnored) {
  PopupMenu m;
  SetUpMainMenu(m);
  std::uint64_t t = hb_->NowMs();
  // Outside the window, on the line under the title, on the empty last row,
  // on the side column.
  for (auto [c, r] : {std::pair{5, 5}, {40, 15}, {40, 19}, {20, 17}, {63, 17}}) {
    hb_->PushMouse(kLeftMask, c, r, t);
    hb_->PushMouse(0, c, r, t + 10);
    t += 1000;
  }
  hb_->PushKey(kEnter, t);
  EXPECT_EQ(m.RunMenu(), 3);
  EXPECT_EQ(m.MenuWindow().Coords(), (Rect{20, 13, 63, 19}));
}

TEST_F(PopupMenuTest, ClickOnTheTitleBarWithoutCloseIconIsADrag) {
  PopupMenu m;
  SetUpMainMenu(m);
  const std::uint64_t t = hb_->NowMs();
  // Press on the title bar, drag two columns right and one row down.
  hb_->PushMouse(kLeftMask, 23, 13, t);
  hb_->PushMouse(kLeftMask, 25, 14, t + 200);
  hb_->PushMouse(0, 25, 14, t + 300);
  // Stamped after the release, so it reaches the menu and not the drag.
  hb_->PushKey(kEnter, t + 1000);
  EXPECT_EQ(m.RunMenu(), 3);
  EXPECT_EQ(m.MenuWindow().Coords(), (Rect{22, 14, 65, 20}));
  // Item 3 moves from row 18 to 19 and its 40 columns from 22..61 to 24..63.
  EXPECT_EQ(RowText(19, 24, 63), Visible(kItem3));
}

struct Track {
  const char* name;
  std::vector<std::pair<int, int>> path;  // held positions; released at the last
  // The code of the last item the pointer was held on, even when the button is let go elsewhere.
  std::int16_t result;
};

class TrackTest : public PopupMenuTest, public ::testing::WithParamInterface<Track> {};

TEST_P(TrackTest, PressDragReleaseChoosesTheLastItemCrossed) {
  const Track& k = GetParam();
  PopupMenu m;
  SetUpMainMenu(m);
  std::uint64_t t = hb_->NowMs();
  for (auto [c, r] : k.path) {
    hb_->PushMouse(kLeftMask, c, r, t);
    // The positions are 150 ms apart, and the release comes 150 ms after the last of them.
    t += 150;
  }
  hb_->PushMouse(0, k.path.back().first, k.path.back().second, t);
  EXPECT_EQ(m.RunMenu(), k.result);
  EXPECT_EQ(hb_->Pending(), 0u);
}

// Only reported positions count, not the rows jumped over: going from row 17 to row 22 passes item
// 3 on row 18, yet the result stays 2. The column matters only in that it must lie on the items,
// so 30 and 50 are equal.
INSTANTIATE_TEST_SUITE_P(
    Paths, TrackTest,
    ::testing::Values(Track{"OntoAnother", {{30, 16}, {30, 17}}, 2},
                      Track{"DownAndBack", {{30, 16}, {30, 18}, {50, 17}}, 2},
                      Track{"OffTheItemsBelow", {{30, 16}, {30, 17}, {30, 22}}, 2},
                      Track{"OffTheItemsAbove", {{30, 17}, {30, 16}, {30, 14}, {5, 2}}, 1},
                      Track{"StayingPut", {{30, 18}, {31, 18}}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// --- items -----------------------------------------------------------------

TEST_F(PopupMenuTest, SeparatorsAreSkippedAndNotChosen) {
  PopupMenu m;
  // These texts have no ~ markers, so no letter is highlighted. The hot key given as an argument
  // still works, as the 'b' at the end shows.
  m.AddMenuItem("Alpha", 10, 'A', "");
  // The text makes an item a separator, not its code: Beta also has code 0 and can be chosen. The
  // character 0xCD is the double line of the DOS character set. It is shown once, not stretched
  // across the window.
  m.AddMenuItem("\xCD", 0, 0, "");
  m.AddMenuItem("-", 0, 'X', "");
  m.AddMenuItem("", 0, 0, "");
  m.AddMenuItem("Beta", 0, 'B', "");
  m.SetMenuTitle(1, "Pick");
  m.SetMenuPosition(10, 5);
  m.ShowMenu(m.left, m.top);
  // Frame style 1: width 5 + 2 * 2 + 2, height 5 + 2; items from row 6.
  EXPECT_EQ(m.MenuWindow().Coords(), (Rect{10, 5, 20, 11}));
  EXPECT_EQ(m.current, 1);  // the first selectable item
  EXPECT_EQ(ScreenPicture({9, 4, 23, 13}, kColours), R"(
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
bbbbbbbbbbbbbbb
▒┌─[■]─────┐▒▒▒
bfffcfffffffbbb
▒│  Alpha  │▒▒▒
bfiiBBBBBiifssb
▒│  ═      │▒▒▒
bfiiiiiiiiifssb
▒│  -      │▒▒▒
bfiifiiiiiifssb
▒│         │▒▒▒
bfiiiiiiiiifssb
▒│  Beta   │▒▒▒
bfiiiiiiiiifssb
▒└─────────┘▒▒▒
bfffffffffffssb
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
bbbsssssssssssb
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
bbbbbbbbbbbbbbb
)");
  // Takes screen coordinates and returns an item number, or 0 for a separator or a side column of
  // the frame. Item 1 is on row 6, so row 10 is item 5.
  EXPECT_EQ(m.MenuItemAt(15, 6), 1);
  EXPECT_EQ(m.MenuItemAt(15, 7), 0);
  EXPECT_EQ(m.MenuItemAt(15, 8), 0);
  EXPECT_EQ(m.MenuItemAt(15, 9), 0);
  EXPECT_EQ(m.MenuItemAt(15, 10), 5);
  EXPECT_EQ(m.MenuItemAt(10, 10), 0);
  EXPECT_EQ(m.MenuItemAt(20, 10), 0);

  // Down goes from item 1 past the three separators to item 5. The runs below share this menu, and
  // each starts where the bar was left: Down wraps from 5 to 1, then Up wraps back to 5.
  hb_->PushKey(kDown);
  hb_->PushKey('x');  // the hot key of an item that cannot be chosen
  hb_->PushKey(kEnter);
  EXPECT_EQ(m.RunMenu(), 5);  // code 0 returns the item number
  hb_->PushKey(kDown);
  hb_->PushKey(kEnter);
  EXPECT_EQ(m.RunMenu(), 10);
  hb_->PushKey(kUp);
  hb_->PushKey(kEnter);
  EXPECT_EQ(m.RunMenu(), 5);
  hb_->PushKey('b');
  EXPECT_EQ(m.RunMenu(), 5);
}

TEST_F(PopupMenuTest, HomeAndEndSkipItemsThatCannotBeChosen) {
  PopupMenu m;
  m.AddMenuItem("-", 0, 0, "");
  m.AddMenuItem("One", 0, 0, "");
  m.AddMenuItem("Two", 0, 0, "");
  m.AddMenuItem("=", 0, 0, "");
  // Starts on the last item that can be chosen, so Home has to move the bar. The ends of the list
  // are separators, so Home must land on 2 and End on 3.
  m.SetMenuCurrent(3);
  m.ShowMenu(0, 0);
  hb_->PushKey(kHome);
  hb_->PushKey(kEnter);
  EXPECT_EQ(m.RunMenu(), 2);
  hb_->PushKey(kEnd);
  hb_->PushKey(kEnter);
  EXPECT_EQ(m.RunMenu(), 3);
}

TEST_F(PopupMenuTest, StyleZeroMenuHasNoFrameRows) {
  PopupMenu m;
  m.AddMenuItem("One", 0, 0, "");
  m.AddMenuItem("Two", 0, 0, "");
  m.SetMenuTitle(0, "");
  m.SetMenuPosition(10, 5);
  m.ShowMenu(m.left, m.top);
  // Without a frame the width is 3 + 2 * 2 = 7 columns and the height just the two items: 10..16
  // by 5..6.
  EXPECT_EQ(m.MenuWindow().Coords(), (Rect{10, 5, 16, 6}));
  EXPECT_EQ(ScreenPicture({9, 4, 19, 8}, kColours), R"(
▒▒▒▒▒▒▒▒▒▒▒
bbbbbbbbbbb
▒  One  ▒▒▒
biiBBBiibbb
▒  Two  ▒▒▒
biiiiiiissb
▒▒▒▒▒▒▒▒▒▒▒
bbbsssssssb
▒▒▒▒▒▒▒▒▒▒▒
bbbbbbbbbbb
)");
  // With no side column, the window's first column already belongs to the item. Row 7 lies below
  // the window.
  EXPECT_EQ(m.MenuItemAt(10, 6), 2);
  EXPECT_EQ(m.MenuItemAt(10, 7), 0);
}

TEST_F(PopupMenuTest, ItemCountIsCappedAndShortMemoryAddsNothing) {
  PopupMenu m;
  for (int i = 0; i < 260; ++i) m.AddMenuItem("x", 0, 0, "");
  // The last five calls are ignored without an error, so a caller can learn of it only from count.
  EXPECT_EQ(m.count, 255);
  // Set after the first menu is filled, because it affects the additions that follow.
  SetFreeMemoryForTesting(0);
  PopupMenu n;
  n.AddMenuItem("Wide item", 1, 'W', "");
  EXPECT_EQ(n.count, 0);
  // A refused item must leave no trace: had the width been updated first, the window would be
  // sized for text it does not hold.
  EXPECT_EQ(n.widest, 0);
  EXPECT_FALSE(n.firstItem);
}

TEST_F(PopupMenuTest, MessagesFollowTheBarAndAreClearedAtTheEnd) {
  PopupMenu m;
  m.AddMenuItem("One", 0, 0, "First help");
  m.AddMenuItem("Two", 0, 0, "Second");
  // Showing the menu already puts up the message of the item under the bar, with no key needed.
  m.ShowMenu(0, 0);
  // Centred on the bottom row.
  EXPECT_EQ(RowText(25, 35, 44), "First help");
  EXPECT_EQ(AttrAt(35, 25), 15);  // the description colour keeps what is there
  m.MoveBar(2);
  // Ten characters centre at (80 - 10) / 2 = 35, six at 37. The blanks on both sides show that the
  // longer old message was wiped before the new one was written.
  EXPECT_EQ(RowText(25, 35, 44), "  Second  ");
  hb_->PushKey(kEnter);
  EXPECT_EQ(m.RunMenu(), 2);
  // The row is left blank: the shade characters that were there before the messages do not come
  // back.
  EXPECT_EQ(RowText(25, 35, 44), std::string(10, ' '));
}

// --- showing and disposing ---------------------------------------------------

TEST_F(PopupMenuTest, DisposingTakesTheMenuOffTheScreen) {
  const auto before = Snap();
  // The snapshot does not hold the cursor, so its position and shape are noted separately.
  const int cursorColumn = ShownDisplay().CursorColumn(), cursorRow = ShownDisplay().CursorRow();
  const int top = ShownDisplay().CursorTop();
  {
    PopupMenu m;
    SetUpMainMenu(m);
    hb_->PushKey(kDown);
    hb_->PushKey(kEnter);
    EXPECT_EQ(m.RunMenu(), 1);
    EXPECT_EQ(ShownDisplay().CursorTop(), 0);  // hidden on a colour display
    // Choosing an item ends the run but leaves the menu on the screen. It goes only when m is
    // destroyed at the end of this block, which is why the block is there.
    EXPECT_NE(Snap(), before);
  }
  EXPECT_EQ(Snap(), before);
  EXPECT_EQ(ShownDisplay().CursorColumn(), cursorColumn);
  EXPECT_EQ(ShownDisplay().CursorRow(), cursorRow);
  EXPECT_EQ(ShownDisplay().CursorTop(), top);
}

TEST_F(PopupMenuTest, MonochromeRunLeavesTheCursorOnTheBar) {
  Start(false);
  PopupMenu m;
  SetUpMainMenu(m);
  // Read before the run, since the shape must be the same after it; on a colour display the run
  // hides the cursor instead.
  const int top = ShownDisplay().CursorTop(), bottom = ShownDisplay().CursorBottom();
  hb_->PushKey(kUp);
  hb_->PushKey(kEnter);
  EXPECT_EQ(m.RunMenu(), 2);
  EXPECT_EQ(ShownDisplay().CursorTop(), top);
  EXPECT_EQ(ShownDisplay().CursorBottom(), bottom);
  // Column 22 holds the left marker, one column before the item text. Item 2 is on row 17.
  EXPECT_EQ(ShownDisplay().CursorColumn(), 22);
  EXPECT_EQ(ShownDisplay().CursorRow(), 17);
}

TEST_F(PopupMenuTest, ShownAgainOnlyRedraws) {
  PopupMenu m;
  SetUpMainMenu(m);
  m.ShowMenu(m.left, m.top);
  const auto shownScreen = Snap();
  m.ShowMenu(m.left, m.top);  // already shown: only redrawn
  EXPECT_EQ(Snap(), shownScreen);
  hb_->PushKey(kEnter);
  // Enter on item 3 leaves the bar where it was, so a run on a menu already shown must give the
  // same screen again, with nothing drawn twice or shifted.
  EXPECT_EQ(m.RunMenu(), 3);
  EXPECT_EQ(Snap(), shownScreen);
}

}  // namespace
}  // namespace refshift
