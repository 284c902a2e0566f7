#include "platform/terminal_backend.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/signals.h"
#include "platform/terminal_display.h"
#include "platform/terminal_input.h"
#include "platform/terminal_signals.h"

namespace refshift {

namespace {

// Full updates at most this often unless forced.
constexpr std::uint64_t kMinPresentMs = 16;

class TerminalBackend final : public Backend {
 public:
  ~TerminalBackend() override { Shutdown(); }

  StartStatus Start(const TerminalOptions& options);

  void Present(bool force) override;
  std::uint64_t NowMs() override { return MonotonicMs(); }
  void Sleep(int ms) override;
  void Pump() override;
  bool WaitInput(int timeoutMs) override;
  bool PopKey(std::uint16_t& code) override { return input_.Queue().PopKey(code); }
  void FlushKeys() override { input_.Queue().FlushKeys(); }
  MouseDriver& Mouse() override { return input_.Queue().Mouse(); }
  bool Colour() const override { return display_.Colour(); }
  void Bell() override;
  void Flash() override;
  bool TakeBreak() override;
  void ActOnSignals() override { Service(true); }
  void Shutdown() override;

  // Deals with what the signal handlers noted; ends the program on a
  // terminating signal when mayEnd is set.
  void Service(bool mayEnd);

 private:
  void Suspend();
  // Reads input (at most waitMs); the cursor shape the terminal told goes to
  // the display.
  bool ReadInput(int waitMs);
  // Before the terminal is given back: an answer to the shape question
  // that has already come is taken.
  void TakeLateAnswers();

  bool active_ = false;
  TerminalSignals signals_;
  TerminalDisplay display_{Display()};
  TerminalInput input_;
  std::uint64_t lastPresent_ = 0;
};

TerminalBackend* g_active = nullptr;

StartStatus TerminalBackend::Start(const TerminalOptions& options) {
  if (StartStatus checked = display_.Check(options.inputFd, options.outputFd, options.term);
      !checked.ok())
    return checked;
  // Handlers first: ncurses installs its own only where none is set.
  signals_.Install();
  if (StartStatus started = display_.Start(); !started.ok()) {
    signals_.Restore();
    return started;
  }
  active_ = true;
  g_active = this;
  TerminalInputOptions input;
  input.decoder = DecoderOptionsFor(display_.Term());
  input.decoder.csiPIsF1 = display_.Traits().f1IsCsiP;
  input.mouse = display_.ReportsMouse();
  input.escapeBeforeKey = display_.Traits().escapeBeforeKey;
  input.shapeAsked = display_.AskedForShape();
  input_.Start(options.inputFd, input);
  input_.SetPlace(display_.Place());
  return {};
}

bool TerminalBackend::ReadInput(int waitMs) {
  const bool any = input_.Read(waitMs);
  if (const std::optional<int> shape = input_.TakeShape()) display_.TellUsersShape(*shape);
  return any;
}

void TerminalBackend::TakeLateAnswers() {
  input_.DrainAnswers();
  if (const std::optional<int> shape = input_.TakeShape()) display_.TellUsersShape(*shape);
}

void TerminalBackend::Suspend() {
  TakeLateAnswers();
  display_.Leave();
  StopProcess();
  display_.Return();
  input_.SetPlace(display_.Place());
  lastPresent_ = NowMs();
}

void TerminalBackend::Service(bool mayEnd) {
  if (!active_) return;
  ClearSignalNote();
  if (const int sig = TerminatingSignal(); sig != 0) {
    detail::g_signalNoted = 1;  // stays noted until the program has ended
    if (mayEnd) EndBySignal(sig);
  }
  InputQueue& queue = input_.Queue();
  if (TakeInterrupt()) queue.NoteBreak();
  // A break stays noted until it is taken, for loops that read no keys.
  if (queue.BreakPending()) detail::g_signalNoted = 1;
  if (TakeStop()) Suspend();
  if (TakeContinue()) {
    display_.Continued();
    input_.SetPlace(display_.Place());
    lastPresent_ = NowMs();
  }
  if (TakeResize()) {
    display_.Resized();
    input_.SetPlace(display_.Place());
    lastPresent_ = NowMs();
  }
}

void TerminalBackend::Present(bool force) {
  if (!active_) return;
  if (SignalNoted()) Service(false);
  const std::uint64_t now = NowMs();
  if (!force && !display_.FullRedrawDue() && now - lastPresent_ < kMinPresentMs) return;
  display_.Draw();
  lastPresent_ = now;
}

void TerminalBackend::Pump() {
  if (!active_) return;
  Service(true);
  ReadInput(0);
  Service(true);
  Present(false);
}

bool TerminalBackend::WaitInput(int timeoutMs) {
  if (!active_) return false;
  // A resize that changes the rows in use ends the wait too: the windows
  // have to follow it.
  const int rows = Display().Rows();
  Service(true);
  Present(true);
  const std::uint64_t start = NowMs();
  for (;;) {
    if (input_.Queue().HasKeys()) return true;
    if (input_.Queue().BreakPending() || Display().Rows() != rows) return false;
    int wait = -1;
    if (timeoutMs >= 0) {
      const std::uint64_t elapsed = NowMs() - start;
      if (elapsed >= static_cast<std::uint64_t>(timeoutMs)) {
        ReadInput(0);
        Service(true);
        return input_.Queue().HasKeys();
      }
      wait = timeoutMs - static_cast<int>(elapsed);
    }
    const bool any = ReadInput(wait);
    Service(true);
    if (any) return input_.Queue().HasKeys();
  }
}

void TerminalBackend::Sleep(int ms) {
  if (!active_) return;
  Service(true);
  Present(true);
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(std::max(ms, 0));
  for (;;) {
    const std::uint64_t now = NowMs();
    if (now >= end) break;
    ReadInput(static_cast<int>(end - now));
    Service(true);
  }
}

void TerminalBackend::Bell() {
  if (active_) display_.Bell();
}

void TerminalBackend::Flash() {
  if (active_) display_.Flash();
}

bool TerminalBackend::TakeBreak() {
  if (TakeInterrupt()) input_.Queue().NoteBreak();
  return input_.Queue().TakeBreak();
}

void TerminalBackend::Shutdown() {
  if (!active_) return;
  active_ = false;
  TakeLateAnswers();
  display_.Stop();
  signals_.Restore();
  if (g_active == this) g_active = nullptr;
}

}  // namespace

StartResult<std::unique_ptr<Backend>> MakeTerminalBackend(const TerminalOptions& options) {
  if (g_active != nullptr) return StartError{"the terminal is already in use"};
  auto backend = std::make_unique<TerminalBackend>();
  if (StartStatus started = backend->Start(options); !started.ok()) return started.error();
  return std::unique_ptr<Backend>(std::move(backend));
}

}  // namespace refshift
