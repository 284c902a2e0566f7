// The conversion itself: the progress window and line counter, the line
// loop over the MEDLINE file, and the final report. Ends the program.
#pragma once

namespace refshift {

// Expects the session's files open and its names, input type and subject
// set. Never returns: ends with exit code 0 after the report, or with the
// run time's error report on an input/output error.
[[noreturn]] void RunConversion();
[[noreturn]] void FinalReport();

// The report's 18 lines written to the standard output (exposed for tests).
void WriteReport();

}  // namespace refshift
