#include "app/conversion_run.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "app/session.h"
#include "convert/citation_reader.h"
#include "convert/string_helpers.h"
#include "platform/program_exit.h"
#include "platform/replacing_output.h"
#include "textwin/screen_kit.h"
#include "textwin/window_stack.h"

namespace refshift {

namespace {

void Line(std::string_view cp437) { StdoutWriteLine(cp437); }

constexpr int kProgressTop = 18, kProgressLeft = 4;

// Ends the program on a failure of the input or the import file, the import
// file given up, saying what was left of it.
[[noreturn]] void ConversionFailed(const IoError& e) {
  const std::string left = DiscardSessionOutput();
  RuntimeError(e.errorNumber, e.what + left);
}

}  // namespace

LineCounter::LineCounter() : place_(DisplaySurface()) {
  const int column = kProgressLeft + kCounterColumn, row = kProgressTop + kCounterRow;
  place_.SetOrigin(column, row);
  place_.SetClip(Rect{column, row, kDisplayColumns, row});
}

void LineCounter::Show(std::int64_t n) {
  if (n <= 0) return;
  char digits[20];  // a 64-bit count has at most 19
  const int length =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
  place_.Text(1, 1, kProgressAttr, std::string_view(digits, static_cast<std::size_t>(length)));
}

void WriteReport() {
  Session& s = TheSession();
  const ConversionState& c = s.conversion;
  const std::string rule(78, static_cast<char>(205));
  Line(rule);
  Line(std::string("REFSHIFT ") + static_cast<char>(179) + " Final Report");
  Line(rule);
  Line("");
  Line("           TVA file is now ready for import into a TAVI database.");
  Line("");
  Line("");
  // The texts are CP437 (a number, the input type, the typed subject) but
  // the names, which are as they are on disk, with the whole path.
  for (const ReportLine& line : ReportLines(c, c.subjectText.view(), AbsolutePath(s.inputFileName),
                                            AbsolutePath(s.outputFileName))) {
    StdoutWrite(line.label);
    if (line.fileName)
      StdoutWriteName(line.text);
    else
      StdoutWrite(line.text);
    StdoutWrite("\r\n");
  }
  Line(ShortenedReportLine(c));
  Line("");
  Line("Contents of TVA file may be added to TAVI via the ASCII Import option on");
  Line("the Maintenance sub-menu. ");
  Line("");
}

void FinalReport() {
  Session& s = TheSession();
  try {
    FinishImportFile(s.conversion);
    s.inputFile.Close();
    s.outputFile.Close();
  } catch (const IoError& e) {
    ConversionFailed(e);
  }
  if (const IoStatus committed = s.outputPlace.Commit(); !committed.ok())
    ConversionFailed(committed.error());
  CloseTopWindows(OpenWindowCount());
  ClearScreen();
  CursorNormal();
  WriteReport();
  CursorNormal();
  EndProgram(0);
}

void RunConversion() {
  Session& s = TheSession();
  OpenWindow({.top = kProgressTop, .left = kProgressLeft, .height = 3, .width = 30}, kProgressBox);
  WriteAt(1, 1, "Processing line: ");
  CursorHidden();
  LineCounter counter;
  try {
    // Between batches of lines: the counter at the line about to be read,
    // the terminal brought up to date every kHookEvery lines (and at the
    // first, shown at once: the read of it may wait).
    ConvertLines(s.conversion, [&counter](std::int64_t count) {
      counter.Show(count);
      if (count == 1 || count % kHookEvery == 0) PresentScreen(count == 1);
      // A terminating signal or the break key ends the run here, a stop
      // suspends it; the reader acts on them too while a line is read.
      ActOnSignalsAndBreak();
    });
  } catch (const IoError& e) {
    counter.Show(s.conversion.lineCount);  // the line that failed
    ConversionFailed(e);
  } catch (const InputFormatError& e) {
    // A download that cannot be read on: no import file, and a line that
    // says where.
    const std::string left = DiscardSessionOutput();
    CloseTopWindows(OpenWindowCount());
    ClearScreen();
    CursorNormal();
    AppendExitOutput("REFSHIFT  Execution halted. ");
    AppendExitName(s.inputFileName);
    AppendExitOutput(", line " + LongToText(s.conversion.lineCount) + ": ");
    AppendExitName(e.message + left);
    AppendExitOutput("; nothing was written\n");
    EndProgram(1);
  } catch (const ProgramEnd&) {
    DiscardSessionOutput();
    throw;
  }
  counter.Show(s.conversion.lineCount);
  PresentScreen(true);
  FinalReport();
}

}  // namespace refshift
