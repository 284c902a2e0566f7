// The backend a headless test runs over, and the cell display it looks at.
#pragma once

#include <memory>

#include "platform/backend.h"
#include "platform/cell_display.h"
#include "platform/headless_backend.h"

namespace refshift {

// A fresh headless backend (with a blank display of its own), kept here
// until the next call replaces it and installed as CurrentBackend;
// StartUnits(backend) starts the user interface over it.
inline HeadlessBackend& UseHeadlessBackend(bool colour = true, bool mouse = true, int buttons = 2) {
  static std::unique_ptr<HeadlessBackend> backend;
  auto fresh = std::make_unique<HeadlessBackend>(colour, mouse, buttons);
  InstallBackend(*fresh);
  backend = std::move(fresh);
  return *backend;
}

// The display of the backend in use: what the headless terminal shows.
inline CellDisplay& ShownDisplay() { return CurrentBackend().Display(); }

}  // namespace refshift
