// The outcome of platform input and output: a value or the IoError that
// stopped it, and the one way to leave a result unused on purpose.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace refshift {

struct IoError {
  int errorNumber;   // the errno of the failed call
  std::string what;  // the operation and the file, e.g. "reading /path/x.txt"
};

// A value or an IoError. It has no conversion to bool, so that a caller
// asks ok() and never mistakes which of the two it holds.
template <typename T>
class [[nodiscard]] IoResult {
 public:
  // Implicit, so that a function returns its value or its IoError as it is.
  IoResult(T value) : outcome_(std::move(value)) {}
  IoResult(IoError error) : outcome_(std::move(error)) {}
  bool ok() const { return outcome_.index() == 0; }
  const T& value() const { return std::get<0>(outcome_); }
  T& value() { return std::get<0>(outcome_); }
  const IoError& error() const { return std::get<1>(outcome_); }

 private:
  std::variant<T, IoError> outcome_;
};

// Success, or the IoError that stopped it.
class [[nodiscard]] IoStatus {
 public:
  // Success.
  IoStatus() = default;
  IoStatus(IoError error) : error_(std::move(error)), failed_(true) {}
  bool ok() const { return !failed_; }
  const IoError& error() const { return error_; }

 private:
  IoError error_{0, {}};
  bool failed_ = false;
};

// Leaves a result unused on purpose; why says what makes that right (the
// failure is harmless, or nothing is left that could report it).
template <typename T>
inline void IgnoreResult(const T& /*result*/, std::string_view /*why*/) {}

}  // namespace refshift
