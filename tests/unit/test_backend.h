// The backend a headless test runs over, and the cell display it looks at.
#pragma once

#include <memory>
#include <utility>

#include "platform/backend.h"
#include "platform/cell_display.h"
#include "platform/headless_backend.h"

namespace refshift {

// A fresh headless backend (with a blank display of its own), installed as
// CurrentBackend; StartUnits(backend) starts the user interface over it.
// The one before stays until the call after this one, so that it outlives
// the units over it, which that StartUnits ends.
inline HeadlessBackend& UseHeadlessBackend(bool colour = true, bool mouse = true, int buttons = 2) {
  static std::unique_ptr<HeadlessBackend> previous, current;
  previous = std::move(current);
  current = std::make_unique<HeadlessBackend>(colour, mouse, buttons);
  InstallBackend(*current);
  return *current;
}

// The display of the backend in use: what the headless terminal shows.
inline CellDisplay& ShownDisplay() { return CurrentBackend().Display(); }

}  // namespace refshift
