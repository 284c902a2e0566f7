#include "platform/headless_backend.h"

#include <algorithm>
#include <memory>

#include "platform/program_exit.h"

namespace refshift {

HeadlessBackend::HeadlessBackend(bool colour, bool mouse, int buttons) : colour_(colour) {
  mouse_.Reset(mouse, mouse ? buttons : 0);
}

void HeadlessBackend::Enqueue(const Event& e) {
  // Keep the script ordered by time; events at the same time keep their order.
  auto pos = std::upper_bound(script_.begin(), script_.end(), e.at,
                              [](std::uint64_t t, const Event& x) { return t < x.at; });
  script_.insert(pos, e);
}

void HeadlessBackend::PushKey(std::uint16_t code, std::uint64_t atMs) {
  Enqueue({atMs, Kind::kKey, code, 0, 0, 0});
}

void HeadlessBackend::PushText(std::string_view text) {
  for (unsigned char c : text) PushKey(c);
}

void HeadlessBackend::PushMouse(int heldMask, int column, int row, std::uint64_t atMs) {
  Enqueue({atMs, Kind::kMouse, 0, heldMask, column, row});
}

void HeadlessBackend::PushWheel(std::uint16_t code, int column, int row, std::uint64_t atMs) {
  Enqueue({atMs, Kind::kWheel, code, 0, column, row});
}

void HeadlessBackend::PushBreak(std::uint64_t atMs) { Enqueue({atMs, Kind::kBreak, 0, 0, 0, 0}); }

bool HeadlessBackend::ApplyDue() {
  bool any = false;
  while (!script_.empty() && script_.front().at <= now_) {
    const Event e = script_.front();
    script_.pop_front();
    any = true;
    switch (e.kind) {
      case Kind::kKey:
        keys_.push_back(e.code);
        break;
      case Kind::kMouse:
        if (mouse_.Present()) mouse_.Report(e.held, e.column, e.row);
        break;
      case Kind::kWheel:
        if (mouse_.Present()) mouse_.Wheel(e.code, e.column, e.row);
        break;
      case Kind::kBreak:
        break_ = true;
        break;
    }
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
  if (ApplyDue() || !keys_.empty() || break_) return !keys_.empty() || break_;
  if (script_.empty()) {
    if (timeoutMs < 0) {
      AppendExitOutput("headless: input script exhausted\n");
      EndProgram(kScriptExhausted);
    }
    now_ += static_cast<std::uint64_t>(timeoutMs);
    return false;
  }
  const std::uint64_t next = script_.front().at;
  if (timeoutMs >= 0 && next > now_ + static_cast<std::uint64_t>(timeoutMs)) {
    now_ += static_cast<std::uint64_t>(timeoutMs);
    return false;
  }
  now_ = std::max(now_, next);
  ApplyDue();
  return !keys_.empty() || break_;
}

bool HeadlessBackend::PopKey(std::uint16_t& code) {
  ApplyDue();
  if (keys_.empty()) return false;
  code = keys_.front();
  keys_.pop_front();
  return true;
}

bool HeadlessBackend::TakeBreak() {
  ApplyDue();
  const bool b = break_;
  break_ = false;
  return b;
}

HeadlessBackend& UseHeadlessBackend(bool colour, bool mouse, int buttons) {
  auto backend = std::make_unique<HeadlessBackend>(colour, mouse, buttons);
  HeadlessBackend& ref = *backend;
  SetBackend(std::move(backend));
  return ref;
}

}  // namespace refshift
