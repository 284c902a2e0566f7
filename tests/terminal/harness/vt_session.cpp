/*
 * Runs a program on a pseudo-terminal and keeps the picture a user would see, so that tests can
 * type at it and look at the result. The constructor sets up a libvterm emulator and forks the
 * child; from then on output moves only when the test calls in, since Pump reads the terminal's
 * master side and hands the bytes to Feed, which logs them raw, evens them out and passes them to
 * the emulator. The emulator calls back with property changes, bells and answers to queries, and
 * the answers are written back to the child as if typed. The waiting methods all pump while they
 * wait, so a test has to wait before it trusts the screen or the cursor. Rows and columns are
 * counted from 1 here and from 0 in libvterm.
 */
#include "harness/vt_session.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/unit/test_files.h"

extern char** environ;

namespace refshift::testing {

namespace {

// The monotonic clock, so that a change of the system time cannot stretch or cut a timeout.
std::uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

// Each branch puts the top bits in the lead byte and six bits in each byte after it: U+00E9
// becomes C3 A9, U+2502 becomes E2 94 82.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

VtColour ToColour(const VTermColor& c, bool foreground) {
  VtColour out;
  // The default has to be tested first: libvterm marks it with a flag beside the indexed or RGB
  // kind, so a default colour would also pass for one of those.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    out.kind = VtColour::Kind::kDefault;
  } else if (VTERM_COLOR_IS_INDEXED(&c)) {
    out.kind = VtColour::Kind::kIndexed;
    out.index = c.indexed.idx;
  } else {
    out.kind = VtColour::Kind::kRgb;
    out.red = c.rgb.red;
    out.green = c.rgb.green;
    out.blue = c.rgb.blue;
  }
  return out;
}

}  // namespace

// The functions libvterm calls back. The user pointer is the session given at registration, and a
// return of 1 tells libvterm the event was handled.
struct VtCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* s = static_cast<VtSession*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        s->cursorVisible_ = val->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        s->cursorShape_ = val->number;
        break;
      case VTERM_PROP_ALTSCREEN:
        s->altScreen_ = val->boolean != 0;
        break;
      case VTERM_PROP_MOUSE:
        s->mouseMode_ = val->number;
        break;
      case VTERM_PROP_REVERSE:
        // Counts the turns to reverse only, so a flash (on, then off) adds one.
        if (val->boolean) ++s->reverseFlips_;
        break;
      default:
        break;
    }
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<VtSession*>(user)->bells_;
    return 1;
  }
  static void Output(const char* bytes, std::size_t length, void* user) {
    // Answers of the emulator (to status queries) go back to the program.
    auto* s = static_cast<VtSession*>(user);
    const std::string_view answer(bytes, length);
    // An answer that begins with ESC P and ends in " q" and ESC backslash tells the cursor shape.
    // It is dropped for a session that plays a terminal without that answer; the match needs the
    // whole answer in one call.
    if (!s->answersShapeQuery_ && answer.starts_with("\x1bP") && answer.ends_with(" q\x1b\\"))
      return;
    if (s->answers_ == SessionOptions::Answers::kNever) return;
    if (s->answers_ == SessionOptions::Answers::kAfterFirstKey) {
      // Kept in order of arrival until Send writes them behind the first key.
      s->heldAnswers_.append(answer);
      return;
    }
    std::size_t done = 0;
    while (s->master_ >= 0 && done < length) {
      const ssize_t n = write(s->master_, bytes + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
};

namespace {
// The entries go by position: the fourth is the property change, the fifth the bell. The null ones
// are events the session does not follow; it reads cells on demand instead.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,           nullptr, nullptr, VtCallbacks::SetTermProp,
    VtCallbacks::Bell, nullptr, nullptr, nullptr,
};
}  // namespace

// Gives the bytes xterm sends for a key. Modifiers travel as a number one above their bits: Up is
// ESC [ A, and with mods 4 it is ESC [ 1 ; 5 A. F1 to F4 begin with ESC O when plain but take the
// same ESC [ 1 ; form once modified.
std::string XtermKey(Key key, int mods) {
  const std::string m = std::to_string(1 + mods);
  const auto letter = [&](char final, bool ss3) -> std::string {
    if (mods == 0) return std::string(ss3 ? "\x1bO" : "\x1b[") + final;
    return "\x1b[1;" + m + final;
  };
  const auto tilde = [&](int n) -> std::string {
    if (mods == 0) return "\x1b[" + std::to_string(n) + "~";
    return "\x1b[" + std::to_string(n) + ";" + m + "~";
  };
  switch (key) {
    case Key::kUp:
      return letter('A', false);
    case Key::kDown:
      return letter('B', false);
    case Key::kRight:
      return letter('C', false);
    case Key::kLeft:
      return letter('D', false);
    case Key::kHome:
      return letter('H', false);
    case Key::kEnd:
      return letter('F', false);
    case Key::kIns:
      return tilde(2);
    case Key::kDel:
      return tilde(3);
    case Key::kPgUp:
      return tilde(5);
    case Key::kPgDn:
      return tilde(6);
    case Key::kF1:
      return letter('P', true);
    case Key::kF2:
      return letter('Q', true);
    case Key::kF3:
      return letter('R', true);
    case Key::kF4:
      return letter('S', true);
    case Key::kF5:
      // The numbers skip 16 here and 22 after F10, so they cannot be counted up from the key's
      // place.
      return tilde(15);
    case Key::kF6:
      return tilde(17);
    case Key::kF7:
      return tilde(18);
    case Key::kF8:
      return tilde(19);
    case Key::kF9:
      return tilde(20);
    case Key::kF10:
      return tilde(21);
    case Key::kF11:
      return tilde(23);
    case Key::kF12:
      return tilde(24);
    // From here on the keys have no modifier parameter: Alt puts an ESC in front of Tab, Enter and
    // Backspace, and other modifiers change nothing.
    case Key::kTab:
      return (mods & kAlt) ? "\x1b\t" : "\t";
    case Key::kShiftTab:
      return "\x1b[Z";
    case Key::kEnter:
      return (mods & kAlt) ? "\x1b\r" : "\r";
    case Key::kEsc:
      return "\x1b";
    case Key::kBackspace:
      return (mods & kAlt) ? "\x1b\x7f" : "\x7f";
  }
  return {};
}

// Leaves the text without its escape sequences: "a", ESC [ 1 m, "b" gives "ab". Other control
// characters such as CR and LF stay. A sequence cut off at the end is dropped, since the index
// then runs past the end and stops the loop.
std::string StripEscapes(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c != 0x1B) {
      out.push_back(s[i++]);
      continue;
    }
    ++i;
    if (i >= s.size()) break;
    const char kind = s[i++];
    if (kind == '[') {
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
      ++i;
    } else if (kind == ']' || kind == 'P') {
      // Up to BEL or ESC backslash.
      while (i < s.size() && s[i] != '\x07' &&
             !(s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '\\'))
        ++i;
      // One byte for BEL, two for ESC backslash.
      i += (i < s.size() && s[i] == '\x07') ? 1 : 2;
    } else if (kind == '(' || kind == ')' || kind == '#') {
      // These carry one more byte, as the B in ESC ( B; any other two-byte escape has been passed
      // already.
      ++i;
    }
  }
  return out;
}

// Sets up the emulator, then the child. A failure leaves its reason in startError_ instead of
// throwing.
VtSession::VtSession(const SessionOptions& options)
    : columns_(options.columns), rows_(options.rows) {
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, VtCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  // Without this libvterm keeps no second buffer, and a full-screen program would draw over the
  // text that stood there before.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  answersShapeQuery_ = options.answersShapeQuery;
  answers_ = options.answers;
  // Goes straight to the emulator and not through Feed, so this text is on the screen but not in
  // the raw output. The answer settings are in place by now, as the text may itself hold queries.
  if (!options.before.empty()) vterm_input_write(vt_, options.before.data(), options.before.size());

  // Everything the child needs is made before the fork.
  // A program run as nobody is run from a copy that user can reach (the
  // build may lie in a folder only its owner may enter).
  std::vector<std::string> argStrings;
  argStrings.push_back(options.asNobody ? ReachableByOtherUsers(options.program) : options.program);
  for (const std::string& a : options.args) argStrings.push_back(a);
  std::vector<char*> argv;
  // Pointers are taken only once argStrings is complete: another push_back could move the strings
  // and leave them dangling. The environment below is built in the same two steps.
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    // An inherited variable that the options set anew is left out here, so that its name does not
    // stand in the environment twice.
    bool drop = options.env.count(name) != 0;
    for (const std::string& u : options.unsetEnv) drop = drop || u == name;
    if (!drop) envStrings.push_back(entry);
  }
  for (const auto& [name, value] : options.env) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A pipe that closes on a successful exec and carries errno otherwise.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    startError_ = "pipe: " + std::string(std::strerror(errno));
    return;
  }
  struct winsize ws {};
  ws.ws_col = static_cast<unsigned short>(columns_);
  ws.ws_row = static_cast<unsigned short>(rows_);
  // The child gets the terminal as its standard input, output and error, with the size already set
  // when the program first asks for it.
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) {
    startError_ = "forkpty: " + std::string(std::strerror(errno));
    close(report[0]);
    close(report[1]);
    return;
  }
  // The child. Each failure on the way to exec writes errno to the pipe and leaves with _exit,
  // which runs none of the test runner's exit handlers and flushes none of its buffers.
  if (pid_ == 0) {
    close(report[0]);
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
      const int e = errno;
      [[maybe_unused]] ssize_t n = write(report[1], &e, sizeof e);
      _exit(127);
    }
    if (options.asNobody && geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      // The groups go before the user: after setuid the process would no longer have the right to
      // change them.
      if (nobody == nullptr || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
          setuid(nobody->pw_uid) != 0) {
        // getpwnam may find no entry and yet leave errno at 0, so that case gets an error number
        // of its own.
        const int e = nobody == nullptr ? ENOENT : errno;
        [[maybe_unused]] ssize_t n = write(report[1], &e, sizeof e);
        _exit(127);
      }
    }
    // The default actions, whatever the test runner had.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    // A blocked signal stays blocked across exec, so the mask has to be emptied as well.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int fd : options.closedDescriptors) close(fd);
    execve(argv[0], argv.data(), envp.data());
    const int e = errno;
    [[maybe_unused]] ssize_t n = write(report[1], &e, sizeof e);
    _exit(127);
  }
  // The parent's copy of the write end has to go, or the read below would never see the end of the
  // pipe after a successful exec.
  close(report[1]);
  int childErrno = 0;
  ssize_t got;
  do {
    got = read(report[0], &childErrno, sizeof childErrno);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  // A successful exec closes the pipe and the read gives 0 bytes; a whole int means the child
  // failed before or at exec.
  if (got == static_cast<ssize_t>(sizeof childErrno)) {
    startError_ = "cannot start " + options.program + ": " + std::strerror(childErrno);
    // Collects the child that has just left with 127.
    WaitExit(2000);
  }
  // Lets Send notice a full terminal through EAGAIN and read in between, instead of hanging in
  // write.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

// A child still running is killed with SIGKILL, which it cannot catch, so the waitpid without a
// timeout comes to an end and leaves no zombie.
VtSession::~VtSession() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    int st;
    waitpid(pid_, &st, 0);
  }
  if (master_ >= 0) close(master_);
  master_ = -1;
  if (vt_ != nullptr) vterm_free(vt_);
}

void VtSession::Feed(const char* bytes, std::size_t length) {
  // The log takes the bytes before any rewriting, so tests can search for exactly what the program
  // sent.
  raw_.append(bytes, length);
  // Two things libvterm does differently from xterm are evened out here:
  // - it acts only on the first mode of a DEC private mode set or reset
  //   (CSI ? 12 ; 25 h); xterm acts on each. Such sequences are split into
  //   one per mode.
  // - a repeat of the last character (CSI n b) that ends in the last column
  //   leaves libvterm wrapping the next character onto the next row; xterm
  //   puts it in the last column. Repeats are written out as the characters
  //   themselves.
  // An unfinished sequence at the end waits for the next bytes.
  std::string in = carry_ + std::string(bytes, length);
  carry_.clear();
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c != 0x1B) {
      out.push_back(in[i++]);
      if (c >= 0x20 && c < 0x7F) {
        // Remembered for a repeat that may follow. A byte from C0 up starts a character anew and
        // the bytes 80 to BF are added to it, so é is held as C3 A9; control characters leave it
        // alone.
        lastGraphic_.assign(1, static_cast<char>(c));
      } else if (c >= 0xC0) {
        lastGraphic_.assign(1, static_cast<char>(c));
      } else if (c >= 0x80 && c < 0xC0 && !lastGraphic_.empty()) {
        lastGraphic_.push_back(static_cast<char>(c));  // the rest of a UTF-8 character
      }
      continue;
    }
    if (i + 1 >= in.size()) {
      // The cut sequence is kept from its ESC on and read again from there: ESC [ 3 at the end of
      // one read and 1 m at the start of the next come out as one ESC [ 31 m.
      carry_ = in.substr(i);
      break;
    }
    if (in[i + 1] == ']' || in[i + 1] == 'P') {
      // A string up to BEL or ESC backslash, passed on whole.
      std::size_t j = i + 2;
      while (j < in.size() && in[j] != '\x07' &&
             !(in[j] == '\x1b' && j + 1 < in.size() && in[j + 1] == '\\'))
        ++j;
      if (j >= in.size() || (in[j] == '\x1b' && j + 1 >= in.size())) {
        carry_ = in.substr(i);
        break;
      }
      const std::size_t end = in[j] == '\x07' ? j + 1 : j + 2;
      out.append(in, i, end - i);
      i = end;
      continue;
    }
    if (in[i + 1] != '[') {
      // ESC, intermediate bytes and a final byte (a character set choice,
      // a keypad mode): none of it is a character.
      std::size_t j = i + 1;
      while (j < in.size() && in[j] >= 0x20 && in[j] <= 0x2F) ++j;
      if (j >= in.size()) {
        carry_ = in.substr(i);
        break;
      }
      // For ESC ( B the loop has stopped at the B and three bytes are copied; for ESC 7 it has not
      // moved and two are.
      out.append(in, i, j - i + 1);
      i = j + 1;
      continue;
    }
    std::size_t j = i + 2;
    while (j < in.size() && !(in[j] >= 0x40 && in[j] <= 0x7E)) ++j;
    if (j >= in.size()) {
      carry_ = in.substr(i);
      break;
    }
    const std::string body = in.substr(i + 2, j - i - 2);
    const char final = in[j];
    if ((final == 'h' || final == 'l') && !body.empty() && body[0] == '?' &&
        body.find(';') != std::string::npos) {
      // Starts behind the question mark. With the body "?12;25" the first round sends ESC [ ? 12 h
      // and the second ESC [ ? 25 h; then start is 7, past the body's length of 6.
      std::size_t start = 1;
      while (start <= body.size()) {
        std::size_t end = body.find(';', start);
        if (end == std::string::npos) end = body.size();
        out += "\x1b[?" + body.substr(start, end - start) + final;
        start = end + 1;
      }
    } else if (final == 'b' && body.find_first_not_of("0123456789") == std::string::npos) {
      // A missing count means one.
      const int count = body.empty() ? 1 : std::atoi(body.c_str());
      // Capped at the number of cells on the screen, so a huge count cannot blow up the string.
      for (int n = 0; n < std::min(count, columns_ * rows_); ++n) out += lastGraphic_;
    } else {
      out.append(in, i, j - i + 1);
    }
    i = j + 1;
  }
  if (!out.empty()) vterm_input_write(vt_, out.data(), out.size());
}

// Waits up to waitMs for the first output, then takes all that is there without waiting again.
// Once eof_ is set it returns at once, so loops that call it need an end of their own.
void VtSession::Pump(int waitMs) {
  if (master_ < 0 || eof_) return;
  pollfd pfd{master_, POLLIN, 0};
  int wait = waitMs;
  for (;;) {
    const int n = poll(&pfd, 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    char buffer[8192];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) {
      Feed(buffer, static_cast<std::size_t>(got));
      wait = 0;  // take whatever else is there at once
      continue;
    }
    // Nothing to read for now, which is not the end of the terminal.
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    eof_ = true;  // EIO: the last holder of the terminal has gone
    return;
  }
}

// Writes the bytes as typed input. It gives up after two seconds, or on an error other than a full
// terminal or an interruption, and drops what is left.
void VtSession::Send(std::string_view bytes) {
  std::string withAnswers;
  if (answers_ == SessionOptions::Answers::kAfterFirstKey) {
    // The answers held so far follow the first key in one write; later
    // ones go at once.
    answers_ = SessionOptions::Answers::kAtOnce;
    withAnswers = std::string(bytes) + heldAnswers_;
    heldAnswers_.clear();
    // The view now points into withAnswers, which is declared outside this block so that it lives
    // through the writing below.
    bytes = withAnswers;
  }
  std::size_t done = 0;
  const std::uint64_t end = NowMs() + 2000;
  while (master_ >= 0 && done < bytes.size() && NowMs() < end) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // Reading here is what frees a jam: a program stuck writing to a full terminal reads no
      // input until its output is taken.
      Pump(5);
    } else {
      break;
    }
  }
}

void VtSession::SendAlt(char c) { Send(std::string("\x1b") + c); }

// Mouse reports in xterm's SGR form, counted from 1: button 0 at column 10, row 5 is ESC [ < 0 ;
// 10 ; 5 M. A release differs only in its final small m.
void VtSession::MousePress(int button, int column, int row) {
  Send("\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
       std::to_string(row) + "M");
}

void VtSession::MouseRelease(int button, int column, int row) {
  Send("\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
       std::to_string(row) + "m");
}

void VtSession::MouseDrag(int button, int column, int row) {
  // 32 added to the button marks movement with it held: dragging button 0 sends 32.
  Send("\x1b[<" + std::to_string(32 + button) + ";" + std::to_string(column) + ";" +
       std::to_string(row) + "M");
}

// Tests the predicate at least once, even with a timeout of 0, and again after each wait of at
// most 20 ms; output cuts that wait short.
bool VtSession::WaitUntil(const std::function<bool()>& predicate, int timeoutMs) {
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(timeoutMs);
  for (;;) {
    Pump(0);
    if (predicate()) return true;
    const std::uint64_t now = NowMs();
    if (now >= end || eof_) {
      // At the timeout or the end of the terminal, a last look takes in what came since the check
      // above.
      Pump(0);
      return predicate();
    }
    Pump(static_cast<int>(std::min<std::uint64_t>(20, end - now)));
  }
}

// Rows are joined by line feeds, so a text that runs over the end of a row is not found unless it
// holds the line feed too.
bool VtSession::WaitForText(std::string_view text, int timeoutMs) {
  return WaitUntil([&] { return ScreenText().find(text) != std::string::npos; }, timeoutMs);
}

// Returns once the raw output has not grown for quietMs, or at the timeout, without telling which.
// The quiet is counted from the call, so a program slower than quietMs to begin its answer looks
// quiet.
void VtSession::WaitQuiet(int quietMs, int timeoutMs) {
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(timeoutMs);
  std::size_t seen = raw_.size();
  std::uint64_t since = NowMs();
  while (NowMs() < end && !eof_) {
    Pump(10);
    if (raw_.size() != seen) {
      seen = raw_.size();
      since = NowMs();
    } else if (NowMs() - since >= static_cast<std::uint64_t>(quietMs)) {
      return;
    }
  }
}

// One entry a cell, with blanks as spaces. The result is UTF-8, so a byte offset equals a column
// only as long as the characters before it are ASCII.
std::string VtSession::Text(int row) const {
  std::string out;
  for (int c = 1; c <= columns_; ++c) out += Cell(c, row).text;
  return out;
}

std::string VtSession::ScreenText() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) {
    if (r > 1) out.push_back('\n');
    out += Text(r);
  }
  return out;
}

VtCell VtSession::Cell(int column, int row) const {
  VtCell out;
  VTermScreenCell cell;
  VTermPos pos{row - 1, column - 1};
  if (row < 1 || row > rows_ || column < 1 || column > columns_ ||
      !vterm_screen_get_cell(screen_, pos, &cell)) {
    // A place off the screen reads as a blank cell with the default attributes, not as an error.
    out.text = " ";
    return out;
  }
  // A cell may hold a base character and its combining marks; a zero ends the list when it is not
  // full.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
    AppendUtf8(out.text, cell.chars[i]);
  if (out.text.empty()) out.text = " ";
  out.fg = ToColour(cell.fg, true);
  out.bg = ToColour(cell.bg, false);
  out.bold = cell.attrs.bold != 0;
  out.reverse = cell.attrs.reverse != 0;
  out.underline = cell.attrs.underline != 0;
  return out;
}

int VtSession::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int VtSession::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

// The emulator and the terminal are given the new size before the signal goes out, so a program
// that asks for the size on SIGWINCH gets the new one.
void VtSession::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows, columns);
  struct winsize ws {};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
  if (pid_ > 0 && !reaped_) kill(pid_, SIGWINCH);
}

// Plays a terminal window being closed: with the master side gone the system hangs up on the
// child. Setting eof_ makes Pump do nothing and ends the waits early; the picture so far can still
// be read.
void VtSession::CloseTerminal() {
  if (master_ >= 0) close(master_);
  master_ = -1;
  eof_ = true;
}

void VtSession::Signal(int sig) {
  // Once the child is collected its number may belong to another process, hence the check of
  // reaped_.
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

// Also collects the child: the first call after its end stores the status, and reaped_ keeps later
// calls from waiting for it again. An exit with 3 gives code 3 and signal 0; death by SIGKILL
// gives code -1 and signal 9.
bool VtSession::Running() {
  if (pid_ <= 0 || reaped_) return false;
  int st;
  const pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    reaped_ = true;
    status_.exited = WIFEXITED(st);
    status_.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    status_.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    return false;
  }
  return true;
}

// Pumps while it waits, since a child blocked on a full terminal could not reach its exit. On a
// timeout the child is left running. After the exit it reads on for up to 100 rounds of 5 ms, a
// limit that matters when another process still holds the terminal open and no end comes.
ExitStatus VtSession::WaitExit(int timeoutMs) {
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(timeoutMs);
  while (Running()) {
    if (NowMs() >= end) {
      ExitStatus s;
      s.timedOut = true;
      return s;
    }
    Pump(10);
  }
  // What the program wrote last is still in the terminal.
  for (int i = 0; i < 100 && !eof_; ++i) Pump(5);
  return status_;
}

// Gives what was written after the last switch back from the alternate screen, whichever of its
// three forms came latest, or all of the output if there was none.
std::string VtSession::OutputAfterFullScreen() const {
  std::size_t best = std::string::npos;
  std::size_t bestLength = 0;
  for (std::string_view leave : {"\x1b[?1049l", "\x1b[?1047l", "\x1b[?47l"}) {
    const std::size_t at = raw_.rfind(leave);
    if (at != std::string::npos && (best == std::string::npos || at > best)) {
      best = at;
      bestLength = leave.size();
    }
  }
  if (best == std::string::npos) return raw_;
  return raw_.substr(best + bestLength);
}

}  // namespace refshift::testing
