#include "platform/term_type.h"

#include <algorithm>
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

namespace {

enum class Match { kNone, kPartial, kWhole };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether s starts with an answer to the shape question (DCS 0|1 $ r ...
// ST; its body printable and short); len is then its length, shape the
// shape it tells.
Match MatchShapeAnswer(std::string_view s, std::size_t& len, std::optional<int>& shape) {
  constexpr std::size_t kLongestBody = 16;
  constexpr std::string_view kStarts[] = {"\x1bP1$r", "\x1bP0$r"};
  for (std::string_view start : kStarts) {
    const std::size_t n = std::min(s.size(), start.size());
    if (s.substr(0, n) != start.substr(0, n)) continue;
    if (s.size() <= start.size()) return Match::kPartial;
    for (std::size_t i = start.size(); i < s.size(); ++i) {
      if (s[i] == '\x1b') {
        if (i + 1 == s.size()) return Match::kPartial;
        if (s[i + 1] != '\\') return Match::kNone;
        len = i + 2;
        // A terminal may swap the 0 and the 1 (older xterms): the body says
        // whether a shape was told.
        const std::string_view body = s.substr(start.size(), i - start.size());
        if (body.size() >= 3 && body.size() <= 4 && body.ends_with(" q")) {
          const std::string_view digits = body.substr(0, body.size() - 2);
          if (std::all_of(digits.begin(), digits.end(), IsDigit)) {
            const int value = std::stoi(std::string(digits));
            if (value <= 6) shape = value;
          }
        }
        return Match::kWhole;
      }
      if (static_cast<unsigned char>(s[i]) < 0x20 || s[i] == 0x7f ||
          i - start.size() >= kLongestBody)
        return Match::kNone;
    }
    return Match::kPartial;
  }
  return Match::kNone;
}

// Whether s starts with the device attributes (CSI ? digits and ; c).
Match MatchDeviceAttributes(std::string_view s, std::size_t& len) {
  constexpr std::string_view kStart = "\x1b[?";
  constexpr std::size_t kLongest = 64;
  const std::size_t n = std::min(s.size(), kStart.size());
  if (s.substr(0, n) != kStart.substr(0, n)) return Match::kNone;
  for (std::size_t i = kStart.size(); i < s.size() && i < kLongest; ++i) {
    if (s[i] == 'c') {
      len = i + 1;
      return Match::kWhole;
    }
    if (!IsDigit(s[i]) && s[i] != ';') return Match::kNone;
  }
  return s.size() < kLongest ? Match::kPartial : Match::kNone;
}

}  // namespace

void ShapeReplies::Take(std::string_view bytes, std::string& keys) {
  std::string joined;
  if (!held_.empty()) {
    joined = std::move(held_) + std::string(bytes);
    held_.clear();
    bytes = joined;
  }
  while (awaited_ && !bytes.empty()) {
    const std::size_t esc = bytes.find('\x1b');
    if (esc == std::string_view::npos) break;
    keys.append(bytes.substr(0, esc));
    bytes.remove_prefix(esc);
    std::size_t len = 0;
    const Match shape = MatchShapeAnswer(bytes, len, shape_);
    const Match attributes =
        shape == Match::kWhole ? Match::kNone : MatchDeviceAttributes(bytes, len);
    if (shape == Match::kWhole || attributes == Match::kWhole) {
      bytes.remove_prefix(len);
      // The device attributes are the last answer.
      if (attributes == Match::kWhole) awaited_ = false;
    } else if (shape == Match::kPartial || attributes == Match::kPartial) {
      held_ = bytes;  // the rest is still to come
      return;
    } else {
      keys.push_back('\x1b');
      bytes.remove_prefix(1);
    }
  }
  keys.append(bytes);
}

void ShapeReplies::Release(std::string& keys) {
  keys += held_;
  held_.clear();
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
