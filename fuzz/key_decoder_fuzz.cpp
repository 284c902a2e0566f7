// The terminal input decoder on any bytes, cut into reads at any points and
// at any times: nothing may crash, every key is a valid key code, every
// mouse report a position and a set of the three buttons, and the bytes
// kept while waiting stay bounded.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  refshift::KeyDecoderOptions options;
  options.utf8 = (data[0] & 1) != 0;
  options.shiftedFunctionKeys = (data[0] & 2) != 0;
  refshift::KeyDecoder decoder(options);
  std::vector<refshift::InputEvent> out;
  std::uint64_t now = 1000;
  std::size_t pos = 1;
  while (pos < size) {
    // Each read: a length byte and a delay byte, then the bytes read.
    const std::size_t len = data[pos] % 16;
    const std::uint64_t delay = pos + 1 < size ? data[pos + 1] : 0;
    pos += 2;
    const std::size_t take = pos < size ? (len < size - pos ? len : size - pos) : 0;
    now += delay;
    decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + pos), take), now, out);
    pos += take;
    if (decoder.Pending() && delay > 100) decoder.Expire(decoder.Deadline(), out);
  }
  decoder.Expire(now + refshift::KeyDecoder::kEscapeTimeoutMs, out);
  if (decoder.Pending()) std::abort();
  for (const refshift::InputEvent& e : out) {
    switch (e.kind) {
      case refshift::InputEvent::Kind::kKey:
        if (e.code == 0 || e.code == 3 || e.code > 511) std::abort();
        break;
      case refshift::InputEvent::Kind::kMouse:
        if (e.held < 0 || e.held > 7 || e.column < 1 || e.row < 1) std::abort();
        break;
      case refshift::InputEvent::Kind::kBreak:
        break;
    }
  }
  return 0;
}
