// The text-encoding unit on arbitrary bytes: decoding never reads past the
// input and always moves on, valid UTF-8 round-trips through its code
// points, CP437 round-trips through UTF-8, the CP437 text of valid input
// keeps to its bound and holds no control code the input did not have, and
// display-safe text holds no control character at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text_encoding.h"

using namespace refshift;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Decoding: every step moves on and stays inside the input; the valid
  // steps encode back to the bytes they took.
  std::string again;
  bool allValid = true;
  for (std::string_view rest = bytes; !rest.empty();) {
    const Utf8Step step = DecodeUtf8Char(rest);
    Check(step.length >= 1 && step.length <= rest.size() && step.length <= 4);
    if (step.valid) {
      std::string one;
      AppendUtf8(one, step.cp);
      Check(one == rest.substr(0, step.length));
      again += one;
    } else {
      Check(!step.truncated || step.length == rest.size());
      allValid = false;
    }
    rest.remove_prefix(step.length);
  }
  Check(IsValidUtf8(bytes) == allValid);
  if (allValid) Check(again == bytes);
  Check(IsAscii(bytes) ==
        (bytes.find_first_of(std::string_view("\x80", 1)) == std::string::npos && [&] {
          for (unsigned char c : bytes)
            if (c >= 0x80) return false;
          return true;
        }()));

  // CP437 -> UTF-8 is always valid and comes back code for code.
  const std::string utf8 = Cp437ToUtf8(bytes, false);
  Check(IsValidUtf8(utf8));
  std::string back;
  for (std::string_view rest = utf8; !rest.empty();) {
    const Utf8Step step = DecodeUtf8Char(rest);
    Check(step.valid);
    back.push_back(
        static_cast<char>(step.cp == U' ' && back.size() < bytes.size() && bytes[back.size()] == 0
                              ? 0
                              : UnicodeToCp437(step.cp)));
    rest.remove_prefix(step.length);
  }
  Check(back == bytes);

  // UTF-8 -> CP437 text: bounded, and its control codes are the input's.
  const std::size_t bound = size % 300;
  const std::string text = Utf8ToCp437(bytes, bound);
  Check(text.size() <= bound);
  for (unsigned char c : text)
    if (c < 32 || c == 127) Check(bytes.find(static_cast<char>(c)) != std::string::npos);
  if (allValid) {
    char buffer[300];
    const std::size_t n = Utf8ToCp437(bytes, buffer, bound);
    Check(std::string_view(buffer, n) == text);
  }

  // Display-safe text: no control character, and valid UTF-8 stays valid.
  const std::string safe = DisplaySafe(bytes);
  for (std::string_view rest = safe; !rest.empty();) {
    const auto b = static_cast<unsigned char>(rest[0]);
    Check(b >= 32 && b != 127);
    const Utf8Step step = DecodeUtf8Char(rest);
    if (step.valid) Check(!(step.cp >= 0x80 && step.cp < 0xA0));
    if (!step.valid) Check(b >= 0xA0);
    rest.remove_prefix(step.valid ? step.length : 1);
  }
  if (allValid) Check(IsValidUtf8(safe));
  return 0;
}
