#include "convert/import_record.h"

#include "convert/conversion.h"
#include "convert/string_helpers.h"
#include "platform/text_file.h"

namespace refshift {

const char* ImportRecord::AbstractTag(std::size_t i) {
  static const char* const kTags[kAbstractFields] = {
      "N1: ", "N2: ", "N3: ", "N4: ", "N5: ", "N6: ", "N7: ", "N8: ", "N9: ", "N0: "};
  return kTags[i];
}

void ClearRecord(ImportRecord& r) {
  // Field by field, so that the texts keep their storage for the next record.
  r.A1.Clear();
  r.A2.Clear();
  r.T1.Clear();
  r.T2.Clear();
  r.T3.Clear();
  r.PB.Clear();
  r.P2.Clear();
  r.DE.Clear();
  for (auto& n : r.N) n.Clear();
  r.SourceRest.Clear();
  r.TitleLineSeen = false;
  r.TitleLine2Seen = false;
  r.TitleLine3Seen = false;
  r.AbstractLineTaken.fill(false);
  r.AbstractClosed = false;
}

void FlushRecord(ConversionState& state) {
  ImportRecord& r = state.Record;
  TextWriter& out = *state.Output;
  state.LastTag = "DU";
  out.WriteLine("**");
  state.RecordCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.RecordCount) + 1);
  // A field is written when it holds 2 or more characters (before trimming).
  auto field = [&out](const char* tag, std::string_view text, bool trim) {
    if (text.size() >= 2) out.WriteLine(tag, trim ? TrimLeftView(text) : text);
  };
  field("A1: ", r.A1, true);
  field("A2: ", r.A2, true);
  field("T1: ", r.T1, false);
  field("T2: ", r.T2, false);
  field("T3: ", r.T3, false);
  field("PB: ", r.PB, false);
  field("P2: ", r.P2, false);
  if (!state.SubjectText.empty()) out.WriteLine("SU: ", state.SubjectText);
  field("DE: ", r.DE, true);
  for (std::size_t i = 0; i < kAbstractFields; ++i)
    field(ImportRecord::AbstractTag(i), r.N[i], true);
  ClearRecord(r);
}

}  // namespace refshift
