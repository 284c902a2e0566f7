/*
 * Turns a box rectangle into cell writes on a CellPainter: frames, shadows and the growing boxes
 * of an exploding window. No state is kept between calls. FrameChars supplies the ten characters
 * that DrawFrame places, and ShadowExtent gives the cut outer bounds from which DrawShadow takes
 * the outer edges of its two strips.
 */
#include "textwin/box_drawing.h"

#include <algorithm>
#include <string>

namespace refshift {

FrameCharSet FrameChars(int style) {
  static constexpr FrameCharSet kStyles[] = {
      {{32, 32, 32, 32, 32, 32, 32, 32, 32, 32}},
      {{218, 196, 191, 179, 180, 217, 192, 195, 179, 196}},
      {{201, 205, 187, 186, 185, 188, 200, 204, 186, 205}},
      {{214, 196, 183, 186, 182, 189, 211, 199, 186, 196}},
      {{213, 205, 184, 179, 181, 190, 212, 198, 179, 205}},
      {{218, 196, 183, 179, 181, 188, 212, 198, 186, 205}},
  };
  // The narrowing comes before the range check, so only the low eight bits count: 256 becomes 0
  // and picks the blank style, while -1 becomes 255 and fills the set with that character.
  const auto value = static_cast<std::uint8_t>(style);
  if (value <= frame::kMixed) return kStyles[value];
  FrameCharSet set;
  std::fill(std::begin(set.c), std::end(set.c), value);
  return set;
}

// --- frames ----------------------------------------------------------------------

namespace {

std::string Char(std::uint8_t ch) { return std::string(1, static_cast<char>(ch)); }

// A box one column wide asks for -1 edge characters. Without the guard the cast to size_t would
// turn that into an enormous length.
std::string Repeat(int count, std::uint8_t ch) {
  return count > 0 ? std::string(static_cast<std::size_t>(count), static_cast<char>(ch))
                   : std::string();
}

}  // namespace

void DrawFrame(CellPainter& p, Rect box, int style, Attr frameAttr, Attr insideAttr, bool clear) {
  const auto& [x1, y1, x2, y2] = box;
  const FrameCharSet f = FrameChars(style);
  const auto* c = f.c;
  p.Text(x1, y1, frameAttr, Char(c[0]));
  p.Text(x1 + 1, y1, frameAttr, Repeat(x2 - x1 - 1, c[1]));
  p.Text(x2, y1, frameAttr, Char(c[2]));
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    p.Text(x1, row, frameAttr, Char(c[3]));
    p.Text(x2, row, frameAttr, Char(c[8]));
  }
  // An inside exists only from three columns and three rows up; a smaller box is all frame.
  if (clear && x1 + 1 <= x2 - 1 && y1 + 1 <= y2 - 1)
    p.Fill(Rect{x1 + 1, y1 + 1, x2 - 1, y2 - 1}, insideAttr, ' ');
  // The bottom row comes last, so in a box one row high it replaces the top row.
  p.Text(x1, y2, frameAttr, Char(c[6]));
  p.Text(x1 + 1, y2, frameAttr, Repeat(x2 - x1 - 1, c[9]));
  p.Text(x2, y2, frameAttr, Char(c[5]));
}

// --- shadows ---------------------------------------------------------------------

Rect ShadowExtent(Rect box, const ShadowStyleValues& s, int screenWidth, int screenDepth) {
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
  e.x1 = std::max(e.x1, 1);
  e.y1 = std::max(e.y1, 1);
  e.x2 = std::min(e.x2, screenWidth);
  e.y2 = std::min(e.y2, screenDepth);
  return e;
}

void DrawShadow(CellPainter& p, Rect box, const ShadowStyleValues& s, int screenWidth,
                int screenDepth) {
  const Rect e = ShadowExtent(box, s, screenWidth, screenDepth);
  const int w = s.width, d = s.depth;
  // The strips form an L without overlap, and the corner cells belong to first. Box (10,5)-(20,10)
  // with width 2, depth 1 and corner 3 gives (12,11)-(22,11) and (21,6)-(22,10).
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
    // A zero width or depth, or a box against the screen edge, turns a strip inside out, and it is
    // skipped.
    if (r.x1 > r.x2 || r.y1 > r.y2) continue;
    if (s.ch == ' ')
      p.Paint(r, s.attr);
    else
      p.Fill(r, s.attr, s.ch);
  }
}

// --- explode ---------------------------------------------------------------------

std::vector<Rect> ExplodeSteps(Rect box) {
  const auto& [x1, y1, x2, y2] = box;
  const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  Rect r{std::max(x1, cx - 1), std::max(y1, cy - 1), std::min(x2, cx + 1), std::min(y2, cy + 1)};
  std::vector<Rect> steps;
  // The full box is not in the list, so the caller draws it last. Box (1,1)-(10,5) yields
  // (4,2)-(6,4) and (1,1)-(9,5); a 3 x 3 box yields nothing.
  while (r.x1 > x1 || r.x2 < x2 || r.y1 > y1 || r.y2 < y2) {
    steps.push_back(r);
    r = Rect{std::max(x1, r.x1 - 3), std::max(y1, r.y1 - 1), std::min(x2, r.x2 + 3),
             std::min(y2, r.y2 + 1)};
  }
  return steps;
}

}  // namespace refshift
