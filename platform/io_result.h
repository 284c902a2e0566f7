// The outcome of platform input and output and of the terminal's start: a
// value or the error that stopped it, and the one way to leave a result
// unused on purpose.
#pragma once

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace refshift {

struct IoError {
  int errorNumber;   // the errno of the failed call
  std::string what;  // the operation and the file, e.g. "reading /path/x.txt"
};

// A start refused, in words alone (most such refusals have no errno): one
// line for the standard error, without the program's name.
struct StartError {
  std::string message;  // e.g. "TERM is not set"
};

// A value or the error E. It has no conversion to bool, so that a caller
// asks ok() and never mistakes which of the two it holds.
template <typename T, typename E>
class [[nodiscard]] ValueOrError {
 public:
  // Implicit, so that a function returns its value or its error as it is.
  ValueOrError(T value) : outcome_(std::move(value)) {}
  ValueOrError(E error) : outcome_(std::move(error)) {}
  bool ok() const { return outcome_.index() == 0; }
  const T& value() const { return std::get<0>(outcome_); }
  T& value() { return std::get<0>(outcome_); }
  const E& error() const { return std::get<1>(outcome_); }

 private:
  std::variant<T, E> outcome_;
};

// Success, or the error E that stopped it.
template <typename E>
class [[nodiscard]] SuccessOrError {
 public:
  // Success.
  SuccessOrError() = default;
  SuccessOrError(E error) : error_(std::move(error)) {}
  bool ok() const { return !error_.has_value(); }
  const E& error() const { return *error_; }

 private:
  std::optional<E> error_;
};

template <typename T>
using IoResult = ValueOrError<T, IoError>;
using IoStatus = SuccessOrError<IoError>;
template <typename T>
using StartResult = ValueOrError<T, StartError>;
using StartStatus = SuccessOrError<StartError>;

// Leaves a result unused on purpose; why says what makes that right (the
// failure is harmless, or nothing is left that could report it).
template <typename T>
inline void IgnoreResult(const T& /*result*/, std::string_view /*why*/) {}

// Closes a descriptor that nothing was written through (one read from, or
// only opened to look at). Nothing can be lost, and the descriptor is
// released whatever close says (it is never retried): the result goes
// unused.
inline void CloseUnwritten(int fd) { IgnoreResult(::close(fd), "nothing was written through it"); }

}  // namespace refshift
