#include "platform/term_type.h"

#include <cstdlib>

namespace refshift {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool StartsWithAny(std::string_view term, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes)
    if (term.starts_with(p)) return true;
  return false;
}

// "st" itself, or "st-" and a variant ("st-256color"), not "stv" or "sun".
bool IsSt(std::string_view term) { return term == "st" || term.starts_with("st-"); }

}  // namespace

TermEnvironment EnvironmentNow() { return {Env("STY"), Env("REFSHIFT_MOUSE"), Env("COLORTERM")}; }

TermTraits TraitsFor(std::string_view term, const TermEnvironment& env, const TerminfoFacts& info) {
  TermTraits t;
  t.underScreen = term.starts_with("screen") || !env.sty.empty();

  // The mouse: where the terminal type says it reports one.
  t.mouse =
      info.kmous || info.xm || IsSt(term) ||
      StartsWithAny(term, {"xterm", "screen", "tmux", "rxvt", "putty", "gnome", "konsole",
                           "alacritty", "kitty", "foot", "vte", "mintty", "iterm", "wezterm"});
  if (t.underScreen) t.mouse = false;
  if (env.mouse == "1") t.mouse = true;
  if (env.mouse == "0") t.mouse = false;
  t.escapeBeforeKey = t.underScreen && t.mouse;

  t.clearOnLeave = t.underScreen || term.starts_with("linux") || info.smcup.empty();

  // Terminals of the xterm family obey DECSCUSR even where their terminfo
  // lacks Ss (xterm-256color, rxvt-unicode).
  t.cursorShapes = !info.ss.empty() || IsSt(term) ||
                   StartsWithAny(term, {"xterm", "rxvt", "alacritty", "kitty", "foot", "vte",
                                        "gnome", "konsole", "wezterm", "mintty", "iterm"});
  t.f1IsCsiP = info.kf1 == "\x1b[P";
  t.rgbColour = info.rgb || env.colourTerm == "truecolor" || env.colourTerm == "24bit";
  return t;
}

std::string DirectColourVariant(std::string_view term) {
  if (term.empty() || term.ends_with("-direct")) return "";
  for (std::string_view suffix : {"-256color", "-88color", "-16color", "-color"}) {
    if (term.ends_with(suffix)) {
      term.remove_suffix(suffix.size());
      break;
    }
  }
  return std::string(term) + "-direct";
}

std::string CursorShapeSequence(int ps) { return "\x1b[" + std::to_string(ps) + " q"; }

ShapeAnswer ReadShapeAnswer(std::string_view bytes) {
  // The answers: DCS 1 $ r Ps SP q ST (or DCS 0 $ r ST: not known), and
  // CSI ? ... c. Anything else is kept as typed.
  ShapeAnswer a;
  while (!bytes.empty()) {
    if (bytes.starts_with("\x1bP")) {
      const std::size_t end = bytes.find("\x1b\\");
      if (end == std::string_view::npos) break;  // not all there yet
      const std::string_view body = bytes.substr(2, end - 2);
      if (body.starts_with("1$r") && body.ends_with(" q")) {
        const std::string_view digits = body.substr(3, body.size() - 5);
        int value = 0;
        bool ok = !digits.empty() && digits.size() <= 2;
        for (char c : digits) {
          ok = ok && c >= '0' && c <= '9';
          value = value * 10 + (c - '0');
        }
        if (ok && value <= 6) a.shape = value;
      }
      bytes.remove_prefix(end + 2);
      continue;
    }
    if (bytes.starts_with("\x1b[?")) {
      std::size_t i = 3;
      while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
      if (i == bytes.size()) break;  // not all there yet
      if (bytes[i] == 'c') {
        a.complete = true;
        bytes.remove_prefix(i + 1);
        continue;
      }
    }
    a.other.push_back(bytes.front());
    bytes.remove_prefix(1);
  }
  a.other.append(bytes);
  return a;
}

std::string LeaveSequence(const LeaveStrings& s, bool clearScreen) {
  std::string out(kMouseOff);
  out += s.sgr0;
  out += s.cnorm;
  out += s.rmkx;
  out += s.rmcup;
  if (clearScreen) out += s.clear;
  return out;
}

}  // namespace refshift
