#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/io_result.h"

namespace refshift {

namespace detail {
volatile std::sig_atomic_t g_signalNoted = 0;
}

namespace {

constexpr int kTerminating[] = {
    SIGTERM,   SIGHUP,  SIGINT,    SIGQUIT, SIGXCPU, SIGALRM,
    SIGUSR1,   SIGUSR2, SIGVTALRM, SIGPROF, SIGTRAP, SIGSYS,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kCrash[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

struct Named {
  int sig;
  const char* name;
};
constexpr Named kNames[] = {
    {SIGTERM, "SIGTERM"},     {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},
    {SIGXCPU, "SIGXCPU"},     {SIGALRM, "SIGALRM"}, {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},
#ifdef SIGPWR
    {SIGPWR, "SIGPWR"},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, "SIGSTKFLT"},
#endif
    {SIGSEGV, "SIGSEGV"},     {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},       {SIGPIPE, "SIGPIPE"}, {SIGXFSZ, "SIGXFSZ"},
};

int g_wake[2] = {-1, -1};
SignalService g_service = nullptr;

// Appends text to out at length, within size - 1; with safe, a control
// character as ^@ to ^_ or ^?, as DisplaySafe shows it.
void Append(char* out, std::size_t size, std::size_t& length, const char* text, bool safe) {
  for (const char* p = text; *p != '\0' && length + 1 < size; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!safe || (c >= 32 && c != 127)) {
      out[length++] = *p;
      continue;
    }
    out[length++] = '^';
    if (length + 1 < size) out[length++] = c == 127 ? '?' : static_cast<char>(c + 64);
  }
}

}  // namespace

std::span<const int> TerminatingSignals() {
  // The real-time signals end a process too; their numbers are known only
  // when the program runs.
  static const std::vector<int> all = [] {
    std::vector<int> v(std::begin(kTerminating), std::end(kTerminating));
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) v.push_back(sig);
    return v;
  }();
  return all;
}
std::span<const int> CrashSignals() { return kCrash; }

const char* SignalName(int sig) noexcept {
  for (const Named& n : kNames)
    if (n.sig == sig) return n.name;
  if (sig == SIGRTMIN) return "SIGRTMIN";
  if (sig == SIGRTMAX) return "SIGRTMAX";
  // "SIGRTMIN+3" for a real-time signal, "SIG" and the number for another.
  const bool realTime = sig > SIGRTMIN && sig < SIGRTMAX;
  static char other[24];
  char digits[12];
  int count = 0;
  unsigned value = sig < 0 ? 0u : static_cast<unsigned>(realTime ? sig - SIGRTMIN : sig);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && count < 11);
  std::size_t at = 0;
  for (const char* p = realTime ? "SIGRTMIN+" : "SIG"; *p != '\0'; ++p) other[at++] = *p;
  while (count > 0) other[at++] = digits[--count];
  other[at] = '\0';
  return other;
}

bool CatchSignal(int sig, void (*handler)(int), int flags, struct sigaction* old) {
  struct sigaction was;
  if (sigaction(sig, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) return false;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  return sigaction(sig, &sa, old) == 0;
}

void RestoreSignal(int sig, void (*handler)(int), const struct sigaction& old) {
  struct sigaction now;
  if (sigaction(sig, nullptr, &now) != 0) return;
  if ((now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == handler) {
    IgnoreResult(sigaction(sig, &old, nullptr),
                 "the old action was read from the kernel for this same signal, so it is taken");
  }
}

void IgnoreWriteSignals(struct sigaction oldPipe[1], struct sigaction oldFileSize[1]) {
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  constexpr std::string_view kWhy =
      "sigaction fails only for a signal that cannot be caught or a bad address, and neither "
      "holds here";
  IgnoreResult(sigaction(SIGPIPE, &ignore, oldPipe), kWhy);
  IgnoreResult(sigaction(SIGXFSZ, &ignore, oldFileSize), kWhy);
}

std::size_t EndedBySignalLine(char* out, std::size_t size, const char* program, int sig,
                              const char* notWritten) noexcept {
  if (size == 0) return 0;
  std::size_t length = 0;
  Append(out, size, length, program, false);
  Append(out, size, length, ": ended by ", false);
  Append(out, size, length, SignalName(sig), false);
  if (notWritten != nullptr) {
    Append(out, size, length, "; ", false);
    Append(out, size, length, notWritten, true);
    Append(out, size, length, " was not written", false);
  }
  // The line end even when the name was cut.
  if (length + 1 >= size) length = size - 2;
  out[length++] = '\n';
  out[length] = '\0';
  return length;
}

AllSignalsBlocked::AllSignalsBlocked() noexcept {
  sigset_t all;
  sigfillset(&all);
  IgnoreResult(pthread_sigmask(SIG_BLOCK, &all, &old_), "fails only for an invalid how");
}

AllSignalsBlocked::~AllSignalsBlocked() {
  IgnoreResult(pthread_sigmask(SIG_SETMASK, &old_, nullptr), "fails only for an invalid how");
}

void WriteFully(int fd, const char* text, std::size_t size) noexcept {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, text + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void NoteSignal() noexcept {
  detail::g_signalNoted = 1;
  if (g_wake[1] < 0) return;
  const int saved = errno;
  const char c = 0;
  IgnoreResult(write(g_wake[1], &c, 1),
               "a full pipe already wakes the wait; the note above stands either way");
  errno = saved;
}

void ClearSignalNote() {
  // The note first: a signal that comes while the pipe is emptied is noted
  // again.
  detail::g_signalNoted = 0;
  if (g_wake[0] < 0) return;
  char sink[64];
  while (read(g_wake[0], sink, sizeof sink) > 0) {
  }
}

void SetSignalService(SignalService service) { g_service = service; }

void ActOnNotedSignals() {
  if (!SignalNoted()) return;
  if (g_service != nullptr)
    g_service();
  else
    ClearSignalNote();
}

IoStatus OpenWakePipe() {
  if (g_wake[0] >= 0) return {};
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) == 0) return {};
  const IoError error{errno, "making the wake pipe"};
  g_wake[0] = g_wake[1] = -1;
  return error;
}

void CloseWakePipe() {
  for (int& fd : g_wake) {
    if (fd >= 0) IgnoreResult(close(fd), "the pipe carries only wake-ups: nothing is lost");
    fd = -1;
  }
}

int WakeFd() { return g_wake[0]; }

namespace {

// Acts on noted signals, then waits until fd is ready for events or a
// signal comes. False when the wait ended without fd being ready: the
// caller acts and waits again. Without the wake pipe nothing is waited for.
bool AwaitActingOnSignals(int fd, short events) {
  ActOnSignals();
  const int wake = g_wake[0];
  if (wake < 0) return true;
  pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
  const int n = poll(fds, 2, -1);
  if (n < 0) return errno != EINTR;
  if (fds[0].revents == 0) {
    // Only the pipe: a note to act on (or a byte left without one).
    if (!SignalNoted()) ClearSignalNote();
    return false;
  }
  return true;
}

}  // namespace

ssize_t ReadActingOnSignals(int fd, void* buffer, std::size_t size) {
  for (;;) {
    if (!AwaitActingOnSignals(fd, POLLIN)) continue;
    const ssize_t got = read(fd, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

ssize_t WriteActingOnSignals(int fd, const void* buffer, std::size_t size) {
  for (;;) {
    if (!AwaitActingOnSignals(fd, POLLOUT)) continue;
    // A pipe or a device ready for writing takes PIPE_BUF bytes at least
    // without waiting: no more, so that a signal that comes from here on
    // finds the write ended, not waiting for room.
    std::size_t now = size;
    struct stat info;
    if (now > PIPE_BUF && WakeFd() >= 0 && fstat(fd, &info) == 0 && !S_ISREG(info.st_mode))
      now = PIPE_BUF;
    const ssize_t done = write(fd, buffer, now);
    if (done < 0 && errno == EINTR) continue;
    return done;
  }
}

}  // namespace refshift
