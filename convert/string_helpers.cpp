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

bool useLocaleCaseMap = false;

constexpr std::array<unsigned char, 256> MakeBuiltInTable() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 'a' + 'A');
  // Code page 437 letters from 128 on.
  t[129] = 154;  // u umlaut
  t[130] = 'E';  // e acute
  t[131] = 'A';  // a circumflex
  t[132] = 142;  // a umlaut
  t[133] = 'A';  // a grave
  t[134] = 143;  // a ring
  t[135] = 128;  // c cedilla
  t[136] = 'E';  // e circumflex
  t[137] = 'E';  // e diaeresis
  t[138] = 'E';  // e grave
  t[139] = 'I';  // i diaeresis
  t[140] = 'I';  // i circumflex
  t[141] = 'I';  // i grave
  t[145] = 146;  // ae
  t[147] = 'O';  // o circumflex
  t[148] = 153;  // o umlaut
  t[149] = 'O';  // o grave
  t[150] = 'U';  // u circumflex
  t[151] = 'U';  // u grave
  t[152] = 'Y';  // y diaeresis
  t[160] = 'A';  // a acute
  t[161] = 'I';  // i acute
  t[162] = 'O';  // o acute
  t[163] = 'U';  // u acute
  t[164] = 165;  // n tilde
  return t;
}

constexpr std::array<unsigned char, 256> kBuiltInUpper = MakeBuiltInTable();

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Upper-cases valid UTF-8 with the locale; false (out unspecified) when the
// text is not valid UTF-8.
bool UpperCaseWithLocale(std::string_view text, std::string& out) {
  std::mbstate_t in{};
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 128) {
      if (out.size() < kMaxText) out.push_back(static_cast<char>(kBuiltInUpper[c]));
      ++i;
      continue;
    }
    wchar_t wc = 0;
    const std::size_t used = std::mbrtowc(&wc, text.data() + i, text.size() - i, &in);
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) || used == 0) {
      return false;
    }
    char bytes[MB_LEN_MAX];
    std::mbstate_t outState{};
    std::size_t made = std::wcrtomb(bytes, static_cast<wchar_t>(std::towupper(wc)), &outState);
    const char* piece = bytes;
    if (made == static_cast<std::size_t>(-1)) {
      piece = text.data() + i;
      made = used;
    }
    // A character that no longer fits is left out whole.
    if (out.size() + made <= kMaxText) out.append(piece, made);
    i += used;
  }
  return true;
}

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

std::string TrimLeft(std::string_view text) { return std::string(TrimLeftView(text)); }

void InitCaseMap() { useLocaleCaseMap = LocaleIsUtf8(); }

bool CaseMapUsesLocale() { return useLocaleCaseMap; }

unsigned char UpperCaseBuiltIn(unsigned char c) { return kBuiltInUpper[c]; }

std::string UpperCaseBuiltIn(std::string_view text) {
  text = text.substr(0, kMaxText);
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    out[i] = static_cast<char>(kBuiltInUpper[static_cast<unsigned char>(text[i])]);
  }
  return out;
}

std::string UpperCase(std::string_view text) {
  if (useLocaleCaseMap) {
    std::string out;
    if (UpperCaseWithLocale(text, out)) return out;
  }
  return UpperCaseBuiltIn(text);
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

WrapPieces WrapSplit(std::string_view text, std::size_t width) {
  const std::size_t length = text.size();
  if (length <= width) return {text, std::string_view()};
  const char* const p = text.data();
  // cut: how many characters the first piece takes. The character after
  // the width (p[width], which exists) tells whether a word reaches across.
  std::size_t cut;
  if (width == 0) {
    cut = 0;
  } else if (p[width - 1] == ' ') {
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
  std::size_t next = cut;
  while (next < length && p[next] == ' ') ++next;
  return {text.substr(0, cut), text.substr(next)};
}

}  // namespace refshift
