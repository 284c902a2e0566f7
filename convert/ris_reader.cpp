#include "convert/ris_reader.h"

#include <algorithm>
#include <array>

#include "convert/input_kind.h"

namespace refshift {

namespace {

bool IsTagChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// "XX  - text" or "XX  -" at the end of the line: the tag, and its text.
bool SplitTagged(std::string_view line, std::string_view& tag, std::string_view& text) {
  if (line.size() < 5 || !IsTagChar(line[0]) || !IsTagChar(line[1]) || line[2] != ' ' ||
      line[3] != ' ' || line[4] != '-')
    return false;
  if (line.size() > 5 && line[5] != ' ') return false;
  tag = line.substr(0, 2);
  text = line.size() > 6 ? line.substr(6) : std::string_view();
  return true;
}

bool IsBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The journal's tags, best first.
constexpr std::array<std::string_view, 5> kJournalTags = {"J2", "JA", "JO", "T2", "JF"};

bool IsAuthorTag(std::string_view tag) {
  return tag == "AU" || tag == "A1" || tag == "A2" || tag == "A3" || tag == "A4";
}

// The tags whose text is converted, and the most bytes each keeps.
std::size_t KeptBytesOf(std::string_view tag) {
  if (tag == "AB" || tag == "N2") return kKeptAbstractBytes;
  if (IsAuthorTag(tag) || tag == "KW") return kKeptFieldBytes * 4;  // several names a line
  static constexpr std::array<std::string_view, 11> kOthers = {"TI", "T1", "PY", "Y1", "DA", "VL",
                                                               "IS", "SP", "EP", "J2", "JA"};
  if (std::find(kOthers.begin(), kOthers.end(), tag) != kOthers.end() ||
      std::find(kJournalTags.begin(), kJournalTags.end(), tag) != kJournalTags.end())
    return kKeptFieldBytes;
  return 0;  // not converted: nothing is kept
}

}  // namespace

void RisReader::TakeField() {
  if (!field_.IsOpen()) return;
  const std::string tag(field_.Tag());
  if (KeptBytesOf(tag) == 0) {
    Citation ignored;  // a field that is not converted shortens nothing
    field_.Take(ignored);
    return;
  }
  const std::string text = field_.Take(citation_);
  any_ = true;
  Citation& c = citation_;
  if (IsAuthorTag(tag)) {
    // "Li, W.; Dou, Z." lists several in one line.
    AddEachPart(c.Authors, text, ';', c);
  } else if (tag == "KW") {
    AddEachPart(c.Keywords, text, ';', c);
  } else if (tag == "TI" || tag == "T1") {
    if (c.Title.empty()) c.Title = text;
  } else if (tag == "AB") {
    if (abstract_.empty()) abstract_ = text;
  } else if (tag == "N2") {
    if (notes_.empty()) notes_ = text;
  } else if (tag == "PY" || tag == "Y1" || tag == "DA") {
    c.TakeDate(text);
  } else if (tag == "VL") {
    if (c.Volume.empty()) c.Volume = text;
  } else if (tag == "IS") {
    if (c.Issue.empty()) c.Issue = text;
  } else if (tag == "SP") {
    if (c.Pages.empty()) c.Pages = text;
  } else if (tag == "EP") {
    if (c.LastPage.empty()) c.LastPage = text;
  } else {
    const auto at = std::find(kJournalTags.begin(), kJournalTags.end(), tag);
    if (at != kJournalTags.end()) c.OfferJournal(static_cast<int>(at - kJournalTags.begin()), text);
  }
}

void RisReader::EndRecord() {
  TakeField();
  if (any_) {
    citation_.Abstract = !abstract_.empty() ? abstract_ : notes_;
    Deliver(citation_);
  }
  citation_.Clear();
  abstract_.clear();
  notes_.clear();
  any_ = false;
  inRecord_ = false;
}

void RisReader::Line(std::string_view line, bool cut) {
  std::string_view tag, text;
  if (SplitTagged(line, tag, text)) {
    if (tag == "ER") {
      EndRecord();
      return;
    }
    // A record that lost its ER ends at the next one's TY.
    if (tag == "TY" && inRecord_) EndRecord();
    TakeField();
    inRecord_ = true;
    field_.Start(tag, text, KeptBytesOf(tag), cut);
    return;
  }
  if (IsBlankLine(line)) return;
  // Ovid's number before a record ("2. ") continues nothing, also after a
  // record that lost its ER.
  if (IsRecordNumberLine(line)) {
    TakeField();
    return;
  }
  // Untagged text continues the field before it (an abstract over several
  // lines); outside a record (Ovid's record numbers) it is nothing.
  if (field_.IsOpen()) field_.Continue(line, cut);
}

void RisReader::Finish() { EndRecord(); }

}  // namespace refshift
