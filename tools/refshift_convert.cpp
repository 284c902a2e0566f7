// refshift-convert: the MEDLINE conversion without the full screen. Reads a
// MEDLINE download (a file or the standard input) and writes the TAVI import
// file (a file or the standard output), byte for byte as the interactive
// program writes it for the same input and subject.

#include <getopt.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "convert/conversion.h"
#include "convert/string_helpers.h"
#include "platform/replacing_output.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"
#include "platform/text_encoding.h"
#include "platform/text_file.h"

namespace {

using namespace refshift;

constexpr const char* kProgram = "refshift-convert";
constexpr const char* kVersion = "1.1";
constexpr int kUsageError = 2;
constexpr std::size_t kMaxSubject = 30;

// ---------------------------------------------------------------------------
// Signals: any terminating signal takes the progress line away, removes the
// temporary file of the output, says in one line what happened and ends the
// program with 128 + the signal; a crash signal then takes its default
// action. No half-written file is left beside the output.

volatile sig_atomic_t progressDue = 0;
volatile sig_atomic_t progressWidth = 0;  // of the progress line shown, or 0

void OnEndingSignal(int sig) {
  if (progressWidth > 0) {
    char blank[128];
    const std::size_t width = std::min(static_cast<std::size_t>(progressWidth), sizeof blank - 2);
    blank[0] = '\r';
    std::memset(blank + 1, ' ', width);
    blank[width + 1] = '\r';
    WriteFully(2, blank, width + 2);
  }
  const char* notWritten = PendingOutputName();
  DiscardPendingOutputs();
  char line[PATH_MAX + 128];
  const std::size_t length = EndedBySignalLine(line, sizeof line, kProgram, sig, notWritten);
  WriteFully(2, line, length);
  for (int crash : CrashSignals())
    if (crash == sig) std::raise(sig);  // installed with SA_RESETHAND
  _exit(128 + sig);
}

void OnProgressTimer(int) { progressDue = 1; }

void InstallCleanupHandlers() {
  struct sigaction old;
  for (int sig : TerminatingSignals()) CatchSignal(sig, OnEndingSignal, 0, &old);
  for (int sig : CrashSignals()) CatchSignal(sig, OnEndingSignal, SA_RESETHAND | SA_NODEFER, &old);
  // A write to a pipe without a reader, or past the file-size limit, fails
  // with EPIPE or EFBIG and is reported as any other write error.
  struct sigaction oldPipe, oldFileSize;
  IgnoreWriteSignals(&oldPipe, &oldFileSize);
}

// ---------------------------------------------------------------------------
// Messages

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
               DisplaySafe(message).c_str(), kProgram);
  std::exit(kUsageError);
}

[[noreturn]] void Fail(int errorNumber, const std::string& what) {
  DiscardPendingOutputs();
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, DisplaySafe(what).c_str(),
               std::strerror(errorNumber));
  std::exit(errorNumber > 0 && errorNumber < 256 ? errorNumber : 1);
}

// After --help or --version: a write that failed (a full disk) is an error,
// never a success.
int EndPrinting() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    Fail(errno != 0 ? errno : EIO, "writing the standard output");
  return 0;
}

void PrintHelp() {
  std::printf(
      "Usage: %s [-s SUBJECT] [-o OUTPUT] [-q] [--keep-bytes] [INPUT]\n"
      "Converts a MEDLINE download into a TAVI import (TVA) file.\n"
      "\n"
      "  INPUT            the MEDLINE file; the standard input when absent or \"-\"\n"
      "  -o, --output=OUTPUT\n"
      "                   the import file; the standard output when absent or \"-\"\n"
      "  -s, --subject=SUBJECT\n"
      "                   subject added to every record as its SU field\n"
      "                   (at most %zu characters; leading and trailing blanks removed)\n"
      "  -q, --quiet      no report and no progress on the standard error\n"
      "      --keep-bytes write the input's bytes unchanged: UTF-8 lines are not\n"
      "                   decoded into code page 437, a byte-order mark is kept,\n"
      "                   the subject is written as given (at most 30 bytes)\n"
      "      --help       show this help and exit\n"
      "      --version    show the version and exit\n"
      "\n"
      "A line that is UTF-8 with characters beyond ASCII is written in code page\n"
      "437, which the database reads; a character that code page 437 lacks becomes\n"
      "its plain form (n for an n with an acute accent, \" for curly quotes, (C)\n"
      "for the copyright sign) or \"?\". Every other line passes byte for byte;\n"
      "--keep-bytes passes them all.\n"
      "\n"
      "The import file is written under a temporary name beside OUTPUT and takes\n"
      "OUTPUT's name only when the conversion has succeeded; an OUTPUT that is\n"
      "the INPUT, or that may not be written, is refused. Exit status: 0 on\n"
      "success, 1 when OUTPUT is the INPUT, 2 for a wrong command line, the error\n"
      "number when opening, reading or writing failed, 128 + the signal when a\n"
      "signal ended it.\n",
      kProgram, kMaxSubject);
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// ---------------------------------------------------------------------------
// Progress on the standard error, while it is a terminal: at most ten times a
// second, driven by a timer so that the line loop only tests a flag.

struct Progress {
  bool enabled = false;
  int shownWidth = 0;

  timer_t timer{};
  bool timerMade = false;

  // The timer rings on a real-time signal of its own, so that SIGALRM from
  // outside ends the program as any other terminating signal.
  void Start() {
    enabled = ::isatty(2) == 1;
    if (!enabled) return;
    struct sigaction old;
    CatchSignal(SIGRTMIN, OnProgressTimer, SA_RESTART, &old);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGRTMIN;
    timerMade = timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
    if (!timerMade) return;
    itimerspec every{};
    every.it_interval.tv_nsec = 100000000;
    every.it_value.tv_nsec = 100000000;
    timer_settime(timer, 0, &every, nullptr);
  }

  void Show(std::int64_t lineCount) {
    progressDue = 0;
    shownWidth = std::fprintf(stderr, "\r%s: processing line %lld", kProgram,
                              static_cast<long long>(lineCount)) -
                 1;
    std::fflush(stderr);
    progressWidth = shownWidth;
  }

  void Stop() {
    if (!enabled) return;
    if (timerMade) timer_delete(timer);
    timerMade = false;
    progressWidth = 0;
    if (shownWidth > 0) std::fprintf(stderr, "\r%*s\r", shownWidth, "");
    std::fflush(stderr);
    enabled = false;
  }
};

// ---------------------------------------------------------------------------
// The output: the standard output, or a file written through ReplacingOutput.

void OpenOutput(TextWriter& writer, ReplacingOutput& file, const std::string& name) {
  if (name.empty() || name == "-") {
    writer.OpenStandardOutput();
    return;
  }
  if (const auto error = file.Open(name, writer)) Fail(error->errorNumber, error->what);
}

// The input is never overwritten: not through a second name, a symbolic
// link or a redirected standard input or output.
void RefuseSameFile(const TextReader& reader, const std::string& inputName,
                    const std::string& outputName) {
  const bool toStdout = outputName.empty() || outputName == "-";
  if (toStdout ? !IsSameFile(reader.Descriptor(), 1) : !IsSameFile(reader.Descriptor(), outputName))
    return;
  const std::string output = toStdout ? std::string("the standard output") : outputName;
  const std::string input = inputName == "-" ? std::string("the standard input") : inputName;
  std::fprintf(stderr, "%s: %s is the input file %s; nothing was written\n", kProgram,
               DisplaySafe(output).c_str(), DisplaySafe(input).c_str());
  std::exit(1);
}

// The report as the interactive program prints it, its lines that tell what
// the run did.
void PrintReport(const ConversionState& state, std::string_view subjectGiven,
                 const std::string& inputName, const std::string& outputName) {
  for (const ReportLine& line : ReportLines(state, subjectGiven, inputName, outputName)) {
    std::fprintf(stderr, "%.*s%s\n", static_cast<int>(line.label.size()), line.label.data(),
                 DisplaySafe(line.text).c_str());
  }
  const std::string shortened = ShortenedReportLine(state);
  if (!shortened.empty()) std::fprintf(stderr, "%s\n", shortened.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing the program opens (its temporary file) may become its standard
  // input or output.
  if (!OpenStandardDescriptors()) return 1;
  std::setlocale(LC_ALL, "");
  InitCaseMap();

  std::string subject;
  std::string outputName;
  bool quiet = false;
  bool keepBytes = false;
  enum { kHelp = 256, kVersionOption, kKeepBytes };
  static const option longOptions[] = {{"subject", required_argument, nullptr, 's'},
                                       {"output", required_argument, nullptr, 'o'},
                                       {"quiet", no_argument, nullptr, 'q'},
                                       {"keep-bytes", no_argument, nullptr, kKeepBytes},
                                       {"help", no_argument, nullptr, kHelp},
                                       {"version", no_argument, nullptr, kVersionOption},
                                       {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":s:o:q", longOptions, nullptr)) != -1;) {
    switch (c) {
      case 's':
        subject = optarg;
        break;
      case 'o':
        outputName = optarg;
        break;
      case 'q':
        quiet = true;
        break;
      case kKeepBytes:
        keepBytes = true;
        break;
      case kHelp:
        PrintHelp();
        return EndPrinting();
      case kVersionOption:
        std::printf("%s %s\n", kProgram, kVersion);
        return EndPrinting();
      case ':':
        UsageError(std::string("option requires an argument -- '") +
                   (optopt ? std::string(1, static_cast<char>(optopt)) : argv[optind - 1]) + "'");
      default:
        UsageError(optopt ? std::string("invalid option -- '") + static_cast<char>(optopt) + "'"
                          : std::string("unrecognized option '") + argv[optind - 1] + "'");
    }
  }
  if (argc - optind > 1) UsageError("only one INPUT file may be given");
  const std::string inputArg = optind < argc ? argv[optind] : "-";

  const std::string_view trimmed = TrimBlanks(subject);
  // The subject as the import file holds it: in code page 437, as the line
  // editor of the interactive program gives it, decoded from the locale's
  // encoding through the same table as the typed keys; a byte that the
  // locale does not decode (any byte above 127 under LANG=C) stays as it is.
  // With --keep-bytes it keeps its bytes, as the input's lines do, so that a
  // UTF-8 import file holds no code page 437 subject.
  const std::string subjectText = keepBytes ? std::string(trimmed) : LocaleToCp437(trimmed);
  if (subjectText.size() > kMaxSubject) {
    UsageError("the subject is longer than " + std::to_string(kMaxSubject) +
               (keepBytes ? " bytes" : " characters"));
  }

  ConversionState state;
  state.InputType = kMedlineInputType;
  state.SubjectText = subjectText;
  state.KeepBytes = keepBytes;

  ConversionInput reader;
  if (inputArg == "-") {
    reader.OpenStandardInput();
  } else if (const int err = reader.Open(inputArg)) {
    Fail(err, "opening " + inputArg);
  }

  RefuseSameFile(reader, inputArg, outputName);

  InstallCleanupHandlers();
  TextWriter writer;
  ReplacingOutput outputFile;
  OpenOutput(writer, outputFile, outputName);
  state.Input = &reader;
  state.Output = &writer;

  Progress progress;
  if (!quiet) progress.Start();
  try {
    ConvertLines(state, [&progress](std::int64_t n) {
      if (progressDue) progress.Show(n);
    });
    progress.Stop();
    FinishImportFile(state);
    reader.Close();
    writer.Close();
    outputFile.Commit();
  } catch (const IoError& e) {
    progress.Stop();
    Fail(e.errorNumber, e.what);
  }

  if (!quiet) PrintReport(state, trimmed, inputArg, outputName.empty() ? "-" : outputName);
  return 0;
}
