// The terminal's input reader: waits for bytes from the terminal (or a
// signal, through the wake pipe), feeds them to the key decoder, and puts
// what comes of it into the input queue (platform/input_queue).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/input_queue.h"
#include "platform/key_decoder.h"

namespace refshift {

// Milliseconds of the monotonic clock the decoder's deadlines are on.
std::uint64_t MonotonicMs();

// How the key decoder reads a terminal of the type term in the locale's
// encoding (setlocale has been called).
KeyDecoderOptions DecoderOptionsFor(std::string_view term);

struct TerminalInputOptions {
  KeyDecoderOptions decoder;
  // Whether the terminal reports a mouse.
  bool mouse = false;
  // An ESC that comes in one read with a printable character other than [
  // and O is the Esc key, then that character's key (GNU screen, with mouse
  // reports on, holds a lone ESC back until the next key comes; Alt with a
  // letter is then not told apart from Esc and the letter).
  bool escapeBeforeKey = false;
};

class TerminalInput {
 public:
  // Reads fd from now on.
  void Start(int fd, const TerminalInputOptions& options);
  // Where the screen lies on the terminal, for the mouse positions.
  void SetPlace(const ScreenPlace& place) { queue_.SetPlace(place); }

  // Waits at most waitMs (-1: without limit) for input or a signal and
  // decodes what came; a sequence left unfinished is resolved by its
  // deadline. True when a key, a mouse report or a break arrived. A terminal
  // that has gone is noted as a hang-up (SIGHUP).
  bool Read(int waitMs);
  // Decodes bytes read elsewhere (keys typed while the terminal was asked
  // something) as if they had just been read.
  void Feed(std::string_view bytes);

  // The queue: keys, the mouse, and the break key from the decoder or from
  // SIGINT (NoteBreak).
  InputQueue& Queue() { return queue_; }

 private:
  // Feeds bytes read at nowMs to the decoder, with the Esc rule of
  // escapeBeforeKey.
  void Decode(std::string_view bytes, std::uint64_t nowMs, std::vector<InputEvent>& events);
  bool Apply(const std::vector<InputEvent>& events);

  int fd_ = 0;
  bool escapeBeforeKey_ = false;
  KeyDecoder decoder_;
  InputQueue queue_;
};

}  // namespace refshift
