#include "convert/wos_reader.h"

#include <algorithm>
#include <array>

namespace refshift {

namespace {

bool IsTagChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// "XX text" or "XX" alone: the tag, and its text.
bool SplitTagged(std::string_view line, std::string_view& tag, std::string_view& text) {
  if (line.size() < 2 || !(line[0] >= 'A' && line[0] <= 'Z') || !IsTagChar(line[1])) return false;
  if (line.size() > 2 && line[2] != ' ') return false;
  tag = line.substr(0, 2);
  text = line.size() > 3 ? line.substr(3) : std::string_view();
  return true;
}

// The journal's tags, best first.
constexpr std::array<std::string_view, 3> kJournalTags = {"JI", "J9", "SO"};

std::size_t KeptBytesOf(std::string_view tag) {
  if (tag == "AB") return kKeptAbstractBytes;
  if (tag == "AU" || tag == "AF") return 16 * kKeptFieldBytes;  // a name a line
  if (tag == "DE" || tag == "ID") return 4 * kKeptFieldBytes;
  static constexpr std::array<std::string_view, 11> kOthers = {"TI", "PY", "PD", "VL", "IS", "BP",
                                                               "EP", "AR", "JI", "J9", "SO"};
  return std::find(kOthers.begin(), kOthers.end(), tag) != kOthers.end() ? kKeptFieldBytes : 0;
}

void SetOnce(std::string& field, const std::string& text) {
  if (field.empty()) field = text;
}

}  // namespace

void WosReader::TakeField() {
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
  if (tag == "AU") {
    AddEachPart(c.Authors, text, '\n', c);  // each line one author
  } else if (tag == "AF") {
    AddEachPart(fullNames_, text, '\n', c);
  } else if (tag == "DE" || tag == "ID") {
    AddEachPart(c.Keywords, text, ';', c);
  } else if (tag == "TI") {
    SetOnce(c.Title, text);
  } else if (tag == "AB") {
    SetOnce(c.Abstract, text);
  } else if (tag == "PY") {
    c.TakeDate(text);
  } else if (tag == "PD") {
    c.TakeDate(text);  // "MAR 15", "JAN-FEB": the month
  } else if (tag == "VL") {
    SetOnce(c.Volume, text);
  } else if (tag == "IS") {
    SetOnce(c.Issue, text);
  } else if (tag == "BP") {
    SetOnce(c.Pages, text);
  } else if (tag == "EP") {
    SetOnce(c.LastPage, text);
  } else if (tag == "AR") {
    // The article number stands for the pages of a journal without them.
    article_ = text;
  } else {
    const auto at = std::find(kJournalTags.begin(), kJournalTags.end(), tag);
    if (at != kJournalTags.end()) c.OfferJournal(static_cast<int>(at - kJournalTags.begin()), text);
  }
}

void WosReader::EndRecord() {
  TakeField();
  if (any_) {
    if (citation_.Authors.empty()) citation_.Authors.swap(fullNames_);
    if (citation_.Pages.empty() && citation_.LastPage.empty()) citation_.Pages = article_;
    Deliver(citation_);
  }
  citation_.Clear();
  fullNames_.clear();
  article_.clear();
  any_ = false;
  inRecord_ = false;
}

void WosReader::Line(std::string_view line, bool cut) {
  std::string_view tag, text;
  if (SplitTagged(line, tag, text)) {
    if (tag == "ER" || tag == "EF") {
      EndRecord();
      return;
    }
    if (tag == "FN" || tag == "VR") {
      TakeField();
      return;
    }
    if (tag == "PT" && inRecord_) EndRecord();  // a record that lost its ER
    TakeField();
    inRecord_ = true;
    field_.Start(tag, text, KeptBytesOf(tag), cut);
    return;
  }
  // An indented line continues the field before it.
  if (!line.empty() && line[0] == ' ' && field_.IsOpen()) {
    std::size_t blanks = 0;
    while (blanks < line.size() && line[blanks] == ' ') ++blanks;
    if (blanks < line.size()) field_.Continue(line.substr(blanks), cut);
    return;
  }
  // A blank line, or text that is neither: the field before it is complete.
  TakeField();
}

void WosReader::Finish() { EndRecord(); }

}  // namespace refshift
