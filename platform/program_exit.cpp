/*
 * Gathers the exit text in one process-wide buffer, noting which spans are names so that locale
 * conversion can pass them by, and ends the program by throwing ProgramEnd.
 */
#include "platform/program_exit.h"

#include <cstring>
#include <utility>
#include <vector>

#include "platform/text_encoding.h"

namespace refshift {

namespace {

struct Collected {
  std::string text;
  // Where the names lie in text: start and length.
  std::vector<std::pair<std::size_t, std::size_t>> names;
};

Collected& Output() {
  static Collected collected;
  return collected;
}

}  // namespace

void EndProgram(int code) { throw ProgramEnd{code}; }

void AppendExitOutput(std::string_view utf8) { Output().text.append(utf8); }

void AppendExitName(std::string_view bytes) {
  Collected& c = Output();
  const std::string shown = DisplaySafe(bytes);
  // Recorded before the append, while the text's size is still the name's start: "xyz" after "ab"
  // gives (2, 3).
  c.names.emplace_back(c.text.size(), shown.size());
  c.text += shown;
}

const std::string& ExitOutput() { return Output().text; }

std::string ExitOutputFor(std::string (*forLocale)(std::string_view utf8)) {
  const Collected& c = Output();
  const std::string_view text = c.text;
  std::string out;
  std::size_t at = 0;
  // Spans lie in ascending order because text is only appended; "abxyz!" with (2, 3) converts "ab"
  // and "!" but copies "xyz" unchanged.
  for (const auto& [start, length] : c.names) {
    out += forLocale(text.substr(at, start - at));
    out += text.substr(start, length);
    at = start + length;
  }
  out += forLocale(text.substr(at));
  return out;
}

// Both go together: a span left past the end of shorter text would make substr throw.
void ClearExitOutput() {
  Output().text.clear();
  Output().names.clear();
}

void RuntimeError(int errorNumber, std::string_view what) {
  AppendExitOutput("Runtime error " + std::to_string(errorNumber) + ": ");
  AppendExitName(what);
  AppendExitOutput(std::string(" (") + std::strerror(errorNumber) + ")\n");
  EndProgram(errorNumber);
}

}  // namespace refshift
