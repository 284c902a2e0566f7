// refshift in a real terminal: the terminal types and locales it runs under
// (colours, monochrome, line drawing, plain ASCII), and terminals larger and
// smaller than its 80 x 25 screen, before and while it runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_driver.h"

namespace refshift::testing {
namespace {

struct TerminalCase {
  const char* term;
  Colours colours;
};

const TerminalCase kTerminals[] = {
    {"xterm-256color", Colours::kSixteen},
    {"tmux-256color", Colours::kSixteen},
    {"xterm", Colours::kEight},
    {"screen", Colours::kEight},
    {"linux", Colours::kEight},
    {"vt100", Colours::kMono},
};

// The glyphs that differ between a UTF-8 locale and plain ASCII, where the
// terminal's line drawing (single lines only) and ASCII stand in.
struct GlyphSet {
  const char* lang;
  bool utf8;
  const char *halfBlock, *doubleLine, *left, *right;
};

const GlyphSet kLocales[] = {{"C.UTF-8", true, "▀", "═", "►", "◄"},
                             {"C", false, "~", "─", ">", "<"}};

bool AllAscii(const std::string& bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return false;
  return true;
}

::testing::AssertionResult CellShows(const VtSession& s, int column, int row,
                                     const std::string& glyph, int attr, Colours mode) {
  const VtCell cell = s.Cell(column, row);
  if (cell.text == glyph && ShowsAttr(cell, attr, mode)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "cell " << column << "," << row << " shows \"" << cell.text << "\" fg " << cell.fg.index
         << " bg " << cell.bg.index << (cell.bold ? " bold" : "")
         << (cell.reverse ? " reverse" : "") << ", wanted \"" << glyph << "\" in " << attr;
}

// The first screen's key cells and a Quit, for every terminal type in both
// locales.
TEST(Terminals, FirstScreenAndQuitUnderEveryTypeAndLocale) {
  for (const TerminalCase& t : kTerminals) {
    for (const GlyphSet& g : kLocales) {
      SCOPED_TRACE(std::string(t.term) + " " + g.lang);
      ScratchDir dir;
      auto s = StartRefshift(dir.Path(), t.term, g.lang);
      ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
      const Colours m = t.colours;
      const bool mono = m == Colours::kMono;
      // Background, intro box, its title and text.
      EXPECT_TRUE(CellShows(*s, 1, 1, "▒", 15, m));
      EXPECT_TRUE(CellShows(*s, 80, 25, "▒", 15, m));
      EXPECT_TRUE(CellShows(*s, 4, 3, "┌", 48, m));
      EXPECT_TRUE(CellShows(*s, 77, 11, "┘", 48, m));
      EXPECT_TRUE(CellShows(*s, 7, 3, "R", 49, m));
      EXPECT_TRUE(TextIsAt(*s, 6, 3, " REFSHIFT 1.1 "));
      EXPECT_TRUE(TextIsAt(*s, 52, 3, " For TAVI 5.50 or later "));
      EXPECT_TRUE(TextIsAt(*s, 9, 6, "Use this utility to convert data from MEDLINE and other"));
      EXPECT_TRUE(CellShows(*s, 9, 6, "U", 48, m));
      // The menu's title bar; on monochrome displays the window is two
      // columns wider and all of it black on grey.
      const int frame = mono ? 112 : 23;
      const int right = mono ? 65 : 63;
      EXPECT_TRUE(CellShows(*s, 20, 13, g.halfBlock, frame, m));
      EXPECT_TRUE(CellShows(*s, right, 13, g.halfBlock, frame, m));
      EXPECT_TRUE(CellShows(*s, 20, 15, g.doubleLine, frame, m));
      EXPECT_TRUE(TextIsAt(*s, mono ? 37 : 36, 14, " Main Menu "));
      // The bar on QUIT: white on red with a yellow hot key, or the markers
      // in bright text with the hot key plain.
      if (mono) {
        EXPECT_TRUE(CellShows(*s, 22, 18, g.left, 15, m));
        EXPECT_TRUE(CellShows(*s, 63, 18, g.right, 15, m));
        EXPECT_TRUE(CellShows(*s, 25, 18, "Q", 7, m));
        EXPECT_TRUE(CellShows(*s, 28, 18, "Q", 15, m));
        EXPECT_TRUE(CellShows(*s, 22, 17, " ", 112, m));
        EXPECT_TRUE(CellShows(*s, 25, 17, "V", 15, m));
        EXPECT_TRUE(CellShows(*s, 28, 17, "V", 112, m));
        EXPECT_TRUE(CellShows(*s, 66, 14, "▒", 7, m));  // the shadow
        // The cursor stays visible on the bar.
        EXPECT_EQ(s->CursorColumn(), 22);
        EXPECT_EQ(s->CursorRow(), 18);
      } else {
        EXPECT_TRUE(CellShows(*s, 22, 18, " ", 79, m));
        EXPECT_TRUE(CellShows(*s, 24, 18, "Q", 78, m));
        EXPECT_TRUE(CellShows(*s, 27, 18, "Q", 79, m));
        EXPECT_TRUE(CellShows(*s, 24, 17, "V", 30, m));
        EXPECT_TRUE(CellShows(*s, 27, 17, "V", 31, m));
        EXPECT_TRUE(CellShows(*s, 64, 14, "▒", 7, m));
        EXPECT_FALSE(s->CursorVisible());
      }
      EXPECT_TRUE(TextIsAt(*s, mono ? 26 : 25, 18, "  QUIT to DOS"));
      s->Send("q");
      ExpectExit(*s, 0);
      EXPECT_EQ(FinalLines(*s), std::vector<std::string>{"REFSHIFT 1.1"});
      if (!g.utf8) {
        EXPECT_TRUE(AllAscii(s->RawOutput())) << "a byte beyond ASCII under LANG=C";
      }
      // The line at the top of a cleared screen (the normal screen, or the
      // cleared one where the terminal has no alternate screen).
      EXPECT_EQ(s->Text(1), "REFSHIFT 1.1" + std::string(68, ' '));
      EXPECT_EQ(s->Text(2), std::string(80, ' '));
      EXPECT_EQ(s->Text(25), std::string(80, ' '));
    }
  }
}

// Under LANG=C a whole run stays plain ASCII, the report included.
TEST(Terminals, ProcessUnderLangCGivesAReadableReport) {
  for (const char* term : {"xterm", "vt100"}) {
    SCOPED_TRACE(term);
    ScratchDir dir;
    dir.Write("IN.TXT", DosText({"AU  - Smith J", "TI  - A title.", "", "TI  - Another.", ""}));
    auto s = StartRefshift(dir.Path(), term, "C");
    ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
    s->Send("m");
    ASSERT_TRUE(Settle(*s, [&] {
      return s->Text(3).find(" Select Input File ") != std::string::npos;
    })) << Dump(*s);
    // The picker's frame and help line in line drawing and ASCII.
    EXPECT_TRUE(TextIsAt(*s, 1, 25, " <^v> = move highlight bar     Esc = exit"));
    EXPECT_TRUE(TextIsAt(*s, 4, 3, "┌─[#]"));
    s->SendKey(Key::kEnter);
    ASSERT_TRUE(Settle(*s, [&] {
      return s->Text(20).find("Name for Output File") != std::string::npos;
    })) << Dump(*s);
    s->Send("REP\r");
    ASSERT_TRUE(Settle(*s, [&] { return s->Text(21).find("SUBJECT? ") != std::string::npos; }))
        << Dump(*s);
    s->Send("Caf\xC3\xA9\r");  // a subject beyond ASCII, typed in a UTF-8 terminal
    ExpectExit(*s, 0);
    EXPECT_TRUE(AllAscii(s->RawOutput()));
    const std::vector<std::string> lines = FinalLines(*s);
    ASSERT_EQ(lines.size(), 18u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], std::string(78, '='));
    EXPECT_EQ(lines[1], "REFSHIFT | Final Report");
    EXPECT_EQ(lines[2], std::string(78, '='));
    EXPECT_EQ(lines[8], " Lines processed from input file: 5");
    EXPECT_EQ(lines[11], "            New TAVI import file: " + dir.Path("REP.TVA"));
    EXPECT_EQ(lines[12], "  Records written to import file: 2");
    EXPECT_EQ(s->Text(2).substr(0, 24), "REFSHIFT | Final Report ");
  }
}

// --- sizes ---------------------------------------------------------------------

// Whether the 80 x 25 screen stands as in the copy with left columns and top
// rows before it, with nothing around it.
::testing::AssertionResult ScreenAt(const VtSession& s, const ScreenCopy& screen, int left,
                                    int top) {
  std::size_t i = 0;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c, ++i) {
      const VtCell now = s.Cell(left + c, top + r);
      const VtCell& was = screen.cells[i];
      if (now.text != was.text || !SameColour(now.fg, was.fg) || !SameColour(now.bg, was.bg))
        return ::testing::AssertionFailure() << "cell " << c << "," << r << Dump(s);
    }
  for (int r = 1; r <= s.Rows(); ++r)
    for (int c = 1; c <= s.Columns(); ++c)
      if ((r <= top || r > top + 25 || c <= left || c > left + 80) &&
          (s.Cell(c, r).text != " " || s.Cell(c, r).reverse ||
           !(s.Cell(c, r).bg.kind == VtColour::Kind::kDefault || s.Cell(c, r).bg.IsIndex(0) ||
             s.Cell(c, r).bg.IsIndex(kVga256Index[0]))))
        return ::testing::AssertionFailure() << "stray cell " << c << "," << r << Dump(s);
  return ::testing::AssertionSuccess();
}

ScreenCopy FirstScreenAt80x25() {
  ScratchDir dir;
  auto s = StartRefshift(dir.Path());
  EXPECT_TRUE(WaitMenu(*s)) << Dump(*s);
  return CopyScreen(*s);
}

TEST(Sizes, ALargerTerminalShowsTheScreenInItsMiddle) {
  const ScreenCopy first = FirstScreenAt80x25();
  ScratchDir dir;
  auto s = StartRefshift(dir.Path(), "xterm-256color", "C.UTF-8", 101, 30);
  // (101 - 80) / 2 columns and (30 - 25) / 2 rows before the screen.
  ASSERT_TRUE(Settle(*s, [&] { return s->Text(16).find("Main Menu") != std::string::npos; }))
      << Dump(*s);
  EXPECT_TRUE(ScreenAt(*s, first, 10, 2));
  // A click outside the screen is not seen; the menu's item, where it
  // stands now, is chosen by one.
  Click(*s, 5, 19);
  Click(*s, 50, 29);
  s->WaitQuiet(100);
  EXPECT_TRUE(ScreenAt(*s, first, 10, 2));
  Click(*s, 50, 19);
  EXPECT_TRUE(Settle(*s, [&] {
    return s->Text(5).find(" Select file to view ") != std::string::npos;
  })) << Dump(*s);
  for (int r : {1, 2, 28, 29, 30}) EXPECT_EQ(s->Text(r), std::string(101, ' ')) << r;
}

TEST(Sizes, ResizedWhileRunningRedrawsEverything) {
  ScratchDir dir;
  auto s = StartRefshift(dir.Path());
  ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
  const ScreenCopy first = CopyScreen(*s);

  // Too small: what fits, and a notice on the last row.
  s->Resize(70, 20);
  ASSERT_TRUE(Settle(*s, [&] {
    return s->Text(20).find("Terminal too small (70x20): enlarge it to 80x24") == 0;
  })) << Dump(*s);
  EXPECT_TRUE(s->Cell(1, 20).reverse);
  for (int r = 1; r <= 19; ++r)
    for (int c = 1; c <= 70; ++c) {
      const VtCell& was = first.cells[static_cast<std::size_t>((r - 1) * 80 + c - 1)];
      ASSERT_EQ(s->Cell(c, r).text, was.text) << c << "," << r << Dump(*s);
      ASSERT_TRUE(SameColour(s->Cell(c, r).bg, was.bg)) << c << "," << r;
    }
  // The emulator dropped what lay outside; a larger terminal gets all of it
  // drawn again, and nothing else.
  s->Resize(100, 30);
  ASSERT_TRUE(Settle(*s, [&] {
    return s->Cell(90, 27).text == "▒" && s->Cell(74, 22).text == "▒";
  })) << Dump(*s);
  EXPECT_TRUE(ScreenAt(*s, first, 10, 2));
  s->Resize(80, 25);
  ASSERT_TRUE(Settle(*s, [&] { return s->Cell(80, 25).text == "▒"; })) << Dump(*s);
  EXPECT_TRUE(SameScreen(*s, first));
  s->Send("q");
  ExpectExit(*s, 0);
}

TEST(Sizes, TooSmallIsSaidInOneLineOfTheTerminal) {
  ScratchDir dir;
  struct Case {
    int columns, rows;
    const char* line;
  };
  // Refused at the start, on the standard error.
  for (const Case& c : {Case{79, 24, "refshift: terminal too small (79x24): enlarge it to 80x24"},
                        Case{80, 23, "refshift: terminal too small (80x23): enlarge it to 80x24"},
                        Case{50, 20, "refshift: too small (50x20), needs 80x24"},
                        Case{30, 10, "refshift: needs 80x24"}}) {
    SCOPED_TRACE(c.line);
    auto s = StartRefshift(dir.Path(), "xterm-256color", "C.UTF-8", c.columns, c.rows);
    ExpectExit(*s, 1);
    EXPECT_EQ(s->Text(1), c.line + std::string(c.columns - std::string(c.line).size(), ' '));
    EXPECT_EQ(s->Text(2), std::string(c.columns, ' '));
  }
  // Made too small while running: the notice on the last row.
  auto s = StartRefshift(dir.Path());
  ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
  for (const Case& c : {Case{40, 12, "Too small (40x12), needs 80x24"}, Case{20, 8, "Needs 80x24"},
                        Case{80, 23, "Terminal too small (80x23): enlarge it to 80x24"}}) {
    SCOPED_TRACE(c.line);
    s->Resize(c.columns, c.rows);
    ASSERT_TRUE(Settle(*s, [&] { return s->Text(c.rows).find(c.line) == 0; })) << Dump(*s);
  }
  s->Resize(80, 25);
  ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
  s->Send("q");
  ExpectExit(*s, 0);
}

TEST(Sizes, NothingIsLostWhileTheTerminalIsTooSmall) {
  ScratchDir dir;
  dir.Write("IN.TXT", DosText({"TI  - A title.", ""}));
  auto s = StartRefshift(dir.Path());
  ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
  s->Send("m");
  ASSERT_TRUE(Settle(*s, [&] { return AttrOf(*s, 5, 5) == 0x4F; })) << Dump(*s);
  s->SendKey(Key::kEnter);
  ASSERT_TRUE(Settle(*s, [&] { return AttrsAre(*s, 20, 53, 60, 0x70); })) << Dump(*s);
  s->Send("AB");
  ASSERT_TRUE(Settle(*s, [&] { return TextIsAt(*s, 53, 20, "AB      "); })) << Dump(*s);
  const ScreenCopy before = CopyScreen(*s);

  s->Resize(60, 18);
  ASSERT_TRUE(Settle(*s, [&] { return s->Text(18).find("Terminal too small (60x18)") == 0; }))
      << Dump(*s);
  s->Send("C");      // typed while the field cannot be seen
  s->WaitQuiet(50);  // (it draws nothing that shows: give it a moment)
  s->Resize(80, 25);
  ASSERT_TRUE(Settle(*s, [&] { return TextIsAt(*s, 53, 20, "ABC     "); })) << Dump(*s);
  // Everything else as it was before.
  for (int r = 1; r <= 25; ++r) {
    if (r == 20) continue;
    for (int c = 1; c <= 80; ++c) {
      const VtCell& was = before.cells[static_cast<std::size_t>((r - 1) * 80 + c - 1)];
      ASSERT_EQ(s->Cell(c, r).text, was.text) << c << "," << r << Dump(*s);
      ASSERT_TRUE(SameColour(s->Cell(c, r).bg, was.bg)) << c << "," << r << Dump(*s);
    }
  }
  EXPECT_TRUE(TextIsAt(*s, 5, 20, "Name for Output File (TVA extension automatic): ABC"));
  EXPECT_EQ(s->CursorColumn(), 56);
  EXPECT_EQ(s->CursorRow(), 20);
  s->Send("\r\r");
  ExpectExit(*s, 0);
  EXPECT_EQ(dir.Read("ABC.TVA"), DosText({"**", "T1: A title.", "**"}));
}

}  // namespace
}  // namespace refshift::testing
