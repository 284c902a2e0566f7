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
#include <optional>
#include <string>
#include <string_view>

#include "convert/citation_conversion.h"
#include "convert/citation_reader.h"
#include "convert/conversion.h"
#include "convert/input_kind.h"
#include "convert/string_helpers.h"
#include "platform/io_result.h"
#include "platform/replacing_output.h"
#include "platform/signal_end.h"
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
  ReportEndBySignal(2, kProgram, sig);
  for (int crash : CrashSignals())
    if (crash == sig)  // installed with SA_RESETHAND
      IgnoreResult(std::raise(sig), "the signal is a valid one; _exit follows if it returns");
  _exit(128 + sig);
}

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

ReplacingOutput* theOutput = nullptr;  // the output in progress, for Fail

[[noreturn]] void Fail(int errorNumber, const std::string& what) {
  const IoStatus discarded = theOutput != nullptr ? theOutput->Discard() : IoStatus();
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, DisplaySafe(what).c_str(),
               std::strerror(errorNumber));
  if (!discarded.ok()) {
    // Not removed (its directory became read-only): said, with its name.
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, DisplaySafe(discarded.error().what).c_str(),
                 std::strerror(discarded.error().errorNumber));
  }
  std::exit(errorNumber > 0 && errorNumber < 256 ? errorNumber : 1);
}

// The first control character of the subject as the import file would
// hold it (C0, DEL, and C1 in a UTF-8 subject; in code page 437 the bytes
// 128 to 159 are letters), named as "^M", "^?" or "U+0085"; empty when
// there is none. A control character would break the record's line.
std::string ControlCharacterIn(std::string_view subject) {
  const auto caret = [](char32_t c) {
    return std::string{'^', c == 0x7F ? '?' : static_cast<char>(c + 64)};
  };
  if (IsValidUtf8(subject)) {
    for (std::size_t at = 0; at < subject.size();) {
      const Utf8Step step = DecodeUtf8Char(subject.substr(at));
      at += step.length;
      if (step.cp < 0x20 || step.cp == 0x7F) return caret(step.cp);
      if (step.cp >= 0x80 && step.cp <= 0x9F) {
        char name[8];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(step.cp));
        return name;
      }
    }
    return {};
  }
  for (const char c : subject) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return caret(byte);
  }
  return {};
}

// An option as it was typed: the argument that getopt was at.
std::string OptionAsTyped(char** argv, int index) {
  return index > 0 && argv[index - 1] != nullptr ? std::string(argv[index - 1]) : std::string();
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
      "Usage: %s [-s SUBJECT] [-o OUTPUT] [-q] [--keep-bytes]\n"
      "       [--line-fields] [--from KIND] [INPUT]\n"
      "Converts a citation download (MEDLINE, RIS, Web of Science, BibTeX, EndNote\n"
      "or PubMed XML) into a TAVI import (TVA) file.\n"
      "\n"
      "  INPUT            the download; the standard input when absent or \"-\"\n"
      "  -o, --output=OUTPUT\n"
      "                   the import file; the standard output when absent or \"-\"\n"
      "  -s, --subject=SUBJECT\n"
      "                   subject added to every record as its SU field\n"
      "                   (at most %zu characters; leading and trailing blanks removed)\n"
      "  -q, --quiet      no report and no progress on the standard error\n"
      "      --keep-bytes write the input's bytes unchanged: UTF-8 lines are not\n"
      "                   decoded into code page 437, a byte-order mark is kept,\n"
      "                   the subject is written as given (at most 30 bytes);\n"
      "                   the other kinds' text is written as UTF-8\n"
      "      --line-fields\n"
      "                   MEDLINE by the rules of the older downloads, each line\n"
      "                   into a field of its own: an indented line continues the\n"
      "                   title or the abstract whatever its tag, text past 70\n"
      "                   characters is cut instead of going on in the next field\n"
      "                   (for comparing with import files made by them)\n"
      "      --from=KIND  read INPUT as KIND: medline, ris, wos, bibtex, endnote or\n"
      "                   pubmed-xml (without it, the start of INPUT tells)\n"
      "      --help       show this help and exit\n"
      "      --version    show the version and exit\n"
      "\n"
      "A line that is UTF-8 with characters beyond ASCII is written in code page\n"
      "437, which the database reads; a character that code page 437 lacks becomes\n"
      "its plain form (n for an n with an acute accent, \" for curly quotes, (C)\n"
      "for the copyright sign) or \"?\". Every other line passes byte for byte;\n"
      "--keep-bytes passes them all. The other kinds are decoded field by field\n"
      "(UTF-8, else Windows-1252) and written the same way.\n"
      "\n"
      "A download that is not empty but gives no record is told on the standard\n"
      "error (\"no record found in INPUT\"); the exit status stays 0.\n"
      "\n"
      "OUTPUT is opened as the shell's \">\" opens it, before anything is converted;\n"
      "the import file is written under a temporary name beside the file it\n"
      "replaces and takes its name only when the conversion has succeeded. An\n"
      "OUTPUT that is the INPUT, that may not be written or whose directory may\n"
      "not be written is refused. Exit status: 0 on success, 1 when OUTPUT is the\n"
      "INPUT or INPUT cannot be read as its kind (XML that is not well formed),\n"
      "2 for a wrong command line or subject, the error number when\n"
      "opening, reading or writing failed (so 1 and 2 are also EPERM and ENOENT),\n"
      "128 + the signal when a signal ended it.\n",
      kProgram, kMaxSubject);
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// ---------------------------------------------------------------------------
// Progress on the standard error, while it is a terminal: at most ten times a
// second, on the clock of the conversion's hook, which runs between batches
// of lines and before every read that may wait. No timer signal: every
// signal a user can send keeps its own meaning.

struct Progress {
  bool enabled = false;
  int shownWidth = 0;
  std::int64_t nextShow = 0;  // in ns of CLOCK_MONOTONIC

  static constexpr std::int64_t kEvery = 100'000'000;

  static std::int64_t Now() {
    timespec now{};
    IgnoreResult(clock_gettime(CLOCK_MONOTONIC, &now), "the monotonic clock is always there");
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  }

  void Start() {
    enabled = ::isatty(2) == 1;
    nextShow = Now() + kEvery;
  }

  void Tick(std::int64_t lineCount) {
    if (!enabled) return;
    const std::int64_t now = Now();
    if (now < nextShow) return;
    nextShow = now + kEvery;
    shownWidth = std::fprintf(stderr, "\r%s: processing line %lld", kProgram,
                              static_cast<long long>(lineCount)) -
                 1;
    std::fflush(stderr);
    progressWidth = shownWidth;
  }

  void Stop() {
    if (!enabled) return;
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
  // A FIFO is waited for as ">" waits for its reader.
  if (const IoStatus opened = file.Open(name, writer, FifoReader::kWait); !opened.ok())
    Fail(opened.error().errorNumber, opened.error().what);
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
void PrintReport(const ConversionState& state, std::string_view subjectWritten,
                 const std::string& inputName, const std::string& outputName) {
  for (const ReportLine& line : ReportLines(state, subjectWritten, inputName, outputName)) {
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
  if (!OpenStandardDescriptors().ok()) return 1;
  std::setlocale(LC_ALL, "");

  std::string subject;
  std::string outputName;
  bool quiet = false;
  bool keepBytes = false;
  bool lineFields = false;
  bool outputGiven = false;
  std::optional<InputKind> forcedKind;
  enum { kHelp = 256, kVersionOption, kKeepBytes, kLineFields, kFrom };
  static const option longOptions[] = {{"subject", required_argument, nullptr, 's'},
                                       {"output", required_argument, nullptr, 'o'},
                                       {"quiet", no_argument, nullptr, 'q'},
                                       {"keep-bytes", no_argument, nullptr, kKeepBytes},
                                       {"line-fields", no_argument, nullptr, kLineFields},
                                       {"from", required_argument, nullptr, kFrom},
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
        outputGiven = true;
        break;
      case 'q':
        quiet = true;
        break;
      case kKeepBytes:
        keepBytes = true;
        break;
      case kLineFields:
        lineFields = true;
        break;
      case kFrom:
        forcedKind = InputKindOfWord(optarg);
        if (!forcedKind) {
          UsageError("unknown kind '" + std::string(optarg) + "' for --from (" +
                     std::string(kInputKindWords) + ")");
        }
        break;
      case kHelp:
        PrintHelp();
        return EndPrinting();
      case kVersionOption:
        std::printf("%s %s\n", kProgram, kVersion);
        return EndPrinting();
      case ':': {
        // A long option is named as typed; a short one by its letter.
        const std::string typed = OptionAsTyped(argv, optind);
        if (typed.rfind("--", 0) == 0) UsageError("option '" + typed + "' requires an argument");
        UsageError(std::string("option requires an argument -- '") + static_cast<char>(optopt) +
                   "'");
      }
      default: {
        const std::string typed = OptionAsTyped(argv, optind);
        if (typed.rfind("--", 0) == 0) {
          // optopt holds the option's value when the option exists and took
          // an argument it does not allow, 0 when no option has that name.
          UsageError(optopt != 0 ? "option '" + typed + "' doesn't allow an argument"
                                 : "unrecognized option '" + typed + "'");
        }
        UsageError(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
      }
    }
  }
  if (outputGiven && outputName.empty())
    UsageError("the output name is empty (\"-\" is the standard output)");
  if (argc - optind > 1) UsageError("only one INPUT file may be given");
  const std::string inputArg = optind < argc ? argv[optind] : "-";

  const std::string_view trimmed = TrimBlanks(subject);
  if (const std::string control = ControlCharacterIn(trimmed); !control.empty())
    UsageError("the subject holds the control character " + control);
  // The subject as the import file holds it: in code page 437, decoded by
  // the rule of the line editor of the interactive program under every
  // locale (UTF-8 when it is valid UTF-8, a character that code page 437
  // cannot write left out; any other bytes as code page 437), so that the
  // same text gives the same SU line from both. With --keep-bytes it keeps
  // its bytes, as the input's lines do, so that a UTF-8 import file holds no
  // code page 437 subject.
  std::string leftOut;
  const std::string subjectText =
      keepBytes ? std::string(trimmed)
                : std::string(TrimBlanks(TypedTextToCp437(trimmed, &leftOut)));
  if (subjectText.size() > kMaxSubject) {
    UsageError(keepBytes ? "the subject is longer than " + std::to_string(kMaxSubject) + " bytes"
                         : "the subject makes " + std::to_string(subjectText.size()) +
                               " characters in the import file (a character that code page 437 "
                               "lacks counts as its plain form); at most " +
                               std::to_string(kMaxSubject) + " fit");
  }
  if (!leftOut.empty()) {
    std::fprintf(stderr, "%s: code page 437 cannot write \"%s\" of the subject; it is left out\n",
                 kProgram, DisplaySafe(leftOut).c_str());
  }

  ConversionState state;
  state.inputType = kMedlineInputType;
  state.subjectText = subjectText;
  state.keepBytes = keepBytes;
  state.lineFields = lineFields;

  // A standard stream that was closed at start is not read or written as
  // /dev/null: that would make an empty import file, or lose one.
  const bool toStdout = outputName.empty() || outputName == "-";
  if (inputArg == "-" && WasClosedAtStart(0)) Fail(EBADF, "reading the standard input");
  if (toStdout && WasClosedAtStart(1)) Fail(EBADF, "writing the standard output");

  ConversionInput reader;
  if (inputArg == "-") {
    reader.OpenStandardInput();
  } else if (const IoStatus opened = reader.Open(inputArg); !opened.ok()) {
    Fail(opened.error().errorNumber, opened.error().what);
  }

  RefuseSameFile(reader, inputArg, outputName);

  InstallCleanupHandlers();
  TextWriter writer;
  ReplacingOutput outputFile;
  theOutput = &outputFile;
  OpenOutput(writer, outputFile, outputName);
  state.input = &reader;
  state.output = &writer;

  // The kind the start of the input tells, unless --from gave one.
  Detection detected;
  try {
    detected = DetectConversionKind(reader);
  } catch (const IoError& e) {
    Fail(e.errorNumber, e.what);
  }
  state.inputType = InputKindName(forcedKind.value_or(detected.kind));
  state.inputHasText = !detected.empty;

  Progress progress;
  if (!quiet) progress.Start();
  try {
    ConvertLines(state, [&progress](std::int64_t n) { progress.Tick(n); });
    progress.Stop();
    FinishImportFile(state);
    reader.Close();
    writer.Close();
  } catch (const IoError& e) {
    progress.Stop();
    Fail(e.errorNumber, e.what);
  } catch (const InputFormatError& e) {
    progress.Stop();
    DiscardPendingOutputs();
    std::fprintf(stderr, "%s: %s: line %lld: %s; nothing was written\n", kProgram,
                 DisplaySafe(inputArg == "-" ? "the standard input" : inputArg).c_str(),
                 static_cast<long long>(state.lineCount), DisplaySafe(e.message).c_str());
    return 1;
  }
  if (const IoStatus committed = outputFile.Commit(); !committed.ok())
    Fail(committed.error().errorNumber, committed.error().what);

  if (state.recordCount == 0 && !detected.empty) {
    std::fprintf(stderr, "%s: no record found in %s\n", kProgram,
                 DisplaySafe(inputArg == "-" ? "the standard input" : inputArg).c_str());
  }
  // The report shows the subject as the records hold it (what code page 437
  // could not write left out, a plain form for a character it lacks), in
  // the encoding the subject came in: UTF-8 for a UTF-8 subject, else the
  // locale's; with --keep-bytes its bytes are what was written.
  const std::string subjectWritten = keepBytes              ? subjectText
                                     : IsValidUtf8(trimmed) ? Cp437ToUtf8(subjectText)
                                                            : Cp437ToLocale(subjectText);
  if (!quiet) PrintReport(state, subjectWritten, inputArg, outputName.empty() ? "-" : outputName);
  return 0;
}
