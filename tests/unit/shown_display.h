// The cell display a headless test looks at: the one the backend in use
// owns and shows.
#pragma once

#include "platform/backend.h"
#include "platform/cell_display.h"

namespace refshift {

inline CellDisplay& ShownDisplay() { return CurrentBackend().Display(); }

}  // namespace refshift
