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
  r.a1.Clear();
  r.a2.Clear();
  r.t1.Clear();
  r.t2.Clear();
  r.t3.Clear();
  r.pb.Clear();
  r.p2.Clear();
  r.de.Clear();
  for (auto& n : r.n) n.Clear();
  r.sourceRest.Clear();
  r.sourceText.Clear();
  r.titleText.Clear();
  r.carried.Clear();
  r.titleLineSeen = false;
  r.titleLine2Seen = false;
  r.titleLine3Seen = false;
  r.abstractLineTaken.fill(false);
  r.abstractClosed = false;
  r.shortened = false;
}

void NoteLost(ImportRecord& r, std::string_view lost) {
  if (lost.find_first_not_of(' ') != std::string_view::npos) r.shortened = true;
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
  while (i < kAbstractFields && r.abstractLineTaken[i]) ++i;
  for (; i < kAbstractFields && !text.empty(); ++i) {
    const WrapPieces pieces = WrapSplit(text, kNoteWidth);
    r.n[i] = pieces.first;
    r.abstractLineTaken[i] = true;
    text = pieces.rest;
  }
  NoteLost(r, text);
  r.abstractClosed = true;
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
  ImportRecord& r = state.record;
  TextWriter& out = *state.output;
  if (!r.carried.empty()) {
    FillAbstract(r, r.carried.view());
    r.carried.Clear();
  }
  state.lastTag = std::string_view("DU", 2);
  state.currentTag = TagKind::kNone;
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
  ClearRecord(r);
}

}  // namespace refshift
