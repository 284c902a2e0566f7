// Where a part of the program finds the state that the running context owns
// (the screen kit, the window stack, the input, the line editor, the
// colours): the context installs its member at start-up and takes it out
// when it ends. There is no state without a context: a part used before one
// has started, or after it has ended, is a fault of the program and stops it
// at once, instead of starting a state of its own on the side. A holder is
// only a pointer, constant-initialised (constinit), so it makes nothing on
// first use.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace refshift {

template <class State>
class ContextState {
 public:
  constexpr ContextState() = default;

  State& Get() {
    if (installed_ == nullptr) {
      std::fputs("refshift: a screen part was used with no user interface running\n", stderr);
      std::abort();
    }
    return *installed_;
  }
  bool Has() const { return installed_ != nullptr; }
  void Install(State& state) { installed_ = &state; }
  void Uninstall(const State& state) {
    if (installed_ == &state) installed_ = nullptr;
  }

 private:
  State* installed_ = nullptr;
};

}  // namespace refshift
