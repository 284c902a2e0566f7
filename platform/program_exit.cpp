#include "platform/program_exit.h"

#include <cstring>

namespace refshift {

namespace {
std::string& Output() {
  static std::string text;
  return text;
}
}  // namespace

void EndProgram(int code) { throw ProgramEnd{code}; }

void AppendExitOutput(std::string_view utf8) { Output().append(utf8); }
const std::string& ExitOutput() { return Output(); }
void ClearExitOutput() { Output().clear(); }

void RuntimeError(int errorNumber, std::string_view what) {
  std::string line = "Runtime error " + std::to_string(errorNumber);
  line += ": ";
  line += what;
  line += " (";
  line += std::strerror(errorNumber);
  line += ")\n";
  AppendExitOutput(line);
  EndProgram(errorNumber);
}

}  // namespace refshift
