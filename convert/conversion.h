// The state of one conversion run and the line loop that drives it. The
// interactive program and the batch converter both run the loop here, so that
// they write the same import file for the same input and subject.
#pragma once

#include <cstdint>
#include <string>

#include "convert/import_record.h"
#include "convert/medline_parser.h"
#include "platform/bounded_string.h"
#include "platform/text_file.h"

namespace refshift {

inline constexpr std::string_view kMedlineInputType = "MEDLINE";

struct ConversionState {
  ImportRecord Record;            // the pending output record
  BoundedString<2> LastTag;       // tag of the last AU, TI, AB, MH or SO line; "DU" after a flush
  std::int32_t RecordCount = 0;   // records written to the import file
  BoundedString<30> SubjectText;  // written into every record when not empty
  BoundedString<255> InputType;   // "MEDLINE" is the only type that is converted
  std::int32_t LineCount = 0;     // input lines read so far
  TextReader* Input = nullptr;    // the MEDLINE download
  TextWriter* Output = nullptr;   // the import file
};

// Runs the conversion loop until the input is at its end: for each line, the
// end-of-input test, LineCount + 1, beforeRead(LineCount) (where the
// interactive program shows the counter), reading the line (at most 255
// characters) and ParseLine. Sets LineCount to 0 first. IoError passes
// through. beforeRead is any callable taking the count (a lambda, a
// std::function); as a template parameter it costs no call per line.
template <typename BeforeRead>
void ConvertLines(ConversionState& state, BeforeRead&& beforeRead) {
  state.LineCount = 0;
  TextReader& input = *state.Input;
  const bool medline = IsMedline(state.InputType);
  input.ScanTagDashes(true);
  // The end test before each read also serves the parser, which asks for the
  // end of the input right after the line it handles: nothing is read between.
  bool atEnd = input.AtEnd();
  while (!atEnd) {
    state.LineCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.LineCount) + 1);
    beforeRead(state.LineCount);
    const TextReader::ScannedLine line = input.ReadLineScanned(255);
    atEnd = line.atEnd;
    ParseReadLine(state, medline, line);
  }
}

// The same loop without a callback.
inline void ConvertLines(ConversionState& state) {
  ConvertLines(state, [](std::int32_t) {});
}

// Writes the closing "**" line of the import file. A record still pending is
// not written.
void FinishImportFile(ConversionState& state);

}  // namespace refshift
