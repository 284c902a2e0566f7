// Ending the program. EndProgram unwinds to main (as a ProgramEnd), where the
// terminal is restored and only then the collected output is printed.
#pragma once

#include <string>
#include <string_view>

namespace refshift {

struct ProgramEnd {
  int code;
};

[[noreturn]] void EndProgram(int code);

// Text to print on the standard output once the terminal is restored, as
// UTF-8. Everything the program "writes to the standard output" while the
// full screen is up is collected here.
void AppendExitOutput(std::string_view utf8);
// A name or text in the locale's encoding (a file name as it is on disk),
// to be printed as it is, its control characters shown visibly.
void AppendExitName(std::string_view bytes);
// What was collected, all of it as it was appended.
const std::string& ExitOutput();
// What was collected for the terminal: the UTF-8 text through forLocale
// (which puts it in the locale's own characters), the names as they are.
std::string ExitOutputFor(std::string (*forLocale)(std::string_view utf8));
void ClearExitOutput();

// The run time's input/output error: "Runtime error N ..." and exit code N.
// What failed (an operation and a file name) is printed as a name.
[[noreturn]] void RuntimeError(int errorNumber, std::string_view what);

}  // namespace refshift
