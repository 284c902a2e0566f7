#include "platform/terminal_input.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/io_result.h"
#include "platform/signals.h"
#include "platform/terminal_signals.h"
#include "platform/text_encoding.h"

namespace refshift {

std::uint64_t MonotonicMs() {
  timespec ts;
  IgnoreResult(clock_gettime(CLOCK_MONOTONIC, &ts), "the monotonic clock is always there");
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

KeyDecoderOptions DecoderOptionsFor(std::string_view term) {
  KeyDecoderOptions options;
  // Keys beyond ASCII are taken as UTF-8 under every locale, as the
  // converter takes its subject: a terminal sends UTF-8 under LANG=C too.
  options.utf8 = true;
  options.shiftedFunctionKeys = term.starts_with("linux") || term.starts_with("rxvt");
  return options;
}

void TerminalInput::Start(int fd, const TerminalInputOptions& options) {
  fd_ = fd;
  escapeBeforeKey_ = options.escapeBeforeKey;
  decoder_ = KeyDecoder(options.decoder);
  replies_ = ShapeReplies();
  if (options.shapeAsked) replies_.Expect();
  shapeTold_ = false;
  queue_.Reset(options.mouse, 3);
}

bool TerminalInput::Apply(const std::vector<InputEvent>& events) {
  bool any = false;
  for (const InputEvent& e : events) any = queue_.Apply(e) || any;
  return any;
}

void TerminalInput::Decode(std::string_view bytes, std::uint64_t nowMs,
                           std::vector<InputEvent>& events) {
  if (escapeBeforeKey_) {
    // Each ESC before a printable character other than [ and O ends a piece,
    // which the decoder resolves at once: the ESC is a lone Esc.
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[i + 1]);
      if (bytes[i] != '\x1b' || next < 0x20 || next > 0x7e || next == '[' || next == 'O') {
        ++i;
        continue;
      }
      decoder_.Feed(bytes.substr(0, i + 1), nowMs, events);
      decoder_.Expire(decoder_.Deadline(), events);
      bytes.remove_prefix(i + 1);
      i = 0;
    }
  }
  decoder_.Feed(bytes, nowMs, events);
}

void TerminalInput::Take(std::string_view bytes, std::uint64_t nowMs,
                         std::vector<InputEvent>& events) {
  if (!replies_.Awaited() && !replies_.Holding()) {
    Decode(bytes, nowMs, events);
    return;
  }
  std::string keys;
  replies_.Take(bytes, keys);
  // Bytes held back go to the decoder with the time they came, so that a
  // lone Esc among them is resolved as if it had gone there at once.
  if (replies_.Holding()) heldAt_ = nowMs;
  if (!keys.empty()) Decode(keys, nowMs, events);
}

std::optional<int> TerminalInput::TakeShape() {
  if (shapeTold_ || !replies_.Shape()) return std::nullopt;
  shapeTold_ = true;
  return replies_.Shape();
}

void TerminalInput::DrainAnswers() {
  // The rest of an answer that has begun is a write of the terminal's away.
  constexpr std::uint64_t kRestMs = 20;
  const std::uint64_t end = MonotonicMs() + kRestMs;
  std::vector<InputEvent> events;
  while (replies_.Awaited()) {
    const std::uint64_t now = MonotonicMs();
    const int wait = replies_.Holding() && now < end ? static_cast<int>(end - now) : 0;
    pollfd fd = {fd_, POLLIN, 0};
    if (poll(&fd, 1, wait) <= 0 || (fd.revents & POLLIN) == 0) break;
    char buffer[4096];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    Take(std::string_view(buffer, static_cast<std::size_t>(got)), MonotonicMs(), events);
  }
  Apply(events);
}

bool TerminalInput::Read(int waitMs) {
  std::vector<InputEvent> events;
  if (decoder_.Pending() || replies_.Holding()) {
    const std::uint64_t now = MonotonicMs();
    const std::uint64_t due =
        replies_.Holding() ? heldAt_ + KeyDecoder::kEscapeTimeoutMs : decoder_.Deadline();
    const int untilDue = due > now ? static_cast<int>(due - now) : 0;
    if (waitMs < 0 || untilDue < waitMs) waitMs = untilDue;
  }
  pollfd fds[2] = {{fd_, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
  const int n = poll(fds, WakeFd() >= 0 ? 2 : 1, waitMs);
  if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    char buffer[4096];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      Take(std::string_view(buffer, static_cast<std::size_t>(got)), MonotonicMs(), events);
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal has gone: as if it had hung up.
      NoteTerminatingSignal(SIGHUP);
    }
  }
  // The start of what looked like an answer, with nothing after it in time,
  // was typed: it goes to the decoder as it came.
  if (replies_.Holding() && MonotonicMs() >= heldAt_ + KeyDecoder::kEscapeTimeoutMs) {
    std::string keys;
    replies_.Release(keys);
    Decode(keys, heldAt_, events);
  }
  decoder_.Expire(MonotonicMs(), events);
  return Apply(events);
}

}  // namespace refshift
