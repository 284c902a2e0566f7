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
const std::string& ExitOutput();
void ClearExitOutput();

// The run time's input/output error: "Runtime error N ..." and exit code N.
[[noreturn]] void RuntimeError(int errorNumber, std::string_view what);

}  // namespace refshift
