#include "convert/medline_parser.h"

#include <algorithm>
#include <cstring>

#include "convert/conversion.h"
#include "convert/import_record.h"
#include "convert/string_helpers.h"

namespace refshift {

namespace {

constexpr std::size_t kTagPrefix = 6;  // "AU  - ": two letters, two blanks, dash, blank
constexpr std::size_t kAuthorLimit = 70;
constexpr std::size_t kSubjectLimit = 76;
constexpr std::size_t kNoteWidth = 70;
constexpr std::size_t kSourceWidth = 70;
constexpr std::size_t kShortLine = 4;
constexpr std::string_view kNoAbstract = "No Abstract Available";

enum Marker : unsigned {
  kAuthor = 1,
  kTitle = 2,
  kAbstract = 4,
  kSubject = 8,
  kSource = 16,
};

constexpr unsigned Pair(char a, char b) {
  return static_cast<unsigned char>(a) << 8 | static_cast<unsigned char>(b);
}

// Which of the five markers occur anywhere in the line. Every marker ends in
// "  -", so one search for the dashes finds them all; the author marker ranks
// first, so the search ends when it is found.
unsigned FindMarkers(std::string_view line) {
  unsigned found = 0;
  if (line.size() < 5) return found;
  const char* p = line.data() + 4;
  const char* const end = line.data() + line.size();
  while (p < end) {
    p = static_cast<const char*>(std::memchr(p, '-', static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
    if (p[-1] == ' ' && p[-2] == ' ') {
      switch (Pair(p[-4], p[-3])) {
        case Pair('A', 'U'):
          return found | kAuthor;
        case Pair('T', 'I'):
          found |= kTitle;
          break;
        case Pair('A', 'B'):
          found |= kAbstract;
          break;
        case Pair('M', 'H'):
          found |= kSubject;
          break;
        case Pair('S', 'O'):
          found |= kSource;
          break;
        default:
          break;
      }
    }
    ++p;
  }
  return found;
}

// The line without its first six characters.
std::string_view TextOf(std::string_view line) {
  return line.size() > kTagPrefix ? line.substr(kTagPrefix) : std::string_view();
}

bool StartsWithTwoBlanks(std::string_view line) {
  return line.size() >= 2 && line[0] == ' ' && line[1] == ' ';
}

void StoreAuthor(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.Record;
  s.LastTag = "AU";
  const std::string_view name = TextOf(line);
  // The test counts the whole line, so A1 never grows beyond 66 characters.
  if (r.A1.size() + line.size() <= kAuthorLimit) {
    if (!r.A1.empty()) r.A1 += "; ";
    r.A1 += name;
  } else {
    if (!r.A2.empty()) r.A2 += "; ";
    r.A2 += name;  // cut at 70: once A2 is full, further names are lost
  }
}

void StoreAbstractLine(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.Record;
  s.LastTag = "AB";
  const std::string_view text = TextOf(line);
  r.N[0] = text.substr(0, kNoteWidth);
  r.AbstractLineTaken[0] = true;
  r.AbstractClosed = text.find(kNoAbstract) != std::string_view::npos;
}

void StoreAbstractContinuation(ImportRecord& r, std::string_view line) {
  for (std::size_t i = 1; i < kAbstractFields; ++i) {
    if (r.AbstractLineTaken[i]) continue;
    r.N[i] = TextOf(line).substr(0, kNoteWidth);
    r.AbstractLineTaken[i] = true;
    if (i == kAbstractFields - 1) r.AbstractClosed = true;
    return;
  }
}

void StoreSubject(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.Record;
  s.LastTag = "MH";
  r.AbstractClosed = true;
  if (r.DE.size() + line.size() > kSubjectLimit) return;  // dropped; a shorter one may follow
  // The term with every blank replaced by "-" (a one-character ReplaceAll of
  // " " by "-", done in place without allocating).
  const std::string_view term = TextOf(line);
  char buffer[kMaxText];
  std::replace_copy(term.begin(), term.end(), buffer, ' ', '-');
  r.DE += " ";
  r.DE += std::string_view(buffer, term.size());
}

void StoreSource(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.Record;
  s.LastTag = "SO";
  const WrapPieces pieces = WrapSplit(TextOf(line), kSourceWidth);
  r.PB = pieces.first;
  r.SourceRest = pieces.rest;
  if (!r.SourceRest.empty()) r.P2 = r.SourceRest.view().substr(0, kSourceWidth);
}

// Stores the line by the first rule that applies; lines of other tags and
// indented lines that continue nothing are ignored.
void StoreLine(ConversionState& s, std::string_view inputType, std::string_view line) {
  if (inputType != kMedlineInputType) return;
  ImportRecord& r = s.Record;
  const unsigned markers = FindMarkers(line);
  const bool indented = StartsWithTwoBlanks(line);

  if (markers & kAuthor) {
    StoreAuthor(s, line);
  } else if (markers & kTitle) {
    s.LastTag = "TI";
    r.T1 = TextOf(line);
    r.TitleLineSeen = true;
  } else if (indented && s.LastTag == "TI" && r.TitleLineSeen && !r.TitleLine2Seen) {
    r.T2 = TextOf(line);
    r.TitleLine2Seen = true;
  } else if (indented && s.LastTag == "TI" && r.TitleLine2Seen && !r.TitleLine3Seen) {
    r.T3 = TextOf(line).substr(0, kNoteWidth);
    r.TitleLine3Seen = true;
  } else if (markers & kAbstract) {
    StoreAbstractLine(s, line);
  } else if (indented && !r.AbstractClosed && r.AbstractLineTaken[0]) {
    StoreAbstractContinuation(r, line);
  } else if (markers & kSubject) {
    StoreSubject(s, line);
  } else if (markers & kSource) {
    StoreSource(s, line);
  }
}

}  // namespace

void ParseLine(ConversionState& s, std::string_view inputType, std::string_view line) {
  line = line.substr(0, kMaxText);
  if (HasKeyField(s.Record)) {
    // Block end: a short line, or the end of the input right after this line.
    if (line.size() < kShortLine) {
      FlushRecord(s);
      return;
    }
    if (s.Input->AtEnd()) {
      // The last line of the input is stored before the record is written.
      StoreLine(s, inputType, line);
      FlushRecord(s);
      return;
    }
    StoreLine(s, inputType, line);
    return;
  }
  StoreLine(s, inputType, line);
  // The last line of the input may be the one that makes the record worth
  // writing (a file whose only title or source line is its last line); it is
  // written too rather than lost.
  if (HasKeyField(s.Record) && s.Input->AtEnd()) FlushRecord(s);
}

WrapPieces WrapSplit(std::string_view text, std::size_t width) {
  const std::size_t length = text.size();
  if (length <= width) return {text, std::string_view()};
  // Positions count from 1 as in "character i"; blank(i) tests character i.
  auto blank = [text](std::size_t i) { return text[i - 1] == ' '; };
  std::size_t i = width;
  while (i <= length && i > 0 && !blank(i)) ++i;
  if (i > length) i = length;
  while (i > 0 && blank(i)) --i;
  if (i > width) {
    // The word that reaches across the width does not fit: cut before it.
    while (i > 0 && !blank(i)) --i;
    if (i == 0) {
      i = width;  // no blank before the word: it is cut at the width
    } else {
      while (i > 0 && blank(i)) --i;
    }
  }
  std::size_t j = i + 1;
  while (j <= length && blank(j)) ++j;
  return {text.substr(0, i), j > length ? std::string_view() : text.substr(j - 1)};
}

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText) {
  std::string result(text.substr(0, kMaxText));
  if (oldText.empty()) return result;
  if (newText.find(oldText) != std::string_view::npos) {
    // Each occurrence once, left to right.
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = result.find(oldText, from)) != std::string::npos;
         from = at + oldText.size()) {
      out.append(result, from, at - from);
      out.append(newText);
    }
    out.append(result, from);
    if (out.size() > kMaxText) out.resize(kMaxText);
    return out;
  }
  for (std::size_t at; (at = result.find(oldText)) != std::string::npos;) {
    result.replace(at, oldText.size(), newText);
    if (result.size() > kMaxText) result.resize(kMaxText);
  }
  return result;
}

}  // namespace refshift
