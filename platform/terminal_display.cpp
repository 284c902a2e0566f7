#include "platform/terminal_display.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/io_result.h"
#include "platform/screen_size.h"
#include "platform/signals.h"
#include "platform/term_type.h"
#include "platform/terminal_input.h"
#include "platform/terminal_signals.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>
// term.h names every capability as a macro; these would collide.
#undef lines
#undef columns
#undef buttons
#undef bell
#undef tab
#undef newline

namespace refshift {

namespace {

struct Glyph {
  bool wide = false;
  wchar_t wc = L' ';
  chtype narrow = ' ';  // with A_ALTCHARSET where it is a line-drawing character
};

struct Style {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool blank = false;  // the character cannot be seen: show a blank
};

bool Usable(const char* s) { return s != nullptr && s != reinterpret_cast<char*>(-1) && *s; }

// A terminfo string without its padding ("$<5>").
std::string WithoutPadding(const char* s) {
  std::string out;
  if (!Usable(s)) return out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

void WriteAll(int fd, std::string_view s) { WriteFully(fd, s.data(), s.size()); }

// What a terminal too small for the screen is told, worded to fit in room
// columns: the longest of a few forms that fits, else the shortest.
std::string TooSmallText(int columns, int rows, int room) {
  const std::string size = "(" + std::to_string(columns) + "x" + std::to_string(rows) + ")";
  const std::string need =
      std::to_string(kMinTerminalColumns) + "x" + std::to_string(kMinTerminalRows);
  const std::string forms[] = {"terminal too small " + size + ": enlarge it to " + need,
                               "too small " + size + ", needs " + need, "needs " + need};
  for (const std::string& text : forms)
    if (static_cast<int>(text.size()) <= room) return text;
  return forms[2];
}

// Resizes curses to the size the terminal on fd has now.
void FollowTerminalSize(int fd) {
  struct winsize ws {};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    resizeterm(ws.ws_row, ws.ws_col);
}

// ColourPairsFor gives the terminal's colour numbers, which curses names so.
static_assert(COLOR_BLACK == 0 && COLOR_RED == 1 && COLOR_GREEN == 2 && COLOR_YELLOW == 3 &&
              COLOR_BLUE == 4 && COLOR_MAGENTA == 5 && COLOR_CYAN == 6 && COLOR_WHITE == 7);

}  // namespace

struct TerminalDisplay::Tables {
  std::array<Style, 256> styles{};
  std::array<Glyph, 256> glyphs{};
};

TerminalDisplay::TerminalDisplay(CellDisplay& cells)
    : cells_(cells), tables_(std::make_unique<Tables>()) {}
TerminalDisplay::~TerminalDisplay() = default;

StartStatus TerminalDisplay::Check(int in, int out, const std::string& term) {
  in_ = in;
  out_ = out;
  if (!isatty(in_) || !isatty(out_)) {
    return StartError{"the standard input and output must be a terminal"};
  }
  if (!term.empty()) {
    term_ = term;
  } else {
    const char* env = std::getenv("TERM");
    term_ = env != nullptr ? env : "";
  }
  if (term_.empty()) {
    return StartError{"TERM is not set"};
  }

  // Look at the terminal type before starting: it must be known and able to
  // place the cursor, and the terminal must hold the screen (80 x 24 at
  // least).
  int status = 0;
  if (setupterm(term_.c_str(), out_, &status) != OK) {
    return StartError{"unknown terminal type \"" + term_ + "\""};
  }
  const bool canAddress = Usable(tigetstr("cup"));
  const bool directColour = tigetflag("RGB") > 0;
  TerminfoFacts facts;
  facts.kmous = Usable(tigetstr("kmous"));
  facts.xm = Usable(tigetstr("XM"));
  facts.smcup = WithoutPadding(tigetstr("smcup"));
  facts.ss = WithoutPadding(tigetstr("Ss"));
  facts.kf1 = WithoutPadding(tigetstr("kf1"));
  facts.rgb = tigetflag("RGB") > 0 || tigetflag("Tc") > 0;
  traits_ = TraitsFor(term_, EnvironmentNow(), facts);
  const int infoColumns = tigetnum("cols");
  const int infoRows = tigetnum("lines");
  del_curterm(cur_term);
  cur_term = nullptr;
  // Colours said to be taken as red, green, blue (COLORTERM, Tc) by a
  // terminal whose type numbers 256 of them: curses sends them through the
  // type's direct-colour variant ("xterm-direct"), where there is one.
  cursesTerm_ = term_;
  if (traits_.rgbColour && !directColour) {
    const std::string direct = DirectColourVariant(term_);
    if (!direct.empty() && setupterm(direct.c_str(), out_, &status) == OK) {
      if (tigetflag("RGB") > 0) cursesTerm_ = direct;
      del_curterm(cur_term);
      cur_term = nullptr;
    }
  }
  if (!canAddress) {
    return StartError{"the terminal \"" + term_ + "\" cannot place the cursor"};
  }
  struct winsize ws {};
  width_ = infoColumns;
  height_ = infoRows;
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    width_ = ws.ws_col;
    height_ = ws.ws_row;
  }
  if (width_ < kMinTerminalColumns || height_ < kMinTerminalRows) {
    return StartError{TooSmallText(width_, height_, width_ - kErrorPrefixRoom)};
  }

  if (tcgetattr(in_, &saved_) != 0) {
    return StartError{"cannot read the terminal's settings"};
  }
  return {};
}

StartStatus TerminalDisplay::Start() {
  const int outDup = dup(out_);
  const int inDup = dup(in_);
  outFile_ = outDup >= 0 ? fdopen(outDup, "w") : nullptr;
  inFile_ = inDup >= 0 ? fdopen(inDup, "r") : nullptr;
  if (outFile_ != nullptr && inFile_ != nullptr)
    screen_ = newterm(cursesTerm_.c_str(), outFile_, inFile_);
  if (screen_ == nullptr) {
    // Nothing was written through these copies of the terminal's descriptors.
    if (outFile_ != nullptr)
      IgnoreResult(fclose(outFile_), "nothing was written through it");
    else if (outDup >= 0)
      CloseUnwritten(outDup);
    if (inFile_ != nullptr)
      IgnoreResult(fclose(inFile_), "nothing was written through it");
    else if (inDup >= 0)
      CloseUnwritten(inDup);
    outFile_ = inFile_ = nullptr;
    return StartError{"cannot start the terminal \"" + term_ + "\""};
  }
  set_term(screen_);

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);  // the input reader reads the input itself
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  // Input with all eight bits, without switching the terminal's meta mode.
  struct termios t;
  if (tcgetattr(in_, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
    if (tcgetsid(in_) == getsid(0)) {
      // On the program's own terminal Ctrl-C and Ctrl-Z are the terminal's
      // signals, as in any terminal program: they act while the program
      // reads no keys (a run, a load, a read that waits) as well. The quit
      // key stays an ordinary key; nothing typed or shown is dropped when
      // they come.
      t.c_lflag |= ISIG | NOFLSH;
      t.c_cc[VINTR] = 3;
      t.c_cc[VSUSP] = 26;
      t.c_cc[VQUIT] = _POSIX_VDISABLE;
    }
    int result;
    do {
      result = tcsetattr(in_, TCSANOW, &t);
    } while (result != 0 && errno == EINTR);
    // Where the terminal refuses, Ctrl-C and Ctrl-Z reach the program as keys
    // and the program works on; only their signals while it reads no keys
    // are missing.
    IgnoreResult(result, "the program works without the terminal's signal keys");
    def_prog_mode();
  }

  // The user's own cursor shape, to give back on the way out: the terminal
  // is asked for it, and the input takes its answer whenever it comes
  // (TellUsersShape). Until then, and where the terminal never tells it,
  // its default shape (DECSCUSR 0).
  if (traits_.cursorShapes) {
    WriteAll(out_, kCursorShapeQuery);
    shapeAsked_ = true;
    shapeReset_ = CursorShapeSequence(0);
  }

  SetUpColours();
  SetUpGlyphs();

  mouse_ = traits_.mouse;

  // Cursor shapes (DECSCUSR): 2 a steady block, 4 a steady underline.
  if (traits_.cursorShapes) {
    const char* setShape = tigetstr("Ss");
    shapeBlock_ = Usable(setShape) ? WithoutPadding(tiparm(setShape, 2)) : CursorShapeSequence(2);
    shapeNormal_ = Usable(setShape) ? WithoutPadding(tiparm(setShape, 4)) : CursorShapeSequence(4);
  }
  keypadOn_ = WithoutPadding(tigetstr("smkx"));
  keypadOff_ = WithoutPadding(tigetstr("rmkx"));

  if (height_ != LINES || width_ != COLS) resizeterm(height_, width_);
  FollowPlace();
  ArmRestore();
  EnterFullScreen();
  return {};
}

void TerminalDisplay::SetUpColours() {
  hasDim_ = Usable(tigetstr("dim"));
  const bool started = has_colors() && start_color() == OK;
  // Direct colour where terminfo numbers the colours by their red, green
  // and blue (RGB); curses can only send what terminfo describes, so a
  // terminal said to take them by COLORTERM alone gets the 256 colours.
  const bool direct = started && tigetflag("RGB") > 0;
  mode_ = ColourModeFor(started, started ? COLORS : 0, started ? COLOR_PAIRS : 0, direct);
  for (const ColourPair& p : ColourPairsFor(mode_))
    init_extended_pair(p.pair, p.foreground, p.background);
  for (int a = 0; a < 256; ++a) {
    const CellStyle c = StyleFor(static_cast<Attr>(a), mode_, hasDim_);
    Style& s = tables_->styles[a];
    s.attrs = (c.bold ? A_BOLD : A_NORMAL) | (c.dim ? A_DIM : A_NORMAL) |
              (c.reverse ? A_REVERSE : A_NORMAL);
    s.pair = c.pair;
    s.blank = c.blank;
  }
}

void TerminalDisplay::SetUpGlyphs() {
  for (int code = 0; code < 256; ++code) {
    Glyph& g = tables_->glyphs[code];
    const GlyphChoice choice = ChooseGlyph(static_cast<std::uint8_t>(code));
    if (choice.own != 0) {
      g.wide = true;
      g.wc = static_cast<wchar_t>(choice.own);
      continue;
    }
    const GlyphFallback& f = choice.fallback;
    const auto ascii = static_cast<chtype>(static_cast<unsigned char>(f.ascii));
    g.wide = false;
    g.narrow = f.lineDrawing != 0 ? NCURSES_ACS(f.lineDrawing) : ascii;
    if (f.lineDrawing != 0 && (g.narrow & A_CHARTEXT) == 0) g.narrow = ascii;
  }
}

void TerminalDisplay::ArmRestore() {
  LeaveStrings leave;
  leave.sgr0 = WithoutPadding(tigetstr("sgr0"));
  leave.cnorm = WithoutPadding(tigetstr("cnorm"));
  leave.rmkx = keypadOff_;
  leave.rmcup = WithoutPadding(tigetstr("rmcup"));
  leave.clear = WithoutPadding(tigetstr("clear"));
  ArmCrashRestore(LeaveSequence(leave, traits_.clearOnLeave), shapeReset_, out_, in_, saved_);
}

void TerminalDisplay::FollowPlace() {
  // The screen's rows follow a terminal of 24 rows; while the terminal is
  // too small they stay as they were, so that nothing moves.
  small_ = COLS < kMinTerminalColumns || LINES < kMinTerminalRows;
  if (!small_) cells_.UseRows(LINES == kShortScreenRows ? kShortScreenRows : kDisplayRows);
  place_.rows = cells_.Rows();
  place_.left = small_ ? 0 : (COLS - kDisplayColumns) / 2;
  place_.top = small_ ? 0 : std::max(0, (LINES - kDisplayRows) / 2);
}

void TerminalDisplay::LeaveFullScreen() {
  if (mouseReporting_) WriteAll(out_, kMouseOff);
  mouseReporting_ = false;
  WriteAll(out_, keypadOff_);
  ResetCursorShape();
  endwin();
  MarkFullScreen(false);
  // Where the alternate screen may not have been honoured, the last picture
  // of the full screen is still there: it is cleared, so that what the
  // program prints now (the report, the quit line) stands alone from the
  // top-left corner and nothing is left above the prompt.
  if (traits_.clearOnLeave) WriteAll(out_, WithoutPadding(tigetstr("clear")));
}

void TerminalDisplay::EnterFullScreen() {
  werase(stdscr);
  clearok(curscr, TRUE);
  full_ = true;
  cursorState_ = -1;
  shapeState_ = 0;
  Draw();
  MarkFullScreen(true);
  WriteAll(out_, keypadOn_);
  if (mouse_) {
    WriteAll(out_, kMouseOn);
    mouseReporting_ = true;
  }
}

void TerminalDisplay::PutCell(int row, int column, const Cell& cell) {
  const Style& s = tables_->styles[cell.attr];
  const Glyph& g = tables_->glyphs[s.blank ? ' ' : cell.ch];
  if (g.wide) {
    const wchar_t text[2] = {g.wc, 0};
    cchar_t cc;
    setcchar(&cc, text, s.attrs, s.pair, nullptr);
    mvwadd_wch(stdscr, row, column, &cc);
  } else {
    mvwaddch(stdscr, row, column, g.narrow | s.attrs | static_cast<chtype>(COLOR_PAIR(s.pair)));
  }
}

void TerminalDisplay::Draw() {
  const CellDisplay& d = cells_;
  // A terminal too small shows what fits and, on its last row, a notice.
  const int noticeRow = small_ ? LINES - 1 : -1;
  const int rows = small_ ? std::min(cells_.Rows(), noticeRow) : cells_.Rows();
  const int columns = std::min(kDisplayColumns, COLS);
  const Cell* cells = d.Data();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int i = r * kDisplayColumns + c;
      if (full_ || cells[i] != shown_[i]) {
        PutCell(place_.top + r, place_.left + c, cells[i]);
        shown_[i] = cells[i];
      }
    }
  }
  if (small_ && full_ && noticeRow >= 0) {
    std::string notice = TooSmallText(COLS, LINES, COLS);
    notice[0] = static_cast<char>(std::toupper(notice[0]));
    if (static_cast<int>(notice.size()) > COLS) notice.resize(static_cast<std::size_t>(COLS));
    wmove(stdscr, noticeRow, 0);
    wclrtoeol(stdscr);
    wattrset(stdscr, A_REVERSE);
    mvwaddnstr(stdscr, noticeRow, 0, notice.c_str(), COLS);
    wattrset(stdscr, A_NORMAL);
  }
  full_ = false;

  const int cursorColumn = std::clamp(d.CursorColumn(), 1, kDisplayColumns) - 1;
  const int cursorRow = std::clamp(d.CursorRow(), 1, kDisplayRows) - 1;
  const bool visible = d.CursorVisible() && cursorRow < rows && cursorColumn < columns;
  const int want = !visible ? 0 : d.CursorBlock() ? 2 : 1;
  const bool shapes = !shapeBlock_.empty();
  if (visible) wmove(stdscr, place_.top + cursorRow, place_.left + cursorColumn);
  // The cursor's visibility goes out with the update that places it. With
  // cursor shapes the block is a shape; without, it is the very visible
  // cursor of curs_set (on many terminals only a blinking one).
  if (want != cursorState_) {
    if (shapes)
      curs_set(want == 0 ? 0 : 1);
    else if (curs_set(want) == ERR && want == 2)
      curs_set(1);
    cursorState_ = want;
  }
  wnoutrefresh(stdscr);
  doupdate();
  // The shape after the update, which has gone out whole.
  if (shapes && want != 0 && want != shapeState_) {
    WriteAll(out_, want == 2 ? shapeBlock_ : shapeNormal_);
    shapeState_ = want;
    MarkCursorShapeSet(true);
  }
}

void TerminalDisplay::TellUsersShape(int ps) {
  shapeReset_ = CursorShapeSequence(ps);
  SetCrashShapeReset(shapeReset_);
}

void TerminalDisplay::ResetCursorShape() {
  if (CursorShapeSet()) WriteAll(out_, shapeReset_);
  MarkCursorShapeSet(false);
  shapeState_ = 0;
}

void TerminalDisplay::FullRedraw() {
  werase(stdscr);
  clearok(curscr, TRUE);
  full_ = true;
  Draw();
}

void TerminalDisplay::Resized() {
  FollowTerminalSize(out_);
  FollowPlace();
  FullRedraw();
}

void TerminalDisplay::Leave() { LeaveFullScreen(); }

void TerminalDisplay::Return() {
  // Terminal modes, the full screen and the mouse as they were, at whatever
  // size the terminal has now.
  reset_prog_mode();
  FollowTerminalSize(out_);
  FollowPlace();
  EnterFullScreen();
}

void TerminalDisplay::Continued() {
  reset_prog_mode();
  FollowPlace();
  EnterFullScreen();
}

void TerminalDisplay::Bell() { beep(); }

void TerminalDisplay::Flash() {
  // The screen flashes where the terminal can; two bells otherwise.
  if (Usable(tigetstr("flash"))) {
    flash();
  } else {
    beep();
    beep();
  }
}

void TerminalDisplay::Stop() {
  if (screen_ == nullptr) return;
  curs_set(1);
  LeaveFullScreen();
  delscreen(screen_);
  screen_ = nullptr;
  // curses has sent all its output by now, and these are copies: the
  // terminal's own descriptors stay open.
  if (outFile_ != nullptr) IgnoreResult(fclose(outFile_), "curses' output has gone out at its end");
  if (inFile_ != nullptr) IgnoreResult(fclose(inFile_), "nothing was written through it");
  outFile_ = inFile_ = nullptr;
  int result;
  do {
    result = tcsetattr(in_, TCSADRAIN, &saved_);
  } while (result != 0 && errno == EINTR);
  IgnoreResult(result, "a terminal that went away has no modes left to restore");
}

}  // namespace refshift
