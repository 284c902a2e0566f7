// The backend a headless test runs over, and the cell display it looks at.
#pragma once

#include <memory>
#include <utility>

#include "platform/cell_display.h"
#include "platform/headless_backend.h"

namespace refshift {

// The headless backends of the tests: the one in use, and the one before
// it, kept until the next is made so that it outlives the units over it
// (the next StartUnits ends them).
struct TestBackends {
  std::unique_ptr<HeadlessBackend> previous, current;
};

inline TestBackends& HeldTestBackends() {
  static TestBackends backends;
  return backends;
}

// A fresh headless backend with a blank display of its own;
// StartUnits(backend) starts the user interface over it.
inline HeadlessBackend& UseHeadlessBackend(bool colour = true, bool mouse = true, int buttons = 2) {
  TestBackends& held = HeldTestBackends();
  held.previous = std::move(held.current);
  held.current = std::make_unique<HeadlessBackend>(colour, mouse, buttons);
  return *held.current;
}

// The display of the last backend UseHeadlessBackend made: what the
// headless terminal shows.
inline CellDisplay& ShownDisplay() { return HeldTestBackends().current->Display(); }

}  // namespace refshift
