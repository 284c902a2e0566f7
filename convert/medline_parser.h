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

// Handles one input line that was just read from state.Input, whole (or its
// first kLineReadLimit bytes), as the conversion loop handles it: a UTF-8
// byte-order mark that starts the input dropped and a UTF-8 line decoded
// (unless state.KeepBytes), its first 255 characters looked at. inputType
// must be exactly "MEDLINE" for any text to be stored.
void ParseLine(ConversionState& state, std::string_view inputType, std::string_view line);
// Whether the input type is exactly "MEDLINE", the one type that is converted.
bool IsMedline(std::string_view inputType);

// The most bytes of a line that the conversion reads: a line is judged
// UTF-8 or not, decoded and cut to its 255 characters by them.
inline constexpr std::size_t kLineReadLimit = std::size_t{1} << 20;

// The tag dashes the conversion loop has the reader's index look for: a dash
// after two blanks (the end of a tag such as "AU  -") anywhere but at the 5th
// character, where a tagged line has its own. A line without one (and
// without a byte above 127) needs no search for markers beyond its tag.
inline constexpr LineMark kTagDashElsewhere{.mark = '-', .lead = ' ', .skippedColumn = 5};

// ParseLine for a line as the reader gives it (read with kLineReadLimit,
// kTagDashElsewhere marked), medline telling whether the input type is
// "MEDLINE": a line of at most 255 characters that the reader's index found
// neither a tag dash elsewhere nor a byte above 127 in is parsed where it
// lies, by its tag alone.
void ParseReadLine(ConversionState& state, bool medline, const TextReader::ScannedLine& line);

}  // namespace refshift
