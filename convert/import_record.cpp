#include "convert/import_record.h"

#include "convert/conversion.h"
#include "convert/string_helpers.h"
#include "platform/text_file.h"

namespace refshift {

std::string_view ImportRecord::AbstractTag(std::size_t i) {
  static constexpr std::string_view kTags[kAbstractFields] = {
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
  state.LastTag = std::string_view("DU", 2);
  out.WriteLine("**");
  state.RecordCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.RecordCount) + 1);
  // A field is written when it holds 2 or more characters (before trimming).
  auto field = [&out](std::string_view tag, std::string_view text) {
    if (text.size() >= 2) out.WriteLine(tag, text);
  };
  auto trimmed = [&out](std::string_view tag, std::string_view text) {
    if (text.size() >= 2) out.WriteLine(tag, TrimLeftView(text));
  };
  trimmed("A1: ", r.A1);
  trimmed("A2: ", r.A2);
  field("T1: ", r.T1);
  field("T2: ", r.T2);
  field("T3: ", r.T3);
  field("PB: ", r.PB);
  field("P2: ", r.P2);
  if (!state.SubjectText.empty()) out.WriteLine("SU: ", state.SubjectText);
  trimmed("DE: ", r.DE);
  for (std::size_t i = 0; i < kAbstractFields; ++i) trimmed(ImportRecord::AbstractTag(i), r.N[i]);
  ClearRecord(r);
}

}  // namespace refshift
