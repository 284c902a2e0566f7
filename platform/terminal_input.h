// The terminal's input reader: waits for bytes from the terminal (or a
// signal, through the wake pipe), feeds them to the key decoder, and puts
// what comes of it into the input queue (platform/input_queue).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/input_queue.h"
#include "platform/key_decoder.h"
#include "platform/term_type.h"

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
  // The terminal has been asked for its cursor shape (kCursorShapeQuery):
  // its answers are taken out of the keys wherever they come.
  bool shapeAsked = false;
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
  // The cursor shape the terminal told, once, when it has come.
  std::optional<int> TakeShape();
  // Before the terminal is given back: reads what input has already come
  // while the answers to the shape question are still awaited (and, where
  // an answer has begun, waits a few milliseconds for its rest), so that an
  // answer sent just before is not missed.
  void DrainAnswers();

  // The queue: keys, the mouse, and the break key from the decoder or from
  // SIGINT (NoteBreak).
  InputQueue& Queue() { return queue_; }

 private:
  // Feeds bytes read at nowMs to the decoder, with the Esc rule of
  // escapeBeforeKey.
  void Decode(std::string_view bytes, std::uint64_t nowMs, std::vector<InputEvent>& events);
  // Takes the terminal's answers out of bytes read at nowMs and decodes the
  // rest.
  void Take(std::string_view bytes, std::uint64_t nowMs, std::vector<InputEvent>& events);
  bool Apply(const std::vector<InputEvent>& events);

  int fd_ = 0;
  bool escapeBeforeKey_ = false;
  KeyDecoder decoder_;
  ShapeReplies replies_;
  std::uint64_t heldAt_ = 0;  // when the bytes replies_ holds back came
  bool shapeTold_ = false;
  InputQueue queue_;
};

}  // namespace refshift
