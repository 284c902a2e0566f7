// The MEDLINE line parser: classifies each input line by the markers
// "AU  -", "TI  -", "AB  -", "MH  -" and "SO  -", stores its text in the
// pending import record and writes the record at the end of each block.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/string_helpers.h"
#include "platform/text_file.h"

namespace refshift {

struct ConversionState;

// Handles one input line (at most 255 characters are looked at) that was just
// read from state.Input. inputType must be exactly "MEDLINE" for any text to
// be stored.
void ParseLine(ConversionState& state, std::string_view inputType, std::string_view line);
// Whether the input type is exactly "MEDLINE", the one type that is converted.
bool IsMedline(std::string_view inputType);

// The tag dashes the conversion loop has the reader's index look for: a dash
// after two blanks (the end of a tag such as "AU  -") anywhere but at the 5th
// character, where a tagged line has its own. A line without one (and
// without a byte above 127) needs no search for markers beyond its tag: the
// conversion loop (ConvertLines) parses the lines its reader gives, with
// their kTagDashElsewhere flag, without a copy.
inline constexpr LineMark kTagDashElsewhere{.mark = '-', .lead = ' ', .skippedColumn = 5};

// Replaces the first occurrence of oldText by newText and searches again from
// the start, as long as oldText occurs. Where newText itself contains oldText
// the occurrences are replaced once each, from left to right, instead (the
// repeated search would never end). An empty oldText changes nothing. The
// result is at most 255 characters.
std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText);

}  // namespace refshift
