// refshift: converts citation downloads into TVA import files, interactively.

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/program.h"
#include "platform/backend.h"
#include "platform/glyph_colour_map.h"
#include "platform/program_exit.h"
#include "platform/standard_descriptors.h"
#include "platform/terminal_backend.h"
#include "platform/text_encoding.h"

namespace {

constexpr const char* kUsage = "Usage: refshift [--help | --version]\n";

constexpr const char* kHelp =
    "Usage: refshift [--help | --version]\n"
    "\n"
    "Converts a citation download (MEDLINE, RIS, Web of Science, BibTeX,\n"
    "EndNote or PubMed XML; its start tells which) into a TVA file for import\n"
    "into a TAVI database, and views text files. It runs full screen in a\n"
    "terminal of at least 80 x 24 and takes no arguments. Its file picker walks\n"
    "into folders; the import file is made in the directory it was started in.\n"
    "For scripts and large jobs use refshift-convert.\n";

// Prints text on the standard output (--help, --version, the report at the
// end); a write that fails (a full disk) is an error, never a success.
int PrintText(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return 0;
  const int err = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "refshift: writing the standard output: %s\n", std::strerror(err));
  return err < 256 ? err : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace refshift;
  // Nothing the program opens may become its standard input or output.
  if (!OpenStandardDescriptors().ok()) return 1;
  if (argc > 1) {
    const std::string arg = argv[1];
    if (argc == 2 && arg == "--help") return PrintText(kHelp);
    if (argc == 2 && arg == "--version") return PrintText("refshift 1.1\n");
    // The first argument that is not allowed: after a --help or --version,
    // the one that follows it.
    const bool lone = arg == "--help" || arg == "--version";
    std::fprintf(stderr,
                 "refshift: takes no arguments (got '%s'); for batch conversion use "
                 "refshift-convert\n%s",
                 DisplaySafe(argv[lone ? 2 : 1]).c_str(), kUsage);
    return 2;
  }

  std::setlocale(LC_ALL, "");
  StartResult<std::unique_ptr<Backend>> made = MakeTerminalBackend();
  if (!made.ok()) {
    std::fprintf(stderr, "refshift: %s\n", made.error().message.c_str());
    return 1;
  }
  // The terminal, with the cell display it shows; the units run over it.
  const std::unique_ptr<Backend> backend = std::move(made.value());

  int code = 0;
  try {
    StartUnits(*backend);
    RunSession();
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  EndUnits();
  backend->Shutdown();
  // The report and messages in the terminal's own character set.
  const int written = PrintText(ExitOutputFor(TextForLocale));
  return code != 0 ? code : written;
}
