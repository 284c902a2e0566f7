// The state of one conversion run, which the MEDLINE line parser, the
// readers of the other kinds and the conversion loop share, and the writing
// of its pending record into the import file.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/import_record.h"
#include "platform/bounded_string.h"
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

// Writes the pending record to the output of the conversion (the line "**",
// then every field of 2 or more characters, and the subject line when a
// subject is set), counts it and leaves the state as StartNextRecord does.
void FlushRecord(ConversionState& state);

// The state between two records, as FlushRecord leaves it: LastTag "DU", no
// current tag, the record cleared.
void StartNextRecord(ConversionState& state);

}  // namespace refshift
