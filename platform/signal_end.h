// What a program does as a signal ends it, the same in both programs: the
// output in progress given up (its temporary file removed) and the line that
// tells of it, from inside a signal handler.
#pragma once

namespace refshift {

// Gives up every output in progress and writes to fd the line that tells of
// the signal ("PROGRAM: ended by SIGTERM; NAME was not written"), and, where
// a temporary file could not be removed, a second line that names it (it was
// emptied). Async-signal-safe: for handlers.
void ReportEndBySignal(int fd, const char* program, int sig) noexcept;

}  // namespace refshift
