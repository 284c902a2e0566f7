// What the program needs from the machine it shows itself on: the cell
// display and a way to show it, a clock, keys and mouse reports. Two
// implementations: the terminal (ncurses) and a headless one for tests
// (scripted input, virtual clock, cells read back).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/cell_display.h"
#include "platform/mouse_driver.h"

namespace refshift {

// A backend belongs to whoever made it (the program's main, a test) and
// outlives the user interface over it, whose parts are each given it (or
// its display) at start-up: there is no current backend to look up.
class Backend {
 public:
  virtual ~Backend() = default;

  // The cell display this backend shows, made with it and living as long as
  // it: the user interface draws into it (each context over the backend is
  // given it), and Present brings the terminal up to date with it.
  CellDisplay& Display() { return display_; }
  const CellDisplay& Display() const { return display_; }

  // Brings the terminal up to date with Display(). Unless force is set, a
  // backend may skip the update when the last one was very recent (a bounded
  // rate); it always updates before it waits for input.
  virtual void Present(bool force = false) = 0;

  // Milliseconds of a monotonic clock.
  virtual std::uint64_t NowMs() = 0;
  // Waits ms milliseconds; input that arrives meanwhile is queued.
  virtual void Sleep(int ms) = 0;

  // Reads what input is there without waiting (keys into the queue, mouse
  // reports into the mouse driver).
  virtual void Pump() = 0;
  // Waits at most timeoutMs (-1: without limit) until a key is queued, the
  // mouse state changes or the rows in use change; true when a key is
  // queued.
  virtual bool WaitInput(int timeoutMs) = 0;
  // Takes the next queued key code (a KeyCode: 1-255 characters, 256 +
  // scan code for other keys, modifiers of the keypad keys already folded
  // in). False when none is queued.
  virtual bool PopKey(std::uint16_t& code) = 0;
  // Drops every queued key.
  virtual void FlushKeys() = 0;

  virtual MouseDriver& Mouse() = 0;

  // Whether the display shows colours.
  virtual bool Colour() const = 0;

  // The terminal bell; a flash of the screen for a note that comes with no
  // key (the viewer telling where a file's lines ended).
  virtual void Bell() = 0;
  virtual void Flash() { Bell(); }

  // Set when the user pressed the break key (Ctrl-C) since the last call.
  virtual bool TakeBreak() = 0;

  // Acts on the signals noted meanwhile (platform/signals.h): a terminating
  // one ends the program, a stop suspends it, a resize redraws; a break is
  // kept for TakeBreak. Without a terminal the note is only taken back.
  virtual void ActOnSignals();

  // Puts the terminal back as it was found. Safe to call more than once.
  virtual void Shutdown() = 0;

 private:
  CellDisplay display_;
};

}  // namespace refshift
