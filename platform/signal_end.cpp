/*
 * Discards the outputs in progress from inside a signal handler, then reports the signal from a
 * stack buffer.
 */
#include "platform/signal_end.h"

#include <climits>
#include <cstring>

#include "platform/replacing_output.h"
#include "platform/signals.h"

namespace refshift {

void ReportEndBySignal(int fd, const char* program, int sig) noexcept {
  // Asked before the discard, which clears the slots' flags: afterwards this would give nullptr.
  // The name's text stays in the slot.
  const char* notWritten = PendingOutputName();
  const char* leftBehind = DiscardPendingOutputs();
  char line[PATH_MAX + 128];
  const std::size_t length = EndedBySignalLine(line, sizeof line, program, sig, notWritten);
  WriteFully(fd, line, length);
  if (leftBehind != nullptr) {
    // The directory no longer lets the file go: it is said, and emptied.
    static const char kLeft[] = ": the temporary file could not be removed (emptied): ";
    WriteFully(fd, program, std::strlen(program));
    // Less one, as sizeof counts the closing NUL.
    WriteFully(fd, kLeft, sizeof kLeft - 1);
    WriteFully(fd, leftBehind, std::strlen(leftBehind));
    WriteFully(fd, "\n", 1);
  }
}

}  // namespace refshift
