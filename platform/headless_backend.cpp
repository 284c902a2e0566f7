/*
 * Plays a script of timed input against a virtual clock. The Push methods file events by time, and
 * ApplyDue moves those that are due into the input queue, where PopKey and TakeBreak find them.
 * Sleep and WaitInput advance the clock instead of blocking.
 */
#include "platform/headless_backend.h"

#include <algorithm>
#include <memory>

#include "platform/program_exit.h"

namespace refshift {

HeadlessBackend::HeadlessBackend(bool colour, bool mouse, int buttons) : colour_(colour) {
  queue_.Reset(mouse, buttons);
}

void HeadlessBackend::Enqueue(std::uint64_t atMs, const InputEvent& event) {
  // Keep the script ordered by time; events at the same time keep their order.
  auto pos = std::upper_bound(script_.begin(), script_.end(), atMs,
                              [](std::uint64_t t, const TimedInput& x) { return t < x.at; });
  script_.insert(pos, {atMs, event});
}

void HeadlessBackend::PushKey(std::uint16_t code, std::uint64_t atMs) {
  Enqueue(atMs, InputEvent::Key(code));
}

void HeadlessBackend::PushText(std::string_view text) {
  for (unsigned char c : text) PushKey(c);
}

void HeadlessBackend::PushMouse(int heldMask, int column, int row, std::uint64_t atMs) {
  Enqueue(atMs, InputEvent::Mouse(heldMask, column, row));
}

void HeadlessBackend::PushWheel(std::uint16_t code, int column, int row, std::uint64_t atMs) {
  Enqueue(atMs, InputEvent::Wheel(code, column, row));
}

void HeadlessBackend::PushBreak(std::uint64_t atMs) { Enqueue(atMs, InputEvent::Break()); }

bool HeadlessBackend::ApplyDue() {
  bool any = false;
  // An event is due at its exact time too. The clock starts at 1000, so one pushed for time 0 is
  // applied at the first call.
  while (!script_.empty() && script_.front().at <= now_) {
    const InputEvent e = script_.front().event;
    script_.pop_front();
    queue_.Apply(e);
    any = true;
  }
  return any;
}

void HeadlessBackend::Present(bool) {
  ++presents_;
  if (onPresent) onPresent();
}

void HeadlessBackend::Sleep(int ms) {
  Present(true);
  if (ms > 0) now_ += static_cast<std::uint64_t>(ms);
  ApplyDue();
}

void HeadlessBackend::Pump() { ApplyDue(); }

bool HeadlessBackend::WaitInput(int timeoutMs) {
  Present(true);
  // A mouse report alone also ends the wait, with false, as it queues no key.
  if (ApplyDue() || queue_.HasKeys() || queue_.BreakPending())
    return queue_.HasKeys() || queue_.BreakPending();
  if (script_.empty()) {
    // With no events left, an endless wait could never finish, so the program ends with its own
    // exit code.
    if (timeoutMs < 0) {
      AppendExitOutput("headless: input script exhausted\n");
      EndProgram(kScriptExhausted);
    }
    now_ += static_cast<std::uint64_t>(timeoutMs);
    return false;
  }
  const std::uint64_t next = script_.front().at;
  // At 1000 with a timeout of 50, an event at 1080 stays in the script and the clock stops at
  // 1050; a timeout of 100 jumps to 1080 and applies it.
  if (timeoutMs >= 0 && next > now_ + static_cast<std::uint64_t>(timeoutMs)) {
    now_ += static_cast<std::uint64_t>(timeoutMs);
    return false;
  }
  now_ = std::max(now_, next);
  ApplyDue();
  return queue_.HasKeys() || queue_.BreakPending();
}

bool HeadlessBackend::PopKey(std::uint16_t& code) {
  ApplyDue();
  return queue_.PopKey(code);
}

bool HeadlessBackend::TakeBreak() {
  ApplyDue();
  return queue_.TakeBreak();
}

}  // namespace refshift
