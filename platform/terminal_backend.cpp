#include "platform/terminal_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string_view>
#include <vector>

#include "platform/cell_display.h"
#include "platform/glyph_colour_map.h"
#include "platform/key_decoder.h"
#include "platform/program_exit.h"
#include "platform/replacing_output.h"
#include "platform/signals.h"
#include "platform/text_encoding.h"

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

// ---------------------------------------------------------------------------
// Signal state. Handlers only set flags and note the signal (which wakes a
// wait through the wake pipe), except the crash handler, which restores the
// terminal with write(2) and tcsetattr, both async-signal-safe.

volatile std::sig_atomic_t g_termSignal = 0;
volatile std::sig_atomic_t g_winch = 0;
volatile std::sig_atomic_t g_tstp = 0;
volatile std::sig_atomic_t g_cont = 0;
volatile std::sig_atomic_t g_interrupt = 0;

// What the crash handler needs, prepared while the terminal is set up.
volatile std::sig_atomic_t g_fullScreen = 0;
int g_restoreFd = -1;
int g_termiosFd = -1;
char g_restore[512];
std::size_t g_restoreLen = 0;
// The terminal's own cursor shape (terminfo Se), written on the way out once
// the program has set a shape of its own.
char g_shapeReset[64];
std::size_t g_shapeResetLen = 0;
volatile std::sig_atomic_t g_shapeSet = 0;
struct termios g_savedTermios;

class TerminalBackend;
TerminalBackend* g_active = nullptr;

// How the program is named in the line that tells of a signal.
constexpr const char* kProgramLabel = "REFSHIFT";

void OnTerminate(int sig) {
  if (g_termSignal == 0) g_termSignal = sig;
  NoteSignal();
}
void OnWinch(int) {
  g_winch = 1;
  NoteSignal();
}
void OnStop(int) {
  g_tstp = 1;
  NoteSignal();
}
void OnContinue(int) {
  g_cont = 1;
  NoteSignal();
}
void OnInterrupt(int) {
  g_interrupt = 1;
  NoteSignal();
}

void WriteNow(const char* bytes, std::size_t length) { WriteFully(g_restoreFd, bytes, length); }

// Leaves the full screen at once: mouse reports off, attributes reset,
// cursor visible in the terminal's own shape, alternate screen left,
// terminal modes as they were found.
void RestoreTerminalNow() {
  if (!g_fullScreen) return;
  g_fullScreen = 0;
  WriteNow(g_restore, g_restoreLen);
  if (g_shapeSet) {
    g_shapeSet = 0;
    WriteNow(g_shapeReset, g_shapeResetLen);
  }
  tcsetattr(g_termiosFd, TCSANOW, &g_savedTermios);
}

void OnCrash(int sig) {
  // Installed with SA_RESETHAND | SA_NODEFER: the default action is back,
  // and raising the signal again ends the process as it would have.
  RestoreTerminalNow();
  const char* notWritten = PendingOutputName();
  DiscardPendingOutputs();
  char line[PATH_MAX + 128];
  const std::size_t length = EndedBySignalLine(line, sizeof line, kProgramLabel, sig, notWritten);
  if (g_restoreFd >= 0) WriteFully(g_restoreFd, line, length);
  raise(sig);
}

void OnStdTerminate() {
  RestoreTerminalNow();
  std::abort();
}

// Ends the program for a terminating signal: the line that tells of it is
// printed once the terminal is restored, and an import file in progress is
// not left behind (it goes as the program unwinds).
[[noreturn]] void EndBySignal(int sig) {
  const char* pending = PendingOutputName();
  const std::string name = pending != nullptr ? DisplaySafe(pending) : std::string();
  char line[PATH_MAX + 128];
  const std::size_t length = EndedBySignalLine(line, sizeof line, kProgramLabel, sig,
                                               pending != nullptr ? name.c_str() : nullptr);
  AppendExitOutput(std::string_view(line, length));
  DiscardPendingOutputs();
  EndProgram(128 + sig);
}

// ---------------------------------------------------------------------------
// Glyphs and colours, as curses shows them.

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

std::uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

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

void WriteAll(int fd, std::string_view s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool TermStartsWith(std::string_view term, std::string_view prefix) {
  return term.substr(0, prefix.size()) == prefix;
}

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

constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// Full updates at most this often unless forced.
constexpr std::uint64_t kMinPresentMs = 16;

// ---------------------------------------------------------------------------

class TerminalBackend final : public Backend {
 public:
  ~TerminalBackend() override { Shutdown(); }

  bool Start(const TerminalOptions& options, std::string& error);

  void Present(bool force) override;
  std::uint64_t NowMs() override { return MonotonicMs(); }
  void Sleep(int ms) override;
  void Pump() override;
  bool WaitInput(int timeoutMs) override;
  bool PopKey(std::uint16_t& code) override;
  void FlushKeys() override { keys_.clear(); }
  MouseDriver& Mouse() override { return mouse_; }
  bool Colour() const override { return mode_ != ColourMode::kMono; }
  void Bell() override;
  void Flash() override;
  bool TakeBreak() override;
  void ActOnSignals() override { Service(true); }
  void Shutdown() override;

  // Deals with what the signal handlers noted; ends the program on a
  // terminating signal when mayEnd is set.
  void Service(bool mayEnd);

 private:
  void InstallSignals();
  void RestoreSignals();
  void SetUpColours();
  void SetUpGlyphs();
  void PrepareRestore();
  void PutCell(int row, int column, const Cell& cell);
  void Draw();
  void FullRedraw();
  void Resized();
  void Suspend();
  void EnterFullScreen();
  // Puts back the terminal's own cursor shape if the program set another.
  void ResetCursorShape();
  // Waits at most waitMs for input (or a signal) and decodes what came;
  // true when a key, a mouse report or a break arrived.
  bool ReadInput(int waitMs);
  bool Apply(const std::vector<InputEvent>& events);

  bool active_ = false;
  int in_ = 0, out_ = 1;
  std::string term_;
  SCREEN* screen_ = nullptr;
  FILE* outFile_ = nullptr;
  FILE* inFile_ = nullptr;
  struct termios saved_ {};

  ColourMode mode_ = ColourMode::kMono;
  bool hasDim_ = false;
  std::array<Style, 256> styles_{};
  std::array<Glyph, 256> glyphs_{};

  std::array<Cell, CellDisplay::kCells> shown_{};
  bool full_ = true;  // every cell is to be drawn afresh
  std::uint64_t lastPresent_ = 0;
  int cursorState_ = -1;  // as last given to curs_set
  // The block and the normal (underline) cursor and the terminal's own
  // shape, where terminfo has Ss and Se; empty otherwise.
  std::string shapeBlock_, shapeNormal_, shapeReset_;
  int shapeState_ = 0;  // the shape last set: 0 the terminal's own, 1 normal, 2 block

  KeyDecoder decoder_;
  std::deque<std::uint16_t> keys_;
  MouseDriver mouse_;
  bool mouseReporting_ = false;
  bool break_ = false;

  struct sigaction oldActions_[NSIG] = {};
  struct sigaction oldPipe_ = {}, oldFileSize_ = {};
  std::vector<int> installed_;
  std::terminate_handler oldTerminate_ = nullptr;
};

void TerminalBackend::InstallSignals() {
  OpenWakePipe();
  ClearSignalNote();
  for (volatile std::sig_atomic_t* flag : {&g_termSignal, &g_winch, &g_tstp, &g_cont, &g_interrupt})
    *flag = 0;
  const auto install = [&](int sig, void (*handler)(int), int flags) {
    if (CatchSignal(sig, handler, flags, &oldActions_[sig])) installed_.push_back(sig);
  };
  // A signal that ends the program, the break key and a stop interrupt a
  // read that waits (no SA_RESTART), so that they are acted on at once.
  for (int sig : TerminatingSignals()) install(sig, sig == SIGINT ? OnInterrupt : OnTerminate, 0);
  install(SIGTSTP, OnStop, 0);
  install(SIGWINCH, OnWinch, SA_RESTART);
  install(SIGCONT, OnContinue, SA_RESTART);
  for (int sig : CrashSignals()) install(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
  IgnoreWriteSignals(&oldPipe_, &oldFileSize_);
  oldTerminate_ = std::set_terminate(OnStdTerminate);
}

void TerminalBackend::RestoreSignals() {
  for (int sig : installed_) sigaction(sig, &oldActions_[sig], nullptr);
  installed_.clear();
  sigaction(SIGPIPE, &oldPipe_, nullptr);
  sigaction(SIGXFSZ, &oldFileSize_, nullptr);
  std::set_terminate(oldTerminate_);
  CloseWakePipe();
}

bool TerminalBackend::Start(const TerminalOptions& options, std::string& error) {
  in_ = options.inputFd;
  out_ = options.outputFd;
  if (!isatty(in_) || !isatty(out_)) {
    error = "the standard input and output must be a terminal";
    return false;
  }
  if (!options.term.empty()) {
    term_ = options.term;
  } else {
    const char* env = std::getenv("TERM");
    term_ = env != nullptr ? env : "";
  }
  if (term_.empty()) {
    error = "TERM is not set";
    return false;
  }

  // Look at the terminal type before starting: it must be known and able to
  // place the cursor, and the terminal must hold the 80 x 25 screen.
  int status = 0;
  if (setupterm(term_.c_str(), out_, &status) != OK) {
    error = "unknown terminal type \"" + term_ + "\"";
    return false;
  }
  const bool canAddress = Usable(tigetstr("cup"));
  const int infoColumns = tigetnum("cols");
  const int infoRows = tigetnum("lines");
  del_curterm(cur_term);
  cur_term = nullptr;
  if (!canAddress) {
    error = "the terminal \"" + term_ + "\" cannot place the cursor";
    return false;
  }
  struct winsize ws {};
  int width = infoColumns, height = infoRows;
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    width = ws.ws_col;
    height = ws.ws_row;
  }
  if (width < kMinTerminalColumns || height < kMinTerminalRows) {
    error = TooSmallText(width, height, width - kErrorPrefixRoom);
    return false;
  }

  if (tcgetattr(in_, &saved_) != 0) {
    error = "cannot read the terminal's settings";
    return false;
  }
  // Handlers first: ncurses installs its own only where none is set.
  InstallSignals();
  const int outDup = dup(out_);
  const int inDup = dup(in_);
  outFile_ = outDup >= 0 ? fdopen(outDup, "w") : nullptr;
  inFile_ = inDup >= 0 ? fdopen(inDup, "r") : nullptr;
  if (outFile_ != nullptr && inFile_ != nullptr)
    screen_ = newterm(term_.c_str(), outFile_, inFile_);
  if (screen_ == nullptr) {
    if (outFile_ != nullptr)
      fclose(outFile_);
    else if (outDup >= 0)
      close(outDup);
    if (inFile_ != nullptr)
      fclose(inFile_);
    else if (inDup >= 0)
      close(inDup);
    outFile_ = inFile_ = nullptr;
    RestoreSignals();
    error = "cannot start the terminal \"" + term_ + "\"";
    return false;
  }
  set_term(screen_);
  active_ = true;
  g_active = this;

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);  // this backend reads the input itself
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
    tcsetattr(in_, TCSANOW, &t);
    def_prog_mode();
  }

  SetUpColours();
  SetUpGlyphs();

  const char* codeset = nl_langinfo(CODESET);
  KeyDecoderOptions keyOptions;
  keyOptions.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  keyOptions.shiftedFunctionKeys = TermStartsWith(term_, "linux") || TermStartsWith(term_, "rxvt");
  decoder_ = KeyDecoder(keyOptions);

  // The mouse: where the terminal type says it reports one.
  static constexpr std::string_view kMouseTerms[] = {
      "xterm", "screen", "tmux", "rxvt", "putty",  "gnome", "konsole", "alacritty",
      "kitty", "foot",   "st-",  "vte",  "mintty", "iterm", "wezterm"};
  bool mouse = Usable(tigetstr("kmous")) || Usable(tigetstr("XM"));
  for (std::string_view prefix : kMouseTerms) mouse = mouse || TermStartsWith(term_, prefix);
  mouse_.Reset(mouse, mouse ? 3 : 0);

  // Cursor shapes (DECSCUSR) where the terminal type names them: 2 a
  // steady block, 4 a steady underline.
  const char* setShape = tigetstr("Ss");
  const char* resetShape = tigetstr("Se");
  if (Usable(setShape) && Usable(resetShape)) {
    shapeBlock_ = WithoutPadding(tiparm(setShape, 2));
    shapeNormal_ = WithoutPadding(tiparm(setShape, 4));
    shapeReset_ = WithoutPadding(resetShape);
  }

  if (height != LINES || width != COLS) resizeterm(height, width);
  PrepareRestore();
  EnterFullScreen();
  return true;
}

// ColourPairsFor gives the terminal's colour numbers, which curses names so.
static_assert(COLOR_BLACK == 0 && COLOR_RED == 1 && COLOR_GREEN == 2 && COLOR_YELLOW == 3 &&
              COLOR_BLUE == 4 && COLOR_MAGENTA == 5 && COLOR_CYAN == 6 && COLOR_WHITE == 7);

void TerminalBackend::SetUpColours() {
  hasDim_ = Usable(tigetstr("dim"));
  const bool started = has_colors() && start_color() == OK;
  mode_ = ColourModeFor(started, started ? COLORS : 0, started ? COLOR_PAIRS : 0);
  for (const ColourPair& p : ColourPairsFor(mode_)) init_pair(p.pair, p.foreground, p.background);
  for (int a = 0; a < 256; ++a) {
    const CellStyle c = StyleFor(static_cast<Attr>(a), mode_, hasDim_);
    Style& s = styles_[a];
    s.attrs = (c.bold ? A_BOLD : A_NORMAL) | (c.dim ? A_DIM : A_NORMAL) |
              (c.reverse ? A_REVERSE : A_NORMAL);
    s.pair = c.pair;
    s.blank = c.blank;
  }
}

void TerminalBackend::SetUpGlyphs() {
  for (int code = 0; code < 256; ++code) {
    Glyph& g = glyphs_[code];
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

void TerminalBackend::PrepareRestore() {
  std::string s(kMouseOff);
  s += WithoutPadding(tigetstr("sgr0"));
  s += WithoutPadding(tigetstr("cnorm"));
  s += WithoutPadding(tigetstr("rmcup"));
  g_restoreLen = std::min(s.size(), sizeof g_restore);
  std::memcpy(g_restore, s.data(), g_restoreLen);
  // A sequence cut short would leave the terminal waiting for its end.
  g_shapeResetLen = shapeReset_.size() <= sizeof g_shapeReset ? shapeReset_.size() : 0;
  std::memcpy(g_shapeReset, shapeReset_.data(), g_shapeResetLen);
  g_shapeSet = 0;
  g_restoreFd = out_;
  g_termiosFd = in_;
  g_savedTermios = saved_;
}

void TerminalBackend::EnterFullScreen() {
  werase(stdscr);
  clearok(curscr, TRUE);
  full_ = true;
  cursorState_ = -1;
  shapeState_ = 0;
  Draw();
  g_fullScreen = 1;
  if (mouse_.Present()) {
    WriteAll(out_, kMouseOn);
    mouseReporting_ = true;
  }
}

void TerminalBackend::PutCell(int row, int column, const Cell& cell) {
  const Style& s = styles_[cell.attr];
  const Glyph& g = glyphs_[s.blank ? ' ' : cell.ch];
  if (g.wide) {
    const wchar_t text[2] = {g.wc, 0};
    cchar_t cc;
    setcchar(&cc, text, s.attrs, s.pair, nullptr);
    mvwadd_wch(stdscr, row, column, &cc);
  } else {
    mvwaddch(stdscr, row, column, g.narrow | s.attrs | static_cast<chtype>(COLOR_PAIR(s.pair)));
  }
}

void TerminalBackend::Draw() {
  const CellDisplay& d = Display();
  const bool small = COLS < kDisplayColumns || LINES < kDisplayRows;
  // A terminal too small shows what fits and, on its last row, a notice.
  const int noticeRow = small ? LINES - 1 : -1;
  const int rows = small ? std::min(kDisplayRows, noticeRow) : kDisplayRows;
  const int columns = std::min(kDisplayColumns, COLS);
  const Cell* cells = d.Data();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int i = r * kDisplayColumns + c;
      if (full_ || cells[i] != shown_[i]) {
        PutCell(r, c, cells[i]);
        shown_[i] = cells[i];
      }
    }
  }
  if (small && full_ && noticeRow >= 0) {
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
  const bool shapes = !shapeReset_.empty();
  if (visible) wmove(stdscr, cursorRow, cursorColumn);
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
    g_shapeSet = 1;
  }
}

void TerminalBackend::ResetCursorShape() {
  if (g_shapeSet) WriteAll(out_, shapeReset_);
  g_shapeSet = 0;
  shapeState_ = 0;
}

void TerminalBackend::FullRedraw() {
  werase(stdscr);
  clearok(curscr, TRUE);
  full_ = true;
  Draw();
  lastPresent_ = NowMs();
}

void TerminalBackend::Resized() {
  g_winch = 0;
  struct winsize ws {};
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  FullRedraw();
}

void TerminalBackend::Suspend() {
  g_tstp = 0;
  if (mouseReporting_) WriteAll(out_, kMouseOff);
  ResetCursorShape();
  endwin();
  g_fullScreen = 0;
  // Stop with the default action, then come back here on SIGCONT.
  struct sigaction dfl, mine;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, &old);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  g_cont = 0;
  // Back: terminal modes, the full screen and the mouse as they were, at
  // whatever size the terminal has now.
  reset_prog_mode();
  struct winsize ws {};
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  EnterFullScreen();
  lastPresent_ = NowMs();
}

void TerminalBackend::Service(bool mayEnd) {
  if (!active_) return;
  ClearSignalNote();
  if (g_termSignal != 0) {
    detail::g_signalNoted = 1;  // stays noted until the program has ended
    if (mayEnd) EndBySignal(g_termSignal);
  }
  if (g_interrupt) {
    g_interrupt = 0;
    break_ = true;
  }
  // A break stays noted until it is taken, for loops that read no keys.
  if (break_) detail::g_signalNoted = 1;
  if (g_tstp) Suspend();
  if (g_cont) {
    // Continued after a stop this program did not make: the screen may
    // have been drawn over.
    g_cont = 0;
    reset_prog_mode();
    EnterFullScreen();
    lastPresent_ = NowMs();
  }
  if (g_winch) Resized();
}

bool TerminalBackend::Apply(const std::vector<InputEvent>& events) {
  bool any = false;
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputEvent::Kind::kKey:
        keys_.push_back(e.code);
        any = true;
        break;
      case InputEvent::Kind::kMouse:
        if (mouse_.Present()) {
          mouse_.Report(e.held, std::min(e.column, 255), std::min(e.row, 255));
          any = true;
        }
        break;
      case InputEvent::Kind::kWheel:
        if (mouse_.Present()) {
          mouse_.Wheel(e.code, std::min(e.column, 255), std::min(e.row, 255));
          any = true;
        }
        break;
      case InputEvent::Kind::kBreak:
        break_ = true;
        any = true;
        break;
    }
  }
  return any;
}

bool TerminalBackend::ReadInput(int waitMs) {
  std::vector<InputEvent> events;
  if (decoder_.Pending()) {
    const std::uint64_t now = NowMs();
    const std::uint64_t due = decoder_.Deadline();
    const int untilDue = due > now ? static_cast<int>(due - now) : 0;
    if (waitMs < 0 || untilDue < waitMs) waitMs = untilDue;
  }
  pollfd fds[2] = {{in_, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
  const int n = poll(fds, WakeFd() >= 0 ? 2 : 1, waitMs);
  if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    char buffer[4096];
    const ssize_t got = read(in_, buffer, sizeof buffer);
    if (got > 0) {
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), NowMs(), events);
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal has gone: as if it had hung up.
      OnTerminate(SIGHUP);
    }
  }
  decoder_.Expire(NowMs(), events);
  return Apply(events);
}

void TerminalBackend::Present(bool force) {
  if (!active_) return;
  if (SignalNoted()) Service(false);
  const std::uint64_t now = NowMs();
  if (!force && !full_ && now - lastPresent_ < kMinPresentMs) return;
  Draw();
  lastPresent_ = now;
}

void TerminalBackend::Pump() {
  if (!active_) return;
  Service(true);
  ReadInput(0);
  Service(true);
  Present(false);
}

bool TerminalBackend::WaitInput(int timeoutMs) {
  if (!active_) return false;
  Service(true);
  Present(true);
  const std::uint64_t start = NowMs();
  for (;;) {
    if (!keys_.empty()) return true;
    if (break_) return false;
    int wait = -1;
    if (timeoutMs >= 0) {
      const std::uint64_t elapsed = NowMs() - start;
      if (elapsed >= static_cast<std::uint64_t>(timeoutMs)) {
        ReadInput(0);
        Service(true);
        return !keys_.empty();
      }
      wait = timeoutMs - static_cast<int>(elapsed);
    }
    const bool any = ReadInput(wait);
    Service(true);
    if (any) return !keys_.empty();
  }
}

void TerminalBackend::Sleep(int ms) {
  if (!active_) return;
  Service(true);
  Present(true);
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(std::max(ms, 0));
  for (;;) {
    const std::uint64_t now = NowMs();
    if (now >= end) break;
    ReadInput(static_cast<int>(end - now));
    Service(true);
  }
}

bool TerminalBackend::PopKey(std::uint16_t& code) {
  if (keys_.empty()) return false;
  code = keys_.front();
  keys_.pop_front();
  return true;
}

void TerminalBackend::Bell() {
  if (!active_) return;
  beep();
}

void TerminalBackend::Flash() {
  if (!active_) return;
  // The screen flashes where the terminal can; two bells otherwise.
  if (Usable(tigetstr("flash"))) {
    flash();
  } else {
    beep();
    beep();
  }
}

bool TerminalBackend::TakeBreak() {
  if (g_interrupt) {
    g_interrupt = 0;
    break_ = true;
  }
  const bool b = break_;
  break_ = false;
  return b;
}

void TerminalBackend::Shutdown() {
  if (!active_) return;
  active_ = false;
  if (mouseReporting_) WriteAll(out_, kMouseOff);
  mouseReporting_ = false;
  curs_set(1);
  ResetCursorShape();
  endwin();
  g_fullScreen = 0;
  // A terminal without an alternate screen still shows the last picture of
  // the full screen: it is cleared, so that what the program prints now (the
  // report, the quit line) stands alone from the top-left corner.
  if (!Usable(tigetstr("rmcup"))) WriteAll(out_, WithoutPadding(tigetstr("clear")));
  delscreen(screen_);
  screen_ = nullptr;
  if (outFile_ != nullptr) fclose(outFile_);
  if (inFile_ != nullptr) fclose(inFile_);
  outFile_ = inFile_ = nullptr;
  tcsetattr(in_, TCSADRAIN, &saved_);
  RestoreSignals();
  if (g_active == this) g_active = nullptr;
}

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend(std::string& error) {
  return MakeTerminalBackend(TerminalOptions{}, error);
}

std::unique_ptr<Backend> MakeTerminalBackend(const TerminalOptions& options, std::string& error) {
  if (g_active != nullptr) {
    error = "the terminal is already in use";
    return nullptr;
  }
  auto backend = std::make_unique<TerminalBackend>();
  if (!backend->Start(options, error)) return nullptr;
  return backend;
}

void CheckTermination() {
  if (!SignalNoted()) return;
  if (g_active != nullptr)
    g_active->Service(true);
  else
    ClearSignalNote();
}

bool TerminationRequested(int& sig) {
  sig = g_termSignal;
  return sig != 0;
}

}  // namespace refshift
