/*
 * Moves text into the fields of a pending record and tracks what no field could take. Abstract
 * text waits in AbstractCarry between lines, and FillAbstract spreads such text over the free
 * fields. JoinText and FillAbstract pass their leftovers to NoteLost, while Join returns its
 * leftover to the caller. ClearRecord resets it all before the next record.
 */
#include "convert/import_record.h"

#include <algorithm>
#include <cstring>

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
  // Join passes a view of this same buffer, so source and target may overlap.
  if (n > 0) std::memmove(text_, text.data(), n);
  begin_ = 0;
  size_ = n;
}

std::string_view AbstractCarry::Join(std::string_view text) {
  // The text moves to the front once its start is past kRoom, so that kRoom
  // more always fit behind it.
  if (begin_ > kRoom) Assign(view());
  char* const end = text_ + begin_;
  if (size_ != 0 && size_ < kRoom) end[size_++] = ' ';
  // size_ never exceeds kRoom, so this cannot wrap below zero; with 2815 of 2816 characters
  // carried, the blank takes the last place and all of text is returned.
  const std::size_t n = std::min(text.size(), kRoom - size_);
  if (n > 0) std::memcpy(end + size_, text.data(), n);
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

void JoinText(ImportRecord& r, BoundedString<255>& joined, std::string_view text) {
  if (!joined.empty()) {
    if (joined.size() == joined.kMax) {
      NoteLost(r, text);
      return;
    }
    joined += " ";
  }
  // Measured before the append changes the size: 250 characters and a blank leave room for 4, so a
  // 10-character text loses 6.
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

}  // namespace refshift
