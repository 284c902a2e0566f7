// Small text and file-name routines. Every result is at most 255 characters
// (longer results keep their first 255).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace refshift {

constexpr std::size_t kMaxText = 255;

// n blanks; the empty text for n of 0 or less.
std::string Blanks(int n);

// The shortest decimal form, with "-" for negative numbers.
std::string LongToText(std::int64_t value);

// The text without its leading characters of code 32 or less.
std::string TrimLeft(std::string_view text);
// The same as a view into text (no copy).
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
// Splits text at a blank so that the first piece fits into width characters;
// a word longer than width that has no blank before it is cut at width. The
// pieces are views into text.
WrapPieces WrapSplit(std::string_view text, std::size_t width);

}  // namespace refshift
