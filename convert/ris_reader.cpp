#include "convert/ris_reader.h"

#include <algorithm>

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

// What a tag's text is to the citation: a field that is converted, and
// for a journal its rank among the tags that give one (0 the best).
struct Role {
  RisReader::Field field = RisReader::Field::kNone;
  int rank = 0;
};

Role RoleOf(std::string_view tag) {
  using F = RisReader::Field;
  switch (TagCode(tag)) {
    case TagCode('A', 'U'):
    case TagCode('A', '1'):
    case TagCode('A', '2'):
    case TagCode('A', '3'):
    case TagCode('A', '4'):
      return {F::kAuthors};
    case TagCode('K', 'W'):
      return {F::kKeywords};
    case TagCode('T', 'I'):
    case TagCode('T', '1'):
      return {F::kTitle};
    case TagCode('A', 'B'):
      return {F::kAbstract};
    case TagCode('N', '2'):
      return {F::kNotes};
    case TagCode('P', 'Y'):
    case TagCode('Y', '1'):
    case TagCode('D', 'A'):
      return {F::kDate};
    case TagCode('V', 'L'):
      return {F::kVolume};
    case TagCode('I', 'S'):
      return {F::kIssue};
    case TagCode('S', 'P'):
      return {F::kStartPage};
    case TagCode('E', 'P'):
      return {F::kEndPage};
    case TagCode('J', '2'):
      return {F::kJournal, 0};
    case TagCode('J', 'A'):
      return {F::kJournal, 1};
    case TagCode('J', 'O'):
      return {F::kJournal, 2};
    case TagCode('T', '2'):
      return {F::kJournal, 3};
    case TagCode('J', 'F'):
      return {F::kJournal, 4};
    default:
      return {};
  }
}

// The most bytes a field keeps.
std::size_t KeptBytesOf(RisReader::Field field) {
  using F = RisReader::Field;
  switch (field) {
    case F::kNone:
      return 0;  // not converted: nothing is kept
    case F::kAbstract:
    case F::kNotes:
      return kKeptAbstractBytes;
    case F::kAuthors:
    case F::kKeywords:
      return 4 * kKeptFieldBytes;  // several names a line
    default:
      return kKeptFieldBytes;
  }
}

}  // namespace

void RisReader::TakeField() {
  if (!field_.IsOpen()) return;
  if (!field_.Keeps()) {
    field_.Close();  // a field that is not converted shortens nothing
    return;
  }
  std::string& text = field_.Take(citation_);
  any_ = true;
  Citation& c = citation_;
  switch (role_) {
    case Field::kAuthors:
      // "Li, W.; Dou, Z." lists several in one line.
      AddEachPart(c.authors, text, ';', c);
      break;
    case Field::kKeywords:
      AddEachPart(c.keywords, text, ';', c);
      break;
    case Field::kTitle:
      SetOnce(c.title, text);
      break;
    case Field::kAbstract:
      SetOnce(abstract_, text);
      break;
    case Field::kNotes:
      SetOnce(notes_, text);
      break;
    case Field::kDate:
      c.TakeDate(text);
      break;
    case Field::kVolume:
      SetOnce(c.volume, text);
      break;
    case Field::kIssue:
      SetOnce(c.issue, text);
      break;
    case Field::kStartPage:
      SetOnce(c.pages, text);
      break;
    case Field::kEndPage:
      SetOnce(c.lastPage, text);
      break;
    case Field::kJournal:
      c.OfferJournal(journalRank_, text);
      break;
    case Field::kNone:
      break;
  }
}

void RisReader::EndRecord() {
  TakeField();
  if (any_) {
    citation_.abstract.swap(!abstract_.empty() ? abstract_ : notes_);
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
    const Role role = RoleOf(tag);
    role_ = role.field;
    journalRank_ = role.rank;
    field_.Start(KeptBytesOf(role_), text, cut, LineIsAscii());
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
  if (field_.IsOpen()) field_.Continue(line, cut, LineIsAscii());
}

void RisReader::Finish() { EndRecord(); }

}  // namespace refshift
