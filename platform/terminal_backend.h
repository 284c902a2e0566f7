// The backend on a real terminal, over ncursesw: the cell display shown with
// the glyphs of its CP437 characters and the 16-colour palette (or as
// monochrome attributes), keys and mouse reports read from the terminal and
// decoded by the key decoder, resizing, suspending and the restoring of the
// terminal on every way out, crashes included. It puts together the
// terminal's signals (platform/terminal_signals), the display
// (platform/terminal_display, with platform/glyph_colour_map) and the input
// reader (platform/terminal_input), and acts on the signals between their
// steps.
//
// Signals: SIGINT is the break key; on the program's own terminal Ctrl-C
// sends it, and Ctrl-Z sends SIGTSTP. The other terminating signals (see
// platform/signals.h) end the program with exit code 128 + signal at the next
// wait or Pump, the next ActOnSignals or the next read of a file, after
// a line that tells of it ("REFSHIFT: ended by SIGTERM"). SIGTSTP restores
// the terminal and stops; SIGCONT brings the full screen back as it was.
// SIGWINCH redraws for the new size.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/io_result.h"

namespace refshift {

struct TerminalOptions {
  int inputFd = 0;   // the terminal's keys are read from here
  int outputFd = 1;  // and the screen written here
  std::string term;  // terminal type; empty: $TERM
};

// Starts full-screen mode on the terminal of the standard input and output
// (setlocale has been called). When there is no usable terminal or it is
// smaller than kMinTerminalColumns x kMinTerminalRows (80 x 24,
// platform/terminal_display.h), the reason instead, one line without the
// program's name, for the standard error (the caller exits with code 1). The
// reason for a terminal too small fits on one of its lines after
// kErrorPrefixRoom columns.
StartResult<std::unique_ptr<Backend>> MakeTerminalBackend(const TerminalOptions& options = {});

}  // namespace refshift
