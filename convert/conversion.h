// The state of one conversion run and the line loop that drives it. The
// interactive program and the batch converter both run the loop here, so that
// they write the same import file for the same input and subject.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/import_record.h"
#include "convert/medline_parser.h"
#include "convert/string_helpers.h"
#include "platform/bounded_string.h"
#include "platform/text_encoding.h"
#include "platform/text_file.h"

namespace refshift {

inline constexpr std::string_view kMedlineInputType = "MEDLINE";

// The most bytes of an input line that are read: the first 255 characters of
// a UTF-8 line take at most four bytes each (a longer line is judged and
// decoded by these bytes alone). Without decoding, 255.
inline constexpr std::size_t kUtf8LineBytes = Utf8LineBytes(kMaxText);

struct ConversionState {
  ImportRecord Record;            // the pending output record
  BoundedString<2> LastTag;       // tag of the last AU, TI, AB, MH or SO line; "DU" after a flush
  std::int64_t RecordCount = 0;   // records written to the import file
  BoundedString<30> SubjectText;  // written into every record when not empty
  BoundedString<255> InputType;   // "MEDLINE" is the only type that is converted
  std::int64_t LineCount = 0;     // input lines read so far
  TextReader* Input = nullptr;    // the MEDLINE download
  TextWriter* Output = nullptr;   // the import file
  // The input's bytes reach the parser unchanged. Otherwise a line that is
  // valid UTF-8 and holds a character beyond ASCII is decoded into CP437
  // first (ParseReadLine), and a UTF-8 byte-order mark at the start of the
  // input is dropped.
  bool KeepBytes = false;
};

// The conversion loop with the parse of each line as parse(medline, line).
template <typename BeforeRead, typename Parse>
void ConvertLinesWith(ConversionState& state, BeforeRead&& beforeRead, Parse&& parse) {
  state.LineCount = 0;
  TextReader& input = *state.Input;
  const bool medline = IsMedline(state.InputType);
  input.MarkLines(kTagDashElsewhere);
  // The end test before each read also serves the parser, which asks for the
  // end of the input right after the line it handles: nothing is read between.
  bool atEnd = input.AtEnd();
  // The lines that lie well inside the read buffer are taken as a run, the
  // others one by one.
  TextReader::LineRun run = input.BeginRun();
  std::int64_t count = 0;  // LineCount, counted here so that no line waits for the last
  // A UTF-8 line may need more bytes than characters; the parser cuts every
  // line to its 255 characters.
  constexpr std::size_t maxLen = kUtf8LineBytes;
  try {
    while (!atEnd) {
      state.LineCount = ++count;
      beforeRead(state.LineCount);
      TextReader::ScannedLine line;
      if (!TextReader::NextOfRun(run, maxLen, line)) {
        input.EndRun(run);
        line = input.ReadLineScanned(maxLen);
        run = input.BeginRun();
      }
      atEnd = line.atEnd;
      parse(medline, line);
    }
  } catch (...) {
    input.EndRun(run);  // the reader is where the loop stopped
    throw;
  }
  input.EndRun(run);
}

// Runs the conversion loop until the input is at its end: for each line, the
// end-of-input test, LineCount + 1, beforeRead(LineCount) (where the
// interactive program shows the counter), reading the line (at most 255
// characters) and ParseLine. Sets LineCount to 0 first. IoError passes
// through. beforeRead is any callable taking the count (a lambda, a
// std::function); as a template parameter it costs no call per line.
template <typename BeforeRead>
void ConvertLines(ConversionState& state, BeforeRead&& beforeRead) {
  ConvertLinesWith(state, beforeRead, [&state](bool medline, const TextReader::ScannedLine& line) {
    ParseReadLine(state, medline, line);
  });
}

// The same loop without a callback, with the parser in the loop.
void ConvertAllLines(ConversionState& state);
inline void ConvertLines(ConversionState& state) { ConvertAllLines(state); }

// Writes the closing "**" line of the import file. A record still pending is
// not written.
void FinishImportFile(ConversionState& state);

// A line of the final report that tells what the run did: a label of 34
// characters that ends in ": ", and the text that follows it.
struct ReportLine {
  std::string_view label;
  std::string text;
  bool fileName;  // the text names a file as it is on disk
};
// The six such lines, in their order: the input type, the lines processed,
// the subject (subject, or "None." when SubjectText is empty), the input
// file, the import file and the records written.
std::array<ReportLine, 6> ReportLines(const ConversionState& state, std::string_view subject,
                                      std::string_view inputName, std::string_view outputName);

}  // namespace refshift
