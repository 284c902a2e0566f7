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
// question every terminal answers (primary device attributes), so that the
// answers' end is known.
inline constexpr std::string_view kCursorShapeQuery = "\x1bP$q q\x1b\\\x1b[c";

// What the terminal answered to kCursorShapeQuery so far.
struct ShapeAnswer {
  bool complete = false;     // the device attributes have come: nothing more will
  std::optional<int> shape;  // the shape, where the terminal told it
  std::string other;         // bytes that were no answer (keys typed meanwhile)
};
ShapeAnswer ReadShapeAnswer(std::string_view bytes);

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
