#include "convert/wos_reader.h"

#include <algorithm>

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

std::size_t KeptBytesOf(unsigned tag) {
  switch (tag) {
    case TagCode('A', 'B'):
      return kKeptAbstractBytes;
    case TagCode('A', 'U'):
    case TagCode('A', 'F'):
      return 16 * kKeptFieldBytes;  // a name a line
    case TagCode('D', 'E'):
    case TagCode('I', 'D'):
      return 4 * kKeptFieldBytes;
    case TagCode('T', 'I'):
    case TagCode('P', 'Y'):
    case TagCode('P', 'D'):
    case TagCode('V', 'L'):
    case TagCode('I', 'S'):
    case TagCode('B', 'P'):
    case TagCode('E', 'P'):
    case TagCode('A', 'R'):
    case TagCode('J', 'I'):
    case TagCode('J', '9'):
    case TagCode('S', 'O'):
      return kKeptFieldBytes;
    default:
      return 0;  // not converted: nothing is kept
  }
}

}  // namespace

void WosReader::TakeField() {
  if (!field_.IsOpen()) return;
  if (!field_.Keeps()) {
    field_.Close();  // a field that is not converted shortens nothing
    return;
  }
  const unsigned tag = tag_;
  std::string& text = field_.Take(citation_);
  any_ = true;
  Citation& c = citation_;
  switch (tag) {
    case TagCode('A', 'U'):
      AddEachPart(c.authors, text, '\n', c);  // each line one author
      break;
    case TagCode('A', 'F'):
      AddEachPart(fullNames_, text, '\n', c);
      break;
    case TagCode('D', 'E'):
    case TagCode('I', 'D'):
      AddEachPart(c.keywords, text, ';', c);
      break;
    case TagCode('T', 'I'):
      SetOnce(c.title, text);
      break;
    case TagCode('A', 'B'):
      SetOnce(c.abstract, text);
      break;
    case TagCode('P', 'Y'):
    case TagCode('P', 'D'):  // "MAR 15", "JAN-FEB": the month
      c.TakeDate(text);
      break;
    case TagCode('V', 'L'):
      SetOnce(c.volume, text);
      break;
    case TagCode('I', 'S'):
      SetOnce(c.issue, text);
      break;
    case TagCode('B', 'P'):
      SetOnce(c.pages, text);
      break;
    case TagCode('E', 'P'):
      SetOnce(c.lastPage, text);
      break;
    case TagCode('A', 'R'):
      // The article number stands for the pages of a journal without them.
      SetOnce(article_, text);
      break;
    case TagCode('J', 'I'):
      c.OfferJournal(0, text);
      break;
    case TagCode('J', '9'):
      c.OfferJournal(1, text);
      break;
    case TagCode('S', 'O'):
      c.OfferJournal(2, text);
      break;
    default:
      break;
  }
}

void WosReader::EndRecord() {
  TakeField();
  if (any_) {
    if (citation_.authors.empty()) citation_.authors.swap(fullNames_);
    if (citation_.pages.empty() && citation_.lastPage.empty()) citation_.pages = article_;
    Deliver(citation_);
  }
  citation_.Spare(fullNames_);
  citation_.Clear();
  article_.clear();
  any_ = false;
  inRecord_ = false;
}

void WosReader::Line(std::string_view line, bool cut) {
  std::string_view tag, text;
  if (SplitTagged(line, tag, text)) {
    const unsigned code = TagCode(tag);
    if (code == TagCode('E', 'R') || code == TagCode('E', 'F')) {
      EndRecord();
      return;
    }
    if (code == TagCode('F', 'N') || code == TagCode('V', 'R')) {
      TakeField();
      return;
    }
    if (code == TagCode('P', 'T') && inRecord_) EndRecord();  // a record that lost its ER
    TakeField();
    inRecord_ = true;
    tag_ = code;
    field_.Start(KeptBytesOf(code), text, cut, LineIsAscii());
    return;
  }
  // An indented line continues the field before it.
  if (!line.empty() && line[0] == ' ' && field_.IsOpen()) {
    if (!field_.Keeps()) return;  // cited references, addresses: nothing kept
    std::size_t blanks = 0;
    while (blanks < line.size() && line[blanks] == ' ') ++blanks;
    if (blanks < line.size()) field_.Continue(line.substr(blanks), cut, LineIsAscii());
    return;
  }
  // A blank line, or text that is neither: the field before it is complete.
  TakeField();
}

void WosReader::Finish() { EndRecord(); }

}  // namespace refshift
