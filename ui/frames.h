// The characters of scroll bars and the shadow style that every framed box
// shares; the drawing itself is part of the screen writer, over the frames
// and shadows of the box drawing both window kits share.
#pragma once

#include <cstdint>

#include "textwin/box_drawing.h"

namespace refshift {

struct ScrollBarCharSet {
  std::uint8_t up = 24, down = 25, left = 27, right = 26, thumb = 8, track = 176;
};

const ScrollBarCharSet& ScrollBarChars();
const ShadowStyleValues& ShadowStyle();

}  // namespace refshift
