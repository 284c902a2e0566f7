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

// What the tag of the last tagged line is, as far as continuation lines go:
// a title, an abstract, a source line that the source rule took, any other
// tag, or none since the start of the input or the last record written.
enum class TagKind : unsigned char { kNone, kTitle, kAbstract, kSource, kOther };

struct ConversionState {
  ImportRecord record;       // the pending output record
  BoundedString<2> lastTag;  // tag of the last AU, TI, AB, MH or SO line; "DU" after a flush
  TagKind currentTag = TagKind::kNone;  // of the last tagged line; none after a flush
  std::int64_t recordCount = 0;         // records written to the import file
  std::int64_t shortenedCount = 0;      // of them, records whose text did not all fit
  BoundedString<30> subjectText;        // written into every record when not empty
  BoundedString<255> inputType;         // "MEDLINE" is the only type that is converted
  std::int64_t lineCount = 0;           // input lines read so far
  TextReader* input = nullptr;          // the MEDLINE download
  TextWriter* output = nullptr;         // the import file
  // The input's bytes reach the parser unchanged. Otherwise a line that is
  // valid UTF-8 and holds a character beyond ASCII is decoded into CP437
  // first, and a UTF-8 byte-order mark at the start of the input is dropped.
  bool keepBytes = false;
  // The rules of the older downloads, each line into a field of its own:
  // every indented line continues the title or the abstract, and a line's
  // text past 70 characters is cut instead of carried into the next field
  // (for comparing with import files made by them).
  bool lineFields = false;
  // The input holds more than a byte-order mark and blank lines (its start
  // said so): a run of it that writes no record tells of that.
  bool inputHasText = false;
};

// How many lines at most pass between two calls of a conversion's hook.
inline constexpr std::int64_t kHookEvery = 4096;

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
void ConvertLinesHooked(ConversionState& state, void (*hook)(void*, std::int64_t), void* context);
template <typename Hook>
void ConvertLines(ConversionState& state, Hook hook) {
  ConvertLinesHooked(
      state, [](void* h, std::int64_t n) { (*static_cast<Hook*>(h))(n); }, &hook);
}
// The same loop without a hook.
void ConvertLines(ConversionState& state);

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
