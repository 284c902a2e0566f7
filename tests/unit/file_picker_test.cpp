#include "ui/file_picker.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/unit/screen_picture.h"
#include "tests/unit/test_files.h"
#include "tests/unit/ui_test_support.h"
#include "ui/colour_scheme.h"
#include "ui/key_input.h"
#include "ui/text_utils.h"

namespace refshift {
namespace {

namespace fs = std::filesystem;

// The picker with the engine's own key handling reachable, and a key that
// changes the current directory in the middle of a run.
class TestPicker : public FilePicker {
 public:
  using ListView::ActOn;
  int KeyHook(std::int32_t item, WindowEvent& event) override {
    if (event.code == 'x') {
      if (chdir("/") != 0) ADD_FAILURE() << "chdir";
      return kCarryOn;
    }
    return FilePicker::KeyHook(item, event);
  }
};

std::string FileName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%03d.TXT", i);
  return name;
}

// The program's window: (4, 3)-(78, 20), style 3; 73 x 16 inside.
constexpr int kX1 = 4, kY1 = 3, kX2 = 78, kY2 = 20;
// Screen position of cell k in that window (columns of 15, 14 rows).
int CellColumn(int k) { return kX1 + 1 + ((k - 1) / 14) * 15; }
int CellRow(int k) { return kY1 + 1 + (k - 1) % 14; }

// Letters of the picker's colours in the pictures: f frame, t title and
// cells, H the highlighted cell; on a monochrome display w the highlighted
// cell, r the others.
const AttrLegend kLegend = {{'f', 0x17}, {'t', 0x1F}, {'H', 0x4F}, {'w', 0x0F}, {'r', 0x70}};

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/file_picker_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_ = fs::current_path();
    fs::current_path(dir_);
    dirText_ = CurrentDirectory() + "/";
  }
  void TearDown() override {
    picker_.reset();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  // A directory of files F001.TXT .. Fnnn.TXT (and nothing else) and a picker
  // set up the way the program sets up its pickers.
  void Start(int files, bool colour = true, std::string_view masks = "*.TXT", int x2 = kX2) {
    picker_.reset();
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    // Made in reverse so that the sort has work to do.
    for (int i = files; i >= 1; --i) std::ofstream(FileName(i)) << "data";
    backend_ = &StartHeadlessUi(colour, true);
    time_ = backend_->NowMs();
    picker_ = std::make_unique<TestPicker>();
    picker_->PickerWindow().SetColours(0x17, 0x17, 0x1F, 0x1F);
    picker_->PickerWindow().SetCoords(kX1, kY1, x2, kY2, 3);
    picker_->SetMasks(masks, 0x2E);
    picker_->PickerWindow().SetTitle(" Select Input File ");
    picker_->PickerEntries().SortList(OrderName, true);
    picker_->SetTagging(false);
  }

  void Key(KeyCode code) {
    time_ += 100;
    backend_->PushKey(code, time_);
  }
  void Keys(const std::vector<KeyCode>& codes) {
    for (KeyCode c : codes) Key(c);
  }
  void Wheel(KeyCode code, int column, int row) {
    time_ += 100;
    backend_->PushWheel(code, column, row, time_);
  }
  void Click(int column, int row) {
    time_ += 1000;
    backend_->PushMouse(kLeftMask, column, row, time_);
    backend_->PushMouse(0, column, row, time_ + 30);
    time_ += 100;
  }
  void DoubleClick(int column, int row) {
    time_ += 1000;
    backend_->PushMouse(kLeftMask, column, row, time_);
    backend_->PushMouse(0, column, row, time_ + 30);
    backend_->PushMouse(kLeftMask, column, row, time_ + 60);
    backend_->PushMouse(0, column, row, time_ + 90);
    time_ += 100;
  }
  // Runs the picker over the script, which must end it.
  void Run() {
    try {
      picker_->RunPicker();
    } catch (const ProgramEnd& end) {
      FAIL() << "the run did not end with the script (exit " << end.code << ")";
    }
    EXPECT_EQ(backend_->Pending(), 0u);
  }

  fs::path dir_, old_;
  std::string dirText_;
  HeadlessBackend* backend_ = nullptr;
  std::uint64_t time_ = 0;
  std::unique_ptr<TestPicker> picker_;
};

TEST_F(PickerTest, LayoutOfTheProgramsWindow) {
  Start(60);
  Key(key::kEnter);
  Run();
  TestPicker& p = *picker_;
  EXPECT_EQ(p.InteriorWidth(), 73);
  EXPECT_EQ(p.InteriorHeight(), 16);
  EXPECT_EQ(p.rows, 14);
  EXPECT_EQ(p.columns, 5);
  EXPECT_EQ(p.columnWidth, 15);
  EXPECT_EQ(p.lastColumnWidth, 13);
  EXPECT_FALSE(p.columnsEqual);
  EXPECT_EQ(p.UsableCells(), 56);
  // Four columns of 15 at interior columns 1, 16, 31, 46 and one of 13 at
  // 61, the first file highlighted; the separator on interior row 15.
  EXPECT_EQ(ScreenPicture({kX1, kY1, kX2, kY2 - 2}, kLegend), R"(
╓─[■]─────────────────────── Select Input File ───────────────────────[↑]─╖
ffftfffffffffffffffffffffffftttttttttttttttttttfffffffffffffffffffffffftfff
║F001.TXT       F015.TXT       F029.TXT       F043.TXT       F057.TXT     ↑
fHHHHHHHHHHHHHHHttttttttttttttttttttttttttttttttttttttttttttttttttttttttttf
║F002.TXT       F016.TXT       F030.TXT       F044.TXT       F058.TXT     ◘
ftttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttf
║F003.TXT       F017.TXT       F031.TXT       F045.TXT       F059.TXT     ░
ftttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttf
║F004.TXT       F018.TXT       F032.TXT       F046.TXT       F060.TXT     ░
ftttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttf
║F005.TXT       F019.TXT       F033.TXT       F047.TXT                    ░
ftttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttf
║F006.TXT       F020.TXT       F034.TXT       F048.TXT                    ░
ftttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttf
║F007.TXT       F021.TXT       F035.TXT       F049.TXT                    ░
ftttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttf
║F008.TXT       F022.TXT       F036.TXT       F050.TXT                    ░
ftttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttf
║F009.TXT       F023.TXT       F037.TXT       F051.TXT                    ░
ftttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttf
║F010.TXT       F024.TXT       F038.TXT       F052.TXT                    ░
ftttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttf
║F011.TXT       F025.TXT       F039.TXT       F053.TXT                    ░
ftttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttf
║F012.TXT       F026.TXT       F040.TXT       F054.TXT                    ░
ftttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttf
║F013.TXT       F027.TXT       F041.TXT       F055.TXT                    ░
ftttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttf
║F014.TXT       F028.TXT       F042.TXT       F056.TXT                    ░
ftttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttf
║─────────────────────────────────────────────────────────────────────────░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
)");
  // The message line on interior row 16.
  const std::string line = picker_->PickerEntries().EntryLine(picker_->PickerEntries().NodeAt(1));
  EXPECT_EQ(RowText(19, 5, 77), PadCentre(line, 73, ' '));
  EXPECT_EQ(AttrAt(40, 19), 0x1F);
  EXPECT_EQ(picker_->ChosenName(), dirText_ + "F001.TXT");
  EXPECT_EQ(picker_->LastKey(), 0);
}

TEST_F(PickerTest, Moves) {
  using namespace key;
  const std::vector<KeyCode> down55(55, kDown);
  struct Case {
    const char* what;
    int files;
    std::vector<KeyCode> keys;
    int item, top;
    int x2 = kX2;
  } cases[] = {
      {"Down from the tenth does nothing", 10, std::vector<KeyCode>(12, kDown), 10, 1},
      {"Right from the first goes to the tenth", 10, {kRight}, 10, 1},
      {"Up from the first does nothing", 10, {kUp}, 1, 1},
      {"Left from the first does nothing", 10, {kLeft}, 1, 1},
      {"Right then Left", 30, {kRight, kRight, kLeft}, 15, 1},
      {"PgDn and PgUp act as Right and Left", 30, {kPgDn, kPgDn, kPgUp}, 15, 1},
      {"End from the third", 20, {kDown, kDown, kEnd}, 20, 1},
      {"End scrolls by columns", 100, {kDown, kEnd}, 100, 57},
      {"Home goes to the first column, same row", 30, {kDown, kRight, kRight, kHome}, 2, 1},
      {"Ctrl-PgDn on the page", 20, {kCtrlPgDn}, 20, 1},
      {"Ctrl-PgDn shows the last alone", 60, {kCtrlPgDn}, 60, 60},
      {"Up scrolls by one", 60, {kCtrlPgDn, kUp}, 59, 59},
      {"Left scrolls by a column", 60, {kCtrlPgDn, kLeft}, 46, 46},
      {"Left near the top goes to the first",
       60,
       {kCtrlPgDn, kUp, kUp, kUp, kLeft, kLeft, kLeft, kLeft, kLeft},
       1,
       1},
      {"Ctrl-PgUp", 60, {kCtrlPgDn, kCtrlPgUp}, 1, 1},
      {"Right onto the one item beyond the page", 57, {kRight, kRight, kRight, kRight}, 57, 1},
      {"Right scrolls by a column", 80, {kRight, kRight, kRight, kRight}, 57, 15},
      {"Home after scrolling", 80, {kRight, kRight, kRight, kRight, kHome}, 1, 1},
      // Window 4..25: 20 columns inside, one usable column of 15 and one of 5.
      {"one column: PgDn pages", 40, {kPgDn}, 15, 15, 25},
      {"one column: PgUp pages back", 40, {kPgDn, kPgDn, kDown, kPgUp}, 16, 15, 25},
      {"one column: Right is Down", 40, {kRight, kRight, kLeft}, 2, 1, 25},
  };
  for (const Case& c : cases) {
    Start(c.files, true, "*.TXT", c.x2);
    Keys(c.keys);
    Key(kEnter);
    Run();
    EXPECT_EQ(picker_->HighlightedItem(), c.item) << c.what;
    EXPECT_EQ(picker_->topItem, c.top) << c.what;
    EXPECT_EQ(picker_->ChosenName(), dirText_ + FileName(c.item)) << c.what;
  }

  // The arrows of the scroll bars move like the arrow keys.
  Start(30);
  Click(kX2, kY2 - 1);  // down
  Click(kX2, kY2 - 1);
  Click(kX2 - 1, kY2);  // right
  Click(kX2, kY1 + 1);  // up
  Click(kX1 + 1, kY2);  // left
  Key(kEnter);
  Run();
  EXPECT_EQ(picker_->HighlightedItem(), 2);

  // 60 files: Down from cell 56 scrolls the page by one.
  Start(60);
  Keys(down55);
  Key(kDown);
  Key(kEnter);
  Run();
  EXPECT_EQ(picker_->highlighted, 56);
  EXPECT_EQ(picker_->topItem, 2);
  EXPECT_EQ(picker_->HighlightedItem(), 57);
  EXPECT_EQ(RowText(4, 5, 20), "F002.TXT       F");
  EXPECT_EQ(RowText(4, 65, 77), "F058.TXT     ");  // the narrow column follows the page
  EXPECT_EQ(AttrAt(CellColumn(56), CellRow(56)), 0x4F);

  // Ctrl-PgDn: file 60 alone in the first cell.
  Start(60);
  Keys({kCtrlPgDn, kEnter});
  Run();
  EXPECT_EQ(RowText(4, 5, 77), "F060.TXT" + std::string(65, ' '));
  EXPECT_EQ(RowText(5, 5, 77), std::string(73, ' '));
}

TEST_F(PickerTest, WheelMovesLikeUpAndDownAndNeverChooses) {
  // Over a file's cell, where a click would choose it, and over the close
  // icon: the highlight moves one file a notch, and only Enter chooses.
  Start(60);
  for (int i = 0; i < 3; ++i) Wheel(key::kWheelDown, CellColumn(20), CellRow(20));
  Wheel(key::kWheelUp, kX1 + 3, kY1);
  Key(key::kEnter);
  Run();
  EXPECT_EQ(picker_->LastKey(), 0);
  EXPECT_EQ(picker_->HighlightedItem(), 3);
  EXPECT_TRUE(picker_->PickerWindow().Shown());

  // Down from cell 56 scrolls the page by one, as the key does.
  Start(60);
  for (int i = 0; i < 56; ++i) Wheel(key::kWheelDown, 40, 10);
  Key(key::kEnter);
  Run();
  EXPECT_EQ(picker_->highlighted, 56);
  EXPECT_EQ(picker_->topItem, 2);
  EXPECT_EQ(picker_->HighlightedItem(), 57);
}

TEST_F(PickerTest, ScrollBarTrack) {
  // Through the window: the vertical track of the program's window is 14
  // long; a click 3 rows into it jumps to item 40 * 3 div 14.
  Start(40);
  Click(kX2, kY1 + 1 + 3);
  Key(key::kEnter);
  Run();
  EXPECT_EQ(picker_->HighlightedItem(), 8);

  struct Case {
    int files, position, length, item, top;
  } cases[] = {
      {40, 3, 10, 12, 1},    // all on one page: the highlight moves
      {100, 3, 10, 30, 30},  // a new page starting there
      {100, 1, 10, 1, 1},   {100, 10, 10, 100, 100}, {40, 10, 10, 40, 1},
  };
  for (const Case& c : cases) {
    Start(c.files);
    picker_->PickerWindow().DrawWindow();
    picker_->ShowList();
    EXPECT_FALSE(picker_->ActOn(WindowEvent{
        .code = key::kVertTrack, .position = {}, .along = c.position, .trackLength = c.length}));
    EXPECT_EQ(picker_->HighlightedItem(), c.item) << c.files << " " << c.position;
    EXPECT_EQ(picker_->topItem, c.top) << c.files << " " << c.position;
  }
}

TEST_F(PickerTest, ClicksChoose) {
  // A single click chooses the file under it, though another was highlighted.
  Start(10);
  Keys({key::kDown, key::kDown});
  Click(CellColumn(5) + 3, CellRow(5));
  Run();
  EXPECT_EQ(picker_->LastKey(), 0);
  EXPECT_EQ(picker_->ChosenName(), dirText_ + "F005.TXT");
  EXPECT_EQ(AttrAt(CellColumn(5), CellRow(5)), 0x4F);
  EXPECT_EQ(AttrAt(CellColumn(3), CellRow(3)), 0x1F);

  Start(30);
  DoubleClick(CellColumn(20), CellRow(20));
  Run();
  EXPECT_EQ(picker_->LastKey(), key::kLeftDouble);
  EXPECT_EQ(picker_->ChosenName(), dirText_ + "F020.TXT");

  // Clicks that hit no cell: the narrow fifth column, an empty cell, the
  // separator row.
  Start(60);
  Click(CellColumn(57), CellRow(57));
  Click(CellColumn(58) + 12, CellRow(58));
  Key(key::kDown);
  Click(20, 18);
  Key(key::kEnter);
  Run();
  EXPECT_EQ(picker_->HighlightedItem(), 2);

  Start(10);
  Click(CellColumn(15), CellRow(15));  // beyond the last file
  DoubleClick(CellColumn(16), CellRow(16));
  Key(key::kEnter);
  Run();
  EXPECT_EQ(picker_->HighlightedItem(), 1);
}

TEST_F(PickerTest, EndingKeys) {
  struct Case {
    std::vector<KeyCode> keys;
    KeyCode last;
    int item;
  } cases[] = {
      {{key::kDown, key::kDown, key::kF10}, key::kF10, 3},
      {{key::kDown, key::kEsc}, key::kEsc, 2},
      {{key::kDown, key::kEnter}, 0, 2},
      // tagging off: nothing
      {{key::kSpace, key::kAltT, key::kAltU, key::kDown, key::kEnter}, 0, 2},
  };
  for (const Case& c : cases) {
    Start(5);
    Keys(c.keys);
    Run();
    EXPECT_EQ(picker_->LastKey(), c.last);
    EXPECT_EQ(picker_->HighlightedItem(), c.item);
    EXPECT_FALSE(picker_->PickerEntries().FlagBit(picker_->PickerEntries().NodeAt(1), TagFlag));
  }
  // The close icon removes the window and cancels.
  Start(5);
  Click(kX1 + 3, kY1);
  Run();
  EXPECT_EQ(picker_->LastKey(), key::kCloseIcon);
  EXPECT_FALSE(picker_->PickerWindow().Shown());
}

TEST_F(PickerTest, WindowZoomedAndMoved) {
  // F5 zooms to the whole screen (78 x 23 inside): the page is laid out anew.
  Start(60);
  Keys({key::kF5, key::kDown, key::kEnter});
  Run();
  EXPECT_EQ(picker_->rows, 21);
  EXPECT_EQ(picker_->columns, 6);
  EXPECT_EQ(picker_->lastColumnWidth, 3);
  EXPECT_EQ(RowText(2, 2, 9), "F001.TXT");
  EXPECT_EQ(RowText(2, 17, 24), "F022.TXT");
  EXPECT_EQ(picker_->HighlightedItem(), 2);

  // After a move by keyboard a click hits the cell where it now stands.
  Start(30);
  Keys({key::kCtrlF5, key::kRight, key::kRight, key::kDown, key::kEnter});
  Click(CellColumn(16) + 2, CellRow(16) + 1);
  Run();
  EXPECT_EQ(picker_->ChosenName(), dirText_ + "F016.TXT");

  // Dragging the top border: the event 601 lays the page out again.
  Start(30);
  time_ += 1000;
  backend_->PushMouse(kLeftMask, 30, kY1, time_);
  backend_->PushMouse(kLeftMask, 30, kY1 + 1, time_ + 400);
  backend_->PushMouse(0, 30, kY1 + 1, time_ + 800);
  time_ += 1000;
  Click(CellColumn(2), CellRow(2) + 1);
  Run();
  EXPECT_EQ(picker_->y1, kY1 + 1);
  EXPECT_EQ(picker_->ChosenName(), dirText_ + "F002.TXT");
}

TEST_F(PickerTest, NoMatchingFiles) {
  Start(3, true, "*.XYZ");
  EXPECT_EQ(picker_->itemCount, 1);
  Key(key::kEnter);
  Run();
  EXPECT_EQ(picker_->ChosenName(), dirText_ + "No Files");
  EXPECT_EQ(RowText(4, 5, 19), "No Files       ");
  EXPECT_EQ(RowText(19, 5, 77), PadCentre("No matching files found", 73, ' '));
}

TEST_F(PickerTest, DirectoryTitleAndCurrentDirectory) {
  Start(2, true, "");
  EXPECT_EQ(picker_->PickerEntries().SearchMasks(), "*.*");
  EXPECT_EQ(picker_->DirectoryText(), dirText_);
  picker_->SetMasks("*.TXT", 0x2E);
  EXPECT_EQ(picker_->PickerWindow().title, dirText_ + "*.TXT");
  // A mask with its own path: the title is the masks, the directory stays.
  fs::create_directory("sub");
  std::ofstream("sub/S.TXT") << "s";
  picker_->SetMasks("sub/*.TXT", 0x2E);
  EXPECT_EQ(picker_->PickerWindow().title, "sub/*.TXT");
  EXPECT_EQ(picker_->DirectoryText(), dirText_);
  EXPECT_EQ(picker_->itemCount, 1);

  // The root directory already ends in "/".
  fs::current_path("/");
  picker_->SetMasks("*.NO-SUCH-EXTENSION", 0x2E);
  EXPECT_EQ(picker_->DirectoryText(), "/");
  EXPECT_EQ(picker_->ChosenName(), "/No Files");
  fs::current_path(dir_);

  // The current directory is the same after the run, even when something
  // changed it meanwhile.
  Start(2);
  Keys({'x', key::kEnter});
  Run();
  EXPECT_EQ(CurrentDirectory() + "/", dirText_);
  EXPECT_EQ(picker_->ChosenName(), dirText_ + "F001.TXT");
}

TEST_F(PickerTest, RunRestoresCursorPointerAndSlowClick) {
  Start(3);
  MainScreen().SetCursorShape(6, 7);
  SetSlowClick(false);
  MouseHide();
  Keys({key::kDown, key::kEnter});
  Run();
  EXPECT_FALSE(SlowClick());
  EXPECT_FALSE(MouseVisible());
  EXPECT_EQ(MainScreen().CursorTop(), 6);
  EXPECT_EQ(MainScreen().CursorBottom(), 7);
}

TEST_F(PickerTest, MonochromeMarkers) {
  Start(60, false);
  Keys({key::kDown, key::kEnter});
  Run();
  // ► and ◄ frame the highlighted cell; blanks stand in their place in the
  // others; the narrow column keeps only the left one.
  EXPECT_EQ(ScreenPicture({kX1, kY1 + 1, kX2, kY1 + 3}, kLegend), R"(
║ F001.TXT       F015.TXT       F029.TXT       F043.TXT       F057.TXT    ↑
frrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrf
║►F002.TXT     ◄ F016.TXT       F030.TXT       F044.TXT       F058.TXT    ◘
fwwwwwwwwwwwwwwwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrf
║ F003.TXT       F017.TXT       F031.TXT       F045.TXT       F059.TXT    ░
frrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrf
)");
}

TEST_F(PickerTest, LongNamesAreCutToTheirCell) {
  // A blank always stands between the columns: where no right marker keeps
  // it, a name is cut one character earlier. The cut ends in "~".
  struct Case {
    bool colour;
    const char* shown;     // the highlighted first cell, 15 wide
    const char* fourteen;  // the next cell
  } cases[] = {
      {true, "LLLLLLLLLLLLL~ ", "fourteen-chars "},
      {false, "\x10LLLLLLLLLLLL~\x11", " fourteen-cha~ "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    Start(0, c.colour, "*.*");
    const std::string name = std::string(40, 'L') + ".txt";
    std::ofstream(name) << "x";
    std::ofstream("fourteen-chars") << "x";  // fits with its blank
    picker_->SetMasks("*.*", 0x2E);
    Key(key::kEnter);
    Run();
    EXPECT_EQ(RowText(4, 5, 19), c.shown);
    EXPECT_EQ(RowText(5, 5, 19), c.fourteen);
    EXPECT_EQ(picker_->ChosenName(), dirText_ + name);
  }
}

TEST_F(PickerTest, MessageLineKeepsItsColumns) {
  Start(0, true, "*.*");
  std::ofstream("a-long-name-of-thirty-letters.txt") << "x";
  std::ofstream("B") << "x";
  std::ofstream(std::string(60, 'C')) << "x";
  picker_->SetMasks("*.*", 0x2E);
  picker_->PickerEntries().SortList(OrderName, true);
  // Every line of the listing has its name field as wide as the longest
  // name that leaves the rest room (73 - 32 = 41); a longer one is cut.
  std::vector<std::string> lines;
  for (int i = 0; i < 3; ++i) {
    Key(key::kEsc);
    Run();
    lines.push_back(RowText(19, 5, 77));
    Key(key::kDown);
  }
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    ASSERT_EQ(line.size(), 73u);
    EXPECT_EQ(line.substr(41, 8), "       1");
  }
  EXPECT_EQ(lines[0].substr(0, 41), "B" + std::string(40, ' '));
  EXPECT_EQ(lines[1].substr(0, 41), std::string(40, 'C') + "~");
  EXPECT_EQ(lines[2].substr(0, 41), "a-long-name-of-thirty-letters.txt" + std::string(8, ' '));
}

// --- folders ---------------------------------------------------------------

class FolderPickerTest : public PickerTest {
 protected:
  // alpha/ (with inner.txt and a folder deeper/), beta/ (with B.TXT), the
  // folder "notes.dat" that no mask matches, a hidden folder and two files;
  // the picker set up as the program does, folders included.
  void StartWithFolders() {
    Start(2, true, "*.TXT");
    for (const char* d : {"beta", "alpha", "alpha/deeper", "notes.dat", ".hidden"}) {
      fs::create_directory(d);
    }
    std::ofstream("alpha/inner.txt") << "x";
    std::ofstream("beta/B.TXT") << "x";
    std::ofstream("beta/skipped.doc") << "x";
    picker_->SetMasks("*.TXT", 0x3E);
    picker_->PickerEntries().SortList(OrderName, true);
    picker_->HighlightFirstFile();
  }
  // Runs the keys, then Esc, which leaves the picker on the screen.
  void RunKeys(const std::vector<KeyCode>& codes) {
    Keys(codes);
    Key(key::kEsc);
    Run();
  }
  // The texts of the first cells of the first column.
  std::vector<std::string> Cells(int count) {
    std::vector<std::string> cells;
    for (int k = 1; k <= count; ++k) cells.push_back(RowText(CellRow(k), 5, 19));
    return cells;
  }
  std::string Message() { return RowText(19, 5, 77); }
  // Runs body in a child process as the user nobody (when root, whom
  // permissions do not stop); its failures fail the test.
  template <typename Body>
  void AsNobody(Body&& body) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      if (!BecomeNobodyIfRoot()) _exit(2);
      body();
      std::fflush(stdout);
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "2: no user nobody to be";
  }
};

TEST_F(FolderPickerTest, FoldersComeFirstAndMasksSelectOnlyFiles) {
  StartWithFolders();
  RunKeys({});
  EXPECT_EQ(Cells(7),
            (std::vector<std::string>{"../            ", "alpha/         ", "beta/          ",
                                      "notes.dat/     ", "F001.TXT       ", "F002.TXT       ",
                                      std::string(15, ' ')}));
  // The highlight starts on the first file; folders are dim.
  EXPECT_EQ(AttrAt(5, CellRow(5)), 0x4F);
  EXPECT_EQ(AttrAt(5, CellRow(2)), 0x17);
  Keys({key::kUp, key::kUp});
  RunKeys({});
  EXPECT_NE(Message().find("beta           <DIR> "), std::string::npos) << Message();
}

TEST_F(FolderPickerTest, IntoAFolderAndBack) {
  StartWithFolders();
  // Enter on alpha/: its listing, the highlight on the first entry.
  RunKeys({key::kUp, key::kUp, key::kUp, key::kEnter});
  EXPECT_EQ(picker_->DirectoryText(), dirText_ + "alpha/");
  EXPECT_EQ(Cells(4), (std::vector<std::string>{"../            ", "deeper/        ",
                                                "inner.txt      ", std::string(15, ' ')}));
  EXPECT_EQ(picker_->HighlightedItem(), 1);
  // Into deeper/, then twice "..": back at alpha/, then at the start with
  // alpha/ highlighted.
  RunKeys({key::kDown, key::kEnter});
  EXPECT_EQ(picker_->DirectoryText(), dirText_ + "alpha/deeper/");
  EXPECT_EQ(Cells(2), (std::vector<std::string>{"../            ", "No Files       "}));
  RunKeys({key::kEnter});
  EXPECT_EQ(picker_->DirectoryText(), dirText_ + "alpha/");
  EXPECT_EQ(picker_->HighlightedItem(), 2);  // deeper/
  RunKeys({key::kUp, key::kEnter});
  EXPECT_EQ(picker_->DirectoryText(), dirText_);
  EXPECT_EQ(picker_->HighlightedItem(), 2);  // alpha/
  EXPECT_EQ(AttrAt(5, CellRow(2)), 0x4F);
  EXPECT_NE(Message().find("alpha "), std::string::npos) << Message();
  // The program's current directory never moved.
  EXPECT_EQ(CurrentDirectory() + "/", dirText_);
}

// F10, which chooses a file as Enter does, lists a folder as Enter does: it
// never ends the picker on a folder (the program took that for no choice).
TEST_F(FolderPickerTest, EndKeyOnAFolderListsIt) {
  StartWithFolders();
  Keys({key::kUp, key::kUp, key::kUp, key::kF10, key::kDown, key::kDown, key::kF10});
  Run();
  EXPECT_EQ(picker_->LastKey(), key::kF10);
  EXPECT_EQ(picker_->ChosenName(), dirText_ + "alpha/inner.txt");
}

TEST_F(FolderPickerTest, ClicksOnAFolderAndTheFileFoundThere) {
  StartWithFolders();
  // A single click on beta/ only highlights it; a double click lists it.
  Click(6, CellRow(3));
  RunKeys({});
  EXPECT_EQ(picker_->DirectoryText(), dirText_);
  EXPECT_EQ(picker_->HighlightedItem(), 3);
  DoubleClick(6, CellRow(3));
  Key(key::kDown);
  Key(key::kEnter);
  Run();
  EXPECT_EQ(picker_->LastKey(), 0);
  EXPECT_EQ(picker_->ChosenName(), dirText_ + "beta/B.TXT");
  EXPECT_FALSE(picker_->ChoseNoFiles());
  EXPECT_EQ(CurrentDirectory() + "/", dirText_);
}

TEST_F(FolderPickerTest, AFolderThatCannotBeReadStillLeadsBackUp) {
  StartWithFolders();
  // beta/ goes after it was listed.
  fs::remove_all("beta");
  RunKeys({key::kUp, key::kUp, key::kEnter});
  EXPECT_EQ(picker_->DirectoryText(), dirText_ + "beta/");
  EXPECT_EQ(Cells(2), (std::vector<std::string>{"../            ", "No Files       "}));
  RunKeys({key::kDown});
  EXPECT_NE(Message().find("Cannot read this directory: No such file or directory"),
            std::string::npos)
      << Message();
  // Its ".." has no date to show.
  RunKeys({key::kUp});
  EXPECT_EQ(Message().find("1980"), std::string::npos) << Message();
  RunKeys({key::kEnter});
  EXPECT_EQ(picker_->DirectoryText(), dirText_);
  EXPECT_EQ(picker_->PickerEntries().ReadError(), 0);
  EXPECT_EQ(Cells(3),
            (std::vector<std::string>{"../            ", "alpha/         ", "notes.dat/     "}));
}

// The title is the caller's text, then the folder listed, which loses its
// start when the whole does not fit the frame.
TEST_F(FolderPickerTest, TheTitleShowsTheFolderListed) {
  StartWithFolders();
  const std::string longName(30, 'n');
  fs::create_directories("alpha/" + longName + "/" + longName);
  picker_->SetCallerTitle(" Select Input File ");
  RunKeys({});
  const std::string top = RowText(kY1, kX1, kX2);
  EXPECT_NE(top.find(" Select Input File " + dirText_ + " "), std::string::npos) << top;
  RunKeys({key::kUp, key::kUp, key::kUp, key::kEnter});
  EXPECT_NE(RowText(kY1).find(" Select Input File " + dirText_ + "alpha/ "), std::string::npos)
      << RowText(kY1);
  // A folder deep enough to pass the frame's room: its end shows, after
  // "...", and the caller's text stays whole.
  RunKeys({key::kDown, key::kDown, key::kEnter, key::kDown, key::kEnter});
  EXPECT_EQ(picker_->DirectoryText(), dirText_ + "alpha/" + longName + "/" + longName + "/");
  const std::string shown = RowText(kY1, kX1, kX2);
  EXPECT_NE(shown.find(" Select Input File .../" + longName + "/ "), std::string::npos) << shown;
  // Back up, the title follows.
  RunKeys({key::kHome, key::kEnter});
  EXPECT_NE(RowText(kY1).find(" Select Input File ..."), std::string::npos) << RowText(kY1);
  EXPECT_NE(RowText(kY1).find("/alpha/" + longName + "/ "), std::string::npos) << RowText(kY1);
}

// "No Files" ends the picker only in the folder it started in; in a
// sub-folder every way of choosing it gives the alert tone and the picker
// stays, with "../" to go on.
TEST_F(FolderPickerTest, NoFilesInASubFolderGivesTheAlertToneAndStays) {
  StartWithFolders();
  RunKeys({key::kUp, key::kUp, key::kUp, key::kEnter, key::kDown, key::kEnter});
  ASSERT_EQ(picker_->DirectoryText(), dirText_ + "alpha/deeper/");
  ASSERT_EQ(picker_->HighlightedItem(), 1);
  const int before = backend_->Bells();
  Keys({key::kDown, key::kEnter, key::kF10});
  Click(6, CellRow(2));
  DoubleClick(6, CellRow(2));
  Key(key::kEsc);
  Run();
  EXPECT_EQ(backend_->Bells() - before, 4);
  EXPECT_EQ(picker_->LastKey(), key::kEsc);
  EXPECT_EQ(picker_->DirectoryText(), dirText_ + "alpha/deeper/");

  // In the folder it started in, "No Files" ends it as before.
  for (const char* f : {"F001.TXT", "F002.TXT"}) fs::remove(f);
  picker_->SetMasks("*.TXT", 0x3E);
  picker_->PickerEntries().SortList(OrderName, true);
  picker_->HighlightFirstFile();
  Key(key::kEnter);
  Run();
  EXPECT_TRUE(picker_->ChoseNoFiles());
  EXPECT_EQ(picker_->LastKey(), 0);
}

// A file that the caller's check refuses when it is chosen gives the alert
// tone and the reason on the message line; the picker stays.
TEST_F(FolderPickerTest, FileThatTheCheckRefusesKeepsThePicker) {
  StartWithFolders();
  std::vector<std::string> checked;
  picker_->SetFileCheck([&checked](const std::string& path) {
    checked.push_back(path);
    return path.ends_with("F001.TXT") ? EACCES : 0;
  });
  const int before = backend_->Bells();
  Keys({key::kEnter});
  Click(6, CellRow(5));
  RunKeys({});
  EXPECT_EQ(backend_->Bells() - before, 2);
  EXPECT_EQ(Message().find("Cannot open this file: Permission denied"), Message().find("Cannot"));
  EXPECT_NE(Message().find("Cannot open this file: Permission denied"), std::string::npos)
      << Message();
  Keys({key::kDown, key::kEnter});
  Run();
  EXPECT_EQ(picker_->ChosenName(), dirText_ + "F002.TXT");
  EXPECT_EQ(checked, (std::vector<std::string>{dirText_ + "F001.TXT", dirText_ + "F001.TXT",
                                               dirText_ + "F002.TXT"}));
}

// A folder that can be read but not searched, or not read at all, lists
// "../" and "No Files" with the reason, and never traps the user; its ".."
// shows no date. Permissions stop only a user they apply to: the picker
// runs as nobody in a child process.
TEST_F(FolderPickerTest, AFolderClosedToTheUserLeadsBackUp) {
  struct Case {
    const char* what;
    fs::perms mode;
  };
  const Case cases[] = {
      {"read but not searched", fs::perms::owner_read | fs::perms::group_read |
                                    fs::perms::others_read | fs::perms::owner_write},
      {"searched but not read", fs::perms::owner_exec | fs::perms::group_exec |
                                    fs::perms::others_exec | fs::perms::owner_write},
      {"neither", fs::perms::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartWithFolders();
    fs::permissions(dir_, fs::perms::all);
    fs::permissions("beta", c.mode);
    AsNobody([&] {
      const int before = backend_->Bells();
      RunKeys({key::kUp, key::kUp, key::kEnter});
      EXPECT_EQ(picker_->DirectoryText(), dirText_ + "beta/");
      EXPECT_EQ(Cells(2), (std::vector<std::string>{"../            ", "No Files       "}));
      RunKeys({key::kDown});
      EXPECT_NE(Message().find("Cannot read this directory: Permission denied"), std::string::npos)
          << Message();
      // "No Files" here keeps the picker; ".." has no date to show.
      RunKeys({key::kEnter, key::kUp});
      EXPECT_EQ(backend_->Bells() - before, 1);
      EXPECT_EQ(Message().find("1980"), std::string::npos) << Message();
      EXPECT_NE(Message().find("<DIR>"), std::string::npos) << Message();
      RunKeys({key::kEnter});
      EXPECT_EQ(picker_->DirectoryText(), dirText_);
    });
    fs::permissions("beta", fs::perms::owner_all);
  }
}

// The folder the picker starts in, closed to the user (it may be entered,
// not read), shows "../" too.
TEST_F(FolderPickerTest, AStartFolderThatCannotBeReadLeadsUp) {
  Start(0, true, "*.TXT");
  fs::create_directory("closed");
  fs::permissions(dir_, fs::perms::all);
  fs::permissions("closed", fs::perms::owner_exec | fs::perms::others_exec);
  AsNobody([&] {
    ASSERT_EQ(chdir("closed"), 0);
    picker_->SetMasks("*.TXT", 0x3E);
    picker_->PickerEntries().SortList(OrderName, true);
    picker_->HighlightFirstFile();
    RunKeys({});
    EXPECT_EQ(Cells(2), (std::vector<std::string>{"../            ", "No Files       "}));
    EXPECT_NE(Message().find("Cannot read this directory: Permission denied"), std::string::npos)
        << Message();
    RunKeys({key::kUp, key::kEnter});
    EXPECT_EQ(picker_->DirectoryText(), dirText_);
  });
  fs::permissions("closed", fs::perms::owner_all);
}

// Started in a folder that has since been removed (its path cannot be had):
// "../" leads to the folder above, which the title and the names chosen
// there give as a whole path, not as "../".
TEST_F(FolderPickerTest, TheFolderAboveARemovedStartFolderIsGivenByItsPath) {
  Start(0, true, "*.TXT");
  fs::create_directory("gone");
  ASSERT_EQ(chdir("gone"), 0);
  ASSERT_EQ(rmdir((dirText_ + "gone").c_str()), 0);
  std::ofstream(dirText_ + "UP.TXT") << "x";
  picker_->SetCallerTitle(" Select Input File ");
  picker_->SetMasks("*.TXT", 0x3E);
  picker_->PickerEntries().SortList(OrderName, true);
  picker_->HighlightFirstFile();
  RunKeys({});
  EXPECT_EQ(Cells(2), (std::vector<std::string>{"../            ", "No Files       "}));
  RunKeys({key::kUp, key::kEnter});
  EXPECT_EQ(picker_->DirectoryText(), dirText_);
  EXPECT_NE(RowText(kY1).find(" Select Input File "), std::string::npos) << RowText(kY1);
  EXPECT_EQ(RowText(kY1).find(" ../ "), std::string::npos) << RowText(kY1);
  ASSERT_EQ(chdir(dirText_.c_str()), 0);
}

TEST_F(PickerTest, RunWithoutMasksFails) {
  backend_ = &StartHeadlessUi();
  FilePicker picker;
  try {
    picker.RunPicker();
    FAIL() << "no end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
  }
  EXPECT_EQ(ExitOutput(), "totLIST error: Assign LIST before calling SHOW or GO.\n");
  EXPECT_STREQ(ListFailMessage(9), "Error trying to reset File in Browse object");
  EXPECT_STREQ(ListFailMessage(2), "Unknown Error");
}

}  // namespace
}  // namespace refshift
