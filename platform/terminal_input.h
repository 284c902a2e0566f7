// The terminal's input reader: waits for bytes from the terminal (or a
// signal, through the wake pipe), feeds them to the key decoder, and keeps
// what comes of it: keys in a queue, mouse reports in the mouse driver, the
// break key as a flag.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/mouse_driver.h"

namespace refshift {

// Milliseconds of the monotonic clock the decoder's deadlines are on.
std::uint64_t MonotonicMs();

// How the key decoder reads a terminal of the type term in the locale's
// encoding (setlocale has been called).
KeyDecoderOptions DecoderOptionsFor(std::string_view term);

class TerminalInput {
 public:
  // Reads fd from now on; mouse: whether the terminal reports a mouse.
  void Start(int fd, const KeyDecoderOptions& options, bool mouse);

  // Waits at most waitMs (-1: without limit) for input or a signal and
  // decodes what came; a sequence left unfinished is resolved by its
  // deadline. True when a key, a mouse report or a break arrived. A terminal
  // that has gone is noted as a hang-up (SIGHUP).
  bool Read(int waitMs);

  bool HasKeys() const { return !keys_.empty(); }
  bool PopKey(std::uint16_t& code);
  void FlushKeys() { keys_.clear(); }

  MouseDriver& Mouse() { return mouse_; }

  // The break key, from the decoder or from SIGINT (NoteBreak), kept until
  // it is taken.
  void NoteBreak() { break_ = true; }
  bool BreakPending() const { return break_; }
  bool TakeBreak();

 private:
  bool Apply(const std::vector<InputEvent>& events);

  int fd_ = 0;
  KeyDecoder decoder_;
  std::deque<std::uint16_t> keys_;
  MouseDriver mouse_;
  bool break_ = false;
};

}  // namespace refshift
