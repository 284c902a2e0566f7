#include "convert/medline_parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

// REFSHIFT_PORTABLE_INDEX builds the scalar code of the reader's index and of
// this parser (to test it on any machine).
#if defined(__SSE2__) && !defined(REFSHIFT_PORTABLE_INDEX)
#define REFSHIFT_SSE2_PARSE 1
#include <emmintrin.h>
#endif

#include "convert/conversion_state.h"
#include "convert/import_record.h"
#include "convert/string_helpers.h"
#include "platform/text_encoding.h"

namespace refshift {

namespace {

using namespace std::string_view_literals;

constexpr std::size_t kTagPrefix = 6;  // "AU  - ": two letters, two blanks, dash, blank
constexpr std::size_t kAuthorLimit = 70;
constexpr std::size_t kSubjectLimit = 76;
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
#if defined(REFSHIFT_SSE2_PARSE)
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
  std::memcpy(&word, s.lastTag.data(), 2);
  std::memcpy(&want, tag, 2);
  return (s.lastTag.size() == 2) & (word == want);
}

void SetLastTag(ConversionState& s, const char (&tag)[3]) {
  std::memcpy(s.lastTag.Storage(), tag, 2);
  s.lastTag.Resize(2);
}

// The line without its first six characters.
[[gnu::always_inline]] inline std::string_view TextOf(std::string_view line) {
  return line.size() > kTagPrefix ? line.substr(kTagPrefix) : std::string_view();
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

// Sets field to the text of the line, which is at most kWideCopy characters long.
void SetShortText(BoundedString<255>& field, std::string_view line, std::size_t size) {
  std::memcpy(field.Storage(), line.data() + kTagPrefix, kWideCopy);
  field.Resize(size);
}

// Sets field to a piece of at most kNoteWidth characters of the text of a
// line or of the carried abstract, both of which kWideCopy readable bytes
// follow from the piece's start on.
void SetPiece(BoundedString<255>& field, std::string_view piece) {
  std::memcpy(field.Storage(), piece.data(), kWideCopy);
  field.Resize(piece.size());
}
static_assert(AbstractCarry::kSlack >= kWideCopy);

// Sets field to the first kNoteWidth characters of the text of the line; the rest
// is lost.
void SetNote(ImportRecord& r, BoundedString<255>& field, std::string_view line) {
  const std::string_view text = TextOf(line);
  SetShortText(field, line, std::min(text.size(), kNoteWidth));
  if (text.size() > kNoteWidth) [[unlikely]]
    NoteLost(r, text.substr(kNoteWidth));
}

// Sets field to the text of the line (up to 249 characters).
void SetText(BoundedString<255>& field, std::string_view line) {
  const std::string_view text = TextOf(line);
  if (text.size() <= kWideCopy) {
    SetShortText(field, line, text.size());
  } else {
    field = text;
  }
}

// The first piece of text that fits into a field of kNoteWidth characters,
// at a blank where there is one. Blanks in front of a word that does not fit
// are dropped rather than taking the field on their own.
WrapPieces FirstPiece(std::string_view text) {
  WrapPieces pieces = WrapSplit(text, kNoteWidth);
  if (pieces.first.empty() && !pieces.rest.empty()) {
    pieces = WrapSplit(text.substr(text.find_first_not_of(' ')), kNoteWidth);
  }
  return pieces;
}

// ---------------------------------------------------------------------------
// Rules that both layouts share

[[gnu::noinline]] void StoreAuthor(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.record;
  SetLastTag(s, "AU");
  const std::string_view name = TextOf(line);
  // The test counts the whole line, so A1 never grows beyond 66 characters.
  BoundedString<70>& field = r.a1.size() + line.size() <= kAuthorLimit ? r.a1 : r.a2;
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
  // Eight characters at a time: the storage and the line's slack have room
  // for the last word.
  static_assert(BoundedString<70>::kMax + 7 <= BoundedString<70>::kStorage);
  for (std::size_t k = 0; k < n; k += 8) std::memcpy(to + at + k, name.data() + k, 8);
  field.Resize(at + n);
  if (n < name.size()) [[unlikely]]
    NoteLost(r, name.substr(n));
}

[[gnu::noinline]] void StoreTitle(ConversionState& s, std::string_view line) {
  SetLastTag(s, "TI");
  SetText(s.record.t1, line);
  s.record.titleLineSeen = true;
}

// The first of N2 to N0 whose flag is false, or kAbstractFields when all are
// taken: the flags of N2 to N9 are read as one word (each is 0 or 1) where
// the bytes of a word count from its low end.
std::size_t NextAbstractField(const ImportRecord& r) {
  static_assert(kAbstractFields == 10);
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t flags;
    std::memcpy(&flags, &r.abstractLineTaken[1], sizeof flags);
    const std::uint64_t free = ~flags & 0x0101010101010101u;
    if (free != 0) return 1 + static_cast<std::size_t>(std::countr_zero(free)) / 8;
    return 9 + static_cast<std::size_t>(r.abstractLineTaken[9]);
  } else {
    std::size_t taken = 1;
    while (taken < kAbstractFields && r.abstractLineTaken[taken]) ++taken;
    return taken;
  }
}

// Whether an indented line may continue the abstract.
bool ContinuesAbstract(const ImportRecord& r) { return !r.abstractClosed & r.abstractLineTaken[0]; }

void StoreSubject(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.record;
  SetLastTag(s, "MH");
  r.abstractClosed = true;
  if (r.de.size() + line.size() > kSubjectLimit) [[unlikely]] {
    NoteLost(r, TextOf(line));  // dropped; a shorter one may follow
    return;
  }
  // A blank, then the term with every blank replaced by "-" (a
  // one-character ReplaceAll of " " by "-"), 80 characters at a time: DE
  // holds at most 71 before and the term is at most 70 long here.
  static_assert(kSubjectLimit - kTagPrefix + 1 + kWideCopy <= BoundedString<255>::kStorage);
  static_assert(kWideCopy % 16 == 0);
  const std::size_t size = r.de.size();
  char* const to = r.de.Storage() + size;
  const char* const from = line.data() + kTagPrefix;
  to[0] = ' ';
  // A blank (0x20) becomes a "-" (0x2D) when 0x0D is added to its byte,
  // which carries into no other: 16 characters at a time with SSE2, 8 without.
#if defined(REFSHIFT_SSE2_PARSE)
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i step = _mm_set1_epi8('-' - ' ');
  for (std::size_t i = 0; i < kWideCopy; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i dashed = _mm_add_epi8(v, _mm_and_si128(_mm_cmpeq_epi8(v, blank), step));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 1 + i), dashed);
  }
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kLow7 = 0x7F * kOnes;
  for (std::size_t i = 0; i < kWideCopy; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, from + i, sizeof word);
    const std::uint64_t x = word ^ (' ' * kOnes);  // zero bytes where the blanks are
    const std::uint64_t blanks = ~(((x & kLow7) + kLow7) | x) & ~kLow7;
    word += (blanks >> 7) * ('-' - ' ');
    std::memcpy(to + 1 + i, &word, sizeof word);
  }
#endif
  r.de.Resize(size + 1 + TextOf(line).size());
}

// ---------------------------------------------------------------------------
// The rules of the older layout (LineFields): every line into a field of
// its own, cut to the field.

[[gnu::noinline]] void StoreAbstractLineAsField(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.record;
  SetLastTag(s, "AB");
  const std::string_view text = TextOf(line);
  r.abstractClosed = text.find(kNoAbstract) != std::string_view::npos;
  r.abstractLineTaken[0] = true;
  if (r.abstractClosed) {
    SetShortText(r.n[0], line, std::min(text.size(), kNoteWidth));  // the rest is not missed
  } else {
    SetNote(r, r.n[0], line);
  }
}

void StoreAbstractContinuationAsField(ImportRecord& r, std::string_view line) {
  const std::size_t i = NextAbstractField(r);
  if (i == kAbstractFields) return;
  SetNote(r, r.n[i], line);
  r.abstractLineTaken[i] = true;
  r.abstractClosed = i == kAbstractFields - 1;
}

[[gnu::noinline]] void StoreSourceAsFields(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.record;
  SetLastTag(s, "SO");
  const WrapPieces pieces = WrapSplit(TextOf(line), kNoteWidth);
  r.pb = pieces.first;
  r.sourceRest = pieces.rest;
  if (!r.sourceRest.empty()) {
    r.p2 = r.sourceRest.view().substr(0, kNoteWidth);
    if (r.sourceRest.size() > kNoteWidth) NoteLost(r, r.sourceRest.view().substr(kNoteWidth));
  }
}

[[gnu::noinline]] void StoreTitleContinuationAsField(ImportRecord& r, std::string_view line) {
  if (!r.titleLine2Seen) {
    SetText(r.t2, line);
    r.titleLine2Seen = true;
  } else {
    SetNote(r, r.t3, line);
    r.titleLine3Seen = true;
  }
}

// Whether an indented line continues the title (the first or the second
// continuation line).
bool ContinuesTitleAsField(const ConversionState& s) {
  const ImportRecord& r = s.record;
  return LastTagIs(s, "TI") &
         ((r.titleLineSeen & !r.titleLine2Seen) | (r.titleLine2Seen & !r.titleLine3Seen));
}

// ---------------------------------------------------------------------------
// The rules of today's layout: continuation lines follow their own tag, and
// long lines wrap into the next field.

// What becomes of the text after the piece that an abstract field takes.
enum class AfterPiece { kCarried, kLost, kDropped };

// Abstract field i takes the first piece of text, which nothing was carried
// to; the rest is carried on, lost when the abstract ends with this field,
// or dropped unmissed after "No Abstract Available".
void TakeAbstractPiece(ImportRecord& r, std::size_t i, std::string_view line, AfterPiece after) {
  const std::string_view text = TextOf(line);
  if (text.size() <= kNoteWidth) {
    SetShortText(r.n[i], line, text.size());
    return;
  }
  const WrapPieces pieces = FirstPiece(text);
  SetPiece(r.n[i], pieces.first);
  if (after == AfterPiece::kCarried) {
    r.carried.Assign(pieces.rest);
  } else if (after == AfterPiece::kLost) {
    NoteLost(r, pieces.rest);
  }
}

// What is carried fills the free fields.
void FillCarried(ImportRecord& r) {
  if (r.carried.empty()) return;
  FillAbstract(r, r.carried.view());
  r.carried.Clear();
}

[[gnu::noinline]] void StoreAbstractLine(ConversionState& s, std::string_view line) {
  ImportRecord& r = s.record;
  SetLastTag(s, "AB");
  // A second abstract line starts again at N1: what the first one carried
  // is lost.
  NoteLost(r, r.carried.view());
  r.carried.Clear();
  r.abstractLineTaken[0] = true;
  // Text after "No Abstract Available" is not carried, and not missed.
  r.abstractClosed = TextOf(line).find(kNoAbstract) != std::string_view::npos;
  TakeAbstractPiece(r, 0, line, r.abstractClosed ? AfterPiece::kDropped : AfterPiece::kCarried);
}

#if defined(REFSHIFT_SSE2_BLANKS)
// Abstract field i takes the first piece of the carried text and text joined
// by a blank, and what follows the piece is carried on, or lost when last,
// as Join and WrapSplit would have it. The joined text is not put together
// to find the cut (a read of it right after the copy would wait for the
// copy): the blanks are taken from the carried text and from text where
// they lie. Gives false, having done nothing, unless the carried text is
// shorter than the field and the joined text longer, or where the blanks of
// the 64 characters up to the width do not tell the cut.
bool TakeJoinedPiece(ImportRecord& r, std::size_t i, std::string_view text, bool last) {
  const std::string_view tail = r.carried.view();
  const std::size_t t = tail.size();
  const std::size_t length = t + 1 + text.size();
  if (t >= kNoteWidth || length <= kNoteWidth) return false;
  // Bit k of the mask stands for character kBase + k of the joined text:
  // those of the tail, the blank at t, then those of text.
  constexpr std::size_t kBase = kNoteWidth - 63;
  std::uint64_t blanks;
  if (t < kBase) {
    blanks = BlankMask(text.data() + (kBase - 1 - t));
  } else {
    const std::uint64_t tailBits = (std::uint64_t{1} << (t - kBase)) - 1;
    blanks = (BlankMask(tail.data() + kBase) & tailBits) | (tailBits + 1) |
             (BlankMask(text.data()) << (t - kBase + 1));
  }
  const std::size_t cut = CutFromBlankMask(blanks, kNoteWidth);
  if (cut == std::string_view::npos) return false;
  const auto at = [tail, text, t](std::size_t k) {
    return k < t ? tail[k] : k == t ? ' ' : text[k - t - 1];
  };
  std::size_t next = cut;
  while (next < length && at(next) == ' ') ++next;
  // The piece: the tail's characters, then the blank and those of text (the
  // carried text and the line have kWideCopy readable bytes).
  char* const to = r.n[i].Storage();
  std::memcpy(to, tail.data(), kWideCopy);
  if (cut > t) {
    to[t] = ' ';
    std::memcpy(to + t + 1, text.data(), kWideCopy);
  }
  r.n[i].Resize(cut);
  // What follows lies in text: the last blank up to the width is the one at
  // t or one after it, and the run of blanks that the cut starts goes on to
  // it.
  const std::string_view rest = text.substr(next - t - 1);
  if (last) {
    NoteLost(r, rest);
    r.carried.Clear();
  } else {
    r.carried.AssignWide(rest);
  }
  return true;
}
static_assert(kNoteWidth + 1 + kWideCopy <= BoundedString<255>::kStorage);
#endif

[[gnu::noinline]] void StoreAbstractContinuation(ImportRecord& r, std::string_view line) {
  const std::size_t i = NextAbstractField(r);
  const std::string_view text = TextOf(line);
  if (i == kAbstractFields) {  // a second abstract line with every field taken
    NoteLost(r, r.carried.view());
    NoteLost(r, text);
    r.carried.Clear();
    return;
  }
  r.abstractLineTaken[i] = true;
  const bool last = i == kAbstractFields - 1;
  r.abstractClosed = last;
  if (r.carried.empty()) {
    TakeAbstractPiece(r, i, line, last ? AfterPiece::kLost : AfterPiece::kCarried);
    return;
  }
#if defined(REFSHIFT_SSE2_BLANKS)
  if (TakeJoinedPiece(r, i, text, last)) return;
#endif
  NoteLost(r, r.carried.Join(text));
  const WrapPieces pieces = WrapSplit(r.carried.view(), kNoteWidth);
  SetPiece(r.n[i], pieces.first);
  if (last) {
    NoteLost(r, pieces.rest);
    r.carried.Clear();
  } else {
    r.carried.KeepTail(pieces.rest);
  }
}

[[gnu::noinline]] void StoreTitleContinuation(ImportRecord& r, std::string_view line) {
  if (!r.titleLine2Seen) {
    SetText(r.t2, line);
    r.titleLine2Seen = true;
    return;
  }
  r.titleLine3Seen = true;
  // Past 70 characters T3 is what it is (its piece ends at the 71st at the
  // latest): what is joined on is lost.
  if (r.titleText.size() > kNoteWidth) {
    NoteLost(r, TextOf(line));
    return;
  }
  JoinText(r, r.titleText, TextOf(line));
  const WrapPieces pieces = WrapSplit(r.titleText.view(), kNoteWidth);
  r.t3 = pieces.first;
  NoteLost(r, pieces.rest);
}

// PB and P2 from the source text joined so far; P2 stays as it was while
// everything fits into PB.
void SplitSource(ImportRecord& r) {
  const WrapPieces pieces = WrapSplit(r.sourceText.view(), kNoteWidth);
  r.pb = pieces.first;
  r.sourceRest = pieces.rest;
  if (r.sourceRest.empty()) return;
  const WrapPieces second = WrapSplit(r.sourceRest.view(), kNoteWidth);
  r.p2 = second.first;
  NoteLost(r, second.rest);
}

[[gnu::noinline]] void StoreSource(ConversionState& s, std::string_view line) {
  SetLastTag(s, "SO");
  s.record.sourceText = TextOf(line);
  SplitSource(s.record);
}

[[gnu::noinline]] void JoinSource(ImportRecord& r, std::string_view line) {
  // Past 70 characters after PB, P2 is what it is: what is joined on is lost.
  if (r.sourceRest.size() > kNoteWidth) {
    NoteLost(r, TextOf(line));
    return;
  }
  JoinText(r, r.sourceText, TextOf(line));
  SplitSource(r);
}

// ---------------------------------------------------------------------------
// What the start of a line tells: the marker of a tag in front ("AU  -"),
// whether the line is a tagged line (any tag), and whether it is indented.

// The marker's bit (kAuthor ... kSource), or none, and two flags.
using LineFront = unsigned;
constexpr unsigned kMarkerBits = 31;
constexpr unsigned kIndentedLine = 32;  // two blanks
constexpr unsigned kTaggedLine = 64;    // a tag of a capital and up to three capitals,
                                        // digits or blanks, "-", then a blank or the end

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

// What a character may be in a tag: its first character (a capital), and
// one of the three after it (a capital, a digit or a blank).
enum : unsigned char { kTagFirst = 1, kTagNext = 2 };
constexpr std::array<unsigned char, 256> MakeTagCharacters() {
  std::array<unsigned char, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kTagFirst | kTagNext;
  for (int c = '0'; c <= '9'; ++c) t[c] = kTagNext;
  t[' '] = kTagNext;
  return t;
}
constexpr std::array<unsigned char, 256> kTagCharacters = MakeTagCharacters();

unsigned char TagCharacter(char c) { return kTagCharacters[static_cast<unsigned char>(c)]; }

[[gnu::always_inline]] inline LineFront FrontOf(std::string_view line) {
  const char* const p = line.data();  // followed by readable bytes
  const std::size_t n = line.size();
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  constexpr std::uint64_t kFive = Front("\xff\xff\xff\xff\xff");
  constexpr std::uint64_t kTwo = Front("\xff\xff\0\0\0");
  constexpr std::uint64_t kBlanks = Front("  \0\0\0");
  const unsigned slot = Slot(p[0], p[1]);
  LineFront f = ((n > 4) & ((word & kFive) == kFrontTable[slot])) ? kMarkerTable[slot].marker : 0;
  if ((n >= 2) & ((word & kTwo) == kBlanks)) f |= kIndentedLine;
  if (n >= 5 && p[4] == '-') {
    // Without branches: each test is a 0 or 1 of its own.
    const unsigned dashEnds = static_cast<unsigned>(n == 5) | static_cast<unsigned>(p[5] == ' ');
    const unsigned tagBytes =
        static_cast<unsigned>((TagCharacter(p[0]) & TagCharacter(p[1]) & TagCharacter(p[2]) &
                               TagCharacter(p[3]) & kTagNext) != 0);
    const unsigned firstByte = static_cast<unsigned>((TagCharacter(p[0]) & kTagFirst) != 0);
    const bool tagged = (dashEnds & tagBytes & firstByte) != 0;
    if (tagged) f |= kTaggedLine;
  }
  return f;
}

// The kind of tag that a tagged line with a marker in front (or none) has.
constexpr std::array<TagKind, kMarkerBits + 1> MakeTagKinds() {
  std::array<TagKind, kMarkerBits + 1> t{};
  t.fill(TagKind::kOther);
  t[kTitle] = TagKind::kTitle;
  t[kAbstract] = TagKind::kAbstract;
  t[kSource] = TagKind::kSource;
  return t;
}
constexpr std::array<TagKind, kMarkerBits + 1> kTagKindOfMarker = MakeTagKinds();

// An abstract line after N0 was taken is not written.
void NoteAbstractPastEnd(ImportRecord& r, std::string_view line) {
  if (r.abstractLineTaken[kAbstractFields - 1]) NoteLost(r, TextOf(line));
}

// Stores a line by the first rule that applies, given the markers the line
// contains; lines of other tags and indented lines that continue nothing are
// left. Gives whether a rule took the line.
bool StoreLineAsFields(ConversionState& s, std::string_view line, unsigned markers, LineFront f) {
  ImportRecord& r = s.record;
  if (markers == 0 && !(f & kIndentedLine)) return false;  // every rule needs a marker or an indent
  if (markers & kAuthor) {
    StoreAuthor(s, line);
  } else if (markers & kTitle) {
    StoreTitle(s, line);
  } else if ((f & kIndentedLine) && ContinuesTitleAsField(s)) {
    StoreTitleContinuationAsField(r, line);
  } else if (markers & kAbstract) {
    StoreAbstractLineAsField(s, line);
  } else if ((f & kIndentedLine) && ContinuesAbstract(r)) {
    StoreAbstractContinuationAsField(r, line);
  } else if (markers & kSubject) {
    StoreSubject(s, line);
  } else if (markers & kSource) {
    StoreSourceAsFields(s, line);
  } else {
    if (LastTagIs(s, "AB")) NoteAbstractPastEnd(r, line);
    return false;
  }
  return true;
}

bool StoreLineOfToday(ConversionState& s, std::string_view line, unsigned markers, LineFront f) {
  ImportRecord& r = s.record;
  if (f & kTaggedLine) {
    s.currentTag = (f & kMarkerBits) == kTitle ? TagKind::kTitle
                   : (f & kMarkerBits) == kAbstract
                       ? TagKind::kAbstract
                       : TagKind::kOther;  // a source line: once it is stored
  }
  if (markers == 0 && !(f & kIndentedLine)) return false;
  const TagKind tag = s.currentTag;
  if (markers & kAuthor) {
    StoreAuthor(s, line);
  } else if (markers & kTitle) {
    StoreTitle(s, line);
  } else if ((f & kIndentedLine) && tag == TagKind::kTitle && r.titleLineSeen) {
    StoreTitleContinuation(r, line);
  } else if (markers & kAbstract) {
    StoreAbstractLine(s, line);
  } else if ((f & kIndentedLine) && tag == TagKind::kAbstract && ContinuesAbstract(r)) {
    StoreAbstractContinuation(r, line);
  } else if (markers & kSubject) {
    FillCarried(r);
    StoreSubject(s, line);
  } else if (markers & kSource) {
    StoreSource(s, line);
    if ((f & (kTaggedLine | kMarkerBits)) == (kTaggedLine | kSource))
      s.currentTag = TagKind::kSource;
  } else if ((f & kIndentedLine) && tag == TagKind::kSource) {
    JoinSource(r, line);
  } else {
    if (tag == TagKind::kAbstract) NoteAbstractPastEnd(r, line);
    return false;
  }
  return true;
}

bool StoreLine(ConversionState& s, std::string_view line, unsigned markers, LineFront f) {
  return s.lineFields ? StoreLineAsFields(s, line, markers, f)
                      : StoreLineOfToday(s, line, markers, f);
}

// A line that may hold a marker anywhere: all of them are searched for.
bool StoreSearchedLine(ConversionState& s, std::string_view line) {
  return StoreLine(s, line, FindMarkers(line.data(), line.size()), FrontOf(line));
}

// A line without a tag dash from its 6th character on (the reader found
// none), as nearly every line of a MEDLINE download: a marker ends in a tag
// dash from the 5th character on, so its only marker can be the tag in
// front, and an indented line has none. The rules of StoreLineOfToday for
// such a line, by what its front and the current tag say.
[[gnu::always_inline]] inline void StoreScannedLine(ConversionState& s, std::string_view line) {
  const LineFront f = FrontOf(line);
  if (s.lineFields) [[unlikely]] {
    StoreLineAsFields(s, line, f & kMarkerBits, f);
    return;
  }
  ImportRecord& r = s.record;
  if (f & kIndentedLine) {
    switch (s.currentTag) {
      case TagKind::kTitle:
        if (r.titleLineSeen) StoreTitleContinuation(r, line);
        return;
      case TagKind::kAbstract:
        if (ContinuesAbstract(r)) {
          StoreAbstractContinuation(r, line);
        } else {
          NoteAbstractPastEnd(r, line);
        }
        return;
      case TagKind::kSource:
        JoinSource(r, line);
        return;
      case TagKind::kNone:
      case TagKind::kOther:
        return;
    }
    return;
  }
  const unsigned marker = f & kMarkerBits;
  if (f & kTaggedLine) s.currentTag = kTagKindOfMarker[marker];  // a source line: the rule takes it
  // By how often the lines come: half of the tagged lines have a tag of no
  // rule, and subject headings and authors outnumber the others.
  if (marker == 0) return;
  if (marker == kSubject) {
    FillCarried(r);
    StoreSubject(s, line);
  } else if (marker == kAuthor) {
    StoreAuthor(s, line);
  } else if (marker == kTitle) {
    StoreTitle(s, line);
  } else if (marker == kAbstract) {
    StoreAbstractLine(s, line);
  } else {
    StoreSource(s, line);
  }
}

// The rules for one line that was just read; atEnd tells whether the input
// is at its end right after it, and store(line) stores the line by the rules
// of its layout.
template <typename Store>
[[gnu::always_inline]] inline void ParseCore(ConversionState& s, bool medline,
                                             std::string_view line, bool atEnd, Store&& store) {
  // A record that can be written ends at a short line.
  const bool keyed = HasKeyField(s.record);
  if (keyed && line.size() < kShortLine) {
    FlushRecord(s);
    return;
  }
  if (!atEnd) [[likely]] {
    // The store is the last thing done (its rules' calls are the line's
    // last).
    if (medline) store(line);
    return;
  }
  if (medline) store(line);
  // It ends at the end of the input as well, after its last line is
  // stored, which may be the one that makes it worth writing (a file whose
  // only title or source line is its last line): it is written too rather
  // than lost.
  if (keyed || HasKeyField(s.record)) FlushRecord(s);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A line that may hold a tag dash elsewhere or a byte above 127, or that is
// longer than 255 characters, as it was read (whole, or its first
// kLineReadLimit bytes): a byte-order mark that starts the input is
// dropped, a line that is UTF-8 decoded, its first 255 characters kept and
// its markers searched for in all of them. When a rule takes the line and
// more of it than blanks is not kept, the record is shortened. The parts of
// the line come by value, so that the loop keeps its line in registers.
[[gnu::noinline]] void ParseWholeLine(ConversionState& s, bool medline, std::string_view text,
                                      bool atEnd) {
  // Room for the decoded line and for the slack that the copies read.
  char kept[kMaxText + TextReader::kViewSlack];
  std::string_view line;
  bool more = false;
  if (!s.keepBytes) {
    if (s.lineCount == 1 && text.starts_with(kByteOrderMark)) {
      text.remove_prefix(kByteOrderMark.size());
      // A byte-order mark alone is no line.
      if (text.empty() && atEnd) {
        s.lineCount = 0;
        return;
      }
    }
    const Cp437Line decoded = WholeLineToCp437(text, kMaxText, kept);
    line = decoded.text;
    more = decoded.more;
  } else {
    line = text.substr(0, kMaxText);
    more = text.size() > kMaxText && text.find_first_not_of(' ', kMaxText) != text.npos;
  }
  if (line.data() != kept && !line.empty()) std::memcpy(kept, line.data(), line.size());
  std::memset(kept + line.size(), 0, TextReader::kViewSlack);  // the slack, as a read line has
  line = std::string_view(kept, line.size());
  ParseCore(s, medline, line, atEnd, [&s, more](std::string_view l) {
    if (StoreSearchedLine(s, l) && more) s.record.shortened = true;
  });
}

}  // namespace

bool IsMedline(std::string_view inputType) {
  return inputType.size() == kMedlineInputType.size() &&
         std::memcmp(inputType.data(), kMedlineInputType.data(), kMedlineInputType.size()) == 0;
}

void ParseLine(ConversionState& s, std::string_view inputType, std::string_view line) {
  ParseWholeLine(s, IsMedline(inputType), line, s.input->AtEnd());
}

void ParseReadLine(ConversionState& s, bool medline, const TextReader::ScannedLine& read) {
  if (read.lookCloser | (read.text.size() > kMaxText)) [[unlikely]] {
    ParseWholeLine(s, medline, read.text, read.atEnd);
    return;
  }
  ParseCore(s, medline, read.text, read.atEnd,
            [&s](std::string_view l) { StoreScannedLine(s, l); });
}

}  // namespace refshift
