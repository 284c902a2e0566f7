// Text of at most N characters, one byte per character (CP437). Assigning or
// appending beyond N keeps the first N characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace refshift {

template <std::size_t N>
class BoundedString {
  static_assert(N >= 1 && N <= 255);

 public:
  static constexpr std::size_t kMax = N;

  BoundedString() = default;
  BoundedString(std::string_view s) { Assign(s); }  // NOLINT(google-explicit-constructor)
  BoundedString& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }

  void Assign(std::string_view s) { text_.assign(s.substr(0, N)); }
  void Append(std::string_view s) {
    if (text_.size() < N) text_.append(s.substr(0, N - text_.size()));
  }
  BoundedString& operator+=(std::string_view s) {
    Append(s);
    return *this;
  }
  void Clear() { text_.clear(); }

  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  const std::string& str() const { return text_; }
  std::string_view view() const { return text_; }
  operator std::string_view() const { return text_; }  // NOLINT(google-explicit-constructor)
  char operator[](std::size_t i) const { return text_[i]; }

  friend bool operator==(const BoundedString& a, std::string_view b) { return a.view() == b; }

 private:
  std::string text_;
};

}  // namespace refshift
