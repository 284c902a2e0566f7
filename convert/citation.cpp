#include "convert/citation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "convert/import_record.h"
#include "convert/string_helpers.h"
#include "platform/text_encoding.h"
#include "platform/text_file.h"

namespace refshift {

namespace {

constexpr std::size_t kTagPrefix = 6;  // "AU  - " and "MH  - " as MEDLINE writes them
constexpr std::size_t kAuthorLimit = 70;
constexpr std::size_t kSubjectLimit = 76;
constexpr std::size_t kTitleWidth = 249;
constexpr std::size_t kShortWidth = kNoteWidth;  // T3, PB and P2

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool IsSpace(char c) { return static_cast<unsigned char>(c) <= ' ' || c == 127; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A letter, or a byte of a character beyond ASCII (letters, in names).
bool IsLetterByte(char c) { return IsAsciiLetter(c) || static_cast<unsigned char>(c) >= 0x80; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether eight bytes may hold a byte below 32 or 127, or two blanks in a
// row, or begin with a blank after one (before): then they are looked at
// byte by byte. (The tests may say so of bytes that hold none: those are
// looked at too.)
bool MayNeedCollapsing(std::uint64_t word, bool before) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  const std::uint64_t blanks = word ^ (kOnes * ' ');
  const std::uint64_t blank = (blanks - kOnes) & ~blanks & kHigh;
  const std::uint64_t control = (word - kOnes * ' ') & ~word & kHigh;
  const std::uint64_t deletes = word ^ (kOnes * 127);
  const std::uint64_t del = (deletes - kOnes) & ~deletes & kHigh;
  // Memory order: the first byte is the lowest.
  const bool first = (word & 0xFF) == ' ';
  return ((blank & (blank >> 8)) | control | del) != 0 || (before & first);
}

constexpr std::uint64_t kHighBits = 0x8080808080808080u;

#if defined(__SSE2__)
// The bits of the sixteen bytes v that Collapse would change: control
// bytes, and blanks after a blank (before: the byte ahead of them was one,
// or none came yet); blanks, the bits of the blanks among them.
unsigned OddBytes(__m128i v, bool before, unsigned& blanks) {
  blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
  const __m128i control = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(31)), v),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8(127)));
  return static_cast<unsigned>(_mm_movemask_epi8(control)) |
         (blanks & ((blanks << 1) | static_cast<unsigned>(before)));
}
__m128i Load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif

// The start of a text that Collapse leaves as it is (no control byte, no
// blank first and none after a blank): its length, and whether a byte above
// 127 is in it.
struct TidyStart {
  std::size_t size;
  bool high;
};

#if defined(__SSE2__)
// The n bytes at p (fewer than sixteen) and letters after them.
__m128i LoadShort(const char* p, std::size_t n) {
  alignas(16) char bytes[16];
  std::memset(bytes, 'a', sizeof bytes);
  CopyShort(bytes, p, n);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

#if defined(__x86_64__)
bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// TidyPrefix over the whole 32-byte blocks at the start of p[0, size):
// gives how far the tidy start goes in them, and sets found when it ends
// there; before is as in OddBytes (and carried on), high gets the bits of
// the bytes above 127 in the tidy start.
__attribute__((target("avx2"))) std::size_t TidyBlocksAvx2(const char* p, std::size_t size,
                                                           unsigned& before, unsigned& high,
                                                           bool& found) {
  const __m256i blank = _mm256_set1_epi8(' ');
  const __m256i lastControl = _mm256_set1_epi8(31);
  const __m256i del = _mm256_set1_epi8(127);
  __m256i seen = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const auto blanks = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, blank)));
    const __m256i control = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(v, lastControl), v),
                                            _mm256_cmpeq_epi8(v, del));
    const unsigned odd =
        static_cast<unsigned>(_mm256_movemask_epi8(control)) | (blanks & ((blanks << 1) | before));
    if (odd != 0) {
      const auto at = static_cast<unsigned>(std::countr_zero(odd));
      high |= static_cast<unsigned>(_mm256_movemask_epi8(seen)) |
              (static_cast<unsigned>(_mm256_movemask_epi8(v)) & ((1u << at) - 1));
      found = true;
      return i + at;
    }
    seen = _mm256_or_si256(seen, v);
    before = blanks >> 31;
  }
  high |= static_cast<unsigned>(_mm256_movemask_epi8(seen));
  found = false;
  return i;
}
#endif

TidyStart TidyPrefix(std::string_view text) {
  const char* const p = text.data();
  const std::size_t size = text.size();
  unsigned before = 1;
  unsigned blocksHigh = 0;  // of the bytes that the 32-byte blocks took
  std::size_t i = 0;
#if defined(__x86_64__)
  // A long text (an abstract, a title) goes 32 bytes at a time first.
  if (size >= 64 && HaveAvx2()) {
    bool found = false;
    i = TidyBlocksAvx2(p, size, before, blocksHigh, found);
    if (found) return {i, blocksHigh != 0};
  }
#endif
  __m128i seen = _mm_setzero_si128();  // the bytes so far, or-ed
  // The start ends at the first byte that odd marks in the bytes v at i.
  auto endAt = [&](std::size_t at16, __m128i v, unsigned odd) {
    const unsigned at = static_cast<unsigned>(std::countr_zero(odd));
    const unsigned high = blocksHigh | static_cast<unsigned>(_mm_movemask_epi8(seen)) |
                          (static_cast<unsigned>(_mm_movemask_epi8(v)) & ((1u << at) - 1));
    return TidyStart{at16 + at, high != 0};
  };
  unsigned blanks = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i v = Load16(p + i);
    const unsigned odd = OddBytes(v, before != 0, blanks);
    if (odd != 0) return endAt(i, v, odd);
    seen = _mm_or_si128(seen, v);
    before = blanks >> 15;
  }
  if (i < size) {
    // The last bytes, with letters after them.
    const __m128i v = LoadShort(p + i, size - i);
    const unsigned odd = OddBytes(v, before != 0, blanks) & ((1u << (size - i)) - 1);
    if (odd != 0) return endAt(i, v, odd);
    seen = _mm_or_si128(seen, v);
  }
  return {size, (blocksHigh | static_cast<unsigned>(_mm_movemask_epi8(seen))) != 0};
}
#else
TidyStart TidyPrefix(std::string_view text) {
  const char* const p = text.data();
  std::size_t i = 0;
  bool before = true;
  std::uint64_t any = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    if (std::endian::native != std::endian::little || MayNeedCollapsing(word, before)) break;
    any |= word;
    before = p[i + 7] == ' ';
  }
  for (; i < text.size(); ++i) {
    if (IsSpace(p[i]) && (p[i] != ' ' || before)) break;
    any |= static_cast<unsigned char>(p[i]);
    before = p[i] == ' ';
  }
  return {i, (any & kHighBits) != 0};
}
#endif

// The text with every run of blanks, tabs, line ends and other control
// characters made one blank, and none at either end, written to to (room
// for text.size() bytes) from the end of its tidy start on (tidy bytes,
// which are copied as they are); gives its length. high gets whether a byte
// above 127 is in it.
std::size_t CollapseRest(std::string_view text, TidyStart tidy, char* to, bool& high) {
  std::memcpy(to, text.data(), tidy.size);
  std::size_t n = tidy.size;
  std::uint64_t any = tidy.high ? kHighBits : 0;
  // the last byte was a blank, or none came yet
  bool before = tidy.size == 0 || text[tidy.size - 1] == ' ';
  // Byte by byte, without a branch a byte: a blank is written as one, and
  // kept only as the first of its run and not at the start.
  auto bytes = [&](std::size_t from, std::size_t to_) {
    for (std::size_t i = from; i < to_; ++i) {
      const char c = text[i];
      const bool blank = IsSpace(c);
      to[n] = blank ? ' ' : c;
      any |= static_cast<unsigned char>(c);
      n += static_cast<std::size_t>(!blank | !before);
      before = blank;
    }
  };
  std::size_t i = tidy.size;
#if defined(__SSE2__)
  // Then sixteen bytes at a time as they are, where they need nothing.
  __m128i seen = _mm_setzero_si128();
  for (unsigned blanks = 0; i + 16 <= text.size(); i += 16) {
    const __m128i v = Load16(text.data() + i);
    if (OddBytes(v, before, blanks) == 0) {
      std::memcpy(to + n, text.data() + i, 16);
      seen = _mm_or_si128(seen, v);
      n += 16;
      before = (blanks >> 15) != 0;
    } else {
      bytes(i, i + 16);
    }
  }
  if (_mm_movemask_epi8(seen) != 0) any |= kHighBits;
#endif
  // Eight bytes at a time as they are, where they need nothing.
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (std::endian::native == std::endian::little && !MayNeedCollapsing(word, before)) {
      std::memcpy(to + n, &word, sizeof word);
      any |= word;
      n += 8;
      before = text[i + 7] == ' ';
    } else {
      bytes(i, i + 8);
    }
  }
  bytes(i, text.size());
  if (n != 0 && to[n - 1] == ' ') --n;
  high = (any & kHighBits) != 0;
  return n;
}

// Collapse's text (see CollapseRest), as a view of the text itself where it
// needs nothing but a last blank dropped (no copy), else of storage; ascii
// gets whether it holds only ASCII. Storage only grows: its bytes are
// written over, never filled first.
std::string_view CollapsedView(std::string_view text, std::string& storage, bool& ascii) {
  // Blanks at either end go whole ("a; b" split at ";" gives " b"): they
  // leave the rest of a text that needs nothing else as it is.
  if (!text.empty() && IsSpace(text.front())) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  }
  const TidyStart tidy = TidyPrefix(text);
  if (tidy.size != text.size()) {
    std::size_t end = text.size();
    while (end > tidy.size && IsSpace(text[end - 1])) --end;
    if (end == tidy.size) text = text.substr(0, end);
  }
  if (tidy.size == text.size()) {
    ascii = !tidy.high;
    if (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
  }
  if (storage.size() < text.size()) storage.resize(text.size());
  bool high = false;
  const std::size_t n = CollapseRest(text, tidy, storage.data(), high);
  ascii = !high;
  return std::string_view(storage.data(), n);
}

std::string Collapse(std::string_view text) {
  std::string storage;
  bool ascii = false;
  return std::string(CollapsedView(text, storage, ascii));
}

// The first chars characters of a UTF-8 text (or all of it).
std::string_view CharPrefix(std::string_view text, std::size_t chars) {
  if (IsAscii(text.substr(0, chars))) return text.substr(0, chars);  // a byte a character
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (!IsContinuationByte(text[i]) && chars-- == 0) break;
  }
  return text.substr(0, i);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool HasNonBlank(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return !IsSpace(c); });
}

// How many of the first n bytes of text end at a character: n, or less
// when n falls inside a UTF-8 sequence.
std::size_t CharBoundary(std::string_view text, std::size_t n) {
  if (n >= text.size()) return text.size();
  std::size_t at = n;
  for (int back = 0; back < 3 && at > 0 && IsContinuationByte(text[at]); ++back) --at;
  return IsContinuationByte(text[at]) ? n : at;
}

// The code page 437 byte of each character of two UTF-8 bytes (U+0080 to
// U+07FF) that Utf8ToCp437 writes as one byte, learnt from it as the
// characters come: 0 while not asked yet, kOneByte and the byte, or
// kOther (more or less than one byte, or a combining mark).
constexpr std::uint16_t kOneByte = 0x100, kOther = 0x200;
std::atomic<std::uint16_t> twoByteCodes[0x800 - 0x80];

std::uint16_t TwoByteCode(unsigned cp) {
  std::atomic<std::uint16_t>& entry = twoByteCodes[cp - 0x80];
  std::uint16_t code = entry.load(std::memory_order_relaxed);
  if (code == 0) {
    const char bytes[2] = {static_cast<char>(0xC0 | (cp >> 6)),
                           static_cast<char>(0x80 | (cp & 0x3F))};
    char out[8];
    const std::size_t n = Utf8ToCp437(std::string_view(bytes, 2), out, sizeof out);
    code =
        n == 1 ? static_cast<std::uint16_t>(kOneByte | static_cast<unsigned char>(out[0])) : kOther;
    entry.store(code, std::memory_order_relaxed);
  }
  return code;
}

// Utf8ToCp437 of a text of ASCII and of two-byte characters that give one
// byte each, where no combining mark follows a character (names, titles in
// Latin letters), into out (room for utf8.size() bytes): its length, or
// npos for any other text, which Utf8ToCp437 itself is to convert.
std::size_t SimpleCp437(std::string_view utf8, char* out) {
  const std::size_t size = utf8.size();
  std::size_t n = 0;
  for (std::size_t i = 0; i < size;) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out[n++] = static_cast<char>(b);
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF && i + 1 < size && IsContinuationByte(utf8[i + 1])) {
      const std::uint16_t code =
          TwoByteCode(((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu));
      if ((code & kOneByte) == 0) return std::string_view::npos;
      out[n++] = static_cast<char>(code & 0xFF);
      i += 2;
    } else {
      return std::string_view::npos;
    }
    // A combining mark (U+0300 to U+036F) after it may compose with it.
    if (i < size && (static_cast<unsigned char>(utf8[i]) & 0xFE) == 0xCC)
      return std::string_view::npos;
  }
  return n;
}

// The text as the import file holds it: code page 437, or UTF-8 as it is
// (ascii: it holds only ASCII); a view of the text itself or of storage.
std::string_view Written(std::string_view utf8, bool ascii, bool keepBytes, std::string& storage) {
  if (keepBytes || ascii) return utf8;  // as it is
  // No character gives more than three for each of its bytes.
  const std::size_t room = 3 * utf8.size();
  if (storage.size() < room) storage.resize(room);
  std::size_t n = SimpleCp437(utf8, storage.data());
  if (n == std::string_view::npos) n = Utf8ToCp437(utf8, storage.data(), room);
  return std::string_view(storage.data(), n);
}

// WrapSplit that never cuts a UTF-8 character in two (when keepBytes leaves
// the text in UTF-8, its widths count bytes).
WrapPieces Wrap(std::string_view text, std::size_t width, bool utf8) {
  WrapPieces pieces = WrapSplit(text, width);
  if (!utf8 || pieces.first.size() == text.size() || pieces.first.empty()) return pieces;
  const std::size_t end =
      static_cast<std::size_t>(pieces.first.data() - text.data()) + pieces.first.size();
  if (end < text.size() && IsContinuationByte(text[end])) {
    const std::size_t cut = CharBoundary(text, end);
    pieces.first = text.substr(0, cut);
    pieces.rest = text.substr(cut);
  }
  return pieces;
}

// The first limit bytes of text, at a character.
std::string_view Cut(std::string_view text, std::size_t limit, bool utf8) {
  if (text.size() <= limit) return text;
  return text.substr(0, utf8 ? CharBoundary(text, limit) : limit);
}

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The first four digits in a row that no digit comes right before or after.
std::string_view YearOf(std::string_view text) {
  for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
    if (i > 0 && IsDigit(text[i - 1])) continue;
    if (IsDigit(text[i]) && IsDigit(text[i + 1]) && IsDigit(text[i + 2]) && IsDigit(text[i + 3]) &&
        (i + 4 == text.size() || !IsDigit(text[i + 4])))
      return text.substr(i, 4);
  }
  return {};
}

// The pieces of a date: runs of letters or of digits.
template <typename Each>
void DateTokens(std::string_view text, Each&& each) {
  std::size_t i = 0;
  while (i < text.size()) {
    const bool digits = IsDigit(text[i]);
    const bool letters = IsAsciiLetter(text[i]);
    if (!digits && !letters) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && (digits ? IsDigit(text[j]) : IsAsciiLetter(text[j]))) ++j;
    each(text.substr(i, j - i));
    i = j;
  }
}

bool IsPartEnd(char c) { return c == ' ' || c == '.' || c == '-'; }

// Writes the initials of the given names to out (room for given.size()
// bytes) and gives their length: the first character of each part between
// blanks, dots and hyphens, a capital for an ASCII letter. A part in capitals
// that is short is already initials ("WQ" of "Li, WQ"), kept whole; in a
// name written all in capitals only up to two letters are.
std::size_t WriteInitials(char* out, std::string_view given, bool surnameInCapitals) {
  const std::size_t most = surnameInCapitals ? 2u : 3u;
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < given.size()) {
    if (IsPartEnd(given[i])) {
      ++i;
      continue;
    }
    // Only a part of up to three letters can be initials: its capitals are
    // looked at as far as that, the rest of a longer part is passed over.
    std::size_t j = i;
    while (j < given.size() && j - i <= most && given[j] >= 'A' && given[j] <= 'Z') ++j;
    const bool capitals = j == given.size() || IsPartEnd(given[j]);
    if (capitals && j - i <= most) {
      for (std::size_t k = i; k < j; ++k) out[n++] = given[k];
    } else {
      out[n++] = UpperAscii(given[i]);
      for (std::size_t k = i + 1; k < given.size() && IsContinuationByte(given[k]); ++k)
        out[n++] = given[k];
      while (j < given.size() && !IsPartEnd(given[j])) ++j;
    }
    i = j;
  }
  return n;
}

}  // namespace

// --- Citation ------------------------------------------------------------------

namespace {

// Storage of names longer than this is let go.
constexpr std::size_t kSpareNameBytes = 256;

}  // namespace

void Citation::Spare(std::vector<std::string>& names) {
  for (std::string& name : names) {
    if (name.capacity() > kSpareNameBytes) continue;
    name.clear();
    spareNames.push_back(std::move(name));
  }
  names.clear();
}

void Citation::Clear() {
  Spare(authors);
  Spare(keywords);
  title.clear();
  abstract.clear();
  journal.clear();
  journalRank = -1;
  year.clear();
  month.clear();
  volume.clear();
  issue.clear();
  pages.clear();
  lastPage.clear();
  shortened = false;
}

void Citation::OfferJournal(int rank, std::string_view text) {
  if (!HasNonBlank(text) || (journalRank >= 0 && journalRank <= rank)) return;
  journal = text;
  journalRank = rank;
}

void Citation::TakeDate(std::string_view text) {
  const std::string_view found = YearOf(text);
  if (year.empty() && !found.empty()) year = found;
  if (!month.empty()) return;
  DateTokens(text, [this, found](std::string_view token) {
    if (!month.empty() || token.data() == found.data()) return;
    if (!MonthForm(token).empty()) month = token;
  });
}

bool AppendKept(std::string& field, std::string_view bytes, std::size_t limit) {
  const std::size_t room = limit - std::min(field.size(), limit);
  if (bytes.size() <= room) {
    field.append(bytes);
    return false;
  }
  const std::size_t take = CharBoundary(bytes, room);
  field.append(bytes.substr(0, take));
  return HasNonBlank(bytes.substr(take));
}

void AppendKept(std::string& field, std::string_view bytes, std::size_t limit, Citation& citation) {
  if (AppendKept(field, bytes, limit)) citation.shortened = true;
}

void AddKept(std::vector<std::string>& names, std::string_view bytes, Citation& citation) {
  if (!HasNonBlank(bytes)) return;
  if (names.size() >= kKeptNames) {
    citation.shortened = true;
    return;
  }
  if (citation.spareNames.empty()) {
    names.emplace_back();
  } else {
    names.push_back(std::move(citation.spareNames.back()));
    citation.spareNames.pop_back();
  }
  // A spare string is empty: a name that fits is simply its bytes.
  if (bytes.size() <= kKeptFieldBytes) {
    names.back().assign(bytes);
  } else {
    AppendKept(names.back(), bytes, kKeptFieldBytes, citation);
  }
}

std::string DecodeFieldText(std::string_view bytes) {
  if (IsAscii(bytes) || IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  AppendWindows1252AsUtf8(out, bytes);
  return out;
}

// --- Field forms -----------------------------------------------------------------

namespace {

// The storage of the forms' texts where they are not views of the
// citation's own: kept from one record to the next, so that once grown a
// record is filled without allocating.
struct AuthorBuffers {
  std::string kept;       // the name without its parentheses
  std::string collapsed;  // the name collapsed
  std::string form;       // storage for the form, at least as long as it
  std::string suffixed;   // the form with a suffix ("Smith J Jr")
};

struct JournalBuffers {
  std::string collapsed;
  std::string undotted;  // the dots of abbreviations dropped
  std::string tidy;
};

struct SourceBuffers {
  JournalBuffers journal;
  std::string volume, issue, pages, lastPage;
  std::string source;
};

// ascii: whether the form holds only ASCII.
std::string_view AuthorFormView(std::string_view asWritten, AuthorBuffers& b, bool& ascii) {
  // Text in parentheses goes (an e-mail address, an ORCID); an unclosed
  // parenthesis takes the rest of the name with it.
  if (asWritten.find('(') != std::string_view::npos) {
    b.kept.clear();
    int depth = 0;
    for (const char c : asWritten) {
      if (c == '(') {
        ++depth;
      } else if (c == ')' && depth > 0) {
        --depth;
      } else if (depth == 0) {
        b.kept.push_back(c);
      }
    }
    asWritten = b.kept;
  }
  const std::string_view whole = CollapsedView(asWritten, b.collapsed, ascii);
  const std::size_t comma = whole.find(',');
  if (comma == std::string_view::npos) return whole;  // a group, as written

  const std::string_view surname = Trim(whole.substr(0, comma));
  std::string_view given = whole.substr(comma + 1);
  std::string_view suffix;  // "Smith, John, Jr."
  if (const std::size_t second = given.find(','); second != std::string_view::npos) {
    suffix = Trim(given.substr(second + 1));
    given = given.substr(0, second);
  }
  const bool surnameInCapitals =
      std::none_of(surname.begin(), surname.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  // The surname, a blank and the initials take no more than the name.
  if (b.form.size() < whole.size() + 1) b.form.resize(whole.size() + 1);
  char* const out = b.form.data();
  if (!surname.empty()) std::memcpy(out, surname.data(), surname.size());
  std::size_t n = surname.size();
  // A blank before the initials, taken back when there are none.
  const std::size_t alone = n;
  if (n != 0) out[n++] = ' ';
  const std::size_t initials = WriteInitials(out + n, Trim(given), surnameInCapitals);
  n = initials != 0 ? n + initials : alone;
  std::string_view form(out, n);
  if (!suffix.empty()) {
    std::string suffixText;
    for (const char c : suffix)
      if (c != '.' && c != ',') suffixText.push_back(c);
    const std::string tidySuffix = Collapse(suffixText);
    if (!tidySuffix.empty()) {
      b.suffixed.assign(form);
      if (!b.suffixed.empty()) b.suffixed.push_back(' ');
      b.suffixed += tidySuffix;
      form = b.suffixed;
    }
  }
  // The form is made of the name's bytes and blanks: an ASCII name gives an
  // ASCII form, another may too.
  ascii = ascii || IsAscii(form);
  return form;
}

std::string_view JournalFormView(std::string_view journal, JournalBuffers& b) {
  bool ascii = false;
  std::string_view text = CollapsedView(journal, b.collapsed, ascii);
  if (text.find('.') != std::string_view::npos) {
    // No longer than the text: a dot goes or becomes a blank.
    if (b.undotted.size() < text.size()) b.undotted.resize(text.size());
    char* const out = b.undotted.data();
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '.' && i > 0 && IsLetterByte(text[i - 1])) {
        // "Proc.Natl." keeps its words apart; "Ecosyst. Health" loses the dot.
        if (i + 1 < text.size() && IsLetterByte(text[i + 1])) out[n++] = ' ';
        continue;
      }
      out[n++] = c;
    }
    text = CollapsedView(std::string_view(out, n), b.tidy, ascii);
  }
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

// The month as three English letters, or empty.
std::string_view MonthOf(std::string_view month) {
  const std::string_view text = Trim(month);
  if (text.empty()) return {};
  if (IsDigit(text[0])) {
    unsigned n = 0;
    std::size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]) && n <= 12; ++i) n = n * 10 + (text[i] - '0');
    if (n >= 1 && n <= 12 && (i == text.size() || !IsDigit(text[i]))) return kMonths[n - 1];
    return {};
  }
  if (text.size() < 3 || !IsAsciiLetter(text[0]) || !IsAsciiLetter(text[1]) ||
      !IsAsciiLetter(text[2]))
    return {};
  // The first three letters name the month ("MAR", "March", "Sept").
  const char three[] = {UpperAscii(text[0]), LowerAscii(text[1]), LowerAscii(text[2])};
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    if (std::string_view(three, 3) == kMonths[m]) {
      static constexpr std::array<std::string_view, 12> kFull = {
          "january", "february", "march",     "april",   "may",      "june",
          "july",    "august",   "september", "october", "november", "december"};
      // The letters that follow must go on with the month's name.
      std::size_t letters = 3;
      while (letters < text.size() && IsAsciiLetter(text[letters])) ++letters;
      const std::string_view full = kFull[m];
      if (letters > full.size()) return {};
      for (std::size_t i = 3; i < letters; ++i)
        if (LowerAscii(text[i]) != full[i]) return {};
      return kMonths[m];
    }
  }
  return {};
}

// The source into b.source.
std::string_view SourceFormView(const Citation& c, SourceBuffers& b) {
  const std::string_view journal = JournalFormView(c.journal, b.journal);
  const std::string_view year = YearOf(c.year);
  const std::string_view month = year.empty() ? std::string_view() : MonthOf(c.month);
  bool ascii = false;
  const std::string_view volume = CollapsedView(c.volume, b.volume, ascii);
  const std::string_view issue = CollapsedView(c.issue, b.issue, ascii);
  std::string_view pages = CollapsedView(c.pages, b.pages, ascii);
  const std::string_view lastPage = CollapsedView(c.lastPage, b.lastPage, ascii);
  bool toLastPage = false;  // "110" and "123" give "110-123"
  if (!lastPage.empty() && lastPage != pages) {
    if (pages.empty())
      pages = lastPage;
    else
      toLastPage = pages.find('-') == std::string_view::npos;
  }
  // Written in place: the parts and at most nine signs besides.
  const std::size_t most = journal.size() + year.size() + month.size() + volume.size() +
                           issue.size() + pages.size() + lastPage.size() + 16;
  if (b.source.size() < most) b.source.resize(most);
  char* const out = b.source.data();
  std::size_t n = 0;
  auto put = [&](std::string_view part) {
    if (part.empty()) return;  // (an empty view may have no data)
    std::memcpy(out + n, part.data(), part.size());
    n += part.size();
  };
  put(journal);
  // ". " and the rest, taken back when no part of the rest is there.
  const std::size_t journalEnd = n;
  if (n != 0) put(". ");
  const std::size_t tail = n;
  put(year);
  if (!month.empty()) {
    out[n++] = ' ';
    put(month);
  }
  if (!volume.empty() || !issue.empty()) {
    if (n != tail) out[n++] = ';';
    put(volume);
    if (!issue.empty()) {
      out[n++] = '(';
      put(issue);
      out[n++] = ')';
    }
  }
  if (!pages.empty()) {
    if (n != tail) out[n++] = ':';
    put(pages);
    if (toLastPage) {
      out[n++] = '-';
      put(lastPage);
    }
  }
  if (n == tail) n = journalEnd;
  if (n != 0 && out[n - 1] != '.') out[n++] = '.';
  return std::string_view(out, n);
}

// What FillRecord writes into besides the record.
struct RecordBuffers {
  AuthorBuffers author;
  SourceBuffers source;
  std::string collapsed;  // of the title, a keyword
  std::string written;    // code page 437 of a name, the title, the source, a keyword
  std::string joined;     // A2 and the next author
  std::string abstract;
  std::string abstractWritten;
};

}  // namespace

std::string AuthorForm(std::string_view asWritten) {
  AuthorBuffers buffers;
  bool ascii = false;
  return std::string(AuthorFormView(asWritten, buffers, ascii));
}

std::string JournalForm(std::string_view journal) {
  JournalBuffers buffers;
  return std::string(JournalFormView(journal, buffers));
}

std::string MonthForm(std::string_view month) { return std::string(MonthOf(month)); }

std::string SourceForm(const Citation& c) {
  SourceBuffers buffers;
  return std::string(SourceFormView(c, buffers));
}

// --- The record ------------------------------------------------------------------

bool FillRecord(ImportRecord& r, const Citation& c, bool keepBytes) {
  thread_local RecordBuffers b;
  bool shortened = c.shortened;
  const bool utf8 = keepBytes;

  for (const std::string& author : c.authors) {
    bool ascii = false;
    const std::string_view form = AuthorFormView(author, b.author, ascii);
    const std::string_view name = Written(form, ascii, keepBytes, b.written);
    if (name.empty()) continue;
    // As a line "AU  - name" would go: the test counts the whole line.
    if (r.a1.size() + kTagPrefix + name.size() <= kAuthorLimit) {
      if (!r.a1.empty()) r.a1 += "; ";
      r.a1 += name;
      continue;
    }
    std::string& a2 = b.joined;
    a2.assign(r.a2.view());
    if (!a2.empty()) a2 += "; ";
    a2 += name;
    const std::string_view kept = Cut(a2, r.a2.kMax, utf8);
    if (kept.size() < a2.size()) shortened = true;
    r.a2 = kept;
  }

  bool ascii = false;
  const std::string_view collapsedTitle = CollapsedView(c.title, b.collapsed, ascii);
  const std::string_view title = Written(collapsedTitle, ascii, keepBytes, b.written);
  const WrapPieces t1 = Wrap(title, kTitleWidth, utf8);
  const WrapPieces t2 = Wrap(t1.rest, kTitleWidth, utf8);
  const WrapPieces t3 = Wrap(t2.rest, kShortWidth, utf8);
  r.t1 = t1.first;
  r.t2 = t2.first;
  r.t3 = t3.first;
  r.titleLineSeen = !r.t1.empty();
  r.titleLine2Seen = !r.t2.empty();
  r.titleLine3Seen = !r.t3.empty();
  if (HasNonBlank(t3.rest)) shortened = true;

  const std::string_view sourceForm = SourceFormView(c, b.source);
  const std::string_view source =
      Written(sourceForm, keepBytes || IsAscii(sourceForm), keepBytes, b.written);
  const WrapPieces pb = Wrap(source, kShortWidth, utf8);
  const WrapPieces p2 = Wrap(pb.rest, kShortWidth, utf8);
  r.pb = pb.first;
  r.p2 = p2.first;
  if (HasNonBlank(p2.rest)) shortened = true;

  for (const std::string& keyword : c.keywords) {
    const std::string_view collapsed = CollapsedView(keyword, b.collapsed, ascii);
    const std::string_view term = Written(collapsed, ascii, keepBytes, b.written);
    if (term.empty()) continue;
    // As a line "MH  - term" would go.
    if (r.de.size() + kTagPrefix + term.size() > kSubjectLimit) {
      shortened = true;
      continue;
    }
    // " term", its blanks made "-" (it fits: the limit is far below the field's).
    char* const to = r.de.Storage() + r.de.size();
    to[0] = ' ';
    for (std::size_t i = 0; i < term.size(); ++i) to[i + 1] = term[i] == ' ' ? '-' : term[i];
    r.de.Resize(r.de.size() + 1 + term.size());
  }

  // Ten fields take at most 710 characters (70 each and the blank after):
  // a long abstract is converted as far as its first characters go, as
  // long as they give more than that.
  constexpr std::size_t kAbstractPrefix = 800;
  constexpr std::size_t kAbstractTaken = kAbstractFields * (kNoteWidth + 1);
  // Its first bytes are its first characters when they are ASCII (which
  // the collapsing finds out) or all of it.
  std::string_view head = std::string_view(c.abstract).substr(0, kAbstractPrefix);
  std::string_view collapsedHead = CollapsedView(head, b.abstract, ascii);
  if (!ascii && head.size() < c.abstract.size()) {
    head = CharPrefix(c.abstract, kAbstractPrefix);
    collapsedHead = CollapsedView(head, b.abstract, ascii);
  }
  std::string_view abstract = Written(collapsedHead, ascii, keepBytes, b.abstractWritten);
  if (head.size() < c.abstract.size()) {
    if (abstract.size() > kAbstractTaken) {
      shortened = shortened || HasNonBlank(std::string_view(c.abstract).substr(head.size()));
    } else {
      const std::string_view collapsed = CollapsedView(c.abstract, b.abstract, ascii);
      abstract = Written(collapsed, ascii, keepBytes, b.abstractWritten);
    }
  }
  if (!keepBytes) {
    FillAbstract(r, abstract);
  } else {
    // The same in UTF-8, never cutting a character.
    std::string_view rest = abstract;
    for (std::size_t i = 0; i < kAbstractFields && !rest.empty(); ++i) {
      const WrapPieces piece = Wrap(rest, kNoteWidth, utf8);
      r.n[i] = piece.first;
      r.abstractLineTaken[i] = true;
      rest = piece.rest;
    }
    if (HasNonBlank(rest)) shortened = true;
    r.abstractClosed = true;
  }
  if (shortened) r.shortened = true;
  shortened = r.shortened;
  return shortened;
}

}  // namespace refshift
