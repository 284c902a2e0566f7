// The terminal input decoder: turns the bytes that terminals send (xterm,
// rxvt-unicode, st, tmux and screen, the Linux console, with and without
// keypad-transmit mode) into key codes, mouse reports and break presses.
// Pure: no input or output; the caller says what time it is. The keys of
// CSI and SS3 sequences come from one table of final bytes.
//
// The keys come out as the key codes of platform/key_codes.h, with the
// modifiers of the keypad and function keys folded in.
//
// A lone ESC is the Esc key only once nothing has followed it for
// kEscapeTimeoutMs; ESC followed at once by a key is that key with Alt.
// Sequences that are not understood are dropped whole, never delivered as
// characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_codes.h"

namespace refshift {

struct InputEvent {
  enum class Kind { kKey, kMouse, kWheel, kBreak };
  Kind kind = Kind::kKey;
  std::uint16_t code = 0;  // kKey: the key code; kWheel: key::kWheelUp or kWheelDown
  // kMouse: the buttons now held (left 1, right 2, middle 4); kMouse and
  // kWheel: the 1-based pointer position.
  int held = 0;
  int column = 0;
  int row = 0;

  static InputEvent Key(std::uint16_t code) { return {Kind::kKey, code, 0, 0, 0}; }
  static InputEvent Mouse(int held, int column, int row) {
    return {Kind::kMouse, 0, held, column, row};
  }
  static InputEvent Wheel(std::uint16_t code, int column, int row) {
    return {Kind::kWheel, code, 0, column, row};
  }
  static InputEvent Break() { return {Kind::kBreak, 0, 0, 0, 0}; }
  bool operator==(const InputEvent&) const = default;
};

struct KeyDecoderOptions {
  // Characters beyond ASCII arrive as UTF-8 (they become their CP437 codes,
  // or the keys of their plain forms); a byte that is no part of valid
  // UTF-8 is the CP437 character of its code.
  // Otherwise a byte with the high bit set is the key of its low seven bits
  // with Alt (8-bit meta), and 0x9B and 0x8F introduce CSI and SS3.
  bool utf8 = true;
  // CSI 23~ and CSI 24~ are Shift-F1 and Shift-F2 (Linux console, rxvt)
  // rather than F11 and F12 (xterm).
  bool shiftedFunctionKeys = false;
  // A bare CSI P is F1 (the terminal's kf1 is ESC [ P) rather than Delete
  // (st without keypad-transmit mode).
  bool csiPIsF1 = false;
};

class KeyDecoder {
 public:
  static constexpr int kEscapeTimeoutMs = 50;
  // Longest sequence kept while waiting for its end; longer ones are dropped.
  static constexpr std::size_t kMaxSequence = 64;

  explicit KeyDecoder(KeyDecoderOptions options = {}) : options_(options) {}

  // Bytes read at time nowMs (milliseconds of a monotonic clock). What they
  // complete is appended to out; an unfinished sequence is kept.
  void Feed(std::string_view bytes, std::uint64_t nowMs, std::vector<InputEvent>& out);
  // Resolves what is kept once nothing has followed it for kEscapeTimeoutMs:
  // a lone ESC becomes the Esc key, ESC [ and ESC O the keys Alt-[ and
  // Alt-O, anything else unfinished is dropped. Does nothing before then.
  void Expire(std::uint64_t nowMs, std::vector<InputEvent>& out);
  // Whether bytes are kept, and the time by which Expire must be called.
  bool Pending() const { return !buffer_.empty(); }
  std::uint64_t Deadline() const { return last_ + kEscapeTimeoutMs; }

  // The mouse buttons held according to the reports seen so far.
  int HeldButtons() const { return held_; }

 private:
  // Decodes one unit at the start of s. Returns the number of bytes used, or
  // the largest std::size_t when s holds only the start of a unit (never
  // when force is set).
  std::size_t DecodeOne(std::string_view s, bool force, std::vector<InputEvent>& out);
  // A control sequence after its introducer (s starts after ESC [ or ESC O,
  // csi telling which); returns the bytes used after the introducer, or the
  // largest std::size_t when s holds only its start (never when force is set).
  std::size_t DecodeSequence(std::string_view s, bool csi, bool force, bool alt,
                             std::vector<InputEvent>& out);
  std::size_t DecodeUtf8(std::string_view s, bool force, bool alt, std::vector<InputEvent>& out);
  void Mouse(int buttonByte, int column, int row, bool release, bool sgr,
             std::vector<InputEvent>& out);
  void Drain(bool force, std::vector<InputEvent>& out);

  KeyDecoderOptions options_;
  std::string buffer_;
  std::uint64_t last_ = 0;
  int held_ = 0;
  bool skipping_ = false;  // dropping the rest of an overlong sequence
};

}  // namespace refshift
