// The terminal backend on real terminal types, through refshift-term-probe
// running in a pseudo-terminal under a terminal emulator.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "harness/vt_session.h"
#include "platform/key_codes.h"

namespace refshift::testing {
namespace {

const std::string kProbe = std::string(REFSHIFT_BINARY_DIR) + "/tests/refshift-term-probe";

// The xterm colour index of each of the 16 DOS colours.
constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

SessionOptions ProbeOptions(const std::string& term, const std::string& lang = "C.UTF-8",
                            int columns = 80, int rows = 25) {
  SessionOptions o;
  o.program = kProbe;
  o.env["TERM"] = term;
  o.env["LANG"] = lang;
  o.env["LC_ALL"] = lang;
  o.unsetEnv = {"LINES", "COLUMNS", "TMUX", "STY", "REFSHIFT_MOUSE", "COLORTERM"};
  o.columns = columns;
  o.rows = rows;
  return o;
}

// A probe that has drawn its pattern and waits for keys.
std::unique_ptr<VtSession> StartProbe(const SessionOptions& options) {
  auto s = std::make_unique<VtSession>(options);
  EXPECT_TRUE(s->Started()) << s->StartError();
  EXPECT_TRUE(s->WaitUntil([&] { return s->ScreenText().find("KEY #0") != std::string::npos; }))
      << s->ScreenText();
  s->WaitQuiet(50);
  return s;
}
std::unique_ptr<VtSession> StartProbe(const std::string& term, const std::string& lang = "C.UTF-8",
                                      int columns = 80, int rows = 25) {
  auto s = StartProbe(ProbeOptions(term, lang, columns, rows));
  EXPECT_EQ(s->Cell(80, 25).text, "*") << s->ScreenText();
  return s;
}

// Sends bytes as key number n and waits until the probe shows the code.
bool KeyGives(VtSession& s, int& n, const std::string& bytes, int code) {
  s.Send(bytes);
  ++n;
  const std::string want = "KEY #" + std::to_string(n) + ": " + std::to_string(code) + " ";
  if (s.WaitForText(want, 3000)) return true;
  ADD_FAILURE() << ::testing::PrintToString(bytes) << " wanted " << code
                << ", screen row 10: " << s.Text(10);
  // Keep counting from what the probe shows.
  const std::string row = s.Text(10);
  const auto hash = row.find('#');
  if (hash != std::string::npos) n = std::atoi(row.c_str() + hash + 1);
  return false;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool TerminalModesRestored(VtSession& s) {
  termios t;
  if (tcgetattr(s.MasterFd(), &t) != 0) return false;
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG);
}

void ExpectRestored(VtSession& s) {
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_NONE);
  EXPECT_TRUE(TerminalModesRestored(s));
  const std::string after = s.OutputAfterFullScreen();
  EXPECT_EQ(after.find("\x1b[?100"), std::string::npos) << "mouse modes after leaving";
}

// --- output ------------------------------------------------------------------

TEST(TerminalBackend, GlyphsInUtf8) {
  auto s = StartProbe("xterm-256color");
  EXPECT_EQ(s->Cell(1, 1).text, "┌");
  EXPECT_EQ(s->Cell(2, 1).text, "─");
  EXPECT_EQ(s->Cell(20, 1).text, "┐");
  EXPECT_EQ(s->Cell(1, 2).text, "│");
  EXPECT_EQ(s->Cell(20, 3).text, "┘");
  std::string top = "┌";
  for (int i = 0; i < 18; ++i) top += "─";
  top += "┐ ╔════════╗ ";
  EXPECT_TRUE(StartsWith(s->Text(1), top)) << s->Text(1);
  EXPECT_TRUE(StartsWith(s->Text(8), "☺♥♦•►◄↑↓→←░▒▓█▄▀√éßπ£⌂°± # ")) << s->Text(8);
  EXPECT_EQ(s->Cell(80, 25).text, "*");
  EXPECT_EQ(s->Text(25).substr(0, 6), "STATUS");
}

TEST(TerminalBackend, NothingGarbledUnderLangC) {
  for (const std::string term : {"xterm", "vt100", "screen"}) {
    SCOPED_TRACE(term);
    auto s = StartProbe(term, "C");
    for (unsigned char c : s->RawOutput()) ASSERT_LT(c, 0x80) << "byte beyond ASCII";
    // Frames through the terminal's line drawing, double ones as single.
    EXPECT_EQ(s->Cell(1, 1).text, "┌");
    EXPECT_EQ(s->Cell(2, 1).text, "─");
    EXPECT_EQ(s->Cell(1, 2).text, "│");
    EXPECT_EQ(s->Cell(22, 1).text, "┌");
    // Letters lose their accents; arrows and markers become ASCII.
    EXPECT_EQ(s->Cell(5, 8).text, ">");   // ►
    EXPECT_EQ(s->Cell(6, 8).text, "<");   // ◄
    EXPECT_EQ(s->Cell(18, 8).text, "e");  // é
    EXPECT_EQ(s->Cell(26, 8).text, "#");
    EXPECT_EQ(s->Cell(80, 25).text, "*");
  }
}

struct ColourCase {
  const char* term;
  // 256: the VGA values among 256 colours; -1: the VGA values as red, green,
  // blue; 16: the terminal's own sixteen; 8 (bright text bold); 0:
  // monochrome.
  int colours;
  const char* colourTerm = "";  // COLORTERM
};

// Whether a cell's colour is the DOS colour i as the terminal's mode shows it.
bool ShowsColour(const VtColour& c, int i, int colours) {
  switch (colours) {
    case 256:
      return c.IsIndex(kVga256Index[i]);
    case -1:
      return c.kind == VtColour::Kind::kRgb && (c.red << 16 | c.green << 8 | c.blue) == kVgaRgb[i];
    default:
      return c.IsIndex(kAnsi[i]);
  }
}

TEST(TerminalBackend, ColoursByTerminalType) {
  const ColourCase cases[] = {{"xterm-256color", 256},
                              {"xterm-256color", -1, "truecolor"},
                              {"st-256color", -1, "24bit"},
                              {"rxvt-unicode-256color", 256, "truecolor"},
                              {"tmux-256color", 256},
                              {"xterm-direct", -1},
                              {"xterm-16color", 16},
                              {"xterm", 8},
                              {"screen", 8},
                              {"linux", 8},
                              {"vt100", 0}};
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.colourTerm);
    SessionOptions o = ProbeOptions(c.term);
    o.env["COLORTERM"] = c.colourTerm;
    auto s = StartProbe(o);
    ASSERT_TRUE(s->WaitUntil([&] { return s->Cell(80, 25).text == "*"; }));
    EXPECT_TRUE(s->WaitForText(c.colours ? "COLOUR yes" : "COLOUR no"));
    if (c.colours == -1) {
      // The emulator here does not read the colon form of direct colours
      // (xterm-direct's): what went out is looked at instead, in either
      // form. Light grey, white on red and yellow on blue in their VGA
      // values (colours below 8 go as the terminal's own: black is 40).
      const auto sent = [&](const char* ground, int rgb) {
        const std::string r = std::to_string(rgb >> 16), g = std::to_string((rgb >> 8) & 255),
                          b = std::to_string(rgb & 255);
        const std::string colon = std::string("\x1b[") + ground + ":2::" + r + ":" + g + ":" + b;
        const std::string semicolon = std::string("\x1b[") + ground + ";2;" + r + ";" + g + ";" + b;
        return s->RawOutput().find(colon + "m") != std::string::npos ||
               s->RawOutput().find(semicolon + "m") != std::string::npos;
      };
      EXPECT_TRUE(sent("38", 0xAAAAAA));
      EXPECT_TRUE(sent("38", 0xFFFFFF));
      EXPECT_TRUE(sent("48", 0xAA0000));
      EXPECT_TRUE(sent("48", 0x0000AA));
      EXPECT_NE(s->RawOutput().find("\x1b[40m"), std::string::npos);
      continue;
    }
    if (c.colours == 0) {
      // Normal, bold, dim (shown plain here), reverse, invisible.
      const VtCell n = s->Cell(7, 7), b = s->Cell(8, 7), d = s->Cell(9, 7), r = s->Cell(10, 7),
                   i = s->Cell(11, 7);
      EXPECT_EQ(n.text, "N");
      EXPECT_FALSE(n.bold || n.reverse);
      EXPECT_EQ(b.text, "B");
      EXPECT_TRUE(b.bold);
      EXPECT_FALSE(b.reverse);
      EXPECT_EQ(d.text, "D");
      EXPECT_FALSE(d.bold || d.reverse);
      EXPECT_EQ(r.text, "R");
      EXPECT_TRUE(r.reverse);
      EXPECT_EQ(i.text, " ");
      EXPECT_EQ(s->Cell(1, 1).fg.kind, VtColour::Kind::kDefault);
      EXPECT_TRUE(s->Cell(1, 1).bold);  // white on red: bright text
      continue;
    }
    const bool full = c.colours != 8;
    for (int fg = 1; fg < 16; ++fg) {
      SCOPED_TRACE(fg);
      const VtCell cell = s->Cell(5 + fg, 5);
      EXPECT_EQ(cell.text, std::string(1, static_cast<char>('A' + fg)));
      if (full) {
        EXPECT_TRUE(ShowsColour(cell.bg, 0, c.colours));
        EXPECT_TRUE(ShowsColour(cell.fg, fg, c.colours)) << cell.fg.index;
        EXPECT_FALSE(cell.bold);
      } else if (fg == 8) {
        // Dark grey on black, which has no pair of its own: grey.
        EXPECT_TRUE(cell.bg.IsIndex(0));
        EXPECT_TRUE(cell.fg.IsIndex(7)) << cell.fg.index;
      } else {
        EXPECT_TRUE(cell.bg.IsIndex(0));
        EXPECT_TRUE(cell.fg.IsIndex(kAnsi[fg & 7])) << cell.fg.index;
        EXPECT_EQ(cell.bold, fg >= 8);
      }
    }
    // Black on black shows nothing, in every mode.
    EXPECT_EQ(s->Cell(5, 5).text, full ? "A" : " ");
    for (int bg = 0; bg < 8; ++bg)
      EXPECT_TRUE(ShowsColour(s->Cell(5 + bg, 6).bg, bg, c.colours)) << bg;
    EXPECT_TRUE(ShowsColour(s->Cell(1, 1).fg, full ? 15 : 7, c.colours));
    EXPECT_TRUE(ShowsColour(s->Cell(1, 1).bg, 4, c.colours));
    // The status line: black on cyan.
    EXPECT_TRUE(ShowsColour(s->Cell(1, 25).bg, 3, c.colours));
  }
}

TEST(TerminalBackend, CursorFollowsTheDisplay) {
  auto s = StartProbe("xterm-256color");
  EXPECT_EQ(s->CursorColumn(), 10);
  EXPECT_EQ(s->CursorRow(), 15);
  EXPECT_TRUE(s->CursorVisible());
  int n = 0;
  KeyGives(*s, n, "h", 'h');
  EXPECT_TRUE(s->WaitUntil([&] { return !s->CursorVisible(); }));
  KeyGives(*s, n, "k", 'k');
  // Showing and placing the cursor may reach the terminal in separate
  // writes: wait for both.
  EXPECT_TRUE(s->WaitUntil(
      [&] { return s->CursorVisible() && s->CursorColumn() == 10 && s->CursorRow() == 15; }));
}

// A cursor on the status row goes with it when the terminal is resized
// between 24 and 25 rows (the status row on row 24, then 25 again), shown
// all the while.
TEST(TerminalBackend, TheCursorOnTheStatusRowFollowsItAcrossAResize) {
  auto s = StartProbe("xterm-256color");
  int n = 0;
  KeyGives(*s, n, "s", 's');
  EXPECT_TRUE(s->WaitUntil([&] { return s->CursorColumn() == 7 && s->CursorRow() == 25; }));
  for (const int rows : {24, 25, 24, 25}) {
    s->Resize(80, rows);
    EXPECT_TRUE(s->WaitUntil([&] {
      return s->Text(rows).substr(0, 6) == "STATUS" && s->CursorVisible() &&
             s->CursorColumn() == 7 && s->CursorRow() == rows;
    })) << rows
        << ": the cursor at " << s->CursorColumn() << "," << s->CursorRow()
        << (s->CursorVisible() ? "" : ", hidden") << "\n"
        << s->ScreenText();
  }
}

// DECSCUSR as xterm's terminfo has it: Ss with 2 (a steady block) and 4 (a
// steady underline); its Se, the terminal's own shape, is the block.
constexpr std::string_view kBlockShape = "\x1b[2 q", kNormalShape = "\x1b[4 q";

TEST(TerminalBackend, CursorShapesThroughSsAndSe) {
  auto s = StartProbe("xterm-256color");
  // The probe starts with the normal cursor shown.
  EXPECT_EQ(s->CursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_NE(s->RawOutput().find(kNormalShape), std::string::npos);
  int n = 0;
  std::size_t mark = s->RawOutput().size();
  KeyGives(*s, n, "k", 'k');
  EXPECT_TRUE(s->WaitUntil([&] { return s->CursorShape() == VTERM_PROP_CURSORSHAPE_BLOCK; }));
  EXPECT_NE(s->RawOutput().find(kBlockShape, mark), std::string::npos);
  // The block is a shape, not the blinking very visible cursor.
  EXPECT_EQ(s->RawOutput().find("\x1b[?12;25h", mark), std::string::npos);
  KeyGives(*s, n, "h", 'h');
  EXPECT_TRUE(s->WaitUntil([&] { return !s->CursorVisible(); }));
  mark = s->RawOutput().size();
  KeyGives(*s, n, "n", 'n');
  EXPECT_TRUE(s->WaitUntil(
      [&] { return s->CursorVisible() && s->CursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE; }));
  EXPECT_NE(s->RawOutput().find(kNormalShape, mark), std::string::npos);
  // The same shape again sends nothing.
  mark = s->RawOutput().size();
  KeyGives(*s, n, "n", 'n');
  s->WaitQuiet();
  EXPECT_EQ(s->RawOutput().find(" q", mark), std::string::npos);

  // A terminal type without Ss keeps the very visible cursor for the block.
  auto plain = StartProbe("screen");
  n = 0;
  KeyGives(*plain, n, "k", 'k');
  plain->WaitQuiet();
  EXPECT_EQ(plain->RawOutput().find(" q"), std::string::npos);
  EXPECT_NE(plain->RawOutput().find("\x1b[34l"), std::string::npos);  // screen's cvvis
}

// The user's own cursor shape, a steady bar here (DECSCUSR 6), is asked for
// at the start and given back on every way out; a terminal that does not
// tell it gets its default shape (DECSCUSR 0).
TEST(TerminalBackend, TheUsersOwnCursorShapeOnEveryWayOut) {
  constexpr std::string_view kUsersShape = "\x1b[6 q", kDefaultShape = "\x1b[0 q";
  struct Case {
    const char* how;
    const char* key;  // or else the signal
    int sig;
  };
  const Case cases[] = {
      {"quit", "q", 0},           {"EndProgram", "x", 0},        {"crash", "c", 0},
      {"std::terminate", "t", 0}, {"SIGTERM", nullptr, SIGTERM}, {"SIGHUP", nullptr, SIGHUP}};
  for (const bool answers : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.how) + (answers ? "" : ", no answer"));
      SessionOptions o = ProbeOptions("xterm-256color");
      o.before = kUsersShape;
      o.answersShapeQuery = answers;
      auto s = StartProbe(o);
      ASSERT_EQ(s->CursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
      if (c.key != nullptr)
        s->Send(c.key);
      else
        s->Signal(c.sig);
      EXPECT_FALSE(s->WaitExit().timedOut);
      const std::string& raw = s->RawOutput();
      const std::string_view back = answers ? kUsersShape : kDefaultShape;
      EXPECT_NE(raw.find(back, raw.rfind(kNormalShape)), std::string::npos)
          << ::testing::PrintToString(raw.substr(raw.rfind(kNormalShape)));
      // Never terminfo's Se, a steady block.
      EXPECT_EQ(raw.find(kBlockShape), std::string::npos);
      if (answers) {
        EXPECT_EQ(s->CursorShape(), VTERM_PROP_CURSORSHAPE_BAR_LEFT);
      }
    }
  }

  // Suspended, the shell has the user's shape; back, the program's.
  SessionOptions o = ProbeOptions("xterm-256color");
  o.before = kUsersShape;
  auto s = StartProbe(o);
  const std::size_t mark = s->RawOutput().size();
  s->Signal(SIGTSTP);
  ASSERT_TRUE(s->WaitUntil([&] {
    return s->RawOutput().find("\x1b[?1049h", mark) != std::string::npos && s->AltScreen() &&
           s->CursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE;
  })) << ::testing::PrintToString(s->RawOutput().substr(mark));
  const std::string after = s->RawOutput().substr(mark);
  EXPECT_LT(after.find(kUsersShape), after.find("\x1b[?1049l"));
  EXPECT_GT(after.rfind(kNormalShape), after.find("\x1b[?1049h"));
}

// The program does not wait for the answers to the shape question: a
// terminal that answers only after the first key, or never, gets the keys
// handled as they come, the answers' bytes are never keys, and the shape
// given back is the one told (late), or the default (DECSCUSR 0).
TEST(TerminalBackend, TheCursorShapeAnswerIsTakenWhenItComes) {
  constexpr std::string_view kUsersShape = "\x1b[6 q", kDefaultShape = "\x1b[0 q";
  struct Case {
    const char* what;
    SessionOptions::Answers answers;
    std::vector<std::pair<std::string, int>> keys;  // sent, and the code each gives
    std::string history;                            // the probe's key row at the end
    std::string_view back;
    int shape;  // VTERM_PROP_CURSORSHAPE_* after the end (-1: the emulator's default)
  };
  const Case cases[] = {
      {"answers after the first key",
       SessionOptions::Answers::kAfterFirstKey,
       {{"a", 'a'}, {"\x1b", key::kEsc}, {"b", 'b'}},
       "HISTORY 97 27 98",
       kUsersShape,
       VTERM_PROP_CURSORSHAPE_BAR_LEFT},
      {"answers after the key that ends it",
       SessionOptions::Answers::kAfterFirstKey,
       {},
       "",
       kUsersShape,
       VTERM_PROP_CURSORSHAPE_BAR_LEFT},
      {"never answers",
       SessionOptions::Answers::kNever,
       {{"a", 'a'}, {"\x1b", key::kEsc}, {"\x1b[A", key::kUp}, {"\x1bP", 0}, {"b", 'b'}},
       "",
       kDefaultShape,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionOptions o = ProbeOptions("xterm-256color");
    o.before = kUsersShape;
    o.answers = c.answers;
    auto s = StartProbe(o);
    ASSERT_EQ(s->CursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    int n = 0;
    for (const auto& [bytes, code] : c.keys) {
      if (code != 0) {
        KeyGives(*s, n, bytes, code);
      } else {
        // Alt with P: a key that begins as an answer does.
        s->Send(bytes);
        ++n;
        EXPECT_TRUE(s->WaitForText("KEY #" + std::to_string(n) + ": ", 3000)) << s->Text(10);
      }
    }
    s->WaitQuiet(100);
    // Nothing but the keys sent came as keys.
    EXPECT_NE(s->Text(10).find("KEY #" + std::to_string(n) + ":"), std::string::npos)
        << s->Text(10);
    if (!c.history.empty()) {
      EXPECT_EQ(s->Text(11).substr(0, c.history.size() + 1), c.history + " ");
    }
    s->Send("q");
    EXPECT_FALSE(s->WaitExit().timedOut);
    const std::string& raw = s->RawOutput();
    EXPECT_NE(raw.find(c.back, raw.rfind(kNormalShape)), std::string::npos)
        << ::testing::PrintToString(raw.substr(raw.rfind(kNormalShape)));
    if (c.shape >= 0) {
      EXPECT_EQ(s->CursorShape(), c.shape);
    }
    EXPECT_NE(s->OutputAfterFullScreen().find("probe: done"), std::string::npos);
  }
}

// Keypad transmit mode (smkx; xterm's also sets application cursor keys) is
// on while the full screen is shown, and off (rmkx) before the alternate
// screen is left, on every way out and around a suspend.
TEST(TerminalBackend, KeypadTransmitWhileTheFullScreenIsShown) {
  constexpr std::string_view kOn = "\x1b[?1h\x1b=", kOff = "\x1b[?1l\x1b>", kEnter = "\x1b[?1049h",
                             kLeave = "\x1b[?1049l";
  struct Case {
    const char* how;
    const char* key;  // or else the signal
    int sig;
  };
  for (const Case& c : {Case{"quit", "q", 0}, Case{"EndProgram", "x", 0}, Case{"crash", "c", 0},
                        Case{"std::terminate", "t", 0}, Case{"SIGTERM", nullptr, SIGTERM}}) {
    SCOPED_TRACE(c.how);
    auto s = StartProbe("xterm-256color");
    const std::string start = s->RawOutput();
    ASSERT_NE(start.find(kOn, start.find(kEnter)), std::string::npos)
        << ::testing::PrintToString(start.substr(0, 200));
    if (c.key != nullptr)
      s->Send(c.key);
    else
      s->Signal(c.sig);
    EXPECT_FALSE(s->WaitExit().timedOut);
    const std::string& raw = s->RawOutput();
    const std::size_t leave = raw.rfind(kLeave);
    ASSERT_NE(leave, std::string::npos);
    const std::size_t off = raw.rfind(kOff, leave);
    ASSERT_NE(off, std::string::npos);
    EXPECT_GT(off, raw.rfind(kOn, leave));
  }

  auto s = StartProbe("xterm-256color");
  const std::size_t mark = s->RawOutput().size();
  s->Signal(SIGTSTP);
  ASSERT_TRUE(s->WaitUntil([&] {
    return s->RawOutput().find(kEnter, mark) != std::string::npos && s->AltScreen() &&
           s->RawOutput().find(kOn, s->RawOutput().find(kEnter, mark)) != std::string::npos;
  })) << ::testing::PrintToString(s->RawOutput().substr(mark));
  const std::string after = s->RawOutput().substr(mark);
  EXPECT_LT(after.find(kOff), after.find(kLeave));
}

// urxvt and xterm obey DECSCUSR though their terminfo has no Ss; a terminal
// type that is no relative of xterm's (screen) gets no shapes.
TEST(TerminalBackend, CursorShapesWhereTerminfoLacksSs) {
  for (const char* term : {"rxvt-unicode-256color", "xterm-256color", "st-256color"}) {
    SCOPED_TRACE(term);
    auto s = StartProbe(term);
    int n = 0;
    KeyGives(*s, n, "k", 'k');
    EXPECT_TRUE(s->WaitUntil([&] { return s->CursorShape() == VTERM_PROP_CURSORSHAPE_BLOCK; }));
    EXPECT_NE(s->RawOutput().find(kBlockShape), std::string::npos);
    EXPECT_NE(s->RawOutput().find(kNormalShape), std::string::npos);
  }
}

TEST(TerminalBackend, OnlyChangedCellsAreSent) {
  auto s = StartProbe("xterm-256color");
  int n = 0;
  KeyGives(*s, n, "a", 'a');
  s->WaitQuiet();
  const std::size_t before = s->RawOutput().size();
  KeyGives(*s, n, "z", 'z');  // one cell more than a plain key
  EXPECT_TRUE(s->WaitUntil([&] { return s->Cell(40, 20).text == "Z"; }));
  s->WaitQuiet();
  // The key line, the history line, the mouse line and the cell: far less
  // than the 2000 cells of the screen.
  EXPECT_LT(s->RawOutput().size() - before, 300u);
  EXPECT_TRUE(s->Cell(40, 20).bg.IsIndex(kVga256Index[1]));
}

TEST(TerminalBackend, BellAndFlashAreDistinct) {
  auto s = StartProbe("xterm-256color");
  int n = 0;
  KeyGives(*s, n, "b", 'b');
  EXPECT_TRUE(s->WaitUntil([&] { return s->Bells() == 1; }));
  KeyGives(*s, n, "f", 'f');
  EXPECT_TRUE(s->WaitUntil([&] { return s->ReverseFlips() == 1; }));
  EXPECT_EQ(s->Bells(), 1);
}

// --- refusing ----------------------------------------------------------------

TEST(TerminalBackend, RefusesATerminalTooSmall) {
  const std::pair<int, int> sizes[] = {{79, 24}, {79, 25}, {80, 23}};
  for (const auto& [columns, rows] : sizes) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    VtSession s(ProbeOptions("xterm-256color", "C.UTF-8", columns, rows));
    ASSERT_TRUE(s.Started()) << s.StartError();
    const ExitStatus st = s.WaitExit();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 1);
    EXPECT_NE(s.RawOutput().find("terminal too small (" + std::to_string(columns) + "x" +
                                 std::to_string(rows) + "): enlarge it to 80x24"),
              std::string::npos)
        << s.RawOutput();
    EXPECT_EQ(s.RawOutput().find("\x1b[?1049h"), std::string::npos);
  }
}

TEST(TerminalBackend, RefusesWithoutAUsableTerminal) {
  struct Case {
    std::string term;
    bool redirect;
    std::string message;
  };
  const Case cases[] = {
      {"no-such-terminal", false, "unknown terminal type \"no-such-terminal\""},
      {"dumb", false, "cannot place the cursor"},
      {"", false, "TERM is not set"},
      {"xterm-256color", true, "must be a terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    SessionOptions o = ProbeOptions(c.term);
    if (c.term.empty()) {
      o.env.erase("TERM");
      o.unsetEnv.push_back("TERM");
    }
    if (c.redirect) {
      o.args = {"-c", "exec " + kProbe + " </dev/null"};
      o.program = "/bin/sh";
    }
    VtSession s(o);
    ASSERT_TRUE(s.Started()) << s.StartError();
    const ExitStatus st = s.WaitExit();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 1);
    EXPECT_NE(s.RawOutput().find(c.message), std::string::npos) << s.RawOutput();
  }
}

// --- keys and mouse ----------------------------------------------------------

TEST(TerminalBackend, XtermKeysEndToEnd) {
  auto s = StartProbe("xterm-256color");
  struct Case {
    std::string bytes;
    int code;
  };
  const Case cases[] = {
      {XtermKey(Key::kUp), key::kUp},
      {XtermKey(Key::kUp, kShift), key::kShiftUp},
      {XtermKey(Key::kUp, kCtrl), key::kCtrlUp},
      {XtermKey(Key::kLeft, kCtrl), key::kCtrlLeft},
      {XtermKey(Key::kRight, kCtrl), key::kCtrlRight},
      {XtermKey(Key::kHome), key::kHome},
      {XtermKey(Key::kHome, kShift), key::kShiftHome},
      {XtermKey(Key::kHome, kAlt), key::kAltHome},
      {XtermKey(Key::kEnd, kCtrl), key::kCtrlEnd},
      {XtermKey(Key::kPgUp, kCtrl), key::kCtrlPgUp},
      {XtermKey(Key::kPgDn, kCtrl), key::kCtrlPgDn},
      {XtermKey(Key::kDel), key::kDel},
      {XtermKey(Key::kIns), key::kIns},
      {XtermKey(Key::kF1), key::kF1},
      {XtermKey(Key::kF5), key::kF5},
      {XtermKey(Key::kF5, kCtrl), key::kCtrlF5},
      {XtermKey(Key::kF5, kAlt), key::kAltF5},
      {XtermKey(Key::kF1, kShift), key::kShiftF1},
      {XtermKey(Key::kF10), key::kF10},
      {XtermKey(Key::kShiftTab), key::kShiftTab},
      {XtermKey(Key::kTab), key::kTab},
      {XtermKey(Key::kEnter), key::kEnter},
      {XtermKey(Key::kBackspace), key::kBackspace},
      {"\x1bt", key::kAltT},
      {"\x1bu", key::kAltU},
      {"\x1b"
       "5",
       key::kAlt5},
      {"\xC3\xA9", 130},
      {"\x1b[99~y", 'y'},  // an unknown sequence is dropped whole
  };
  int n = 0;
  for (const Case& c : cases) KeyGives(*s, n, c.bytes, c.code);
  // A lone Esc arrives once nothing follows it.
  KeyGives(*s, n, XtermKey(Key::kEsc), key::kEsc);
}

TEST(TerminalBackend, KeysOfOtherTerminalTypes) {
  struct Case {
    const char* term;
    std::string bytes;
    int code;
  };
  const Case cases[] = {
      {"screen", "\x1bOA", key::kUp},
      {"screen", "\x1b[1~", key::kHome},
      {"screen", "\x1b[4~", key::kEnd},
      {"tmux-256color", "\x1b[1;5D", key::kCtrlLeft},
      {"tmux-256color", "\x1b[15;3~", key::kAltF5},
      {"linux", "\x1b[[A", key::kF1},
      {"linux", "\x1b[[E", key::kF5},
      {"linux", "\x1b[23~", key::kShiftF1},
      {"linux", "\x1b[28~", key::kShiftF5},
      {"linux", "\x1b[G", key::kCentre},
      {"rxvt", "\x1b[7^", key::kCtrlHome},
      {"rxvt", "\x1bOd", key::kCtrlLeft},
      {"rxvt", "\x1b[a", key::kShiftUp},
  };
  std::string current;
  std::unique_ptr<VtSession> s;
  int n = 0;
  for (const Case& c : cases) {
    if (current != c.term) {
      s = StartProbe(c.term);
      current = c.term;
      n = 0;
    }
    SCOPED_TRACE(c.term);
    KeyGives(*s, n, c.bytes, c.code);
  }
}

// The keys and the mouse as a real tmux passes them on from an xterm.
TEST(TerminalBackend, ThroughTmux) {
  const std::string tmux = "/usr/bin/tmux";
  if (access(tmux.c_str(), X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
  const std::string socket = "refshift-test-" + std::to_string(getpid());
  char dir[] = "/tmp/refshift-tmux-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string conf = std::string(dir) + "/tmux.conf";
  FILE* f = std::fopen(conf.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("set -g status off\nset -g default-terminal tmux-256color\nset -g escape-time 10\n",
             f);
  std::fclose(f);
  SessionOptions o = ProbeOptions("xterm-256color");
  o.program = tmux;
  o.args = {"-L", socket, "-f", conf, "new-session", kProbe};
  {
    VtSession s(o);
    ASSERT_TRUE(s.Started()) << s.StartError();
    ASSERT_TRUE(s.WaitForText("KEY #0")) << s.ScreenText();
    EXPECT_TRUE(s.WaitForText("COLOUR yes MOUSE present"));
    EXPECT_TRUE(StartsWith(s.Text(8), "☺♥♦•►◄↑↓→←░▒▓█▄▀√éßπ£⌂°± #")) << s.Text(8);
    struct Case {
      std::string bytes;
      int code;
    };
    const Case cases[] = {
        {XtermKey(Key::kUp), key::kUp},
        {XtermKey(Key::kUp, kShift), key::kShiftUp},
        {XtermKey(Key::kLeft, kCtrl), key::kCtrlLeft},
        {XtermKey(Key::kHome), key::kHome},
        {XtermKey(Key::kEnd), key::kEnd},
        {XtermKey(Key::kHome, kCtrl), key::kCtrlHome},
        {XtermKey(Key::kPgUp, kCtrl), key::kCtrlPgUp},
        {XtermKey(Key::kPgDn), key::kPgDn},
        {XtermKey(Key::kF1), key::kF1},
        {XtermKey(Key::kF1, kShift), key::kShiftF1},
        {XtermKey(Key::kF5, kCtrl), key::kCtrlF5},
        {XtermKey(Key::kF5, kAlt), key::kAltF5},
        {XtermKey(Key::kShiftTab), key::kShiftTab},
        {"\x1bt", key::kAltT},
        {XtermKey(Key::kEsc), key::kEsc},
    };
    int n = 0;
    for (const Case& c : cases) KeyGives(s, n, c.bytes, c.code);
    s.MousePress(kMouseLeft, 5, 3);
    EXPECT_TRUE(s.WaitForText("MOUSE 1 5 3 P 100 R 000")) << s.Text(12);
    s.MouseRelease(kMouseLeft, 5, 3);
    EXPECT_TRUE(s.WaitForText("MOUSE 0 5 3 P 100 R 100")) << s.Text(12);
    s.Send("q");
    EXPECT_EQ(s.WaitExit().code, 0);
  }
  const std::string kill = tmux + " -L " + socket + " kill-server 2>/dev/null";
  [[maybe_unused]] const int rc = std::system(kill.c_str());
  std::remove(conf.c_str());
  rmdir(dir);
}

TEST(TerminalBackend, BreakKeyAndSigint) {
  auto s = StartProbe("xterm-256color");
  s->Send("\x03");
  EXPECT_TRUE(s->WaitForText("BREAKS 1 ")) << s->Text(13);
  s->Signal(SIGINT);
  EXPECT_TRUE(s->WaitForText("BREAKS 2 ")) << s->Text(13);
  EXPECT_TRUE(s->Running());
  EXPECT_EQ(s->Text(10).substr(0, 12), "KEY #0: none");  // no key 3 queued
}

TEST(TerminalBackend, MouseReportsWhileRunningAndOffAfter) {
  auto s = StartProbe("xterm-256color");
  EXPECT_TRUE(s->WaitForText("MOUSE present"));
  EXPECT_EQ(s->MouseMode(), VTERM_PROP_MOUSE_DRAG);
  EXPECT_EQ(s->RawOutput().find("\x1b[?1003h"), std::string::npos);
  EXPECT_NE(s->RawOutput().find("\x1b[?1006h"), std::string::npos);
  s->MousePress(kMouseLeft, 5, 3);
  EXPECT_TRUE(s->WaitForText("MOUSE 1 5 3 P 100 R 000")) << s->Text(12);
  s->MouseDrag(kMouseLeft, 7, 4);
  EXPECT_TRUE(s->WaitForText("MOUSE 1 7 4 P 100 R 000")) << s->Text(12);
  s->MouseRelease(kMouseLeft, 7, 4);
  EXPECT_TRUE(s->WaitForText("MOUSE 0 7 4 P 100 R 100")) << s->Text(12);
  s->MousePress(kMouseRight, 80, 25);
  EXPECT_TRUE(s->WaitForText("MOUSE 2 80 25 P 110 R 100")) << s->Text(12);
  s->MousePress(kMouseMiddle, 80, 25);
  EXPECT_TRUE(s->WaitForText("MOUSE 6 80 25 P 111 R 100")) << s->Text(12);
  // The wheel is no button: the buttons held stay as they were.
  s->Send("\x1b[<64;1;1M\x1b[<65;2;3M");
  EXPECT_TRUE(s->WaitForText("WHEEL 2 down 2 3")) << s->Text(17);
  EXPECT_TRUE(s->WaitForText("MOUSE 6 2 3 P 111 R 100")) << s->Text(12);
  s->Send("q");
  const ExitStatus st = s->WaitExit();
  EXPECT_EQ(st.code, 0);
  ExpectRestored(*s);
}

TEST(TerminalBackend, MouseOnlyWhereTheTerminalReportsOne) {
  struct Case {
    const char* term;
    bool mouse;
    const char* sty = nullptr;            // STY: inside GNU screen
    const char* refshiftMouse = nullptr;  // REFSHIFT_MOUSE
  };
  // The Linux console reports the mouse (through gpm) by its terminal
  // description; vt100 has none. GNU screen holds a lone Esc back while
  // mouse reports are on, so there the mouse is off unless asked for.
  const Case cases[] = {
      {"vt100", false},
      {"linux", true},
      {"tmux-256color", true},
      {"rxvt", true},
      {"screen", false},
      {"screen.xterm-256color", false},
      {"xterm-256color", false, "1234.pts-0.host"},
      {"screen", true, nullptr, "1"},
      {"xterm-256color", true, "1234.pts-0.host", "1"},
      {"xterm-256color", false, nullptr, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.sty ? " STY" : "") +
                 (c.refshiftMouse ? std::string(" REFSHIFT_MOUSE=") + c.refshiftMouse : ""));
    SessionOptions o = ProbeOptions(c.term);
    if (c.sty != nullptr) o.env["STY"] = c.sty;
    if (c.refshiftMouse != nullptr) o.env["REFSHIFT_MOUSE"] = c.refshiftMouse;
    auto s = StartProbe(o);
    EXPECT_TRUE(s->WaitForText(c.mouse ? "MOUSE present" : "MOUSE absent"));
    EXPECT_EQ(s->MouseMode(), c.mouse ? VTERM_PROP_MOUSE_DRAG : VTERM_PROP_MOUSE_NONE);
  }
}

// --- leaving -----------------------------------------------------------------

TEST(TerminalBackend, RestoredAfterNormalExits) {
  struct Case {
    const char* key;
    int code;
    const char* output;
  };
  for (const Case& c : {Case{"q", 0, "probe: done\r\n"}, Case{"x", 7, "probe: ended\r\n"}}) {
    SCOPED_TRACE(c.key);
    auto s = StartProbe("xterm-256color");
    s->Send(c.key);
    const ExitStatus st = s->WaitExit();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, c.code);
    ExpectRestored(*s);
    EXPECT_NE(s->OutputAfterFullScreen().find(c.output), std::string::npos)
        << ::testing::PrintToString(s->OutputAfterFullScreen());
  }
}

TEST(TerminalBackend, TerminatingSignalsEndWith128PlusSignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    auto s = StartProbe("xterm-256color");
    s->Signal(sig);
    const ExitStatus st = s->WaitExit();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 128 + sig);
    ExpectRestored(*s);
  }
}

TEST(TerminalBackend, LongLoopEndsWhereItActsOnSignals) {
  auto s = StartProbe("xterm-256color");
  s->Send("w");
  EXPECT_TRUE(s->WaitForText("WORKING"));
  s->Signal(SIGTERM);
  const ExitStatus st = s->WaitExit(5000);
  EXPECT_FALSE(st.timedOut);
  EXPECT_EQ(st.code, 128 + SIGTERM);
  ExpectRestored(*s);
}

TEST(TerminalBackend, RestoredAfterCrashes) {
  struct Case {
    const char* key;
    int signal;
  };
  for (const Case& c : {Case{"c", SIGSEGV}, Case{"t", SIGABRT}}) {
    SCOPED_TRACE(c.key);
    auto s = StartProbe("xterm-256color");
    s->Send(c.key);
    const ExitStatus st = s->WaitExit();
    EXPECT_FALSE(st.exited);
    EXPECT_EQ(st.signal, c.signal);
    ExpectRestored(*s);
  }
}

// --- resizing and suspending -------------------------------------------------

TEST(TerminalBackend, ResizeSmallerAndBack) {
  auto s = StartProbe("xterm-256color");
  s->Resize(70, 20);
  EXPECT_TRUE(s->WaitForText("Terminal too small (70x20)")) << s->ScreenText();
  EXPECT_EQ(s->Cell(1, 1).text, "┌");
  EXPECT_EQ(s->Text(5).substr(0, 20), "FG: ABCDEFGHIJKLMNOP");
  int n = 0;
  KeyGives(*s, n, "z", 'z');  // still reading keys
  s->Resize(80, 25);
  EXPECT_TRUE(s->WaitUntil([&] {
    return s->ScreenText().find("too small") == std::string::npos && s->Cell(80, 25).text == "*";
  })) << s->ScreenText();
  EXPECT_EQ(s->Text(25).substr(0, 6), "STATUS");
  EXPECT_EQ(s->Cell(40, 20).text, "Z");  // what happened meanwhile is there
  EXPECT_EQ(s->Cell(20, 3).text, "┘");
}

// A larger terminal shows the screen in its middle: (columns - 80) / 2
// columns and (rows - 25) / 2 rows before it; one of 24 rows shows the
// status row (row 25) on its row 24.
TEST(TerminalBackend, TheScreenInTheMiddleOfALargerTerminal) {
  struct Case {
    int columns, rows;
    int left, top;
  };
  for (const Case& c : {Case{100, 30, 10, 2}, Case{120, 40, 20, 7}, Case{81, 26, 0, 0},
                        Case{80, 24, 0, 0}, Case{90, 24, 5, 0}}) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    auto s = StartProbe(ProbeOptions("xterm-256color", "C.UTF-8", 80, 25));
    s->Resize(c.columns, c.rows);
    const int statusRow = c.rows == 24 ? 24 : 25;
    EXPECT_TRUE(s->WaitUntil([&] { return s->Cell(c.left + 80, c.top + statusRow).text == "*"; }))
        << s->ScreenText();
    s->WaitQuiet();
    EXPECT_EQ(s->Cell(c.left + 1, c.top + 1).text, "┌");
    EXPECT_EQ(s->Text(c.top + statusRow).substr(c.left, 6), "STATUS");
    for (int r = 1; r <= c.rows; ++r)
      for (int col = 1; col <= c.columns; ++col) {
        const bool inside =
            r > c.top && r <= c.top + statusRow && col > c.left && col <= c.left + 80;
        if (!inside) {
          ASSERT_EQ(s->Cell(col, r).text, " ") << col << "," << r;
        }
      }
    // Back at 80 x 25, as it was.
    s->Resize(80, 25);
    EXPECT_TRUE(s->WaitUntil([&] { return s->Cell(80, 25).text == "*"; })) << s->ScreenText();
  }
}

TEST(TerminalBackend, SuspendRestoresAndComesBackAsItWas) {
  auto s = StartProbe("xterm-256color");
  int n = 0;
  KeyGives(*s, n, "z", 'z');
  s->WaitQuiet();
  const std::size_t mark = s->RawOutput().size();
  s->Signal(SIGTSTP);
  // The stop itself may be refused (the probe's process group has no job
  // control here); the terminal is restored before it and set up again
  // after it, either way.
  EXPECT_TRUE(s->WaitUntil([&] {
    return s->RawOutput().find("\x1b[?1049h", mark) != std::string::npos && s->AltScreen() &&
           s->Cell(80, 25).text == "*";
  }));
  s->Signal(SIGCONT);
  s->WaitQuiet();
  const std::string after = s->RawOutput().substr(mark);
  const std::size_t off = after.find("\x1b[?1000l");
  const std::size_t leave = after.find("\x1b[?1049l");
  const std::size_t enter = after.find("\x1b[?1049h");
  const std::size_t on = after.rfind("\x1b[?1000h");
  ASSERT_NE(off, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  ASSERT_NE(enter, std::string::npos);
  ASSERT_NE(on, std::string::npos);
  EXPECT_LT(off, leave);
  EXPECT_LT(leave, enter);
  EXPECT_LT(enter, on);
  EXPECT_EQ(s->MouseMode(), VTERM_PROP_MOUSE_DRAG);
  EXPECT_EQ(s->Cell(40, 20).text, "Z");
  EXPECT_EQ(s->Cell(1, 1).text, "┌");
  KeyGives(*s, n, XtermKey(Key::kF5, kCtrl), key::kCtrlF5);
}

}  // namespace
}  // namespace refshift::testing
