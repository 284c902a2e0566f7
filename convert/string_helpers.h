// Small text and file-name routines. Every result is at most 255 characters
// (longer results keep their first 255).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// REFSHIFT_PORTABLE_INDEX builds the scalar code (as it does for the reader's
// index), to test it on any machine.
#if defined(__SSE2__) && !defined(REFSHIFT_PORTABLE_INDEX)
#define REFSHIFT_SSE2_BLANKS 1
#include <emmintrin.h>
#endif

namespace refshift {

constexpr std::size_t kMaxText = 255;

// n blanks; the empty text for n of 0 or less.
std::string Blanks(int n);

// The shortest decimal form, with "-" for negative numbers.
std::string LongToText(std::int64_t value);

// The text without its leading characters of code 32 or less, as a view
// into text (no copy).
std::string_view TrimLeftView(std::string_view text);

// The file name with the extension (its first 4 characters): an existing
// extension is replaced, otherwise "." and the extension are appended; the
// empty name stays empty. Both "\" and "/" separate directories.
std::string ForceExtension(std::string_view name, std::string_view extension);

// True when an entry of that name exists and is not a directory.
bool FileExists(std::string_view name);

struct WrapPieces {
  std::string_view first;  // at most width characters, without trailing blanks
  std::string_view rest;   // the remainder, without leading blanks
};
#if defined(REFSHIFT_SSE2_BLANKS)
// The blanks among the 64 characters at p, one bit for each (the lowest for
// p[0]).
inline std::uint64_t BlankMask(const char* p) {
  const __m128i blank = _mm_set1_epi8(' ');
  std::uint64_t mask = 0;
  for (int i = 0; i < 64; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    mask |= static_cast<std::uint64_t>(
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank))))
            << i;
  }
  return mask;
}

// The cut of a split at width (how many characters the first piece takes)
// from the blanks among the 64 characters that end at character width (bit k
// for character width - 63 + k): the start of the run of blanks that holds
// the last of them; npos where the mask does not tell (no blank in it, or a
// run that reaches back to its first bit).
inline std::size_t CutFromBlankMask(std::uint64_t blanks, std::size_t width) {
  const int last = 63 - std::countl_zero(blanks);  // -1 without a blank
  if (last <= 0) return std::string_view::npos;
  const std::uint64_t words = ~blanks & ((std::uint64_t{1} << last) - 1);
  if (words == 0) return std::string_view::npos;
  return width - 63 + static_cast<std::size_t>(64 - std::countl_zero(words));
}
#endif

// Splits text at a blank so that the first piece fits into width characters;
// a word longer than width that has no blank before it is cut at width. The
// pieces are views into text.
WrapPieces WrapSplit(std::string_view text, std::size_t width);

}  // namespace refshift
