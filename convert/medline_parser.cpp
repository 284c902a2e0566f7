#include "convert/medline_parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/conversion.h"
#include "convert/import_record.h"
#include "convert/string_helpers.h"

namespace refshift {

namespace {

using namespace std::string_view_literals;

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

// The five markers without their dash, as the 32-bit words they make in
// memory, in a table indexed by the sum of the two tag letters modulo 16 (the
// five sums differ there): a candidate is checked with one load and one
// compare, without branches.
struct MarkerSlot {
  std::uint32_t word;
  unsigned marker;
};

constexpr std::uint32_t Word(const char* four) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(four[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(four[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(four[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(four[3])) << 24;
}

constexpr unsigned Slot(char a, char b) {
  return (static_cast<unsigned char>(a) + static_cast<unsigned char>(b)) & 15u;
}

constexpr std::array<MarkerSlot, 16> MakeMarkerTable() {
  std::array<MarkerSlot, 16> t{};  // empty slots hold marker 0
  t[Slot('A', 'U')] = {Word("AU  "), kAuthor};
  t[Slot('T', 'I')] = {Word("TI  "), kTitle};
  t[Slot('A', 'B')] = {Word("AB  "), kAbstract};
  t[Slot('M', 'H')] = {Word("MH  "), kSubject};
  t[Slot('S', 'O')] = {Word("SO  "), kSource};
  return t;
}

constexpr std::array<MarkerSlot, 16> kMarkerTable = MakeMarkerTable();
static_assert(Slot('A', 'U') != Slot('T', 'I') && Slot('A', 'U') != Slot('A', 'B') &&
                  Slot('A', 'U') != Slot('M', 'H') && Slot('A', 'U') != Slot('S', 'O') &&
                  Slot('T', 'I') != Slot('A', 'B') && Slot('T', 'I') != Slot('M', 'H') &&
                  Slot('T', 'I') != Slot('S', 'O') && Slot('A', 'B') != Slot('M', 'H') &&
                  Slot('A', 'B') != Slot('S', 'O') && Slot('M', 'H') != Slot('S', 'O'),
              "every marker has a slot of its own");

// The marker whose dash is at p (at least four characters into the line), or 0.
unsigned MarkerAt(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p - 4, sizeof word);
  const MarkerSlot& slot = kMarkerTable[Slot(p[-4], p[-3])];
  return word == slot.word ? slot.marker : 0;
}

// The dashes among the 64 bytes at p, one bit for each.
std::uint64_t DashMask(const char* p) {
#if defined(__SSE2__)
  const __m128i dash = _mm_set1_epi8('-');
  std::uint64_t d = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    d |= static_cast<std::uint64_t>(
             static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, dash))))
         << (16 * i);
  }
  return d;
#else
  std::uint64_t d = 0;
  for (int i = 0; i < 64; ++i) d |= static_cast<std::uint64_t>(p[i] == '-') << i;
  return d;
#endif
}

// Which of the five markers occur anywhere in the line, which is followed by
// at least 64 readable bytes. The dashes are found
// 64 positions at a time, and the four characters in front of each are compared with the markers.
unsigned FindMarkers(const char* s, std::size_t n) {
  unsigned found = 0;
  if (n < 5) return found;
  for (std::size_t block = 0; block < n; block += 64) {
    std::uint64_t dashes = DashMask(s + block);
    if (block == 0) dashes &= ~std::uint64_t{0xF};  // a marker needs its tag in front
    if (n - block < 64) dashes &= (std::uint64_t{1} << (n - block)) - 1;
    // The first dash is looked at without a branch (with no dash, position 64
    // reads the slack and the result is dropped); further ones are rare.
    const unsigned first = MarkerAt(s + block + static_cast<unsigned>(std::countr_zero(dashes)));
    found |= dashes != 0 ? first : 0;
    for (dashes &= dashes - 1; dashes != 0; dashes &= dashes - 1) {
      found |= MarkerAt(s + block + static_cast<unsigned>(std::countr_zero(dashes)));
    }
  }
  return found;
}

// LastTag := tag. Runs of lines of one tag are common, and a comparison is
// cheaper than an assignment.
bool LastTagIs(const ConversionState& s, const char (&tag)[3]) {
  return s.LastTag.size() == 2 && s.LastTag[0] == tag[0] && s.LastTag[1] == tag[1];
}

void SetLastTag(ConversionState& s, const char (&tag)[3]) {
  if (!LastTagIs(s, tag)) s.LastTag = std::string_view(tag, 2);
}

// The line without its first six characters.
std::string_view TextOf(std::string_view line) {
  return line.size() > kTagPrefix ? line.substr(kTagPrefix) : std::string_view();
}

bool StartsWithTwoBlanks(std::string_view line) {
  return line.size() >= 2 && line[0] == ' ' && line[1] == ' ';
}

[[gnu::noinline]] void StoreAuthor(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.Record;
  SetLastTag(s, "AU");
  const std::string_view name = TextOf(line);
  // "; " and the name, appended in one step.
  char joined[kMaxText + 2];
  joined[0] = ';';
  joined[1] = ' ';
  if (!name.empty()) std::memcpy(joined + 2, name.data(), name.size());  // may have no data
  const std::string_view withSeparator(joined, name.size() + 2);
  // The test counts the whole line, so A1 never grows beyond 66 characters.
  if (r.A1.size() + line.size() <= kAuthorLimit) {
    r.A1 += r.A1.empty() ? name : withSeparator;
  } else {
    r.A2 += r.A2.empty() ? name : withSeparator;  // cut at 70: once A2 is full, names are lost
  }
}

[[gnu::noinline]] void StoreAbstractLine(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.Record;
  SetLastTag(s, "AB");
  const std::string_view text = TextOf(line);
  r.N[0] = text.substr(0, kNoteWidth);
  r.AbstractLineTaken[0] = true;
  r.AbstractClosed = text.find(kNoAbstract) != std::string_view::npos;
}

// The first of N2 to N0 whose flag is false, or kAbstractFields when all are
// taken.
std::size_t NextAbstractField(const ImportRecord& r) {
  for (std::size_t i = 1; i < kAbstractFields; ++i) {
    if (!r.AbstractLineTaken[i]) return i;
  }
  return kAbstractFields;
}

[[gnu::noinline]] void StoreAbstractContinuation(ImportRecord& r, std::string_view line) {
  const std::size_t i = NextAbstractField(r);
  if (i == kAbstractFields) return;
  r.N[i] = TextOf(line).substr(0, kNoteWidth);
  r.AbstractLineTaken[i] = true;
  if (i == kAbstractFields - 1) r.AbstractClosed = true;
}

[[gnu::noinline]] void StoreSubject(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.Record;
  SetLastTag(s, "MH");
  r.AbstractClosed = true;
  if (r.DE.size() + line.size() > kSubjectLimit) return;  // dropped; a shorter one may follow
  // The term with every blank replaced by "-" (a one-character ReplaceAll of
  // " " by "-", done in place without allocating).
  const std::string_view term = TextOf(line);
  char buffer[kMaxText + 1];
  buffer[0] = ' ';
  std::replace_copy(term.begin(), term.end(), buffer + 1, ' ', '-');
  r.DE += std::string_view(buffer, term.size() + 1);  // the blank and the term
}

[[gnu::noinline]] void StoreSource(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.Record;
  SetLastTag(s, "SO");
  const WrapPieces pieces = WrapSplit(TextOf(line), kSourceWidth);
  r.PB = pieces.first;
  r.SourceRest = pieces.rest;
  if (!r.SourceRest.empty()) r.P2 = r.SourceRest.view().substr(0, kSourceWidth);
}

[[gnu::noinline]] void StoreTitle(ConversionState& s, std::string_view line) {
  SetLastTag(s, "TI");
  s.Record.T1 = TextOf(line);
  s.Record.TitleLineSeen = true;
}

[[gnu::noinline]] void StoreTitleContinuation(ImportRecord& r, std::string_view line) {
  if (!r.TitleLine2Seen) {
    r.T2 = TextOf(line);
    r.TitleLine2Seen = true;
  } else {
    r.T3 = TextOf(line).substr(0, kNoteWidth);
    r.TitleLine3Seen = true;
  }
}

// Stores a line of MEDLINE input by the first rule that applies; lines of other tags and
// indented lines that continue nothing are ignored.
void StoreLine(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.Record;
  const unsigned markers = FindMarkers(line.data(), line.size());
  const bool indented = StartsWithTwoBlanks(line);
  if (markers == 0 && !indented) return;  // every rule needs a marker or an indent

  if (markers & kAuthor) {
    StoreAuthor(s, line);
  } else if (markers & kTitle) {
    StoreTitle(s, line);
  } else if (indented && LastTagIs(s, "TI") &&
             ((r.TitleLineSeen && !r.TitleLine2Seen) || (r.TitleLine2Seen && !r.TitleLine3Seen))) {
    StoreTitleContinuation(r, line);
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

namespace {

// The rules for one line that was just read; atEnd() tells whether the input
// is at its end right after it (asked only where a rule needs it).
template <typename AtEnd>
inline void ParseCore(ConversionState& s, bool medline, std::string_view line, AtEnd&& atEnd) {
  line = line.substr(0, kMaxText);
  if (HasKeyField(s.Record)) {
    // Block end: a short line, or the end of the input right after this line.
    if (line.size() < kShortLine) {
      FlushRecord(s);
      return;
    }
    if (atEnd()) {
      // The last line of the input is stored before the record is written.
      if (medline) StoreLine(s, line);
      FlushRecord(s);
      return;
    }
    if (medline) StoreLine(s, line);
    return;
  }
  if (!medline) return;
  StoreLine(s, line);
  // The last line of the input may be the one that makes the record worth
  // writing (a file whose only title or source line is its last line); it is
  // written too rather than lost.
  if (HasKeyField(s.Record) && atEnd()) FlushRecord(s);
}

}  // namespace

bool IsMedline(std::string_view inputType) {
  return inputType.size() == kMedlineInputType.size() &&
         std::memcmp(inputType.data(), kMedlineInputType.data(), kMedlineInputType.size()) == 0;
}

void ParseLine(ConversionState& s, std::string_view inputType, std::string_view line) {
  // A copy that the scan may read past.
  char padded[kMaxText + TextReader::kViewSlack] = {};
  line = line.substr(0, kMaxText);
  if (!line.empty()) std::memcpy(padded, line.data(), line.size());
  ParseCore(s, IsMedline(inputType), std::string_view(padded, line.size()),
            [&s] { return s.Input->AtEnd(); });
}

void ParseReadLine(ConversionState& s, bool medline, std::string_view line, bool atEnd) {
  ParseCore(s, medline, line, [atEnd] { return atEnd; });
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
