// Frames, lines, scroll bars and shadows: drawing operations of the screen
// writer, made of its text and area operations so that the WriteWindow,
// clipping and pointer protection apply to them.
#include "ui/frames.h"

#include <algorithm>
#include <string>

#include "ui/screen_writer.h"
#include "ui/text_utils.h"

namespace refshift {

const ScrollBarCharSet& ScrollBarChars() {
  static const ScrollBarCharSet chars{};
  return chars;
}

const ShadowStyleValues& ShadowStyle() {
  static const ShadowStyleValues style{};
  return style;
}

FrameCharSet FrameChars(int style) {
  static constexpr FrameCharSet kStyles[] = {
      {{32, 32, 32, 32, 32, 32, 32, 32, 32, 32}},
      {{218, 196, 191, 179, 180, 217, 192, 195, 179, 196}},
      {{201, 205, 187, 186, 185, 188, 200, 204, 186, 205}},
      {{214, 196, 183, 186, 182, 189, 211, 199, 186, 196}},
      {{213, 205, 184, 179, 181, 190, 212, 198, 179, 205}},
      {{218, 196, 183, 179, 181, 188, 212, 198, 186, 205}},
  };
  const auto value = static_cast<std::uint8_t>(style);
  if (value <= 5) return kStyles[value];
  FrameCharSet set;
  std::fill(std::begin(set.c), std::end(set.c), value);
  return set;
}

namespace {

std::string Char(std::uint8_t ch) { return std::string(1, static_cast<char>(ch)); }

std::string Repeat(int count, std::uint8_t ch) { return RepeatChar(count, static_cast<char>(ch)); }

bool IsHorizontalCode(char c) { return c == '<' || c == '+' || c == '>'; }
bool IsVerticalCode(char c) { return c == '^' || c == '|' || c == '_'; }

}  // namespace

void ScreenWriter::FrameBox(int x1, int y1, int x2, int y2, int leftGap, int rightGap,
                            Attr borderAttr, Attr titleAttr, Attr bodyAttr, int style, bool clear,
                            std::string_view title) {
  if (static_cast<std::uint8_t>(style) == 6) {
    // Title bar: a block row above, a double line below, the title centred
    // between them.
    FillBox(x1, y1, x2, y2, bodyAttr, ' ');
    WriteText(x1, y1, borderAttr, Repeat(x2 - x1 + 1, 223));
    WriteText(x1, y1 + 2, borderAttr, Repeat(x2 - x1 + 1, 205));
    WriteBetween(x1, x2, y1 + 1, titleAttr, title);
    return;
  }

  const FrameCharSet f = FrameChars(style);
  const auto* c = f.c;
  WriteText(x1, y1, borderAttr, Char(c[0]));
  WriteText(x1 + 1, y1, borderAttr, Repeat(x2 - x1 - 1, c[1]));
  WriteText(x2, y1, borderAttr, Char(c[2]));
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    WriteText(x1, row, borderAttr, Char(c[3]));
    WriteText(x2, row, borderAttr, Char(c[8]));
  }
  if (clear) FillBox(x1 + 1, y1 + 1, x2 - 1, y2 - 1, bodyAttr, ' ');
  WriteText(x1, y2, borderAttr, Char(c[6]));
  WriteText(x1 + 1, y2, borderAttr, Repeat(x2 - x1 - 1, c[9]));
  WriteText(x2, y2, borderAttr, Char(c[5]));
  if (title.empty()) return;

  // Title codes: up to two leading characters, a horizontal one first.
  std::string t(title.substr(0, std::min<std::size_t>(title.size(), 255)));
  if (t.size() >= 2 && IsHorizontalCode(t[1]) && IsVerticalCode(t[0])) std::swap(t[0], t[1]);

  enum class Horiz { kLeft, kCentre, kRight } horiz = Horiz::kCentre;
  if (t[0] == '<') horiz = Horiz::kLeft;
  if (t[0] == '>') horiz = Horiz::kRight;
  if (IsHorizontalCode(t[0])) t.erase(0, 1);
  if (t.empty()) return;

  enum class Vert { kTop, kBar, kBottom } vert = Vert::kTop;
  if (t[0] == '|' && y2 - y1 > 1) vert = Vert::kBar;
  if (t[0] == '_') vert = Vert::kBottom;
  if (IsVerticalCode(t[0])) t.erase(0, 1);
  if (t.empty()) return;

  int room = 0;
  switch (vert) {
    case Vert::kBar:
      room = x2 - x1 - 1;
      break;
    case Vert::kTop:
      room = x2 - x1 - 3 - leftGap - rightGap;
      break;
    case Vert::kBottom:
      room = x2 - x1 - 3;
      break;
  }
  if (room <= 0)
    t.clear();
  else if (static_cast<int>(t.size()) > room)
    t.resize(room);

  switch (vert) {
    case Vert::kTop:
      if (horiz == Horiz::kLeft)
        WriteText(x1 + 1 + leftGap, y1, titleAttr, t);
      else if (horiz == Horiz::kCentre)
        WriteBetween(x1 + 1 + leftGap, x2 - 1 - rightGap, y1, titleAttr, t);
      else
        WriteRight(x2 - 1 - rightGap, y1, titleAttr, t);
      break;
    case Vert::kBar:
    case Vert::kBottom: {
      int row = y2;
      if (vert == Vert::kBar) {
        WriteText(x1, y1 + 2, borderAttr, Char(c[7]) + Repeat(x2 - x1 - 1, c[1]) + Char(c[4]));
        row = y1 + 1;
      }
      if (horiz == Horiz::kLeft)
        WriteText(x1 + 1, row, titleAttr, t);
      else if (horiz == Horiz::kCentre)
        WriteBetween(x1, x2, row, titleAttr, t);
      else
        WriteRight(x2 - 1, row, titleAttr, t);
      break;
    }
  }
}

void ScreenWriter::OutlineBox(int x1, int y1, int x2, int y2, Attr attr, int style) {
  FrameBox(x1, y1, x2, y2, 0, 0, attr, attr, attr, style, false, {});
}

void ScreenWriter::HorizLine(int x1, int x2, int row, Attr attr, int style) {
  std::uint8_t ch;
  switch (style) {
    case 0:
      ch = ' ';
      break;
    case 1:
    case 3:
      ch = 196;
      break;
    case 2:
    case 4:
      ch = 205;
      break;
    default:
      ch = static_cast<std::uint8_t>(style);
      break;
  }
  WriteText(x1, row, attr, Repeat(x2 - x1 + 1, ch));
}

namespace {

// Offset of the thumb in a track of span cells, or -1 for no thumb. The
// product is taken in 64 bits so that long lists cannot overflow it.
int ThumbOffset(int span, std::int32_t current, std::int32_t total) {
  if (current < 1 || total < current || span <= 0) return -1;
  std::int64_t pos = static_cast<std::int64_t>(span) * current / total;
  if (current >= total) pos = span - 1;
  if (pos < 0 || current == 1) pos = 0;
  return static_cast<int>(pos);
}

}  // namespace

void ScreenWriter::HorizScrollBar(int x1, int x2, int row, Attr attr, std::int32_t current,
                                  std::int32_t total) {
  const ScrollBarCharSet& s = ScrollBarChars();
  WriteText(x1, row, attr, Char(s.left));
  WriteText(x2, row, attr, Char(s.right));
  WriteText(x1 + 1, row, attr, Repeat(x2 - x1 - 1, s.track));
  const int pos = ThumbOffset(x2 - x1 - 1, current, total);
  if (pos >= 0) WriteText(x1 + 1 + pos, row, attr, Char(s.thumb));
}

void ScreenWriter::VertScrollBar(int column, int y1, int y2, Attr attr, std::int32_t current,
                                 std::int32_t total) {
  const ScrollBarCharSet& s = ScrollBarChars();
  WriteText(column, y1, attr, Char(s.up));
  WriteText(column, y2, attr, Char(s.down));
  for (int row = y1 + 1; row <= y2 - 1; ++row) WriteText(column, row, attr, Char(s.track));
  const int pos = ThumbOffset(y2 - y1 - 1, current, total);
  if (pos >= 0) WriteText(column, y1 + 1 + pos, attr, Char(s.thumb));
}

Rect ScreenWriter::ShadowExtent(Rect box) {
  const ShadowStyleValues& s = ShadowStyle();
  Rect e = box;
  switch (s.corner) {
    case 0:
      e = {box.x1 - s.width, box.y1 - s.depth, box.x2, box.y2};
      break;
    case 1:
      e = {box.x1, box.y1 - s.depth, box.x2 + s.width, box.y2};
      break;
    case 2:
      e = {box.x1 - s.width, box.y1, box.x2, box.y2 + s.depth};
      break;
    default:
      e = {box.x1, box.y1, box.x2 + s.width, box.y2 + s.depth};
      break;
  }
  ScreenWriter& main = MainScreen();
  e.x1 = std::max(e.x1, 1);
  e.y1 = std::max(e.y1, 1);
  e.x2 = std::min(e.x2, main.ScreenWidth());
  e.y2 = std::min(e.y2, main.ScreenDepth());
  return e;
}

void ScreenWriter::DrawShadow(Rect box) {
  const ShadowStyleValues& s = ShadowStyle();
  const Rect e = ShadowExtent(box);
  const int w = s.width, d = s.depth;
  Rect first, second;
  switch (s.corner) {
    case 0:
      first = {e.x1, e.y1, box.x1 - 1, box.y2 - d};
      second = {box.x1, e.y1, box.x2 - w, box.y1 - 1};
      break;
    case 1:
      first = {box.x1 + w, e.y1, e.x2, box.y1 - 1};
      second = {box.x2 + 1, box.y1, e.x2, box.y2 - d};
      break;
    case 2:
      first = {e.x1, box.y1 + d, box.x1 - 1, e.y2};
      second = {box.x1, box.y2 + 1, box.x2 - w, e.y2};
      break;
    default:
      first = {box.x1 + w, box.y2 + 1, e.x2, e.y2};
      second = {box.x2 + 1, box.y1 + d, e.x2, box.y2};
      break;
  }
  for (const Rect& r : {first, second}) {
    if (r.x1 > r.x2 || r.y1 > r.y2) continue;
    if (s.ch == ' ')
      PaintAttr(r.x1, r.y1, r.x2, r.y2, s.attr);
    else
      FillBox(r.x1, r.y1, r.x2, r.y2, s.attr, s.ch);
  }
}

}  // namespace refshift
