// A backend without a terminal, for tests: input comes from a script of
// timed events, time is a virtual clock that only moves when the program
// waits, and the cell display is read back directly.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>

#include "platform/backend.h"
#include "platform/input_queue.h"

namespace refshift {

class HeadlessBackend : public Backend {
 public:
  // Exit code used when the program waits for input the script no longer has.
  static constexpr int kScriptExhausted = 250;

  explicit HeadlessBackend(bool colour = true, bool mouse = true, int buttons = 2);

  // --- the script ---------------------------------------------------------
  // A key code that arrives at virtual time atMs (0: at once).
  void PushKey(std::uint16_t code, std::uint64_t atMs = 0);
  // Each character of the text as its own key, at once.
  void PushText(std::string_view text);
  // A mouse report (buttons held now, pointer position) at virtual time atMs.
  void PushMouse(int heldMask, int column, int row, std::uint64_t atMs);
  // A notch of the mouse wheel (key::kWheelUp or kWheelDown) at a pointer
  // position, at virtual time atMs.
  void PushWheel(std::uint16_t code, int column, int row, std::uint64_t atMs = 0);
  // A break key press (Ctrl-C) at virtual time atMs.
  void PushBreak(std::uint64_t atMs = 0);
  // Events still in the script.
  std::size_t Pending() const { return script_.size() + queue_.KeyCount(); }

  // --- what the program did -----------------------------------------------
  int Bells() const { return bells_; }
  int Flashes() const { return flashes_; }
  int Presents() const { return presents_; }
  bool ShutDown() const { return shutDown_; }
  void AdvanceClock(std::uint64_t ms) { now_ += ms; }
  // Called on every update of the (imaginary) terminal, to look at the
  // screen at that moment.
  std::function<void()> onPresent;

  // --- Backend ------------------------------------------------------------
  void Present(bool force = false) override;
  std::uint64_t NowMs() override { return now_; }
  void Sleep(int ms) override;
  void Pump() override;
  bool WaitInput(int timeoutMs) override;
  bool PopKey(std::uint16_t& code) override;
  void FlushKeys() override { queue_.FlushKeys(); }
  MouseDriver& Mouse() override { return queue_.Mouse(); }
  bool Colour() const override { return colour_; }
  void Bell() override { ++bells_; }
  void Flash() override { ++flashes_; }
  bool TakeBreak() override;
  void Shutdown() override { shutDown_ = true; }

 private:
  // The script: input events, each with the virtual time it arrives at.
  struct TimedInput {
    std::uint64_t at;
    InputEvent event;
  };
  void Enqueue(std::uint64_t atMs, const InputEvent& event);
  // Applies every scripted event due by now; true when anything happened.
  bool ApplyDue();

  bool colour_;
  InputQueue queue_;
  std::uint64_t now_ = 1000;
  std::deque<TimedInput> script_;  // ordered by time
  int bells_ = 0, flashes_ = 0, presents_ = 0;
  bool shutDown_ = false;
};

}  // namespace refshift
