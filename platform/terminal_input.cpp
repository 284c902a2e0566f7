#include "platform/terminal_input.h"

#include <langinfo.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/signals.h"
#include "platform/terminal_signals.h"

namespace refshift {

std::uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

KeyDecoderOptions DecoderOptionsFor(std::string_view term) {
  const char* codeset = nl_langinfo(CODESET);
  KeyDecoderOptions options;
  options.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  options.shiftedFunctionKeys = term.starts_with("linux") || term.starts_with("rxvt");
  return options;
}

void TerminalInput::Start(int fd, const KeyDecoderOptions& options, bool mouse) {
  fd_ = fd;
  decoder_ = KeyDecoder(options);
  keys_.clear();
  mouse_.Reset(mouse, mouse ? 3 : 0);
  break_ = false;
}

bool TerminalInput::Apply(const std::vector<InputEvent>& events) {
  bool any = false;
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputEvent::Kind::kKey:
        keys_.push_back(e.code);
        any = true;
        break;
      case InputEvent::Kind::kMouse:
        if (mouse_.Present()) {
          mouse_.Report(e.held, std::min(e.column, 255), std::min(e.row, 255));
          any = true;
        }
        break;
      case InputEvent::Kind::kWheel:
        if (mouse_.Present()) {
          mouse_.Wheel(e.code, std::min(e.column, 255), std::min(e.row, 255));
          any = true;
        }
        break;
      case InputEvent::Kind::kBreak:
        break_ = true;
        any = true;
        break;
    }
  }
  return any;
}

bool TerminalInput::Read(int waitMs) {
  std::vector<InputEvent> events;
  if (decoder_.Pending()) {
    const std::uint64_t now = MonotonicMs();
    const std::uint64_t due = decoder_.Deadline();
    const int untilDue = due > now ? static_cast<int>(due - now) : 0;
    if (waitMs < 0 || untilDue < waitMs) waitMs = untilDue;
  }
  pollfd fds[2] = {{fd_, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
  const int n = poll(fds, WakeFd() >= 0 ? 2 : 1, waitMs);
  if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    char buffer[4096];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), MonotonicMs(), events);
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal has gone: as if it had hung up.
      NoteTerminatingSignal(SIGHUP);
    }
  }
  decoder_.Expire(MonotonicMs(), events);
  return Apply(events);
}

bool TerminalInput::PopKey(std::uint16_t& code) {
  if (keys_.empty()) return false;
  code = keys_.front();
  keys_.pop_front();
  return true;
}

bool TerminalInput::TakeBreak() {
  const bool b = break_;
  break_ = false;
  return b;
}

}  // namespace refshift
