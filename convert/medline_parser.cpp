#include "convert/medline_parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/citation_conversion.h"
#include "convert/conversion.h"
#include "convert/import_record.h"
#include "convert/string_helpers.h"
#include "platform/text_encoding.h"

namespace refshift {

namespace {

using namespace std::string_view_literals;

constexpr std::size_t kTagPrefix = 6;  // "AU  - ": two letters, two blanks, dash, blank
constexpr std::size_t kAuthorLimit = 70;
constexpr std::size_t kSubjectLimit = 76;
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

// The word that four characters make in memory.
constexpr std::uint32_t Word(const char* four) {
  return std::bit_cast<std::uint32_t>(std::array<char, 4>{four[0], four[1], four[2], four[3]});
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

// The last tag, compared and set as one 16-bit word.
bool LastTagIs(const ConversionState& s, const char (&tag)[3]) {
  std::uint16_t word, want;
  std::memcpy(&word, s.LastTag.data(), 2);
  std::memcpy(&want, tag, 2);
  return (s.LastTag.size() == 2) & (word == want);
}

void SetLastTag(ConversionState& s, const char (&tag)[3]) {
  std::memcpy(s.LastTag.Storage(), tag, 2);
  s.LastTag.Resize(2);
}

// The line without its first six characters.
std::string_view TextOf(std::string_view line) {
  return line.size() > kTagPrefix ? line.substr(kTagPrefix) : std::string_view();
}

bool StartsWithTwoBlanks(std::string_view line) {
  return line.size() >= 2 && line[0] == ' ' && line[1] == ' ';
}

// The lines that the conversion loop hands over are followed by
// TextReader::kViewSlack readable bytes, and so are the copies that
// ParseLine makes: a field of up to 70 characters is copied from the text of
// a line (its 7th character on) as 80 bytes, whatever its length, which takes
// no branch. The storage of a 255-character field has room for them.
constexpr std::size_t kWideCopy = 80;
static_assert(kTagPrefix + kWideCopy <= TextReader::kViewSlack,
              "the copy stays inside the slack even for an empty line");
static_assert(kWideCopy >= kNoteWidth && kWideCopy <= BoundedString<255>::kStorage);

// field := the first kNoteWidth characters of the text of the line.
void SetNote(ImportRecord& r, BoundedString<255>& field, std::string_view line) {
  std::memcpy(field.Storage(), line.data() + kTagPrefix, kWideCopy);
  const std::string_view text = TextOf(line);
  field.Resize(std::min(text.size(), kNoteWidth));
  if (text.size() > kNoteWidth) [[unlikely]]
    NoteLost(r, text.substr(kNoteWidth));
}

// field := the text of the line (up to 249 characters).
void SetText(BoundedString<255>& field, std::string_view line) {
  const std::string_view text = TextOf(line);
  if (text.size() <= kWideCopy) {
    std::memcpy(field.Storage(), line.data() + kTagPrefix, kWideCopy);
    field.Resize(text.size());
  } else {
    field = text;
  }
}

[[gnu::noinline]] void StoreAuthor(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.Record;
  SetLastTag(s, "AU");
  const std::string_view name = TextOf(line);
  // The test counts the whole line, so A1 never grows beyond 66 characters.
  BoundedString<70>& field = r.A1.size() + line.size() <= kAuthorLimit ? r.A1 : r.A2;
  // A2 is cut at 70 characters: once it is full, the names that go there are
  // lost (the separator and the name are cut as one text would be).
  const std::size_t size = field.size();
  if (size == field.kMax) [[unlikely]] {
    NoteLost(r, name);
    return;
  }
  char* const to = field.Storage();
  std::size_t at = size;
  if (size != 0) {
    std::memcpy(to + size, "; ", 2);  // the storage has room for both
    at = std::min(size + 2, field.kMax);
  }
  const std::size_t n = std::min(name.size(), field.kMax - at);
  if (n != 0) std::memcpy(to + at, name.data(), n);
  field.Resize(at + n);
  if (n < name.size()) [[unlikely]]
    NoteLost(r, name.substr(n));
}

[[gnu::noinline]] void StoreAbstractLine(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.Record;
  SetLastTag(s, "AB");
  SetNote(r, r.N[0], line);
  r.AbstractLineTaken[0] = true;
  r.AbstractClosed = TextOf(line).find(kNoAbstract) != std::string_view::npos;
}

// The first of N2 to N0 whose flag is false, or kAbstractFields when all are
// taken. The flags are read one by one (the last one was just set: a wider
// load would wait for that store), and added up as long as they are true.
std::size_t NextAbstractField(const ImportRecord& r) {
  std::size_t taken = 1;
  unsigned run = 1;
  for (std::size_t i = 1; i < kAbstractFields; ++i) {
    run &= static_cast<unsigned>(r.AbstractLineTaken[i]);
    taken += run;
  }
  return taken;
}

void StoreAbstractContinuation(ImportRecord& r, std::string_view line) {
  const std::size_t i = NextAbstractField(r);
  if (i == kAbstractFields) return;
  SetNote(r, r.N[i], line);
  r.AbstractLineTaken[i] = true;
  r.AbstractClosed = i == kAbstractFields - 1;
}

void StoreSubject(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.Record;
  SetLastTag(s, "MH");
  r.AbstractClosed = true;
  if (r.DE.size() + line.size() > kSubjectLimit) return;  // dropped; a shorter one may follow
  // A blank, then the term with every blank replaced by "-" (a
  // one-character ReplaceAll of " " by "-"), 80 characters at a time: DE
  // holds at most 71 before and the term is at most 70 long here.
  static_assert(kSubjectLimit - kTagPrefix + 1 + kWideCopy <= BoundedString<255>::kStorage);
  const std::size_t size = r.DE.size();
  char* const to = r.DE.Storage() + size;
  const char* const from = line.data() + kTagPrefix;
  to[0] = ' ';
  for (std::size_t i = 0; i < kWideCopy; ++i) to[1 + i] = from[i] == ' ' ? '-' : from[i];
  r.DE.Resize(size + 1 + TextOf(line).size());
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
  SetText(s.Record.T1, line);
  s.Record.TitleLineSeen = true;
}

[[gnu::noinline]] void StoreTitleContinuation(ImportRecord& r, std::string_view line) {
  if (!r.TitleLine2Seen) {
    SetText(r.T2, line);
    r.TitleLine2Seen = true;
  } else {
    SetNote(r, r.T3, line);
    r.TitleLine3Seen = true;
  }
}

// Whether an indented line continues the title (the first or the second
// continuation line).
bool ContinuesTitle(const ConversionState& s) {
  const ImportRecord& r = s.Record;
  return LastTagIs(s, "TI") &
         ((r.TitleLineSeen & !r.TitleLine2Seen) | (r.TitleLine2Seen & !r.TitleLine3Seen));
}

// Whether an indented line continues the abstract.
bool ContinuesAbstract(const ImportRecord& r) { return !r.AbstractClosed & r.AbstractLineTaken[0]; }

// An abstract line after N0 was taken is not written.
void NoteAbstractPastEnd(ConversionState& s, std::string_view line) {
  if (LastTagIs(s, "AB") && s.Record.AbstractLineTaken[kAbstractFields - 1])
    NoteLost(s.Record, TextOf(line));
}

// Stores a line of MEDLINE input by the first rule that applies, given the
// markers the line contains; lines of other tags and indented lines that
// continue nothing are ignored.
void StoreLine(ConversionState& s, std::string_view line, unsigned markers) {
  ImportRecord& r = s.Record;
  const bool indented = StartsWithTwoBlanks(line);
  if (markers == 0 && !indented) return;  // every rule needs a marker or an indent

  if (markers & kAuthor) {
    StoreAuthor(s, line);
  } else if (markers & kTitle) {
    StoreTitle(s, line);
  } else if (indented && ContinuesTitle(s)) {
    StoreTitleContinuation(r, line);
  } else if (markers & kAbstract) {
    StoreAbstractLine(s, line);
  } else if (indented && ContinuesAbstract(r)) {
    StoreAbstractContinuation(r, line);
  } else if (markers & kSubject) {
    StoreSubject(s, line);
  } else if (markers & kSource) {
    StoreSource(s, line);
  } else if (indented) {
    NoteAbstractPastEnd(s, line);
  }
}

// StoreLine for a line without a tag dash from its 6th character on (the
// reader found none), as nearly every line of a MEDLINE download: a marker
// ends in a tag dash from the 5th character on, so its only marker can be the
// tag in front, and a line with one is not indented.
enum LineKind : unsigned {
  kOther = 0,
  kAuthorLine = kAuthor,
  kTitleLine = kTitle,
  kAbstractLine = kAbstract,
  kSubjectLine = kSubject,
  kSourceLine = kSource,
  kIndentedLine = 32,
};

// The five characters of a tag in front ("AU  -"), as the first five bytes
// of a 64-bit word, in the slots of kMarkerTable.
constexpr std::uint64_t Front(const char* five) {
  return std::bit_cast<std::uint64_t>(
      std::array<char, 8>{five[0], five[1], five[2], five[3], five[4], 0, 0, 0});
}

constexpr std::array<std::uint64_t, 16> MakeFrontTable() {
  // An empty slot holds zeroes: a line that starts with five zero bytes
  // matches it, and its marker is 0.
  std::array<std::uint64_t, 16> t{};
  t[Slot('A', 'U')] = Front("AU  -");
  t[Slot('T', 'I')] = Front("TI  -");
  t[Slot('A', 'B')] = Front("AB  -");
  t[Slot('M', 'H')] = Front("MH  -");
  t[Slot('S', 'O')] = Front("SO  -");
  return t;
}

constexpr std::array<std::uint64_t, 16> kFrontTable = MakeFrontTable();

LineKind KindOf(std::string_view line) {
  const char* const p = line.data();  // followed by readable bytes
  const std::size_t n = line.size();
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  constexpr std::uint64_t kFive = Front("\xff\xff\xff\xff\xff");
  constexpr std::uint64_t kTwo = Front("\xff\xff\0\0\0");
  constexpr std::uint64_t kBlanks = Front("  \0\0\0");
  const unsigned slot = Slot(p[0], p[1]);
  const bool tagged = (n > 4) & ((word & kFive) == kFrontTable[slot]);
  const bool indented = (n >= 2) & ((word & kTwo) == kBlanks);
  return static_cast<LineKind>(tagged     ? kMarkerTable[slot].marker
                               : indented ? kIndentedLine
                                          : kOther);
}

void StoreTaggedLine(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.Record;
  switch (KindOf(line)) {
    case kIndentedLine:
      if (ContinuesTitle(s)) {
        StoreTitleContinuation(r, line);
      } else if (ContinuesAbstract(r)) {
        StoreAbstractContinuation(r, line);
      } else {
        NoteAbstractPastEnd(s, line);
      }
      return;
    case kAuthorLine:
      StoreAuthor(s, line);
      return;
    case kSubjectLine:
      StoreSubject(s, line);
      return;
    case kTitleLine:
      StoreTitle(s, line);
      return;
    case kAbstractLine:
      StoreAbstractLine(s, line);
      return;
    case kSourceLine:
      StoreSource(s, line);
      return;
    case kOther:
      return;
  }
}

// The rules for one line that was just read; atEnd() tells whether the input
// is at its end right after it (asked only where a rule needs it), and
// store(line) stores the line by rules 3 to 11.
template <typename AtEnd, typename Store>
inline void ParseCore(ConversionState& s, bool medline, std::string_view line, AtEnd&& atEnd,
                      Store&& store) {
  if (HasKeyField(s.Record)) {
    // Block end: a short line, or the end of the input right after this line.
    if (line.size() < kShortLine) {
      FlushRecord(s);
      return;
    }
    const bool last = atEnd();
    if (medline) store(line);
    // The last line of the input is stored before the record is written.
    if (last) FlushRecord(s);
    return;
  }
  if (!medline) return;
  store(line);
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
  // A copy that the scan and the copies may read past.
  char padded[kMaxText + TextReader::kViewSlack] = {};
  line = line.substr(0, kMaxText);
  if (!line.empty()) std::memcpy(padded, line.data(), line.size());
  line = std::string_view(padded, line.size());
  ParseCore(
      s, IsMedline(inputType), line, [&s] { return s.Input->AtEnd(); },
      [&s](std::string_view l) { StoreLine(s, l, FindMarkers(l.data(), l.size())); });
}

namespace {

// A line that may hold a tag dash elsewhere or a byte above 127 (the
// reader's index says which lines cannot): its markers are searched for in
// the whole line, after a line that is UTF-8 is decoded (and a byte-order
// mark that starts the input dropped).
// The parts of the line come by value, so that the loop keeps its line in
// registers.
[[gnu::noinline]] void ParseLineLookedAt(ConversionState& s, bool medline, std::string_view text,
                                         bool atEnd) {
  std::string_view line = text.substr(0, kMaxText);
  char decoded[kMaxText + TextReader::kViewSlack];
  if (!s.KeepBytes) {
    if (s.LineCount == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    line = LineToCp437(text, kMaxText, decoded);
    if (line.data() == decoded) std::memset(decoded + line.size(), 0, sizeof decoded - line.size());
  }
  ParseCore(
      s, medline, line, [atEnd] { return atEnd; },
      [&s](std::string_view l) { StoreLine(s, l, FindMarkers(l.data(), l.size())); });
}

inline void ParseScannedLine(ConversionState& s, bool medline,
                             const TextReader::ScannedLine& read) {
  if (read.lookCloser) [[unlikely]] {
    ParseLineLookedAt(s, medline, read.text, read.atEnd);
    return;
  }
  ParseCore(
      s, medline, read.text.substr(0, kMaxText), [&read] { return read.atEnd; },
      [&s](std::string_view l) { StoreTaggedLine(s, l); });
}

}  // namespace

// The conversion loop sits with the parser, which it has inline.
void ConvertLinesHooked(ConversionState& state, void (*hook)(void*, std::int64_t), void* context) {
  // The other kinds of download go to their readers.
  if (const auto kind = InputKindOfName(state.InputType.view());
      kind && *kind != InputKind::kMedline) {
    ConvertCitationsHooked(state, *kind, hook, context);
    return;
  }
  state.LineCount = 0;
  TextReader& input = *state.Input;
  const bool medline = IsMedline(state.InputType);
  input.MarkLines(kTagDashElsewhere);
  // The end test before each read also serves the parser, which asks for the
  // end of the input right after the line it handles: nothing is read between.
  bool atEnd = input.AtEnd();
  // The lines that lie well inside the read buffer are taken as a run, the
  // others one by one.
  TextReader::LineRun run = input.BeginRun();
  std::int64_t count = 0;   // LineCount, counted here so that no line waits for the last
  std::int64_t hookAt = 1;  // the next line the hook is called for in any case
  // A UTF-8 line may need more bytes than characters; the parser cuts every
  // line to its 255 characters.
  constexpr std::size_t maxLen = kUtf8LineBytes;
  try {
    while (!atEnd) {
      state.LineCount = ++count;
      TextReader::ScannedLine line;
      if (count == hookAt || !TextReader::NextOfRun(run, maxLen, line)) [[unlikely]] {
        hook(context, count);
        hookAt = (count / kHookEvery + 1) * kHookEvery;
        if (!TextReader::NextOfRun(run, maxLen, line)) {
          input.EndRun(run);
          line = input.ReadLineScanned(maxLen);
          run = input.BeginRun();
        }
      }
      atEnd = line.atEnd;
      ParseScannedLine(state, medline, line);
    }
  } catch (...) {
    input.EndRun(run);  // the reader is where the loop stopped
    throw;
  }
  input.EndRun(run);
}

void ConvertLines(ConversionState& state) {
  ConvertLinesHooked(
      state, [](void*, std::int64_t) {}, nullptr);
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
