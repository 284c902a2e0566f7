// The state of one conversion run and the line loop that drives it. The
// interactive program and the batch converter both run the loop here, so that
// they write the same import file for the same input and subject.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/conversion_state.h"
#include "convert/import_record.h"
#include "convert/medline_parser.h"
#include "convert/string_helpers.h"
#include "platform/bounded_string.h"
#include "platform/text_encoding.h"
#include "platform/text_file.h"

namespace refshift {

// Runs the conversion loop until the input is at its end: for each line, the
// end-of-input test, LineCount + 1, reading the line (whole, up to
// kLineReadLimit bytes) and parsing it as ParseLine does. Sets LineCount to 0 first. IoError, and
// whatever the hook throws, passes through with the reader where the loop stopped.
//
// hook(n), any callable taking the line number (a lambda, a std::function),
// is what a run does while it converts, without a call for every line: it is
// called with n = LineCount before line n is read, for the first line, for
// every line whose number is a multiple of kHookEvery, and for every line
// that the reader gives on its own rather than from the lines that lie well
// inside its buffer (the first line of a load of the input, a line that
// reaches across loads): at least every kHookEvery lines, and before every
// load of the input but the first (the end test before line 1). The
// interactive program shows its counter there and acts on signals; the
// batch converter shows its progress. ConvertLinesHooked is the loop
// itself, with hook(context, n).
//
// A MEDLINE download in a regular file of some size is converted in chunks
// on several threads instead (ConvertInChunks, with the options of
// DefaultChunkOptions): the same import file and counts, the hook called
// with 1 first and then as each chunk is written.
void ConvertLinesHooked(ConversionState& state, void (*hook)(void*, std::int64_t), void* context);
template <typename Hook>
void ConvertLines(ConversionState& state, Hook hook) {
  ConvertLinesHooked(
      state, [](void* h, std::int64_t n) { (*static_cast<Hook*>(h))(n); }, &hook);
}
// The same loop without a hook.
void ConvertLines(ConversionState& state);

// How a run over the lines of an input, or of a range of it
// (TextReader::ReadRange), ended: at the end of the input, or at the end of
// the range either right after a record was written (the state as
// StartNextRecord leaves it) or in a record.
enum class RunEnd { kInput, kBetweenRecords, kInRecord };

// The MEDLINE loop of ConvertLinesHooked, from the state as it is (LineCount
// goes on from its value) over the lines of state.Input. The last line of a
// range is not at the end of the input: the input goes on after it.
RunEnd ConvertMedlineRun(ConversionState& state, void (*hook)(void*, std::int64_t), void* context);

// The reader of the MEDLINE download, as both programs read it: large loads,
// read ahead on a second thread when the input is a regular file (the
// handing over costs less the fewer there are).
class ConversionInput : public TextReader {
 public:
  static constexpr std::size_t kLoadSize = std::size_t{1} << 20;
  ConversionInput() : TextReader(kLoadSize) { ReadAhead(true); }
};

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
// The line of the report that follows them: "Records shortened to fit: "
// after blanks to 34 characters, and the number of records whose text did
// not all fit, when there are any; "  No records: is this a citation
// download?" when an input with text (InputHasText) gave no record;
// otherwise empty.
std::string ShortenedReportLine(const ConversionState& state);

}  // namespace refshift
