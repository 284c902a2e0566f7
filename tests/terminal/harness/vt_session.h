// A program run in a pseudo-terminal whose output goes through a terminal
// emulator (libvterm), so that tests can send keys and mouse reports the way
// xterm sends them and look at the screen the way a user would see it.
//
// Everything waits with a time-out; the child is killed when the session
// ends.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace refshift::testing {

struct SessionOptions {
  std::string program;
  std::vector<std::string> args;
  // Added to (or replacing in) the environment of the test, and removed.
  std::map<std::string, std::string> env;
  std::vector<std::string> unsetEnv;
  std::string workingDirectory;  // empty: the test's own
  // Run as the user nobody when the tests run as root, so that permissions
  // apply to the program.
  bool asNobody = false;
  // Standard descriptors the program starts with closed (0, 1 or 2).
  std::vector<int> closedDescriptors;
  int columns = 80;
  int rows = 25;
  // Written to the emulator before the program starts, as a shell before it
  // might have (a cursor shape of the user's, say).
  std::string before;
  // Whether the emulator answers the question for the cursor shape
  // (DECRQSS); a terminal that does not is played by dropping the answer.
  bool answersShapeQuery = true;
  // When the emulator's answers to status queries reach the program: at
  // once, only after the first key sent (in the same write, after the key),
  // or never (a terminal or pseudo-terminal that answers nothing).
  enum class Answers { kAtOnce, kAfterFirstKey, kNever };
  Answers answers = Answers::kAtOnce;
};

struct VtColour {
  enum class Kind { kDefault, kIndexed, kRgb };
  Kind kind = Kind::kDefault;
  int index = -1;  // kIndexed: the palette index
  std::uint8_t red = 0, green = 0, blue = 0;
  bool IsIndex(int i) const { return kind == Kind::kIndexed && index == i; }
};

// The colours of a 256-colour terminal nearest to the 16 DOS colours' VGA
// values, and those values themselves (0xRRGGBB), by DOS colour (written
// from the VGA palette and xterm's 256-colour cube and grey ramp).
constexpr int kVga256Index[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                  240, 63, 83, 87, 203, 207, 227, 231};
constexpr int kVgaRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                             0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                             0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct VtCell {
  std::string text;  // UTF-8; a blank for an empty cell
  VtColour fg, bg;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
};

struct ExitStatus {
  bool timedOut = false;
  bool exited = false;  // ended with exit(): code holds its code
  int code = -1;
  int signal = 0;  // killed by this signal
};

enum class Key {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kTab,
  kShiftTab,
  kEnter,
  kEsc,
  kBackspace,
};
// Modifier bits as xterm counts them.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;
// Mouse buttons as xterm numbers them.
constexpr int kMouseLeft = 0, kMouseMiddle = 1, kMouseRight = 2;

// What xterm sends for a key (normal cursor-key mode).
std::string XtermKey(Key key, int mods = 0);
// The text with every escape sequence taken out.
std::string StripEscapes(std::string_view bytes);

class VtSession {
 public:
  explicit VtSession(const SessionOptions& options);
  ~VtSession();
  VtSession(const VtSession&) = delete;
  VtSession& operator=(const VtSession&) = delete;

  bool Started() const { return pid_ > 0 && startError_.empty(); }
  const std::string& StartError() const { return startError_; }
  pid_t Pid() const { return pid_; }
  int MasterFd() const { return master_; }

  // --- input ---------------------------------------------------------------
  void Send(std::string_view bytes);
  void SendKey(Key key, int mods = 0) { Send(XtermKey(key, mods)); }
  void SendAlt(char c);
  // SGR mouse reports at a 1-based column and row.
  void MousePress(int button, int column, int row);
  void MouseRelease(int button, int column, int row);
  void MouseDrag(int button, int column, int row);

  // --- waiting -------------------------------------------------------------
  // Reads what the program wrote, waiting at most waitMs for the first bytes.
  void Pump(int waitMs = 0);
  bool WaitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);
  bool WaitForText(std::string_view text, int timeoutMs = 5000);
  // Waits until nothing has been written for quietMs (at most timeoutMs).
  void WaitQuiet(int quietMs = 100, int timeoutMs = 3000);

  // --- the screen ----------------------------------------------------------
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  std::string Text(int row) const;  // 1-based; every column, blanks included
  std::string ScreenText() const;   // all rows, joined by newlines
  VtCell Cell(int column, int row) const;
  int CursorColumn() const;  // 1-based
  int CursorRow() const;
  bool CursorVisible() const { return cursorVisible_; }
  int CursorShape() const { return cursorShape_; }  // VTERM_PROP_CURSORSHAPE_*
  bool AltScreen() const { return altScreen_; }
  int MouseMode() const { return mouseMode_; }  // VTERM_PROP_MOUSE_*: 0 off
  int Bells() const { return bells_; }
  int ReverseFlips() const { return reverseFlips_; }  // visual bells

  // --- the process ---------------------------------------------------------
  void Resize(int columns, int rows);
  void Signal(int sig);
  // Closes the terminal, as when its window is closed: the program gets
  // SIGHUP, and reads and writes on the terminal fail.
  void CloseTerminal();
  bool Running();
  ExitStatus WaitExit(int timeoutMs = 5000);

  // Everything the program wrote, and what it wrote after it last left the
  // alternate screen (its final output once the terminal is restored).
  const std::string& RawOutput() const { return raw_; }
  std::string OutputAfterFullScreen() const;

 private:
  friend struct VtCallbacks;
  void Feed(const char* bytes, std::size_t length);

  pid_t pid_ = -1;
  int master_ = -1;
  bool eof_ = false;
  bool reaped_ = false;
  ExitStatus status_;
  std::string startError_;
  int columns_, rows_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string raw_;
  std::string carry_;        // the start of a sequence, held back for the emulator
  std::string lastGraphic_;  // the last character written, for repeats
  bool cursorVisible_ = true;
  int cursorShape_ = 1;
  bool altScreen_ = false;
  int mouseMode_ = 0;
  bool answersShapeQuery_ = true;
  SessionOptions::Answers answers_ = SessionOptions::Answers::kAtOnce;
  std::string heldAnswers_;  // kAfterFirstKey: the answers until the first key
  int bells_ = 0;
  int reverseFlips_ = 0;
};

}  // namespace refshift::testing
