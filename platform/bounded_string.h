// Text of at most N characters, one byte per character (CP437). Assigning or
// appending beyond N keeps the first N characters.
//
// The characters live in the object itself (a length and kStorage bytes), so
// that a text never allocates and copying one copies only what it holds.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace refshift {

template <std::size_t N>
class BoundedString {
  static_assert(N >= 1 && N <= 255);

 public:
  static constexpr std::size_t kMax = N;
  // N rounded up to whole 16-byte words.
  static constexpr std::size_t kStorage = (N + 15) / 16 * 16;

  BoundedString() = default;
  BoundedString(std::string_view s) { Assign(s); }  // NOLINT(google-explicit-constructor)
  BoundedString(const BoundedString& other) { Assign(other.view()); }
  BoundedString& operator=(const BoundedString& other) {
    Assign(other.view());
    return *this;
  }
  BoundedString& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }

  // s may view this text itself.
  void Assign(std::string_view s) {
    const std::size_t n = s.size() < N ? s.size() : N;
    if (n > 0) std::memmove(text_, s.data(), n);
    size_ = static_cast<unsigned char>(n);
  }
  void Append(std::string_view s) {
    const std::size_t room = N - size_;
    const std::size_t n = s.size() < room ? s.size() : room;
    if (n > 0) std::memmove(text_ + size_, s.data(), n);
    size_ = static_cast<unsigned char>(size_ + n);
  }
  BoundedString& operator+=(std::string_view s) {
    Append(s);
    return *this;
  }
  void Clear() { size_ = 0; }

  // For code that fills the storage itself, several characters at a time and
  // past the end of the text: the kStorage bytes, and Resize, which makes the
  // first n characters of the storage the text (at most N).
  char* Storage() { return text_; }
  void Resize(std::size_t n) { size_ = static_cast<unsigned char>(n < N ? n : N); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return text_; }
  std::string str() const { return std::string(text_, size_); }
  std::string_view view() const { return std::string_view(text_, size_); }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  char operator[](std::size_t i) const { return text_[i]; }

  friend bool operator==(const BoundedString& a, std::string_view b) { return a.view() == b; }

 private:
  unsigned char size_ = 0;
  char text_[kStorage] = {};  // only the first size_ characters are ever read as text
};

}  // namespace refshift
