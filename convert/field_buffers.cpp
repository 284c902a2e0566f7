#include "convert/field_buffers.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/text_encoding.h"

namespace refshift {

namespace {

std::uint64_t Load64(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

std::uint32_t Load32(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Whether a byte of the text is above 127; short texts are read a word or
// two at a time (overlapping), long ones sixteen bytes at a time.
bool HasHighByte(std::string_view text) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  std::uint64_t any = 0;
  if (n >= 8) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 32) {
      __m128i seen = _mm_setzero_si128();
      for (; i + 16 <= n; i += 16)
        seen = _mm_or_si128(seen, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
      if (_mm_movemask_epi8(seen) != 0) return true;
    }
#endif
    for (; i + 8 <= n; i += 8) any |= Load64(p + i);
    any |= Load64(p + n - 8);
  } else if (n >= 4) {
    any = Load32(p) | Load32(p + n - 4);
  } else if (n > 0) {
    any = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) |
          static_cast<unsigned char>(p[n - 1]);
  }
  return (any & 0x8080808080808080u) != 0;
}

}  // namespace

void FieldBuffer::Add(std::string_view text, bool cut, bool ascii) {
  // The test for bytes above 127 may look at more than is kept: a text
  // that is ASCII is valid UTF-8 as well, so Take decides the same.
  high_ = high_ || (!ascii && HasHighByte(text));
  if (bytes_.size() + text.size() <= limit_) {
    bytes_.append(text);
  } else if (AppendKept(bytes_, text, limit_)) {
    cut_ = true;
  }
  cut_ = cut_ || cut;
}

std::string& FieldBuffer::Take(Citation& citation) {
  open_ = false;
  if (cut_) citation.shortened = true;
  if (high_ && !IsValidUtf8(bytes_)) bytes_ = DecodeFieldText(bytes_);
  return bytes_;
}

}  // namespace refshift
