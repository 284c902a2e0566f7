// The pending import record and the record writer.
//
// An import file is a DOS text file of records. Each record starts with a
// line "**" and holds one line per filled field: a tag ("A1: ", "T1: ", ...)
// and the field's content. One more "**" line ends the file.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/bounded_string.h"

namespace refshift {

struct ConversionState;

constexpr std::size_t kAbstractFields = 10;

struct ImportRecord {
  BoundedString<70> A1;   // authors, while they fit
  BoundedString<70> A2;   // authors that did not fit into A1
  BoundedString<255> T1;  // title line
  BoundedString<255> T2;  // first title continuation
  BoundedString<255> T3;  // second title continuation
  BoundedString<255> PB;  // source, first piece
  BoundedString<255> P2;  // source, second piece
  BoundedString<255> DE;  // subject headings, each after a blank
  // The abstract line and its continuations: N1 to N9, then N0.
  std::array<BoundedString<255>, kAbstractFields> N;

  // Parser state of the record.
  BoundedString<255> SourceRest;  // the source text that did not fit into PB
  bool TitleLineSeen = false;
  bool TitleLine2Seen = false;
  bool TitleLine3Seen = false;
  std::array<bool, kAbstractFields> AbstractLineTaken{};  // one for each of N1..N9, N0
  bool AbstractClosed = false;

  // The tag written before abstract field i (0 is "N1: ", 9 is "N0: ").
  static std::string_view AbstractTag(std::size_t i);
};

// Empties every field and SourceRest and clears every flag.
void ClearRecord(ImportRecord& record);

// True when the record holds an author, a title, a source or a subject
// heading (A1, T1, PB or DE not empty): the record can be written.
inline bool HasKeyField(const ImportRecord& r) {
  return !r.A1.empty() || !r.T1.empty() || !r.PB.empty() || !r.DE.empty();
}

// Writes the pending record to the output of the conversion (the line "**",
// then every field of 2 or more characters, and the subject line when a
// subject is set), counts it, sets LastTag to "DU" and clears the record.
void FlushRecord(ConversionState& state);

}  // namespace refshift
