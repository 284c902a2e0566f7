#include "convert/bibtex_reader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define REFSHIFT_BIBTEX_AVX2 1
#endif

#include "platform/text_encoding.h"

namespace refshift {

namespace {

using namespace std::string_view_literals;

// The most @string definitions kept; later ones are left out.
constexpr std::size_t kMaxMacros = 1024;

// What a raw value keeps before its markup is resolved: markup takes room
// ("{\"o}" is five bytes for one letter), so twice what the citation keeps.
std::size_t RawLimit(BibtexReader::Field f) {
  switch (f) {
    case BibtexReader::kAbstract:
      return 2 * kKeptAbstractBytes;
    case BibtexReader::kAuthor:
      return 4 * kKeptFieldBytes;
    default:
      return 2 * kKeptFieldBytes;
  }
}

struct FieldName {
  std::string_view name;
  BibtexReader::Field field;
};
constexpr FieldName kFieldNames[] = {
    {"author", BibtexReader::kAuthor},
    {"title", BibtexReader::kTitle},
    {"abbrev_source_title", BibtexReader::kAbbrevSourceTitle},
    {"journal", BibtexReader::kJournal},
    {"journaltitle", BibtexReader::kJournalTitle},
    {"booktitle", BibtexReader::kBookTitle},
    {"year", BibtexReader::kYear},
    {"month", BibtexReader::kMonth},
    {"date", BibtexReader::kDate},
    {"volume", BibtexReader::kVolume},
    {"number", BibtexReader::kNumber},
    {"issue", BibtexReader::kNumber},
    {"pages", BibtexReader::kPages},
    {"art_number", BibtexReader::kArticleNumber},
    {"eid", BibtexReader::kArticleNumber},
    {"author_keywords", BibtexReader::kAuthorKeywords},
    {"keywords", BibtexReader::kKeywords},
    {"abstract", BibtexReader::kAbstract},
};

// The names in an open-addressed table, so that a field's name is found
// with a hash and a compare or two.
constexpr std::size_t kFieldSlots = 64;

constexpr std::size_t FieldHash(std::string_view name) {
  return (name.size() * 31 + static_cast<unsigned char>(name.front()) * 7 +
          static_cast<unsigned char>(name.back())) %
         kFieldSlots;
}

constexpr std::array<signed char, kFieldSlots> MakeFieldTable() {
  std::array<signed char, kFieldSlots> t{};
  t.fill(-1);
  for (std::size_t i = 0; i < std::size(kFieldNames); ++i) {
    std::size_t slot = FieldHash(kFieldNames[i].name);
    while (t[slot] >= 0) slot = (slot + 1) % kFieldSlots;
    t[slot] = static_cast<signed char>(i);
  }
  return t;
}
constexpr std::array<signed char, kFieldSlots> kFieldTable = MakeFieldTable();

BibtexReader::Field FieldOf(std::string_view name) {
  if (name.empty()) return BibtexReader::kOtherField;
  for (std::size_t slot = FieldHash(name);; slot = (slot + 1) % kFieldSlots) {
    const int i = kFieldTable[slot];
    if (i < 0) return BibtexReader::kOtherField;
    if (kFieldNames[i].name == name) return kFieldNames[i].field;
  }
}

// The months that BibTeX defines as @string names.
constexpr std::string_view kMonthMacros[12][2] = {
    {"jan", "January"},   {"feb", "February"}, {"mar", "March"},    {"apr", "April"},
    {"may", "May"},       {"jun", "June"},     {"jul", "July"},     {"aug", "August"},
    {"sep", "September"}, {"oct", "October"},  {"nov", "November"}, {"dec", "December"},
};

// Blanks, line ends and the other control bytes separate tokens.
bool IsSpace(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The bytes of a field name, type or bare word.
constexpr std::array<bool, 256> MakeWordBytes() {
  std::array<bool, 256> t{};
  for (int c = ' ' + 1; c < 256; ++c) t[c] = true;
  for (unsigned char c : std::string_view("\"#%'(),={}@")) t[c] = false;
  return t;
}
constexpr std::array<bool, 256> kWordByte = MakeWordBytes();

// A word byte in lower case, 0 for a byte that ends a word.
constexpr std::array<char, 256> MakeLowerWordBytes() {
  std::array<char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (kWordByte[c]) t[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  return t;
}
constexpr std::array<char, 256> kLowerWordByte = MakeLowerWordBytes();

#if defined(REFSHIFT_BIBTEX_AVX2)
// A class of bytes for a table lookup of each half of a byte: bit h of
// entry l is set when the byte 16 * h + l is in the class (h below 8; the
// bytes above 127 are in none).
using ByteClass = std::array<unsigned char, 16>;
template <typename In>
constexpr ByteClass MakeByteClass(In in) {
  ByteClass t{};
  for (int c = 0; c < 128; ++c)
    if (in(c)) t[c & 15] = static_cast<unsigned char>(t[c & 15] | 1 << (c >> 4));
  return t;
}

// Of the 32 bytes of v, those in the class: their bytes not zero.
__attribute__((target("avx2"), always_inline)) inline __m256i InClass(__m256i v,
                                                                      const ByteClass& byteClass) {
  const __m256i lowTable = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(byteClass.data())));
  const __m256i highTable = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0,
                                             1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i low = _mm256_shuffle_epi8(lowTable, _mm256_and_si256(v, nibble));
  const __m256i high =
      _mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
  return _mm256_and_si256(low, high);
}

// Of the 32 bytes of v, those outside the class: their bytes all ones.
__attribute__((target("avx2"))) __m256i OutsideClass(__m256i v, const ByteClass& byteClass) {
  return _mm256_cmpeq_epi8(InClass(v, byteClass), _mm256_setzero_si256());
}

constexpr ByteClass kWordEnds = MakeByteClass([](int c) { return !kWordByte[c]; });

// The 32 bytes at p lowered into to (capitals to small letters); gives the
// bits of those that end a word.
__attribute__((target("avx2"))) unsigned LowerWord32(const char* p, char* to) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i fromA = _mm256_sub_epi8(v, _mm256_set1_epi8('A'));
  const __m256i capital = _mm256_cmpeq_epi8(_mm256_min_epu8(fromA, _mm256_set1_epi8(25)), fromA);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                      _mm256_or_si256(v, _mm256_and_si256(capital, _mm256_set1_epi8(0x20))));
  return ~static_cast<unsigned>(_mm256_movemask_epi8(OutsideClass(v, kWordEnds)));
}
#endif

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool HasNonBlank(const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!IsSpace(s[i])) return true;
  return false;
}

// The bytes that start markup, and the control bytes (which become blanks).
constexpr std::array<bool, 256> MakeTexSpecial() {
  std::array<bool, 256> t{};
  for (int c = 0; c < ' '; ++c) t[c] = true;
  for (unsigned char c : std::string_view("{|}\\~$^_-`'")) t[c] = true;
  return t;
}
constexpr std::array<bool, 256> kTexSpecial = MakeTexSpecial();

#if defined(__SSE2__)
// The bits of the 16 bytes of v that start markup: three ranges (the
// control bytes, "^_`" and "{|}~") and four signs.
__attribute__((always_inline)) inline unsigned SpecialBits(__m128i v) {
  const auto within = [v](char from, char span) {
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(from));
    return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(span)), d);
  };
  const auto is = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_or_si128(within(0, ' ' - 1), within('^', 2)),
                                                _mm_or_si128(within('{', 3), is('$'))),
                                   _mm_or_si128(_mm_or_si128(is('\''), is('-')), is('\\')));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

#if defined(REFSHIFT_BIBTEX_AVX2)
constexpr ByteClass kMarkup = MakeByteClass([](int c) { return kTexSpecial[c]; });

// The bits of the 32 bytes of v that start markup.
__attribute__((target("avx2"))) unsigned SpecialBits(__m256i v) {
  return ~static_cast<unsigned>(_mm256_movemask_epi8(OutsideClass(v, kMarkup)));
}
#endif

#if defined(REFSHIFT_BIBTEX_AVX2)
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

// What FindAny notes of the bytes before the one it finds: whether one is
// above 127, and (when asked) whether one starts markup.
struct Seen {
  bool& high;
  bool* markup;  // or null
};

// FindAny's first part, 32 bytes at a time, on a processor with AVX2: up to
// the first of the bytes, or to the last 31 bytes.
__attribute__((target("avx2"))) const char* FindAnyAvx2(const char* p, const char* end, char a,
                                                        char b, char c, Seen seen) {
  const __m256i va = _mm256_set1_epi8(a), vb = _mm256_set1_epi8(b), vc = _mm256_set1_epi8(c);
  __m256i highs = _mm256_setzero_si256();
  // The markup bytes of the blocks passed, while none was found before.
  __m256i special = _mm256_setzero_si256();
  const bool wanted = seen.markup != nullptr && !*seen.markup;
  while (end - p >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hit =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, va), _mm256_cmpeq_epi8(v, vb)),
                        _mm256_cmpeq_epi8(v, vc));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
    if (mask != 0) {
      const unsigned before = (mask & -mask) - 1;
      seen.high = seen.high || _mm256_movemask_epi8(highs) != 0 ||
                  (static_cast<unsigned>(_mm256_movemask_epi8(v)) & before) != 0;
      if (wanted && (!_mm256_testz_si256(special, special) || (SpecialBits(v) & before) != 0))
        *seen.markup = true;
      return p + __builtin_ctz(mask);
    }
    highs = _mm256_or_si256(highs, v);
    if (wanted) special = _mm256_or_si256(special, InClass(v, kMarkup));
    p += 32;
  }
  seen.high = seen.high || _mm256_movemask_epi8(highs) != 0;
  if (wanted && !_mm256_testz_si256(special, special)) *seen.markup = true;
  return p;
}
#endif

// The first of the bytes a, b and c at or after p, or end; seen.high becomes
// true when a byte before it is above 127, *seen.markup when one starts
// markup. The bytes from begin to p may be read too (the last few bytes are
// read sixteen at a time, from end back).
const char* FindAny(const char* begin, const char* p, const char* end, char a, char b, char c,
                    Seen seen) {
#if defined(REFSHIFT_BIBTEX_AVX2)
  if (kHaveAvx2 && end - p >= 32) {
    p = FindAnyAvx2(p, end, a, b, c, seen);
    if (p < end && (*p == a || *p == b || *p == c)) return p;
  }
#endif
  bool& high = seen.high;
  if (seen.markup != nullptr && *seen.markup) seen.markup = nullptr;  // marked already
  bool special = false;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
  __m128i highs = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                     _mm_cmpeq_epi8(v, vc));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    const unsigned before = mask != 0 ? (mask & -mask) - 1 : 0xFFFFu;
    if (seen.markup != nullptr) special = special || (SpecialBits(v) & before) != 0;
    if (mask != 0) {
      high = high || _mm_movemask_epi8(highs) != 0 ||
             (static_cast<unsigned>(_mm_movemask_epi8(v)) & before) != 0;
      if (special) *seen.markup = true;
      return p + __builtin_ctz(mask);
    }
    highs = _mm_or_si128(highs, v);
    p += 16;
  }
  high = high || _mm_movemask_epi8(highs) != 0;
  if (p < end && end - begin >= 16) {
    // The sixteen bytes that end at end, of which those from p on count.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                     _mm_cmpeq_epi8(v, vc));
    const unsigned counted = 0xFFFFu & (0xFFFFu << (16 - (end - p)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)) & counted;
    const unsigned before = mask != 0 ? counted & ((mask & -mask) - 1) : counted;
    high = high || (static_cast<unsigned>(_mm_movemask_epi8(v)) & before) != 0;
    if (seen.markup != nullptr && (special || (SpecialBits(v) & before) != 0)) *seen.markup = true;
    return mask != 0 ? end - 16 + __builtin_ctz(mask) : end;
  }
#endif
  for (; p < end; ++p) {
    if (*p == a || *p == b || *p == c) break;
    high = high || static_cast<unsigned char>(*p) > 127;
    special = special || kTexSpecial[static_cast<unsigned char>(*p)];
  }
  if (special && seen.markup != nullptr) *seen.markup = true;
  return p;
}

// The length of text without a UTF-8 sequence that its end cuts short.
std::size_t WholeCharacters(std::string_view text) {
  std::size_t n = text.size();
  for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(text[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return need > back ? n - back : n;
  }
  return n;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// --- TeX markup ----------------------------------------------------------------

// The accents: the mark's combining character and the letters it composes
// with, each an ASCII letter followed by the composed letter.
struct Accent {
  char mark;
  char32_t combining;
  std::string_view composed;
};
constexpr Accent kAccents[] = {
    {'\'', 0x301,
     "A\u00C1E\u00C9I\u00CDO\u00D3U\u00DAY\u00DDa\u00E1e\u00E9i\u00EDo\u00F3u\u00FAy"
     "\u00FDC\u0106c\u0107L\u0139l\u013AN\u0143n\u0144R\u0154r\u0155S\u015As\u015B"
     "Z\u0179z\u017AG\u01F4g\u01F5"},
    {'`', 0x300,
     "A\u00C0E\u00C8I\u00CCO\u00D2U\u00D9a\u00E0e\u00E8i\u00ECo\u00F2u\u00F9N\u01F8n"
     "\u01F9"},
    {'^', 0x302,
     "A\u00C2E\u00CAI\u00CEO\u00D4U\u00DBa\u00E2e\u00EAi\u00EEo\u00F4u\u00FBC\u0108c"
     "\u0109G\u011Cg\u011DH\u0124h\u0125J\u0134j\u0135S\u015Cs\u015DW\u0174w\u0175Y"
     "\u0176y\u0177"},
    {'"', 0x308,
     "A\u00C4E\u00CBI\u00CFO\u00D6U\u00DCa\u00E4e\u00EBi\u00EFo\u00F6u\u00FCy\u00FFY"
     "\u0178"},
    {'~', 0x303, "A\u00C3N\u00D1O\u00D5a\u00E3n\u00F1o\u00F5I\u0128i\u0129U\u0168u\u0169"},
    {'=', 0x304, "A\u0100a\u0101E\u0112e\u0113I\u012Ai\u012BO\u014Co\u014DU\u016Au\u016B"},
    {'.', 0x307, "C\u010Ac\u010BE\u0116e\u0117G\u0120g\u0121I\u0130Z\u017Bz\u017C"},
    {'u', 0x306,
     "A\u0102a\u0103E\u0114e\u0115G\u011Eg\u011FI\u012Ci\u012DO\u014Eo\u014FU\u016Cu"
     "\u016D"},
    {'v', 0x30C,
     "C\u010Cc\u010DD\u010Ed\u010FE\u011Ae\u011BL\u013Dl\u013EN\u0147n\u0148R\u0158r"
     "\u0159S\u0160s\u0161T\u0164t\u0165Z\u017Dz\u017E"},
    {'H', 0x30B, "O\u0150o\u0151U\u0170u\u0171"},
    {'c', 0x327,
     "C\u00C7c\u00E7G\u0122g\u0123K\u0136k\u0137L\u013Bl\u013CN\u0145n\u0146R\u0156r"
     "\u0157S\u015Es\u015FT\u0162t\u0163"},
    {'k', 0x328, "A\u0104a\u0105E\u0118e\u0119I\u012Ei\u012FU\u0172u\u0173"},
    {'r', 0x30A, "A\u00C5a\u00E5U\u016Eu\u016F"},
    {'d', 0x323, ""},
    {'b', 0x331, ""},
    {'t', 0, ""},  // the tie over two letters: the letters alone
};

const Accent* AccentOf(char mark) {
  for (const Accent& a : kAccents)
    if (a.mark == mark) return &a;
  return nullptr;
}

// The composed letter of an accent over an ASCII letter, or empty.
std::string_view Composed(const Accent& accent, char32_t base) {
  std::string_view table = accent.composed;
  while (!table.empty()) {
    const char letter = table.front();
    table.remove_prefix(1);
    const Utf8Step step = DecodeUtf8Char(table);
    if (static_cast<char32_t>(static_cast<unsigned char>(letter)) == base)
      return table.substr(0, step.length);
    table.remove_prefix(step.length);
  }
  return {};
}

struct Symbol {
  std::string_view name;
  std::string_view text;
};
// Control words that stand for a letter or a sign.
constexpr Symbol kSymbols[] = {
    {"ss", "\u00DF"},
    {"SS", "SS"},
    {"o", "\u00F8"},
    {"O", "\u00D8"},
    {"ae", "\u00E6"},
    {"AE", "\u00C6"},
    {"oe", "\u0153"},
    {"OE", "\u0152"},
    {"aa", "\u00E5"},
    {"AA", "\u00C5"},
    {"l", "\u0142"},
    {"L", "\u0141"},
    {"i", "\u0131"},
    {"j", "\u0237"},
    {"dh", "\u00F0"},
    {"DH", "\u00D0"},
    {"th", "\u00FE"},
    {"TH", "\u00DE"},
    {"ng", "\u014B"},
    {"NG", "\u014A"},
    {"dj", "\u0111"},
    {"DJ", "\u0110"},
    {"textendash", "\u2013"},
    {"textemdash", "\u2014"},
    {"textquoteleft", "\u2018"},
    {"textquoteright", "\u2019"},
    {"textquotedblleft", "\u201C"},
    {"textquotedblright", "\u201D"},
    {"textquotesingle", "'"},
    {"textquotedbl", "\""},
    {"guillemotleft", "\u00AB"},
    {"guillemotright", "\u00BB"},
    {"textexclamdown", "\u00A1"},
    {"textquestiondown", "\u00BF"},
    {"S", "\u00A7"},
    {"P", "\u00B6"},
    {"copyright", "\u00A9"},
    {"textcopyright", "\u00A9"},
    {"textregistered", "\u00AE"},
    {"texttrademark", "\u2122"},
    {"pounds", "\u00A3"},
    {"textsterling", "\u00A3"},
    {"texteuro", "\u20AC"},
    {"euro", "\u20AC"},
    {"ldots", "\u2026"},
    {"dots", "\u2026"},
    {"textellipsis", "\u2026"},
    {"textdegree", "\u00B0"},
    {"degree", "\u00B0"},
    {"textmu", "\u00B5"},
    {"textperiodcentered", "\u00B7"},
    {"textbullet", "\u2022"},
    {"textperthousand", "\u2030"},
    {"textonehalf", "\u00BD"},
    {"textless", "<"},
    {"textgreater", ">"},
    {"textbackslash", "\\"},
    {"textbar", "|"},
    {"textasciitilde", "~"},
    {"textasciicircum", "^"},
    {"textunderscore", "_"},
    {"textbraceleft", "{"},
    {"textbraceright", "}"},
    {"textdollar", "$"},
    {"textpercent", "%"},
    {"textampersand", "&"},
    {"quad", " "},
    {"qquad", " "},
    {"enspace", " "},
    {"space", " "},
    {"times", "\u00D7"},
    {"div", "\u00F7"},
    {"pm", "\u00B1"},
    {"mp", "\u2213"},
    {"leq", "\u2264"},
    {"le", "\u2264"},
    {"geq", "\u2265"},
    {"ge", "\u2265"},
    {"neq", "\u2260"},
    {"ne", "\u2260"},
    {"approx", "\u2248"},
    {"sim", "~"},
    {"infty", "\u221E"},
    {"cdot", "\u00B7"},
    {"circ", "\u00B0"},
    {"prime", "\u2032"},
    {"rightarrow", "\u2192"},
    {"to", "\u2192"},
    {"leftarrow", "\u2190"},
    {"alpha", "\u03B1"},
    {"beta", "\u03B2"},
    {"gamma", "\u03B3"},
    {"delta", "\u03B4"},
    {"epsilon", "\u03B5"},
    {"varepsilon", "\u03B5"},
    {"zeta", "\u03B6"},
    {"eta", "\u03B7"},
    {"theta", "\u03B8"},
    {"vartheta", "\u03D1"},
    {"iota", "\u03B9"},
    {"kappa", "\u03BA"},
    {"lambda", "\u03BB"},
    {"mu", "\u03BC"},
    {"nu", "\u03BD"},
    {"xi", "\u03BE"},
    {"pi", "\u03C0"},
    {"rho", "\u03C1"},
    {"sigma", "\u03C3"},
    {"tau", "\u03C4"},
    {"upsilon", "\u03C5"},
    {"phi", "\u03C6"},
    {"varphi", "\u03C6"},
    {"chi", "\u03C7"},
    {"psi", "\u03C8"},
    {"omega", "\u03C9"},
    {"Gamma", "\u0393"},
    {"Delta", "\u0394"},
    {"Theta", "\u0398"},
    {"Lambda", "\u039B"},
    {"Xi", "\u039E"},
    {"Pi", "\u03A0"},
    {"Sigma", "\u03A3"},
    {"Upsilon", "\u03A5"},
    {"Phi", "\u03A6"},
    {"Psi", "\u03A8"},
    {"Omega", "\u03A9"},
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// How deep accents may nest in one another's argument ("\\"{\\'{e}}"); the
// marks deeper in are left out and their letters kept.
constexpr int kMaxAccentDepth = 4;

#if defined(REFSHIFT_BIBTEX_AVX2)
// SkipPlain 32 bytes at a time, on a processor with AVX2.

// The bits of the 32 bytes at p that start markup.
__attribute__((target("avx2"))) unsigned SpecialBits(const char* p) {
  return SpecialBits(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

// Up to the first byte that starts markup, or to end when the text from p
// holds 32 bytes or more (the last ones read from end back); else to the
// last 31 bytes.
__attribute__((target("avx2"))) const char* SkipPlainAvx2(const char* p, const char* end) {
  if (end - p < 32) return p;
  for (; end - p >= 32; p += 32) {
    const unsigned mask = SpecialBits(p);
    if (mask != 0) return p + __builtin_ctz(mask);
  }
  if (p == end) return p;
  // The bytes before p are plain: a hit is at p or after it.
  const unsigned mask = SpecialBits(end - 32);
  return mask != 0 ? end - 32 + __builtin_ctz(mask) : end;
}
#endif

// The first byte at or after p that starts markup or is a control byte, or
// end.
const char* SkipPlain(const char* p, const char* end) {
#if defined(REFSHIFT_BIBTEX_AVX2)
  if (kHaveAvx2) {
    p = SkipPlainAvx2(p, end);
    if (p == end || kTexSpecial[static_cast<unsigned char>(*p)]) return p;
  }
#endif
#if defined(__SSE2__)
  while (end - p >= 16) {
    const unsigned mask = SpecialBits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p < end && !kTexSpecial[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// A run of n dashes outside math: "---" an em dash, "--" an en dash.
void AppendDashes(std::size_t n, std::string& out) {
  for (; n >= 3; n -= 3) out += "\u2014";
  if (n == 2) out += "\u2013";
  if (n == 1) out += '-';
}

class TexDecoder {
 public:
  // Appends the decoded text to out.
  TexDecoder(std::string_view text, std::string& out, int depth = 0)
      : s_(text), out_(out), depth_(depth) {}

  void Run() {
    const std::size_t start = out_.size();
    while (i_ < s_.size()) {
      // Plain text goes over as it is, a run at a time.
      const char* const from = s_.data() + i_;
      const std::size_t n = static_cast<std::size_t>(SkipPlain(from, s_.data() + s_.size()) - from);
      out_.append(from, n);
      i_ += n;
      if (i_ < s_.size()) Step();
    }
    // Without blanks at either end.
    std::size_t end = out_.size();
    while (end > start && out_[end - 1] == ' ') --end;
    out_.erase(end);
    std::size_t first = start;
    while (first < end && out_[first] == ' ') ++first;
    out_.erase(start, first - start);
  }

 private:
  void Blank() { out_ += ' '; }

  void Step() {
    const char c = s_[i_];
    switch (c) {
      case '{':
      case '}':
        ++i_;
        return;
      case '\\':
        ++i_;
        Command();
        return;
      case '~':
        ++i_;
        Blank();
        return;
      case '$':
        ++i_;
        math_ = !math_;
        return;
      case '^':
      case '_':
        ++i_;
        if (!math_) out_ += c;
        return;
      case '-': {
        std::size_t n = 0;
        while (i_ < s_.size() && s_[i_] == '-') ++n, ++i_;
        if (math_) {
          out_.append(n, '-');
          return;
        }
        AppendDashes(n, out_);
        return;
      }
      case '`':
        if (Next(1) == '`') {
          i_ += 2;
          out_ += "\u201C";
        } else {
          ++i_;
          out_ += "\u2018";
        }
        return;
      case '\'':
        if (Next(1) == '\'') {
          i_ += 2;
          out_ += "\u201D";
        } else {
          ++i_;
          out_ += '\'';
        }
        return;
      default:
        ++i_;
        if (IsSpace(c)) {
          Blank();
        } else {
          out_ += c;
        }
    }
  }

  char Next(std::size_t ahead) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }

  void SkipBlanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n')) ++i_;
  }

  // After a backslash.
  void Command() {
    if (i_ >= s_.size()) return;
    const char c = s_[i_];
    if (IsLetter(c)) {
      const std::size_t from = i_;
      while (i_ < s_.size() && IsLetter(s_[i_])) ++i_;
      const std::string_view name = s_.substr(from, i_ - from);
      SkipBlanks();  // a control word takes the blanks after it
      if (name.size() == 1) {
        if (const Accent* a = AccentOf(name[0])) {
          PutAccent(*a, name[0]);
          return;
        }
      }
      for (const Symbol& sym : kSymbols) {
        if (sym.name == name) {
          out_ += sym.text;
          return;
        }
      }
      return;  // an unknown command: its argument's text stays
    }
    ++i_;
    switch (c) {
      case '"':
      case '\'':
      case '`':
      case '^':
      case '~':
      case '=':
      case '.':
        PutAccent(*AccentOf(c), c);
        return;
      case '\\':
      case ' ':
      case ',':
      case ';':
      case ':':
      case '>':
        Blank();
        return;
      case '!':
      case '-':
      case '/':
      case '@':
        return;
      default:
        if (IsSpace(c)) {
          Blank();
        } else if (static_cast<unsigned char>(c) > 127) {
          // A backslash before a character beyond ASCII: the whole
          // character stands as itself, never one byte of it.
          --i_;
          const std::size_t n = DecodeUtf8Char(s_.substr(i_)).length;
          out_.append(s_.substr(i_, n));
          i_ += n;
        } else {
          out_ += c;  // \& \% \$ \# \_ \{ \}, and any other sign as itself
        }
    }
  }

  void PutAccent(const Accent& accent, char mark) {
    if (depth_ >= kMaxAccentDepth) return;
    SkipBlanks();
    std::string base;
    if (i_ < s_.size() && s_[i_] == '{') {
      std::size_t j = i_ + 1;
      for (int depth = 1; j < s_.size(); ++j) {
        if (s_[j] == '{') ++depth;
        if (s_[j] == '}' && --depth == 0) break;
      }
      TexDecoder(s_.substr(i_ + 1, j - i_ - 1), base, depth_ + 1).Run();
      i_ = std::min(j + 1, s_.size());
    } else if (i_ < s_.size() && s_[i_] == '\\') {
      TexDecoder inner(s_.substr(i_), base, depth_ + 1);
      inner.i_ = 1;
      inner.Command();
      i_ += inner.i_;
    } else if (i_ < s_.size()) {
      const std::size_t n = DecodeUtf8Char(s_.substr(i_)).length;
      base.assign(s_.substr(i_, n));
      i_ += n;
    }
    if (base.empty() || base == " ") {
      // An accent over nothing is the sign itself (\~{} for a tilde).
      if (!IsLetter(mark)) out_ += mark;
      return;
    }
    // The dotless letters take the accent in place of the dot.
    if (base.starts_with("\u0131")) base.replace(0, 2, "i");
    if (base.starts_with("\u0237")) base.replace(0, 2, "j");
    const Utf8Step first = DecodeUtf8Char(base);
    const std::string_view composed = first.valid ? Composed(accent, first.cp) : std::string_view();
    if (!composed.empty()) {
      out_ += composed;
    } else {
      out_.append(base, 0, first.length);
      if (accent.combining != 0) AppendUtf8(out_, accent.combining);
    }
    out_.append(base, first.length);
  }

  std::string_view s_;
  std::string& out_;
  std::size_t i_ = 0;
  int depth_;
  bool math_ = false;
};

void DecodeTexInto(std::string_view text, std::string& out) {
  out.clear();
  TexDecoder(text, out).Run();
}

// The parts of text at commas outside braces.
std::vector<std::string_view> CommaParts(std::string_view text) {
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && depth > 0) --depth;
    if (text[i] == ',' && depth == 0) {
      parts.push_back(Trim(text.substr(from, i - from)));
      from = i + 1;
    }
  }
  parts.push_back(Trim(text.substr(from)));
  return parts;
}

// The words of text at blanks outside braces.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  int depth = 0;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    if (!end && text[i] == '{') ++depth;
    if (!end && text[i] == '}' && depth > 0) --depth;
    if (end || (IsSpace(text[i]) && depth == 0)) {
      if (i > from) words.push_back(text.substr(from, i - from));
      from = i + 1;
    }
  }
  return words;
}

// Whether text is one group in braces from its first byte to its last.
bool IsOneGroup(std::string_view text) {
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return false;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return i + 1 == text.size();
  }
  return false;
}

std::string Joined(const std::vector<std::string_view>& words, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t k = from; k < to; ++k) {
    if (!s.empty()) s += ' ';
    s += words[k];
  }
  return s;
}

// Decoded pages with their dashes as hyphens and without blanks ("110 --
// 123" gives "110-123").
void PagesTextInto(std::string_view decoded, std::string& pages) {
  pages.clear();
  for (std::size_t i = 0; i < decoded.size();) {
    // U+2013 and U+2014 in UTF-8.
    if (decoded[i] == '\xE2' && i + 3 <= decoded.size() && decoded[i + 1] == '\x80' &&
        (decoded[i + 2] == '\x93' || decoded[i + 2] == '\x94')) {
      pages += '-';
      i += 3;
    } else {
      if (decoded[i] != ' ') pages += decoded[i];
      ++i;
    }
  }
}

// Text whose only markup is dashes, decoded into out as DecodeTex decodes it
// (but for the blanks at its ends, which pages drop); false, and out not
// usable, for text with other markup.
bool DashedTextInto(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c != '-') {
      if (kTexSpecial[static_cast<unsigned char>(c)]) return false;
      out += c;
      ++i;
      continue;
    }
    std::size_t n = 0;
    while (i < text.size() && text[i] == '-') ++n, ++i;
    AppendDashes(n, out);
  }
  return true;
}

}  // namespace

std::string DecodeTex(std::string_view text) {
  std::string out;
  TexDecoder(text, out).Run();
  return out;
}

std::vector<std::string_view> SplitBibtexNames(std::string_view field) {
  std::vector<std::string_view> names;
  SplitBibtexNamesInto(field, names);
  return names;
}

void SplitBibtexNamesInto(std::string_view field, std::vector<std::string_view>& names) {
  names.clear();
  const auto add = [&names](std::string_view name) {
    name = Trim(name);
    if (!name.empty() && name != "others") names.push_back(name);
  };
  int depth = 0;
  std::size_t from = 0;
  const std::size_t n = field.size();
  // A brace or a blank at i: an " and " outside braces ends a name.
  const auto at = [&](std::size_t i) {
    const char c = field[i];
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth > 0) --depth;
    } else if (depth == 0 && i + 4 < n && Lower(field[i + 1]) == 'a' &&
               Lower(field[i + 2]) == 'n' && Lower(field[i + 3]) == 'd' && IsSpace(field[i + 4])) {
      add(field.substr(from, i - from));
      from = i + 4;
    }
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time to the braces and blanks among them.
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field.data() + i));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')), _mm_cmpeq_epi8(v, _mm_set1_epi8('}'))),
        _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1)
      at(i + static_cast<std::size_t>(__builtin_ctz(mask)));
  }
#endif
  for (; i < n; ++i) {
    const char c = field[i];
    if (c == '{' || c == '}' || IsSpace(c)) at(i);
  }
  add(field.substr(from));
}

// What a byte is to IsPlainName: 0 plain, 1 a comma, 2 a dash or a quote
// (plain when not doubled), 3 markup.
constexpr std::array<unsigned char, 256> MakeNameBytes() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = kTexSpecial[c] ? 3 : 0;
  t[','] = 1;
  t['-'] = 2;
  t['\''] = 2;
  return t;
}
constexpr std::array<unsigned char, 256> kNameByte = MakeNameBytes();

namespace {

// Whether text holds exactly one comma.
bool HasOneComma(std::string_view text) {
  const std::size_t at = text.find(',');
  return at != std::string_view::npos && text.find(',', at + 1) == std::string_view::npos;
}

}  // namespace

bool IsPlainName(std::string_view name) {
  std::size_t commas = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char kind = kNameByte[static_cast<unsigned char>(name[i])];
    if (kind == 0) continue;
    // Markup; a dash or a quote is plain but for "--" and "''".
    if (kind == 3 || (kind == 2 && i > 0 && name[i - 1] == name[i])) return false;
    commas += kind == 1;
  }
  return commas == 1;
}

std::string BibtexNameAsWritten(std::string_view name) {
  name = Trim(name);
  // The usual name, "Last, First" without markup, is as it is.
  if (IsPlainName(name)) return std::string(name);
  const std::vector<std::string_view> parts = CommaParts(name);
  if (parts.size() >= 2) {
    // "von Last, First" or "von Last, Jr, First": the last part is the first
    // names.
    const std::string last = DecodeTex(parts.front());
    const std::string first = DecodeTex(parts.back());
    return first.empty() ? last : last + ", " + first;
  }
  if (IsOneGroup(name)) return DecodeTex(name);
  const std::vector<std::string_view> words = Words(name);
  if (words.size() < 2) return DecodeTex(name);
  // "First von Last": the surname begins at the first word but the last that
  // starts with a small letter, else it is the last word.
  std::size_t lastFrom = words.size() - 1;
  for (std::size_t k = 1; k + 1 < words.size(); ++k) {
    if (words[k][0] >= 'a' && words[k][0] <= 'z') {
      lastFrom = k;
      break;
    }
  }
  return DecodeTex(Joined(words, lastFrom, words.size())) + ", " +
         DecodeTex(Joined(words, 0, lastFrom));
}

// --- The reader -----------------------------------------------------------------

void BibtexReader::Token::AppendLower(const char* s, std::size_t n) {
  const std::size_t keep = std::min(n, kMax - size_);
  for (std::size_t i = 0; i < keep; ++i) text_[size_ + i] = Lower(s[i]);
  size_ += keep;
}

const char* BibtexReader::Token::AppendWord(const char* p, const char* end) {
  std::size_t size = size_;
#if defined(REFSHIFT_BIBTEX_AVX2)
  // The usual word, shorter than 32 bytes, at once.
  if (kHaveAvx2 && end - p >= 32 && size + 32 <= kMax) {
    const unsigned ends = LowerWord32(p, text_ + size);
    if (ends != 0) {
      const auto n = static_cast<std::size_t>(__builtin_ctz(ends));
      size_ = size + n;
      return p + n;
    }
  }
#endif
  for (; p < end; ++p) {
    const char lower = kLowerWordByte[static_cast<unsigned char>(*p)];
    if (lower == 0) break;
    if (size < kMax) text_[size++] = lower;
  }
  size_ = size;
  return p;
}

BibtexReader::BibtexReader(Sink sink) : CitationReader(std::move(sink)) {}

bool BibtexReader::InEntry() const {
  return state_ != State::kJunk && state_ != State::kType && state_ != State::kAfterType;
}

void BibtexReader::Piece(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  if (lineStart_) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end) return;
    lineStart_ = false;
    // An entry that begins on a line of its own ends one that was never
    // closed.
    if (*p == '@' && InEntry()) {
      EndEntry(false);
      state_ = State::kType;
      token_.clear();
      ++p;
    }
  }
  Scan(bytes.data(), p, end);
}

void BibtexReader::LineEnd() {
  lineStart_ = true;
  // Where a blank is passed over (between the parts of an entry, between
  // entries, in a skipped body) the line end changes nothing.
  switch (state_) {
    case State::kJunk:
    case State::kAfterType:
    case State::kAfterKey:
    case State::kBeforeName:
    case State::kAfterName:
    case State::kBeforeValue:
    case State::kAfterValue:
    case State::kSkipBody:
      return;
    case State::kType:
    case State::kKey:
      if (token_.empty()) return;
      break;
    default:
      break;
  }
  static constexpr char kLineEnd = '\n';
  Scan(&kLineEnd, &kLineEnd, &kLineEnd + 1);
}

void BibtexReader::Finish() {
  if (InEntry()) EndEntry(false);
  state_ = State::kJunk;
  lineStart_ = true;
}

void BibtexReader::PutRest(const char* s, std::size_t n) {
  const std::size_t room = limit_ - target_->size();
  if (cut_) return;
  target_->append(s, room);
  target_->erase(WholeCharacters(*target_));
  cut_ = HasNonBlank(s + room, n - room) || target_->size() < limit_;
}

void BibtexReader::StartEntry() {
  token_.clear();
  depth_ = 0;
  if (kind_ == Kind::kSkipped) {
    state_ = State::kSkipBody;
    return;
  }
  if (kind_ == Kind::kEntry) {
    seen_.fill(false);
    rawCut_.fill(false);
  }
  state_ = State::kKey;
}

void BibtexReader::StartField(std::string_view name) {
  cut_ = false;
  target_ = nullptr;
  field_ = kOtherField;
  if (kind_ == Kind::kString) {
    macroName_.assign(name);
    macroValue_.clear();
    target_ = &macroValue_;
    limit_ = kKeptFieldBytes;
    field_ = kMacroValue;
    return;
  }
  const Field f = FieldOf(name);
  if (f == kOtherField || seen_[f]) return;  // a field given twice keeps its first value
  high_ = false;
  markup_ = false;
  field_ = f;
  raw_[f].clear();
  target_ = &raw_[f];
  limit_ = RawLimit(f);
}

void BibtexReader::EndField() {
  if (field_ < kFieldCount) {
    seen_[field_] = true;
    rawCut_[field_] = cut_;
    rawHigh_[field_] = high_;
    rawMarkup_[field_] = markup_;
  } else if (field_ == kMacroValue) {
    auto it = std::find_if(macros_.begin(), macros_.end(),
                           [this](const Macro& m) { return m.name == macroName_; });
    if (it != macros_.end()) {
      it->value = macroValue_;
    } else if (macros_.size() < kMaxMacros) {
      macros_.push_back({macroName_, macroValue_});
    }
  }
  field_ = kOtherField;
  target_ = nullptr;
}

void BibtexReader::EndBare() {
  const std::string_view word = token_.view();
  if (!word.empty() &&
      std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    Put(word.data(), word.size());
    return;
  }
  for (const Macro& m : macros_) {
    if (m.name == word) {
      Put(m.value.data(), m.value.size());
      high_ = high_ || !IsAscii(m.value);
      markup_ = markup_ || SkipPlain(m.value.data(), m.value.data() + m.value.size()) !=
                               m.value.data() + m.value.size();
      return;
    }
  }
  for (const auto& month : kMonthMacros) {
    if (month[0] == word) {
      Put(month[1].data(), month[1].size());
      return;
    }
  }
  // A name that nothing defines stands for nothing.
}

void BibtexReader::EndEntry(bool closed) {
  if (!closed) ++unclosed_;
  // A value that the end of the input, or the next entry, broke off is
  // taken as far as it went.
  switch (state_) {
    case State::kBraced:
    case State::kQuoted:
    case State::kAfterValue:
    case State::kBeforeValue:
      EndField();
      break;
    case State::kBare:
      EndBare();
      EndField();
      break;
    default:
      break;
  }
  field_ = kOtherField;
  target_ = nullptr;
  if (kind_ == Kind::kEntry) DeliverEntry();
  state_ = State::kJunk;
}

void BibtexReader::Scan(const char* begin, const char* p, const char* end) {
  // A run of word bytes at p, appended to the token in lower case; gives
  // where it ends.
  const auto word = [this, end](const char* p) { return token_.AppendWord(p, end); };
  const auto blanks = [end](const char* p) {
    while (p < end && IsSpace(*p)) ++p;
    return p;
  };
  while (p < end) {
    switch (state_) {
      case State::kJunk: {
        const void* at = std::memchr(p, '@', static_cast<std::size_t>(end - p));
        if (at == nullptr) return;
        p = static_cast<const char*>(at) + 1;
        state_ = State::kType;
        token_.clear();
        break;
      }
      case State::kType:
        if (token_.empty()) p = blanks(p);
        p = word(p);
        if (p < end) state_ = token_.empty() ? State::kJunk : State::kAfterType;
        break;
      case State::kAfterType:
        p = blanks(p);
        if (p == end) return;
        if (*p == '{' || *p == '(') {
          closer_ = *p == '{' ? '}' : ')';
          ++p;
          kind_ = token_.view() == "string"                                   ? Kind::kString
                  : token_.view() == "comment" || token_.view() == "preamble" ? Kind::kSkipped
                                                                              : Kind::kEntry;
          StartEntry();
        } else {
          state_ = State::kJunk;  // an "@" in the text between entries
        }
        break;
      case State::kKey: {
        if (token_.empty()) p = blanks(p);
        const char* q = p;
        while (q < end && !IsSpace(*q) && *q != ',' && *q != '=' && *q != closer_) ++q;
        token_.AppendLower(p, static_cast<std::size_t>(q - p));
        p = q;
        if (p == end) return;
        if (*p == ',') {
          ++p;
          state_ = State::kBeforeName;
        } else if (*p == closer_) {
          ++p;
          EndEntry(true);
        } else if (*p == '=') {
          ++p;  // no key: what was read is the first field's name
          StartField(token_.view());
          state_ = State::kBeforeValue;
        } else if (!token_.empty()) {
          state_ = State::kAfterKey;
        }
        break;
      }
      case State::kAfterKey:
        p = blanks(p);
        if (p == end) return;
        if (*p == ',') {
          ++p;
          state_ = State::kBeforeName;
        } else if (*p == '=') {
          ++p;
          StartField(token_.view());
          state_ = State::kBeforeValue;
        } else if (*p == closer_) {
          ++p;
          EndEntry(true);
        } else {
          token_.clear();  // a field without the comma after the key
          state_ = State::kName;
        }
        break;
      case State::kBeforeName:
        while (p < end && (IsSpace(*p) || *p == ',')) ++p;
        if (p == end) return;
        if (*p == closer_) {
          ++p;
          EndEntry(true);
        } else if (kWordByte[static_cast<unsigned char>(*p)]) {
          token_.clear();
          state_ = State::kName;
          // The usual field, "name = {", goes straight to its value.
          const char* q = word(p);
          const char* r = blanks(q);
          if (r < end && *r == '=') {
            r = blanks(r + 1);
            if (r < end && *r == '{') {
              StartField(token_.view());
              depth_ = 1;
              state_ = State::kBraced;
              q = r + 1;
            }
          }
          p = q;
        } else {
          ++p;  // a stray sign
        }
        break;
      case State::kName:
        p = word(p);
        if (p < end) state_ = State::kAfterName;
        break;
      case State::kAfterName:
        p = blanks(p);
        if (p == end) return;
        if (*p == '=') {
          ++p;
          StartField(token_.view());
          state_ = State::kBeforeValue;
        } else if (*p == closer_) {
          ++p;
          EndEntry(true);
        } else if (kWordByte[static_cast<unsigned char>(*p)]) {
          token_.clear();  // a name without a value, then the next one
          state_ = State::kName;
        } else {
          ++p;
        }
        break;
      case State::kBeforeValue:
        p = blanks(p);
        if (p == end) return;
        if (*p == '{') {
          ++p;
          depth_ = 1;
          state_ = State::kBraced;
        } else if (*p == '"') {
          ++p;
          depth_ = 0;
          state_ = State::kQuoted;
        } else if (*p == ',') {
          ++p;
          EndField();
          state_ = State::kBeforeName;
        } else if (*p == closer_) {
          ++p;
          EndEntry(true);
        } else if (kWordByte[static_cast<unsigned char>(*p)]) {
          token_.clear();
          state_ = State::kBare;
        } else {
          ++p;  // "#" before an empty part, a stray sign
        }
        break;
      case State::kBraced: {
        const char* q = FindAny(begin, p, end, '{', '}', '}', {high_, &markup_});
        Put(p, static_cast<std::size_t>(q - p));
        if (q == end) return;
        p = q + 1;
        if (*q == '{') {
          ++depth_;
          PutByte('{');
          markup_ = true;
        } else if (--depth_ == 0) {
          state_ = State::kAfterValue;
          if (p < end && *p == ',') {  // the usual end of a field
            ++p;
            EndField();
            state_ = State::kBeforeName;
          }
        } else {
          PutByte('}');
          markup_ = true;
        }
        break;
      }
      case State::kQuoted: {
        const char* q = FindAny(begin, p, end, '{', '}', '"', {high_, &markup_});
        Put(p, static_cast<std::size_t>(q - p));
        if (q == end) return;
        p = q + 1;
        if (*q == '"') {
          if (depth_ == 0) {
            state_ = State::kAfterValue;
          } else {
            PutByte('"');
          }
        } else if (*q == '{') {
          ++depth_;
          PutByte('{');
          markup_ = true;
        } else if (depth_ > 0) {
          --depth_;
          PutByte('}');
          markup_ = true;
        }
        break;
      }
      case State::kBare:
        p = word(p);
        if (p < end) {
          EndBare();
          state_ = State::kAfterValue;
        }
        break;
      case State::kAfterValue:
        p = blanks(p);
        if (p == end) return;
        if (*p == '#') {
          ++p;
          state_ = State::kBeforeValue;
        } else if (*p == ',') {
          ++p;
          EndField();
          state_ = State::kBeforeName;
        } else if (*p == closer_) {
          ++p;
          EndEntry(true);
        } else if (kWordByte[static_cast<unsigned char>(*p)]) {
          EndField();  // the next field without the comma before it
          token_.clear();
          state_ = State::kName;
        } else {
          ++p;
        }
        break;
      case State::kSkipBody: {
        bool ignored = false;
        const char* q = FindAny(begin, p, end, '{', '}', closer_, {ignored, nullptr});
        if (q == end) return;
        p = q + 1;
        if (*q == '{') {
          ++depth_;
        } else if (depth_ > 0 && *q == '}') {
          --depth_;
        } else if (*q == closer_ && depth_ == 0) {
          state_ = State::kJunk;
        }
        break;
      }
    }
  }
}

std::string_view BibtexReader::Utf8Of(Field f) {
  if (!seen_[f]) return {};
  // The scan notes every byte above 127 that it puts into a value (of a
  // macro too): a value without one is ASCII. Valid UTF-8 is read where it
  // stands.
  if (!rawHigh_[f] || IsValidUtf8(raw_[f])) return raw_[f];
  utf8_ = DecodeFieldText(raw_[f]);
  return utf8_;
}

std::string_view BibtexReader::TextOf(Field f) {
  tex_.clear();
  if (!seen_[f]) return tex_;
  std::string_view text = Utf8Of(f);
  // The scan notes the bytes that start markup as it reads a value; a value
  // read as Windows-1252 is looked at again.
  const bool markup =
      text.data() == raw_[f].data()
          ? rawMarkup_[f]
          : SkipPlain(text.data(), text.data() + text.size()) != text.data() + text.size();
  if (markup) {
    DecodeTexInto(text, tex_);
    return tex_;
  }
  // Text without markup is itself, without blanks at either end.
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

void BibtexReader::DeliverEntry() {
  Citation& c = citation_;
  c.Clear();
  for (std::size_t f = 0; f < kFieldCount; ++f)
    if (seen_[f] && rawCut_[f]) c.shortened = true;

  if (seen_[kAuthor]) {
    const std::string_view authors = Utf8Of(kAuthor);
    SplitBibtexNamesInto(authors, names_);
    // A field cut short ends in a piece of a name.
    if (rawCut_[kAuthor] && !names_.empty()) names_.pop_back();
    // In a field without markup (nor a dash or a quote) a name is plain when
    // it holds one comma.
    const bool plainField = authors.data() == raw_[kAuthor].data() && !rawMarkup_[kAuthor];
    for (std::string_view name : names_) {
      if (plainField ? HasOneComma(name) : IsPlainName(name)) {
        AddKept(c.authors, name, c);
      } else {
        AddKept(c.authors, BibtexNameAsWritten(name), c);
      }
    }
  }
  AppendKept(c.title, TextOf(kTitle), kKeptFieldBytes, c);
  int rank = 0;
  for (const Field f : {kAbbrevSourceTitle, kJournal, kJournalTitle, kBookTitle}) {
    if (seen_[f]) {
      journal_.clear();
      AppendKept(journal_, TextOf(f), kKeptFieldBytes, c);
      c.OfferJournal(rank, journal_);
    }
    ++rank;
  }
  AppendKept(c.year, TextOf(kYear), kKeptFieldBytes, c);
  AppendKept(c.month, TextOf(kMonth), kKeptFieldBytes, c);
  if (seen_[kDate]) c.TakeDate(TextOf(kDate));
  AppendKept(c.volume, TextOf(kVolume), kKeptFieldBytes, c);
  AppendKept(c.issue, TextOf(kNumber), kKeptFieldBytes, c);
  // Pages are mostly numbers and dashes ("126--137"), decoded without the
  // decoder.
  const auto pagesText = [this](Field f) {
    if (seen_[f] && DashedTextInto(Utf8Of(f), tex_)) return std::string_view(tex_);
    return TextOf(f);
  };
  PagesTextInto(pagesText(kPages), pages_);
  if (pages_.empty()) PagesTextInto(pagesText(kArticleNumber), pages_);
  AppendKept(c.pages, pages_, kKeptFieldBytes, c);
  for (const Field f : {kAuthorKeywords, kKeywords}) {
    const std::string_view keywords = TextOf(f);
    // Scopus separates keywords with ";", Zotero and Mendeley with ",".
    const char separator = keywords.find(';') != std::string_view::npos ? ';' : ',';
    std::string_view rest = keywords;
    while (!rest.empty()) {
      const std::size_t at = rest.find(separator);
      AddKept(c.keywords, Trim(rest.substr(0, at)), c);
      rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    }
  }
  // The abstract, the longest field, is handed over without a copy when it
  // fits.
  const std::string_view abstract = TextOf(kAbstract);
  if (abstract.data() == tex_.data() && tex_.size() <= kKeptAbstractBytes) {
    c.abstract.swap(tex_);
  } else {
    AppendKept(c.abstract, abstract, kKeptAbstractBytes, c);
  }
  Deliver(c);
}

}  // namespace refshift
