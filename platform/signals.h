// The signals that end the programs, the note that one has come, and the
// line that tells of it.
//
// Both programs end cleanly on every catchable signal whose default action
// ends a process (TerminatingSignals). SIGPIPE and SIGXFSZ are ignored
// instead, so that a write to a pipe without a reader, or past the file-size
// limit, fails with EPIPE or EFBIG and is reported as any other write error.
// A signal that was ignored when the program started stays ignored (nohup, a
// job started in the background).
//
// Handlers that only note a signal (NoteSignal) are installed without
// SA_RESTART: the signal interrupts a read that waits, and the reader acts on
// it (ActOnSignals) before it reads on.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <span>

#include "platform/io_result.h"

namespace refshift {

// SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2,
// SIGVTALRM, SIGPROF, SIGTRAP, SIGSYS, SIGPWR and SIGSTKFLT (where the
// system has them), then the real-time signals SIGRTMIN to SIGRTMAX.
std::span<const int> TerminatingSignals();
// SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL: their handlers clean up and
// raise the signal again for its default action.
std::span<const int> CrashSignals();

// "SIGTERM"; "SIGRTMIN", "SIGRTMIN+3" and "SIGRTMAX" for the real-time
// signals; "SIG" and the number for a signal without a name here.
// Async-signal-safe (the text of a number lives in a static buffer).
const char* SignalName(int sig) noexcept;

// Installs handler for sig with flags (sigaction's), keeping the old action
// in old. False, with nothing changed, when sig was ignored (SIG_IGN) at the
// time: such a signal stays ignored.
bool CatchSignal(int sig, void (*handler)(int), int flags, struct sigaction* old);

// Puts old back as the action of sig, but only while handler is still the
// one in place: a handler that someone installed since stays.
void RestoreSignal(int sig, void (*handler)(int), const struct sigaction& old);

// Holds back every signal in this thread while it lives: for changes that a
// handler must never see half made, and for starting threads, which inherit
// the mask and so take no signals (they stay with the program's own thread).
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() noexcept;
  ~AllSignalsBlocked();
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// Sets SIGPIPE and SIGXFSZ to be ignored, keeping their old actions.
void IgnoreWriteSignals(struct sigaction oldPipe[1], struct sigaction oldFileSize[1]);

// The line that tells how the program ended, with its line end:
// "PROGRAM: ended by SIGTERM; NAME was not written\n", the part after the
// signal's name only when notWritten is set. Control characters of the name
// are shown as ^@ to ^_ and ^? (as DisplaySafe shows them). Written into out (cut at size - 1,
// NUL-terminated); gives the length. Async-signal-safe.
std::size_t EndedBySignalLine(char* out, std::size_t size, const char* program, int sig,
                              const char* notWritten) noexcept;
// Writes the whole text to fd, as far as it goes. Async-signal-safe.
void WriteFully(int fd, const char* text, std::size_t size) noexcept;

// --- noting and acting on a signal -------------------------------------------

namespace detail {
extern volatile std::sig_atomic_t g_signalNoted;
}

// For handlers: notes that a signal wants acting on and wakes a wait for
// input (the wake pipe). Keeps errno.
void NoteSignal() noexcept;
// Whether a signal is noted and not yet acted on. Cheap enough for every
// line of a long loop.
inline bool SignalNoted() { return detail::g_signalNoted != 0; }
// Takes the note back, and empties the wake pipe (the service does this
// when it acts).
void ClearSignalNote();

// What acting on a noted signal means to the program: set by the part that
// installs the handlers (it may end the program by throwing). Null: the
// note is only taken back.
using SignalService = void (*)();
void SetSignalService(SignalService service);
// Calls the service when a signal is noted.
void ActOnNotedSignals();
inline void ActOnSignals() {
  if (SignalNoted()) ActOnNotedSignals();
}

// The wake pipe: a byte is written to it with every note, so that a poll on
// it together with an input ends when a signal comes. OpenWakePipe makes it
// (or gives why it cannot); CloseWakePipe closes it. WakeFd: its read end, or
// -1.
IoStatus OpenWakePipe();
void CloseWakePipe();
int WakeFd();

// Reads at most size bytes of fd like read(2), acting on noted signals
// before it waits and whenever a signal interrupts the wait (with the wake
// pipe open, a poll on fd and the pipe waits, so that no signal that comes
// just before the read leaves it waiting). Gives what read gives, never
// EINTR.
ssize_t ReadActingOnSignals(int fd, void* buffer, std::size_t size);
// Writes at most size bytes to fd like write(2), acting on noted signals in
// the same way: a pipe whose reader reads nothing keeps the write waiting
// only until a signal comes. Gives what write gives, never EINTR.
ssize_t WriteActingOnSignals(int fd, const void* buffer, std::size_t size);

}  // namespace refshift
