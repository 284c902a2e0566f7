// The terminal input decoder on any bytes, cut into reads at any points and
// read at any times: nothing may crash, every key is a key code of the PC
// keyboard (characters 1-255 without Ctrl-C, which is a break, and 256 plus
// a scan code), every mouse report holds a set of the three buttons and a
// 1-based position that the parser could have read, every wheel report a
// direction and such a position, no more events come out
// than bytes went in, the bytes kept while waiting never exceed the longest
// sequence kept, and once the Esc time-out has passed nothing is kept.
//
// Input: one byte of options (bit 0 UTF-8, bit 1 shifted function keys,
// bit 2 see below, bit 3 a bare CSI P is F1), two bytes that seed the
// cutting into reads and the time steps, then the bytes the terminal sends.
// A seed file is thus a real terminal sequence behind three bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// The bytes kept between reads are not part of the decoder's interface;
// the harness looks at them to bound them.
#define private public
#include "platform/key_decoder.h"
#undef private

namespace {

using refshift::InputEvent;
using refshift::KeyDecoder;
using refshift::ScanKey;
namespace key = refshift::key;

// The largest number the sequence parser keeps for a parameter.
constexpr int kLargestParameter = 999999;

// A small generator for the cutting and the clock, so that one seed gives
// one schedule.
struct Schedule {
  std::uint32_t state;
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Mostly short reads, some long ones (a paste, a burst of mouse reports).
  std::size_t ReadLength() {
    const std::uint32_t r = Next();
    switch (r % 8) {
      case 0:
        return 0;
      case 1:
        return 1 + (r >> 8) % 4096;
      default:
        return 1 + (r >> 8) % 8;
    }
  }
  // Mostly none or a few milliseconds, sometimes about the Esc time-out,
  // sometimes a long pause.
  std::uint64_t Delay() {
    const std::uint32_t r = Next();
    switch (r % 8) {
      case 0:
      case 1:
      case 2:
        return 0;
      case 3:
        return KeyDecoder::kEscapeTimeoutMs - 1 + (r >> 8) % 3;
      case 4:
        return 1000 + (r >> 8) % 100000;
      default:
        return (r >> 8) % 20;
    }
  }
};

void Check(const std::vector<InputEvent>& out, std::size_t from) {
  // Inside the marks of a plain form: only its characters, at least two.
  std::size_t plainStart = 0;
  bool inPlain = false;
  for (std::size_t i = from; i < out.size(); ++i) {
    const InputEvent& e = out[i];
    if (inPlain && (e.kind != InputEvent::Kind::kKey || e.code == key::kPlainFormStart ||
                    (e.code > 255 && e.code != key::kPlainFormEnd)))
      std::abort();
    switch (e.kind) {
      case InputEvent::Kind::kKey:
        if (e.code == 0 || e.code == key::kCtrlC || e.code == ScanKey(0) || e.code > key::kLastKey)
          std::abort();
        if (e.code == key::kPlainFormStart) {
          inPlain = true;
          plainStart = i;
        } else if (e.code == key::kPlainFormEnd) {
          if (!inPlain || i - plainStart < 3) std::abort();
          inPlain = false;
        }
        break;
      case InputEvent::Kind::kMouse:
        if (e.held < 0 || e.held > 7) std::abort();
        if (e.column < 1 || e.row < 1) std::abort();
        if (e.column > kLargestParameter || e.row > kLargestParameter) std::abort();
        break;
      case InputEvent::Kind::kWheel:
        if (e.code != key::kWheelUp && e.code != key::kWheelDown) std::abort();
        if (e.column < 1 || e.row < 1) std::abort();
        if (e.column > kLargestParameter || e.row > kLargestParameter) std::abort();
        break;
      case InputEvent::Kind::kBreak:
        if (e.code != 0) std::abort();
        break;
    }
  }
  if (inPlain) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  refshift::KeyDecoderOptions options;
  options.utf8 = (data[0] & 1) != 0;
  options.shiftedFunctionKeys = (data[0] & 2) != 0;
  options.csiPIsF1 = (data[0] & 8) != 0;
  // Bit 2: Expire is called only once the deadline has come, as the backend
  // calls it; otherwise also at any time before.
  const bool onlyAtDeadline = (data[0] & 4) != 0;
  Schedule schedule{0x9E3779B9u ^ (static_cast<std::uint32_t>(data[1]) << 8 | data[2])};
  const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);

  KeyDecoder decoder(options);
  std::vector<InputEvent> out;
  std::uint64_t now = 1000;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t take = std::min(schedule.ReadLength(), bytes.size() - pos);
    now += schedule.Delay();
    std::size_t before = out.size();
    decoder.Feed(bytes.substr(pos, take), now, out);
    pos += take;
    Check(out, before);
    if (decoder.buffer_.size() > KeyDecoder::kMaxSequence) std::abort();
    // At most one event a byte, but for plain forms: two bytes (the
    // copyright sign) give up to five, three keys between two marks.
    if (out.size() > 3 * pos) std::abort();
    if (decoder.HeldButtons() < 0 || decoder.HeldButtons() > 7) std::abort();

    if (decoder.Pending()) {
      before = out.size();
      if (onlyAtDeadline) {
        if (schedule.Next() % 4 == 0) {
          now = std::max(now, decoder.Deadline());
          decoder.Expire(now, out);
          if (decoder.Pending()) std::abort();  // nothing outlives its deadline
        }
      } else {
        now += schedule.Delay();
        decoder.Expire(now, out);
      }
      Check(out, before);
      if (out.size() > 3 * pos) std::abort();
    }
  }
  const std::size_t before = out.size();
  decoder.Expire(now + KeyDecoder::kEscapeTimeoutMs, out);
  Check(out, before);
  if (decoder.Pending()) std::abort();
  if (out.size() > 3 * bytes.size()) std::abort();
  return 0;
}
