// Boxes on a screen of cells, for both window kits: the frame characters of
// each frame style, the frame itself, the shadow a box casts and the steps
// of a window that opens by exploding from its centre. The drawing goes
// through a CellPainter: a cell surface, or a screen writer that keeps the
// pointer out of the way.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/cell_display.h"
#include "textwin/cell_surface.h"

namespace refshift {

// Frame styles. Any value above kTitleBar draws that character all round.
namespace frame {
constexpr int kBlank = 0;
constexpr int kSingle = 1;
constexpr int kDouble = 2;
constexpr int kDoubleSides = 3;
constexpr int kDoubleTop = 4;
constexpr int kMixed = 5;
// A block row above the title, a double line below it, no sides.
constexpr int kTitleBar = 6;
}  // namespace frame

// The ten characters of a frame style: top-left, top edge, top-right, left
// side, right tee, bottom-right, bottom-left, left tee, right side, bottom
// edge.
struct FrameCharSet {
  std::uint8_t c[10];
};
FrameCharSet FrameChars(int style);

// Where and how a box casts its shadow.
struct ShadowStyleValues {
  int corner = 3;  // 0 upper left, 1 upper right, 2 lower left, 3 lower right
  Attr attr = 7;
  std::uint8_t ch = ' ';  // a blank keeps the characters and recolours them
  int width = 2;
  int depth = 1;
};

// The frame of box in the style's characters and frameAttr; with clear, the
// inside blanked in insideAttr. Not for the title-bar style.
void DrawFrame(CellPainter& painter, Rect box, int style, Attr frameAttr, Attr insideAttr,
               bool clear);

// What the box and its shadow cover, cut to a screen of the given size.
Rect ShadowExtent(Rect box, const ShadowStyleValues& shadow, int screenWidth, int screenDepth);
// The shadow of the box, cut to a screen of the given size.
void DrawShadow(CellPainter& painter, Rect box, const ShadowStyleValues& shadow, int screenWidth,
                int screenDepth);

// The boxes an exploding window shows before its full size: from a 3 x 3
// box around the centre, widened by up to three columns and one row a step.
std::vector<Rect> ExplodeSteps(Rect box);

}  // namespace refshift
