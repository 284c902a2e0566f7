/*
 * Builds the strings that fill fixed-width places on the screen by repeating, padding, stripping
 * and shortening. Clamp and Cut hold widths and input texts to 255 characters, except in
 * ElideStart, which is bound by its width alone. The functions share no state and can be called in
 * any order.
 */
#include "ui/text_utils.h"

#include <algorithm>

namespace refshift {

namespace {

constexpr int kMaxText = 255;

int Clamp(int n) { return std::clamp(n, 0, kMaxText); }

std::string Cut(std::string_view text) {
  return std::string(text.substr(0, std::min<std::size_t>(text.size(), kMaxText)));
}

}  // namespace

std::string RepeatChar(int count, char ch) { return std::string(Clamp(count), ch); }

std::string PadRight(std::string_view text, int width, char ch) {
  const int w = Clamp(width);
  const std::string t = Cut(text);
  if (static_cast<int>(t.size()) >= w) return t.substr(0, w);
  return t + std::string(w - t.size(), ch);
}

std::string PadCentre(std::string_view text, int width, char ch) {
  const int w = Clamp(width);
  const std::string t = Cut(text);
  const int len = static_cast<int>(t.size());
  // Unlike PadRight, a text wider than the field is returned without being cut to the width.
  if (len > w) return t;
  std::string out(w, ch);
  // An odd space goes to the right: width 8 and length 3 leave 2 before and 3 after.
  out.replace((w - len) / 2, len, t);
  return out;
}

std::string StripChar(std::string_view mode, char ch, std::string_view text) {
  std::string t = Cut(text);
  if (mode.size() != 1) return t;
  const char m = mode[0];
  const bool leading = m == 'L' || m == 'l' || m == 'B' || m == 'b';
  const bool trailing = m == 'R' || m == 'r' || m == 'B' || m == 'b';
  if (m == 'A' || m == 'a') {
    t.erase(std::remove(t.begin(), t.end(), ch), t.end());
    return t;
  }
  if (!leading && !trailing) return t;
  if (trailing) {
    const auto last = t.find_last_not_of(ch);
    // A text made up only of ch becomes empty.
    t.erase(last == std::string::npos ? 0 : last + 1);
  }
  if (leading) {
    const auto first = t.find_first_not_of(ch);
    t.erase(0, first == std::string::npos ? t.size() : first);
  }
  return t;
}

std::string ElideStart(std::string_view path, int width) {
  if (width < 0) width = 0;
  const std::size_t room = static_cast<std::size_t>(width);
  if (path.size() <= room) return std::string(path);
  constexpr std::string_view kDots = "...";
  if (room <= kDots.size()) return std::string(path.substr(path.size() - room));
  std::string_view tail = path.substr(path.size() - (room - kDots.size()));
  const std::size_t slash = tail.find('/');
  // In 12, "/a/bcd/ef.txt" keeps the tail "cd/ef.txt", which drops to "/ef.txt" and gives
  // ".../ef.txt".
  if (slash != std::string_view::npos) tail.remove_prefix(slash);
  return std::string(kDots) + std::string(tail);
}

}  // namespace refshift
