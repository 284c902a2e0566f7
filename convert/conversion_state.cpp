#include "convert/conversion_state.h"

#include "convert/string_helpers.h"

namespace refshift {

namespace {

// Writes the line of a field that holds 2 or more characters (before
// trimming), trimmed when trim is set. The storage of a field lies behind its
// text: most lines are written as whole words of it.
template <std::size_t N>
void WriteField(TextWriter& out, std::string_view tag, const BoundedString<N>& field, bool trim) {
  if (field.size() < 2) return;
  std::string_view text = field.view();
  if (trim && static_cast<unsigned char>(text[0]) <= ' ') text = TrimLeftView(text);
  const auto offset = static_cast<std::size_t>(text.data() - field.data());
  if (text.size() <= TextWriter::kWide &&
      offset + TextWriter::kWide <= BoundedString<N>::kStorage) {
    out.WriteLineWide(tag, text);
  } else {
    out.WriteLine(tag, text);
  }
}

}  // namespace

void FlushRecord(ConversionState& state) {
  ImportRecord& r = state.record;
  TextWriter& out = *state.output;
  if (!r.carried.empty()) {
    FillAbstract(r, r.carried.view());
    r.carried.Clear();
  }
  out.WriteLine("**");
  ++state.recordCount;
  if (r.shortened) ++state.shortenedCount;
  WriteField(out, "A1: ", r.a1, true);
  WriteField(out, "A2: ", r.a2, true);
  WriteField(out, "T1: ", r.t1, false);
  WriteField(out, "T2: ", r.t2, false);
  WriteField(out, "T3: ", r.t3, false);
  WriteField(out, "PB: ", r.pb, false);
  WriteField(out, "P2: ", r.p2, false);
  if (!state.subjectText.empty()) out.WriteLine("SU: ", state.subjectText);
  WriteField(out, "DE: ", r.de, true);
  for (std::size_t i = 0; i < kAbstractFields; ++i) {
    WriteField(out, ImportRecord::AbstractTag(i), r.n[i], true);
  }
  StartNextRecord(state);
}

void StartNextRecord(ConversionState& state) {
  state.lastTag = std::string_view("DU", 2);
  state.currentTag = TagKind::kNone;
  ClearRecord(state.record);
}

}  // namespace refshift
