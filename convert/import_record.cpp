#include "convert/import_record.h"

#include <algorithm>
#include <cstring>

#include "convert/conversion.h"
#include "convert/string_helpers.h"
#include "platform/text_file.h"

namespace refshift {

std::string_view ImportRecord::AbstractTag(std::size_t i) {
  static constexpr std::string_view kTags[kAbstractFields] = {
      "N1: ", "N2: ", "N3: ", "N4: ", "N5: ", "N6: ", "N7: ", "N8: ", "N9: ", "N0: "};
  return kTags[i];
}

void AbstractCarry::Assign(std::string_view text) {
  const std::size_t n = std::min(text.size(), kRoom);
  if (n > 0) std::memmove(text_, text.data(), n);
  size_ = n;
}

std::string_view AbstractCarry::Join(std::string_view text) {
  if (size_ != 0 && size_ < kRoom) text_[size_++] = ' ';
  const std::size_t n = std::min(text.size(), kRoom - size_);
  if (n > 0) std::memcpy(text_ + size_, text.data(), n);
  size_ += n;
  return text.substr(n);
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
  r.SourceText.Clear();
  r.TitleText.Clear();
  r.Carried.Clear();
  r.TitleLineSeen = false;
  r.TitleLine2Seen = false;
  r.TitleLine3Seen = false;
  r.AbstractLineTaken.fill(false);
  r.AbstractClosed = false;
  r.Shortened = false;
}

void NoteLost(ImportRecord& r, std::string_view lost) {
  if (lost.find_first_not_of(' ') != std::string_view::npos) r.Shortened = true;
}

void JoinText(ImportRecord& r, BoundedString<255>& joined, std::string_view text) {
  if (!joined.empty()) {
    if (joined.size() == joined.kMax) {
      NoteLost(r, text);
      return;
    }
    joined += " ";
  }
  const std::size_t room = joined.kMax - joined.size();
  joined += text;
  if (text.size() > room) NoteLost(r, text.substr(room));
}

void FillAbstract(ImportRecord& r, std::string_view text) {
  std::size_t i = 0;
  while (i < kAbstractFields && r.AbstractLineTaken[i]) ++i;
  for (; i < kAbstractFields && !text.empty(); ++i) {
    const WrapPieces pieces = WrapSplit(text, kNoteWidth);
    r.N[i] = pieces.first;
    r.AbstractLineTaken[i] = true;
    text = pieces.rest;
  }
  NoteLost(r, text);
  r.AbstractClosed = true;
}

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
  ImportRecord& r = state.Record;
  TextWriter& out = *state.Output;
  if (!r.Carried.empty()) {
    FillAbstract(r, r.Carried.view());
    r.Carried.Clear();
  }
  state.LastTag = std::string_view("DU", 2);
  state.CurrentTag = TagKind::kNone;
  out.WriteLine("**");
  ++state.RecordCount;
  if (r.Shortened) ++state.ShortenedCount;
  WriteField(out, "A1: ", r.A1, true);
  WriteField(out, "A2: ", r.A2, true);
  WriteField(out, "T1: ", r.T1, false);
  WriteField(out, "T2: ", r.T2, false);
  WriteField(out, "T3: ", r.T3, false);
  WriteField(out, "PB: ", r.PB, false);
  WriteField(out, "P2: ", r.P2, false);
  if (!state.SubjectText.empty()) out.WriteLine("SU: ", state.SubjectText);
  WriteField(out, "DE: ", r.DE, true);
  for (std::size_t i = 0; i < kAbstractFields; ++i) {
    WriteField(out, ImportRecord::AbstractTag(i), r.N[i], true);
  }
  ClearRecord(r);
}

}  // namespace refshift
