// The characters of scroll bars and the shadow style that every framed box
// shares; the drawing itself is part of the screen writer.
#pragma once

#include <cstdint>

#include "platform/cell_display.h"

namespace refshift {

struct ScrollBarCharSet {
  std::uint8_t up = 24, down = 25, left = 27, right = 26, thumb = 8, track = 176;
};

struct ShadowStyleValues {
  int corner = 3;  // 0 upper left, 1 upper right, 2 lower left, 3 lower right
  Attr attr = 7;
  std::uint8_t ch = ' ';
  int width = 2;
  int depth = 1;
};

const ScrollBarCharSet& ScrollBarChars();
const ShadowStyleValues& ShadowStyle();

// The ten characters of a frame style: top-left, top edge, top-right, left
// side, right tee, bottom-right, bottom-left, left tee, right side, bottom
// edge.
struct FrameCharSet {
  std::uint8_t c[10];
};
FrameCharSet FrameChars(int style);

}  // namespace refshift
