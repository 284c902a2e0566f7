// The program: unit start-up in its fixed order, the session start, the main
// menu loop, the set-up dialog and the conversion run.
#pragma once

#include "platform/backend.h"

namespace refshift {

// Starts every unit over backend, in order (the user interface is a
// UiContext over it); shows nothing. Every unit starts from its initial
// state, so that a second call (the tests start each case this way) leaves
// nothing of the run before: no output waiting to be printed and no session
// file open. The backend must outlive the units: EndUnits ends them first.
void StartUnits(Backend& backend);
void EndUnits();
// The session from the first screen on. Never returns: the program ends
// through Quit, the halt of the set-up dialog, the final report, a fatal
// message or an error (all as ProgramEnd).
[[noreturn]] void RunSession();

}  // namespace refshift
