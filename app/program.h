// The program: unit start-up in its fixed order, the session start, the main
// menu loop, the set-up dialog and the conversion run.
#pragma once

namespace refshift {

// Starts every unit, in order; shows nothing. Needs a backend. Every unit
// starts from its initial state, so that a second call (the tests start each
// case this way) leaves nothing of the run before: no output waiting to be
// printed and no session file open.
void StartUnits();
// The session from the first screen on. Never returns: the program ends
// through Quit, the halt of the set-up dialog, the final report, a fatal
// message or an error (all as ProgramEnd).
[[noreturn]] void RunSession();

}  // namespace refshift
