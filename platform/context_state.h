// Where a part of the program finds the state that the running context owns
// (the screen kit, the window stack, the input, the line editor, the
// colours): the context installs its member at start-up and takes it out
// when it ends. Before any context has installed one (a test of the part on
// its own) the holder keeps a state of its own.
#pragma once

namespace refshift {

template <class State>
class ContextState {
 public:
  State& Get() { return installed_ != nullptr ? *installed_ : own_; }
  void Install(State& state) { installed_ = &state; }
  void Uninstall(const State& state) {
    if (installed_ == &state) installed_ = nullptr;
  }

 private:
  State* installed_ = nullptr;
  State own_{};
};

}  // namespace refshift
