#include "platform/terminal_signals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/io_result.h"
#include "platform/program_exit.h"
#include "platform/replacing_output.h"
#include "platform/signal_end.h"
#include "platform/signals.h"
#include "platform/text_encoding.h"

namespace refshift {

namespace {

// The whole state of the terminal's signals and of the crash restore, in
// one object: the flags that the handlers set and the backend takes back,
// and what the crash handlers write and put back, prepared while the
// terminal is set up. The handlers reach it here, as a handler takes no
// argument; only flags of sig_atomic_t change while a handler may run.
struct SignalState {
  volatile std::sig_atomic_t termSignal = 0;
  volatile std::sig_atomic_t winch = 0;
  volatile std::sig_atomic_t tstp = 0;
  volatile std::sig_atomic_t cont = 0;
  volatile std::sig_atomic_t interrupt = 0;

  volatile std::sig_atomic_t fullScreen = 0;
  int restoreFd = -1;
  int termiosFd = -1;
  char restore[512] = {};
  std::size_t restoreLen = 0;
  // The terminal's own cursor shape, written on the way out once the
  // program has set a shape of its own; its length is set last (the shape
  // may become known while the program runs).
  char shapeReset[64] = {};
  volatile std::sig_atomic_t shapeResetLen = 0;
  volatile std::sig_atomic_t shapeSet = 0;
  struct termios savedTermios = {};
};

SignalState g_signals;

// How the program is named in the line that tells of a signal.
constexpr const char* kProgramLabel = "REFSHIFT";

void OnTerminate(int sig) {
  if (g_signals.termSignal == 0) g_signals.termSignal = sig;
  NoteSignal();
}
void OnWinch(int) {
  g_signals.winch = 1;
  NoteSignal();
}
void OnStop(int) {
  g_signals.tstp = 1;
  NoteSignal();
}
void OnContinue(int) {
  g_signals.cont = 1;
  NoteSignal();
}
void OnInterrupt(int) {
  g_signals.interrupt = 1;
  NoteSignal();
}

void WriteNow(const char* bytes, std::size_t length) {
  WriteFully(g_signals.restoreFd, bytes, length);
}

// Leaves the full screen at once: mouse reports off, attributes reset,
// cursor visible in the terminal's own shape, alternate screen left,
// terminal modes as they were found.
void RestoreTerminalNow() {
  if (!g_signals.fullScreen) return;
  g_signals.fullScreen = 0;
  WriteNow(g_signals.restore, g_signals.restoreLen);
  if (g_signals.shapeSet) {
    g_signals.shapeSet = 0;
    WriteNow(g_signals.shapeReset, static_cast<std::size_t>(g_signals.shapeResetLen));
  }
  int result;
  do {
    result = tcsetattr(g_signals.termiosFd, TCSANOW, &g_signals.savedTermios);
  } while (result != 0 && errno == EINTR);
  IgnoreResult(result,
               "a terminal that went away has no modes left to restore, and nothing "
               "could show the failure");
}

void OnCrash(int sig) {
  // Installed with SA_RESETHAND | SA_NODEFER: the default action is back,
  // and raising the signal again ends the process as it would have.
  RestoreTerminalNow();
  if (g_signals.restoreFd >= 0)
    ReportEndBySignal(g_signals.restoreFd, kProgramLabel, sig);
  else
    DiscardPendingOutputs();
  IgnoreResult(raise(sig), "the signal is a valid one");
}

void OnStdTerminate() {
  RestoreTerminalNow();
  std::abort();
}

bool Take(volatile std::sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

void TerminalSignals::Install() {
  IgnoreResult(OpenWakePipe(),
               "without the pipe a poll of the input still ends on a signal (poll is never "
               "restarted after a handler); only one that comes just before the wait is seen late");
  ClearSignalNote();
  for (volatile std::sig_atomic_t* flag : {&g_signals.termSignal, &g_signals.winch, &g_signals.tstp,
                                           &g_signals.cont, &g_signals.interrupt})
    *flag = 0;
  const auto install = [&](int sig, void (*handler)(int), int flags) {
    if (CatchSignal(sig, handler, flags, &oldActions_[sig])) installed_.emplace_back(sig, handler);
  };
  // A signal that ends the program, the break key and a stop interrupt a
  // read that waits (no SA_RESTART), so that they are acted on at once.
  for (int sig : TerminatingSignals()) install(sig, sig == SIGINT ? OnInterrupt : OnTerminate, 0);
  install(SIGTSTP, OnStop, 0);
  install(SIGWINCH, OnWinch, SA_RESTART);
  install(SIGCONT, OnContinue, SA_RESTART);
  for (int sig : CrashSignals()) install(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
  IgnoreWriteSignals(&oldPipe_, &oldFileSize_);
  oldTerminate_ = std::set_terminate(OnStdTerminate);
}

void TerminalSignals::Restore() {
  for (const auto& [sig, handler] : installed_) RestoreSignal(sig, handler, oldActions_[sig]);
  installed_.clear();
  RestoreSignal(SIGPIPE, SIG_IGN, oldPipe_);
  RestoreSignal(SIGXFSZ, SIG_IGN, oldFileSize_);
  std::set_terminate(oldTerminate_);
  CloseWakePipe();
}

int TerminatingSignal() { return g_signals.termSignal; }
void NoteTerminatingSignal(int sig) { OnTerminate(sig); }

bool TakeInterrupt() { return Take(g_signals.interrupt); }
bool TakeStop() { return Take(g_signals.tstp); }
bool TakeContinue() { return Take(g_signals.cont); }
bool TakeResize() { return Take(g_signals.winch); }

void StopProcess() {
  // Stop with the default action, then come back here on SIGCONT.
  struct sigaction dfl, mine;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  if (sigaction(SIGTSTP, &dfl, &mine) != 0) {
    // Without the default action in place the stop would come back here:
    // the program goes on unstopped.
    g_signals.cont = 0;
    return;
  }
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  // These fail only for an invalid argument.
  IgnoreResult(sigprocmask(SIG_UNBLOCK, &set, &old), "fails only for an invalid how");
  IgnoreResult(raise(SIGTSTP), "the signal is a valid one");
  IgnoreResult(sigprocmask(SIG_SETMASK, &old, nullptr), "fails only for an invalid how");
  IgnoreResult(sigaction(SIGTSTP, &mine, nullptr),
               "puts back the action that the kernel gave for this same signal above");
  g_signals.cont = 0;
}

void EndBySignal(int sig) {
  const char* pending = PendingOutputName();
  const std::string name = pending != nullptr ? DisplaySafe(pending) : std::string();
  char line[PATH_MAX + 128];
  const std::size_t length = EndedBySignalLine(line, sizeof line, kProgramLabel, sig,
                                               pending != nullptr ? name.c_str() : nullptr);
  AppendExitOutput(std::string_view(line, length));
  // A temporary file that its folder no longer lets go is emptied and named.
  if (const char* left = DiscardPendingOutputs()) {
    AppendExitOutput("REFSHIFT: the temporary file could not be removed (emptied): ");
    AppendExitName(left);
    AppendExitOutput("\n");
  }
  EndProgram(128 + sig);
}

void ArmCrashRestore(std::string_view leave, std::string_view shapeReset, int outFd, int inFd,
                     const struct termios& modes) {
  g_signals.restoreLen = std::min(leave.size(), sizeof g_signals.restore);
  std::memcpy(g_signals.restore, leave.data(), g_signals.restoreLen);
  SetCrashShapeReset(shapeReset);
  g_signals.shapeSet = 0;
  g_signals.restoreFd = outFd;
  g_signals.termiosFd = inFd;
  g_signals.savedTermios = modes;
}

void SetCrashShapeReset(std::string_view shapeReset) {
  // A handler that comes meanwhile writes no shape rather than half of one.
  g_signals.shapeResetLen = 0;
  // A sequence cut short would leave the terminal waiting for its end.
  if (shapeReset.size() > sizeof g_signals.shapeReset) return;
  std::memcpy(g_signals.shapeReset, shapeReset.data(), shapeReset.size());
  g_signals.shapeResetLen = static_cast<std::sig_atomic_t>(shapeReset.size());
}

void MarkFullScreen(bool shown) { g_signals.fullScreen = shown ? 1 : 0; }
void MarkCursorShapeSet(bool set) { g_signals.shapeSet = set ? 1 : 0; }
bool CursorShapeSet() { return g_signals.shapeSet != 0; }

}  // namespace refshift
