#include "convert/string_helpers.h"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "platform/text_encoding.h"

namespace refshift {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string Blanks(int n) {
  if (n <= 0) return std::string();
  return std::string(std::min<std::size_t>(static_cast<std::size_t>(n), kMaxText), ' ');
}

std::string LongToText(std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

std::string_view TrimLeftView(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
  return text.substr(i, kMaxText);
}

std::string ForceExtension(std::string_view name, std::string_view extension) {
  extension = extension.substr(0, 4);
  const std::size_t dot = name.rfind('.');
  bool hasExtension = dot != std::string_view::npos;
  if (hasExtension) {
    // A dot with a directory separator after it belongs to a directory name.
    for (std::size_t i = dot + 1; i < name.size(); ++i) {
      if (IsSeparator(name[i])) {
        hasExtension = false;
        break;
      }
    }
  }
  std::string result;
  if (hasExtension) {
    result.assign(name.substr(0, dot + 1));
  } else if (name.empty()) {
    return result;
  } else {
    result.assign(name);
    result.push_back('.');
  }
  result.append(extension);
  if (result.size() > kMaxText) result.resize(kMaxText);
  return result;
}

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  const std::string path(name);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  return !S_ISDIR(info.st_mode);
}

namespace {

// How many characters the first piece of a text longer than width takes: the
// character after the width (p[width], which exists) tells whether a word
// reaches across.
std::size_t CutAtWidth(const char* p, std::size_t width) {
  if (width == 0) return 0;
  std::size_t cut;
  if (p[width - 1] == ' ') {
    cut = width - 1;  // blanks at the width: the piece ends before them
    while (cut > 0 && p[cut - 1] == ' ') --cut;
  } else if (p[width] == ' ') {
    cut = width;  // a word ends right at the width
  } else {
    // The word that reaches across the width does not fit: cut before it,
    // and without the blanks in front of it; a word with no blank before it
    // is cut at the width.
    std::size_t start = width - 1;
    while (start > 0 && p[start - 1] != ' ') --start;
    if (start == 0) {
      cut = width;
    } else {
      cut = start - 1;
      while (cut > 0 && p[cut - 1] == ' ') --cut;
    }
  }
  return cut;
}

}  // namespace

WrapPieces WrapSplit(std::string_view text, std::size_t width) {
  const std::size_t length = text.size();
  if (length <= width) return {text, std::string_view()};
  const char* const p = text.data();
  // The cut is where the run of blanks that holds the last blank up to the
  // width (p[width] included) starts, or the width where there is none.
  std::size_t cut = std::string_view::npos;
#if defined(REFSHIFT_SSE2_BLANKS)
  // The 64 characters that end at p[width] at once: a usual text has its last
  // blank and the start of that blank's run among them.
  if (width >= 63) cut = CutFromBlankMask(BlankMask(p + width - 63), width);
#endif
  if (cut == std::string_view::npos) cut = CutAtWidth(p, width);
  std::size_t next = cut;
  while (next < length && p[next] == ' ') ++next;
  return {text.substr(0, cut), text.substr(next)};
}

}  // namespace refshift
