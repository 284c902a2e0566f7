// The terminal backend's signals and the restoring of the terminal on a
// crash. The handlers only set a flag and note the signal (NoteSignal, which
// wakes a wait through the wake pipe); the backend acts on the flags when it
// next looks. The crash handlers (SIGSEGV and the others of CrashSignals,
// and std::terminate) put the terminal back at once, with write(2) and
// tcsetattr only, from what ArmCrashRestore prepared.
//
// SIGINT is the break key; the other terminating signals end the program
// (EndBySignal). SIGTSTP asks for a suspend, SIGCONT for the full screen
// again, SIGWINCH for a redraw at the new size.
#pragma once

#include <termios.h>

#include <csignal>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

namespace refshift {

// Installs and takes back the handlers (the old actions are kept here).
class TerminalSignals {
 public:
  // Opens the wake pipe and clears every flag first.
  void Install();
  // Puts back the old actions of the signals whose handlers are still ours
  // (one that was replaced since stays), and closes the wake pipe.
  void Restore();

 private:
  struct sigaction oldActions_[NSIG] = {};
  struct sigaction oldPipe_ = {}, oldFileSize_ = {};
  // The signals caught, each with the handler put in place.
  std::vector<std::pair<int, void (*)(int)>> installed_;
  std::terminate_handler oldTerminate_ = nullptr;
};

// The first terminating signal that has arrived (the break key excluded),
// or 0. It stays until the program has ended.
int TerminatingSignal();
// Notes a terminating signal as its handler does (a terminal that has gone
// is noted as SIGHUP).
void NoteTerminatingSignal(int sig);

// Each takes back its flag and tells whether it was set: the break key
// (SIGINT), a stop (SIGTSTP), a continue (SIGCONT), a resize (SIGWINCH).
bool TakeInterrupt();
bool TakeStop();
bool TakeContinue();
bool TakeResize();

// Stops the process with the default action of SIGTSTP and returns when it
// is continued (the continue it brings is taken back).
void StopProcess();

// Ends the program with exit code 128 + sig: the line that tells of it
// ("REFSHIFT: ended by SIGTERM") is printed once the terminal is restored,
// and an import file in progress is not left behind (it goes as the program
// unwinds).
[[noreturn]] void EndBySignal(int sig);

// --- crash restore -----------------------------------------------------------

// Prepares what a crash writes to outFd to leave the full screen (leave:
// mouse reports off, attributes reset, cursor visible, alternate screen
// left; shapeReset: the terminal's own cursor shape, written only while the
// program's own is set) and the terminal modes it puts back on inFd. A line
// that tells of the crash goes to outFd as well.
void ArmCrashRestore(std::string_view leave, std::string_view shapeReset, int outFd, int inFd,
                     const struct termios& modes);
// The terminal's own cursor shape, once it is known after ArmCrashRestore.
void SetCrashShapeReset(std::string_view shapeReset);
// Whether the full screen is shown: a crash restores the terminal only then.
void MarkFullScreen(bool shown);
// Whether the program's own cursor shape is set.
void MarkCursorShapeSet(bool set);
bool CursorShapeSet();

}  // namespace refshift
