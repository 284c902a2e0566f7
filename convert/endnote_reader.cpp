#include "convert/endnote_reader.h"

#include <algorithm>

namespace refshift {

namespace {

// "%A text" or "%A" alone: the tag's character, and its text.
bool SplitTagged(std::string_view line, char& tag, std::string_view& text) {
  if (line.size() < 2 || line[0] != '%' || line[1] == ' ') return false;
  if (line.size() > 2 && line[2] != ' ') return false;
  tag = line[1];
  text = line.size() > 3 ? line.substr(3) : std::string_view();
  return true;
}

bool IsBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::size_t KeptBytesOf(char tag) {
  switch (tag) {
    case 'X':
      return kKeptAbstractBytes;
    case 'K':
      return 4 * kKeptFieldBytes;
    case 'A':
    case 'T':
    case 'J':
    case 'D':
    case '8':
    case 'V':
    case 'N':
    case 'P':
      return kKeptFieldBytes;
    default:
      return 0;  // not converted: nothing is kept
  }
}

}  // namespace

void EndnoteReader::TakeField() {
  if (!field_.IsOpen()) return;
  const char tag = tag_;
  std::string& text = field_.Take(citation_);
  any_ = true;
  Citation& c = citation_;
  switch (tag) {
    case 'A':
      AddKept(c.authors, text, c);
      break;
    case 'K':
      // Several keywords, a line or a ";" apart.
      for (std::size_t from = 0; from <= text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        AddEachPart(c.keywords, std::string_view(text).substr(from, end - from), ';', c);
        from = end + 1;
      }
      break;
    case 'T':
      SetOnce(c.title, text);
      break;
    case 'X':
      SetOnce(c.abstract, text);
      break;
    case 'J':
      c.OfferJournal(0, text);
      break;
    case 'D':
    case '8':
      c.TakeDate(text);
      break;
    case 'V':
      SetOnce(c.volume, text);
      break;
    case 'N':
      SetOnce(c.issue, text);
      break;
    case 'P':
      SetOnce(c.pages, text);
      break;
    default:
      break;
  }
}

void EndnoteReader::EndRecord() {
  TakeField();
  if (!any_) return;  // nothing was kept: the citation is still empty
  Deliver(citation_);
  citation_.Clear();
  any_ = false;
}

void EndnoteReader::Line(std::string_view line, bool cut) {
  char tag = 0;
  std::string_view text;
  if (SplitTagged(line, tag, text)) {
    if (tag == '0') EndRecord();  // a new record, also without a blank line before it
    TakeField();
    // A field that is not converted is passed over with the lines that
    // continue it (it shortens nothing).
    if (const std::size_t kept = KeptBytesOf(tag); kept != 0) {
      tag_ = tag;
      field_.Start(kept, text, cut, LineIsAscii());
    }
    return;
  }
  if (IsBlankLine(line)) {
    EndRecord();
    return;
  }
  if (field_.IsOpen()) field_.Continue(line, cut, LineIsAscii());
}

void EndnoteReader::Finish() { EndRecord(); }

}  // namespace refshift
