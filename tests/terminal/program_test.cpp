// refshift in a real terminal: the first screen, the main menu's keys and
// mouse, moving the menu, and Quit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <string>
#include <vector>

#include "program_driver.h"

namespace refshift::testing {
namespace {

// The first screen as it must look in a UTF-8 terminal of 16 colours: the
// background pattern, the intro box with its two titles and four lines, the
// main menu with its bar on QUIT, and the shadows of both.
struct ExpectedScreen {
  std::array<std::array<std::string, 80>, 25> glyph;
  std::array<std::array<int, 80>, 25> attr;

  ExpectedScreen() {
    for (auto& row : glyph) row.fill("▒");
    for (auto& row : attr) row.fill(15);
  }
  void Put(int column, int row, std::string_view text, int a) {
    for (const std::string& g : Glyphs(text)) {
      glyph[row - 1][column - 1] = g;
      attr[row - 1][column - 1] = a;
      ++column;
    }
  }
  void Paint(int left, int top, int right, int bottom, int a) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) attr[r - 1][c - 1] = a;
  }
  std::string Repeat(const std::string& g, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += g;
    return s;
  }
};

ExpectedScreen FirstScreen() {
  ExpectedScreen e;
  // The intro box: rows 3 to 11, columns 4 to 77, black on cyan.
  e.Put(4, 3, "┌" + e.Repeat("─", 72) + "┐", 48);
  for (int r = 4; r <= 10; ++r) e.Put(4, r, "│" + std::string(72, ' ') + "│", 48);
  e.Put(4, 11, "└" + e.Repeat("─", 72) + "┘", 48);
  e.Put(6, 3, " REFSHIFT 1.1 ", 49);
  e.Put(52, 3, " For TAVI 5.50 or later ", 49);
  e.Put(9, 6, "Use this utility to convert data from MEDLINE and other systems.", 48);
  e.Put(11, 7, "After the conversion process is complete, you may import the", 48);
  e.Put(10, 8, "the resulting TVA file directly into a TAVI database. Up to 7 ", 48);
  e.Put(14, 9, "lines of an abstract move into the TAVI note field(s).", 48);
  e.Paint(78, 4, 79, 11, 7);  // its shadow: the pattern stays, greyed
  e.Paint(6, 12, 79, 12, 7);
  // The menu: columns 20 to 63, rows 13 to 19, a title bar in the menu's
  // colours, white items with yellow hot keys on blue.
  e.Put(20, 13, e.Repeat("▀", 44), 23);
  e.Put(20, 14, std::string(44, ' '), 31);
  e.Put(36, 14, " Main Menu ", 30);
  e.Put(20, 15, e.Repeat("═", 44), 23);
  const char* items[] = {"  M  Process MEDLINE or other download  ",
                         "  V  View a file (*.DOC *.TXT *.TVA *.) ",
                         "  Q  QUIT to DOS                        "};
  for (int i = 0; i < 3; ++i) {
    e.Put(20, 16 + i, std::string(44, ' '), 31);
    e.Put(22, 16 + i, items[i], i == 2 ? 79 : 31);
    e.Put(24, 16 + i, std::string(1, "MVQ"[i]), i == 2 ? 78 : 30);
  }
  e.Put(20, 19, std::string(44, ' '), 31);
  e.Paint(64, 14, 65, 19, 7);
  e.Paint(22, 20, 65, 20, 7);
  return e;
}

::testing::AssertionResult ShowsFirstScreen(const VtSession& s) {
  const ExpectedScreen e = FirstScreen();
  int wrong = 0;
  std::string report;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const std::string& g = e.glyph[r - 1][c - 1];
      const int a = e.attr[r - 1][c - 1];
      if (s.Cell(c, r).text != g || AttrOf(s, c, r) != a) {
        if (++wrong <= 10)
          report += "\n  " + std::to_string(c) + "," + std::to_string(r) + ": \"" +
                    s.Cell(c, r).text + "\" " + std::to_string(AttrOf(s, c, r)) + ", wanted \"" +
                    g + "\" " + std::to_string(a);
      }
    }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " cells differ:" << report << Dump(s);
}

// The bar (white on red) stands on item n (1 to 3) of the menu at (20, 13).
bool BarOn(const VtSession& s, int item, int left = 20, int top = 13) {
  for (int i = 1; i <= 3; ++i)
    if ((AttrOf(s, left + 2, top + 2 + i) == 79) != (i == item)) return false;
  return true;
}

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("NOTES.TXT", DosText({"A note to view."}));
    s_ = StartRefshift(dir_.Path());
    ASSERT_TRUE(WaitMenu(*s_)) << Dump(*s_);
  }

  bool PickerUp(const std::string& title) { return refshift::testing::PickerUp(*s_, title); }

  ScratchDir dir_;
  std::unique_ptr<VtSession> s_;
};

TEST_F(MainMenuTest, FirstScreen) {
  EXPECT_TRUE(ShowsFirstScreen(*s_));
  EXPECT_FALSE(s_->CursorVisible());
  EXPECT_TRUE(s_->AltScreen());
  EXPECT_EQ(s_->MouseMode(), VTERM_PROP_MOUSE_DRAG);
}

TEST_F(MainMenuTest, EscDoesNothingAndF1RingsTheBell) {
  const ScreenCopy before = CopyScreen(*s_);
  const std::size_t mark = s_->RawOutput().size();
  s_->SendKey(Key::kEsc);
  // A lone Esc is told from the start of a key sequence by the pause after
  // it; F1 follows after such a pause, and its bell says both were read.
  s_->WaitQuiet(120);
  s_->SendKey(Key::kF1);
  ASSERT_TRUE(s_->WaitUntil([&] { return s_->Bells() == 1; })) << Dump(*s_);
  EXPECT_NE(s_->RawOutput().find('\a', mark), std::string::npos);
  s_->WaitQuiet(50);
  EXPECT_TRUE(SameScreen(*s_, before));
  EXPECT_TRUE(s_->Running());
  s_->SendKey(Key::kF1);
  EXPECT_TRUE(s_->WaitUntil([&] { return s_->Bells() == 2; }));
  EXPECT_TRUE(SameScreen(*s_, before));
}

TEST_F(MainMenuTest, UpAndDownWrapRound) {
  ASSERT_TRUE(BarOn(*s_, 3));
  struct Step {
    Key key;
    int item;
  };
  const Step steps[] = {{Key::kDown, 1}, {Key::kDown, 2}, {Key::kDown, 3},
                        {Key::kDown, 1}, {Key::kUp, 3},   {Key::kUp, 2},
                        {Key::kHome, 1}, {Key::kEnd, 3},  {Key::kUp, 2}};
  for (const Step& step : steps) {
    s_->SendKey(step.key);
    EXPECT_TRUE(s_->WaitUntil([&] { return BarOn(*s_, step.item); }))
        << "wanted the bar on " << step.item << Dump(*s_);
  }
  // The hot-key letter stays yellow, on red under the bar.
  EXPECT_EQ(AttrOf(*s_, 24, 17), 78);
  EXPECT_EQ(AttrOf(*s_, 24, 18), 30);
  s_->SendKey(Key::kEnter);
  EXPECT_TRUE(PickerUp(" Select file to view ")) << Dump(*s_);
}

TEST_F(MainMenuTest, WheelMovesTheBarAndChoosesNothing) {
  ASSERT_TRUE(BarOn(*s_, 3));
  // Over the first item, which a click would choose.
  Wheel(*s_, false, 30, 16);
  ASSERT_TRUE(s_->WaitUntil([&] { return BarOn(*s_, 1); })) << Dump(*s_);
  Wheel(*s_, false, 30, 16, 2);
  ASSERT_TRUE(s_->WaitUntil([&] { return BarOn(*s_, 3); })) << Dump(*s_);
  Wheel(*s_, true, 30, 16);
  ASSERT_TRUE(Settle(*s_, [&] { return BarOn(*s_, 2); })) << Dump(*s_);
  EXPECT_TRUE(s_->Running());
  s_->SendKey(Key::kEnter);
  EXPECT_TRUE(PickerUp(" Select file to view ")) << Dump(*s_);
}

TEST_F(MainMenuTest, ClicksOnItemsAndBesideThem) {
  // The title rows and the empty last row hold no item.
  Click(*s_, 40, 19);
  Click(*s_, 40, 14);
  s_->SendKey(Key::kDown);  // read after the clicks: the menu is still there
  ASSERT_TRUE(s_->WaitUntil([&] { return BarOn(*s_, 1); })) << Dump(*s_);
  Click(*s_, 50, 17);
  EXPECT_TRUE(PickerUp(" Select file to view ")) << Dump(*s_);
}

TEST_F(MainMenuTest, PressDragAndReleaseChoosesTheLastItemCrossed) {
  s_->MousePress(kMouseLeft, 30, 16);
  ASSERT_TRUE(s_->WaitUntil([&] { return BarOn(*s_, 1); })) << Dump(*s_);
  s_->MouseDrag(kMouseLeft, 31, 17);
  ASSERT_TRUE(s_->WaitUntil([&] { return BarOn(*s_, 2); })) << Dump(*s_);
  s_->MouseDrag(kMouseLeft, 70, 22);  // off the items: the bar stays
  s_->MouseRelease(kMouseLeft, 70, 22);
  EXPECT_TRUE(PickerUp(" Select file to view ")) << Dump(*s_);
}

TEST_F(MainMenuTest, DraggedByItsTopRowAndBuiltAfreshNextTime) {
  s_->MousePress(kMouseLeft, 30, 13);
  // While it moves the shadow is gone.
  ASSERT_TRUE(s_->WaitUntil([&] { return AttrOf(*s_, 64, 14) == 15 && AttrOf(*s_, 30, 20) == 15; }))
      << Dump(*s_);
  s_->MouseDrag(kMouseLeft, 35, 15);
  ASSERT_TRUE(s_->WaitUntil([&] { return s_->Cell(25, 15).text == "▀"; })) << Dump(*s_);
  s_->MouseRelease(kMouseLeft, 35, 15);
  // Columns 25 to 68, rows 15 to 21, the shadow back at the new place.
  ASSERT_TRUE(Settle(*s_, [&] { return AttrOf(*s_, 69, 16) == 7 && AttrOf(*s_, 27, 22) == 7; }))
      << Dump(*s_);
  EXPECT_EQ(s_->Cell(25, 15).text, "▀");
  EXPECT_EQ(s_->Cell(68, 15).text, "▀");
  EXPECT_EQ(s_->Cell(69, 15).text, "▒");
  EXPECT_TRUE(TextIsAt(*s_, 27, 20, "  Q  QUIT to DOS"));
  EXPECT_TRUE(BarOn(*s_, 3, 25, 15));
  for (int c = 20; c <= 24; ++c) {
    EXPECT_EQ(s_->Cell(c, 13).text, "▒") << c;
    EXPECT_EQ(AttrOf(*s_, c, 13), 15) << c;
  }
  EXPECT_TRUE(AttrsAre(*s_, 20, 20, 24, 15));  // the old shadow has gone
  // The menu still works where it stands.
  s_->SendKey(Key::kUp);
  ASSERT_TRUE(s_->WaitUntil([&] { return BarOn(*s_, 2, 25, 15); })) << Dump(*s_);
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(PickerUp(" Select file to view ")) << Dump(*s_);
  s_->SendKey(Key::kEsc);
  // Back at (20, 13), bar on QUIT, over an untouched first screen.
  ASSERT_TRUE(WaitMenu(*s_)) << Dump(*s_);
  EXPECT_TRUE(ShowsFirstScreen(*s_));
}

TEST_F(MainMenuTest, MovedWithCtrlF5AndTheArrowsUpToTheScreenEdges) {
  s_->SendKey(Key::kF5, kCtrl);
  for (int i = 0; i < 30; ++i) s_->SendKey(Key::kLeft);  // 19 steps fit, the rest are refused
  for (int i = 0; i < 10; ++i) s_->SendKey(Key::kDown);  // 6 steps fit
  s_->SendKey(Key::kEnter);
  // Columns 1 to 44, rows 19 to 25; the shadow falls off the screen below.
  ASSERT_TRUE(Settle(*s_, [&] {
    return s_->Cell(1, 19).text == "▀" && s_->Text(24).find("QUIT to DOS") != std::string::npos &&
           AttrOf(*s_, 45, 20) == 7;
  })) << Dump(*s_);
  EXPECT_TRUE(AttrsAre(*s_, 19, 1, 44, 23));
  EXPECT_EQ(s_->Cell(45, 19).text, "▒");
  EXPECT_EQ(AttrOf(*s_, 45, 19), 15);
  EXPECT_TRUE(AttrsAre(*s_, 20, 45, 46, 7));
  EXPECT_TRUE(TextIsAt(*s_, 3, 24, "  Q  QUIT to DOS"));
  EXPECT_TRUE(BarOn(*s_, 3, 1, 19));
  // Where it stood, the background and the intro box's shadow are back.
  EXPECT_TRUE(AttrsAre(*s_, 13, 45, 63, 15));
  EXPECT_EQ(s_->Cell(63, 16).text, "▒");
  // Enter chooses the bar's item, QUIT.
  s_->SendKey(Key::kEnter);
  ExpectExit(*s_, 0);
  EXPECT_EQ(FinalLines(*s_), std::vector<std::string>{"REFSHIFT 1.1"});
}

// Each hot key acts at once, in either case.
TEST(MainMenuHotKeys, ActAtOnceInBothCases) {
  struct Case {
    const char* key;
    const char* picker;  // nullptr: the program quits
  };
  const Case cases[] = {{"m", " Select Input File "},
                        {"M", " Select Input File "},
                        {"v", " Select file to view "},
                        {"V", " Select file to view "},
                        {"q", nullptr},
                        {"Q", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ScratchDir dir;
    auto s = StartRefshift(dir.Path());
    ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
    s->Send(c.key);
    if (c.picker == nullptr) {
      ExpectExit(*s, 0);
      EXPECT_EQ(FinalLines(*s), std::vector<std::string>{"REFSHIFT 1.1"});
      continue;
    }
    EXPECT_TRUE(Settle(*s, [&] { return s->Text(3).find(c.picker) != std::string::npos; }))
        << Dump(*s);
    // Process closes the intro box before its picker; View leaves it under.
    s->SendKey(Key::kEsc);
    if (c.key[0] == 'v' || c.key[0] == 'V') {
      EXPECT_TRUE(WaitMenu(*s)) << Dump(*s);
      EXPECT_TRUE(TextIsAt(*s, 6, 3, " REFSHIFT 1.1 "));
    } else {
      ExpectExit(*s, 0);
    }
  }
}

TEST(Quit, PrintsItsLineOnTheRestoredTerminal) {
  // q, and Enter on the bar, which starts on QUIT.
  for (const char* key : {"q", "\r"}) {
    SCOPED_TRACE(key);
    ScratchDir dir;
    auto s = StartRefshift(dir.Path());
    ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
    s->Send(key);
    ExpectExit(*s, 0);
    EXPECT_EQ(FinalLines(*s), std::vector<std::string>{"REFSHIFT 1.1"});
    // The normal screen shows the line at its top and nothing else.
    EXPECT_EQ(s->Text(1).substr(0, 13), "REFSHIFT 1.1 ");
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(s->Text(r), std::string(80, ' ')) << r;
  }
}

// What a shell command writes on its standard output; status is its wait
// status (-1 when it could not be started).
std::string ShellOutput(const std::string& command, int& status) {
  std::string out;
  status = -1;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  status = pclose(p);
  return out;
}

// The command line: a lone --help or --version, or nothing; anything else
// exits with code 2 and the usage line on the standard error.
TEST(CommandLine, AnyOtherArgumentExitsTwoWithTheUsageLine) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string firstLine;  // of the standard output, or of the error
  };
  const std::string usage = "Usage: refshift [--help | --version]";
  const Case cases[] = {
      {{"--help"}, 0, usage},
      {{"--version"}, 0, "refshift 1.1"},
      {{"--help", "extra"}, 2, "refshift: takes no arguments (got 'extra')"},
      {{"--version", "--help"}, 2, "refshift: takes no arguments (got '--help')"},
      {{"-h"}, 2, "refshift: takes no arguments (got '-h')"},
      {{"foo"}, 2, "refshift: takes no arguments (got 'foo')"},
      // A control character in the argument is shown, never sent raw.
      {{"a\x1b[2Jb"}, 2, "refshift: takes no arguments (got 'a^[[2Jb')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::string command = "'" + kRefshift + "'";
    for (const std::string& a : c.args) command += " '" + a + "'";
    command += c.code == 0 ? " 2>/dev/null" : " 2>&1 >/dev/null";
    int status = 0;
    const std::string out = ShellOutput(command, status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.code);
    EXPECT_EQ(out.substr(0, out.find('\n')).substr(0, c.firstLine.size()), c.firstLine);
    if (c.code == 2) {
      EXPECT_NE(out.find("\n" + usage + "\n"), std::string::npos) << out;
    }
  }
}

// --help and --version that cannot be written (a full disk) fail with the
// error number and a message, in both programs: never a silent success.
TEST(CommandLine, HelpThatCannotBeWrittenIsAnError) {
  const std::string convert = std::string(REFSHIFT_BINARY_DIR) + "/refshift-convert";
  for (const std::string& program : {kRefshift, convert}) {
    for (const char* option : {"--help", "--version"}) {
      SCOPED_TRACE(program + " " + option);
      const std::string command = "'" + program + "' " + option + " 2>&1 >/dev/full";
      int status = 0;
      const std::string err = ShellOutput(command, status);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), ENOSPC);
      EXPECT_NE(err.find("writing the standard output: No space left on device"), std::string::npos)
          << err;
    }
  }
}

}  // namespace
}  // namespace refshift::testing
