// What a terminal type is known to do, from its name, the environment and
// a few of its terminfo entries: whether it reports a mouse, takes cursor
// shapes, keeps an alternate screen, and what it is sent when the program
// leaves the full screen. Pure: the terminal display asks terminfo and
// hands the answers in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace refshift {

// The terminfo entries these facts are drawn from (empty or false where
// the terminal type lacks them).
struct TerminfoFacts {
  bool kmous = false;  // mouse reports
  bool xm = false;     // XM, a mouse mode
  std::string smcup;   // the alternate screen
  std::string ss;      // Ss, the cursor shape (DECSCUSR)
  std::string kf1;     // what F1 sends
  bool rgb = false;    // RGB or Tc: colours given as red, green, blue
};

// The environment variables that matter here (unset: empty).
struct TermEnvironment {
  std::string sty;         // STY: set inside GNU screen
  std::string mouse;       // REFSHIFT_MOUSE: "1" on, "0" off
  std::string colourTerm;  // COLORTERM
};
TermEnvironment EnvironmentNow();

struct TermTraits {
  // GNU screen (TERM screen*, or STY set): it holds a lone ESC back while
  // mouse reports are on, and its alternate screen is off by default.
  bool underScreen = false;
  // Whether mouse reports are asked for: where the terminal type reports a
  // mouse, except under screen; REFSHIFT_MOUSE=1 or 0 decides over that.
  bool mouse = false;
  // An ESC in one read with a printable key is Esc, then that key (screen
  // with the mouse on).
  bool escapeBeforeKey = false;
  // The alternate screen may not be honoured (screen, the Linux console, a
  // terminal type without smcup): the screen is cleared on the way out.
  bool clearOnLeave = false;
  // The terminal takes cursor shapes (DECSCUSR), by terminfo's Ss or as a
  // terminal of the xterm family that obeys it without saying so.
  bool cursorShapes = false;
  // F1 sends CSI P (so CSI P is no Delete).
  bool f1IsCsiP = false;
  // Colours may be given as red, green, blue (terminfo's RGB or Tc, or
  // COLORTERM=truecolor or 24bit).
  bool rgbColour = false;
};

TermTraits TraitsFor(std::string_view term, const TermEnvironment& env, const TerminfoFacts& info);

// The direct-colour variant of a terminal type's name ("xterm-256color" ->
// "xterm-direct"), or empty for a name that has none to try.
std::string DirectColourVariant(std::string_view term);

// DECSCUSR: the cursor shape ps (0 the terminal's own default, 1-6).
std::string CursorShapeSequence(int ps);
// The question for the cursor shape (DECRQSS of DECSCUSR), followed by a
// question nearly every terminal answers (primary device attributes), so
// that the end of the answers is known.
inline constexpr std::string_view kCursorShapeQuery = "\x1bP$q q\x1b\\\x1b[c";

// The terminal's answers to kCursorShapeQuery, taken out of the input
// wherever they come among the keys: DCS 1 $ r Ps SP q ST (the shape), or
// DCS 0 $ r ST (not understood), then CSI ? ... c (the device attributes).
// The program does not wait for them: they come when they come, and their
// bytes are never keys.
class ShapeReplies {
 public:
  // The question has gone out: its answers are looked for from now on.
  void Expect() { awaited_ = true; }
  // Until the device attributes have come.
  bool Awaited() const { return awaited_; }
  // The shape the terminal told (0-6), once it has.
  std::optional<int> Shape() const { return shape_; }

  // Takes the answers out of bytes just read and appends the rest (keys) to
  // keys. The start of what may be an answer at the end is held back until
  // the next bytes tell.
  void Take(std::string_view bytes, std::string& keys);
  // Whether bytes are held back.
  bool Holding() const { return !held_.empty(); }
  // Gives the bytes held back up as keys: nothing followed them in time.
  void Release(std::string& keys);

 private:
  bool awaited_ = false;
  std::optional<int> shape_;
  std::string held_;
};

// The sequences that leave the full screen, in this order: mouse reports
// off, attributes reset (sgr0), cursor shown (cnorm), keypad transmit off
// (rmkx), alternate screen left (rmcup), and the screen cleared when it may
// not have been honoured (clear).
struct LeaveStrings {
  std::string sgr0, cnorm, rmkx, rmcup, clear;
};
std::string LeaveSequence(const LeaveStrings& s, bool clearScreen);

// The mouse reports asked for and stopped (buttons, drags, SGR positions).
inline constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
inline constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

}  // namespace refshift
