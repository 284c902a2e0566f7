// The cell display on a real terminal, through ncursesw: curses started and
// stopped, the cells that changed drawn with their glyphs and colours
// (platform/glyph_colour_map), the cursor in its shape, the full screen
// redrawn after a resize and left and brought back around a suspend. A
// terminal larger than the screen shows it in its middle; one of 24 rows
// shows the status row on row 24 (CellDisplay::Rows); one smaller than that
// shows what fits and a notice on its last row. The keypad is put in
// transmit mode while the full screen is shown, and the user's own cursor
// shape is given back on the way out.
#pragma once

#include <termios.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/cell_display.h"
#include "platform/glyph_colour_map.h"
#include "platform/input_queue.h"
#include "platform/io_result.h"
#include "platform/term_type.h"

// curses' screen (SCREEN), without curses.h in this header.
struct screen;

namespace refshift {

// The smallest terminal the screen works in: on 24 rows the status row
// takes the place of row 24.
constexpr int kMinTerminalColumns = 80;
constexpr int kMinTerminalRows = 24;

// Columns the caller may put before an error of MakeTerminalBackend (its
// program name and ": ").
constexpr int kErrorPrefixRoom = 10;

class TerminalDisplay {
 public:
  // Shows cells, the display of the backend that owns both.
  explicit TerminalDisplay(CellDisplay& cells);
  ~TerminalDisplay();
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Whether term is a terminal type that is known and can place the
  // cursor, and the terminal (written on out) holds the screen (80 x 24 at
  // least); keeps the terminal's modes (of in) to put back. Otherwise the
  // reason.
  StartStatus Check(int in, int out, const std::string& term);
  // Starts curses and shows the full screen. The signal handlers are in
  // place by now: curses installs its own only where none is set. The
  // reason, with nothing left open, when curses cannot start.
  StartStatus Start();
  // Leaves the full screen and puts the terminal back as Check found it.
  void Stop();

  // The terminal type (after Check).
  const std::string& Term() const { return term_; }
  // Whether the terminal reports a mouse, and shows colours (after Start).
  bool ReportsMouse() const { return mouse_; }
  bool Colour() const { return mode_ != ColourMode::kMono; }
  // What the terminal type is known to do (after Check).
  const TermTraits& Traits() const { return traits_; }
  // Where the screen lies on the terminal now.
  const ScreenPlace& Place() const { return place_; }
  // Whether the terminal was asked for its cursor shape at the start (its
  // answers come among the keys).
  bool AskedForShape() const { return shapeAsked_; }
  // The user's own cursor shape, as the terminal told it (DECSCUSR ps): the
  // shape given back on every way out from now on.
  void TellUsersShape(int ps);

  // Draws the cells that changed since the last Draw (every cell when a
  // full redraw is due), places the cursor and updates the terminal.
  void Draw();
  bool FullRedrawDue() const { return full_; }
  // Redraws everything at the terminal's new size.
  void Resized();
  // Leaves the full screen for a stop, and comes back to it afterwards at
  // whatever size the terminal has then.
  void Leave();
  void Return();
  // Comes back to the full screen after a stop this program did not make:
  // the screen may have been drawn over.
  void Continued();

  void Bell();
  void Flash();

 private:
  // The curses character of every CP437 code and the curses attributes of
  // every attribute.
  struct Tables;

  void SetUpColours();
  void SetUpGlyphs();
  void ArmRestore();
  void EnterFullScreen();
  // Mouse reports and keypad transmit off, the user's cursor shape, curses
  // ended, and the screen cleared where the alternate screen may not have
  // been honoured.
  void LeaveFullScreen();
  // The screen's rows and place for the terminal's size now.
  void FollowPlace();
  void PutCell(int row, int column, const Cell& cell);
  void FullRedraw();
  // Puts back the terminal's own cursor shape if the program set another.
  void ResetCursorShape();

  CellDisplay& cells_;
  int in_ = 0, out_ = 1;
  std::string term_;
  std::string cursesTerm_;  // the type curses is started with
  int width_ = 0, height_ = 0;
  struct termios saved_ {};
  screen* screen_ = nullptr;
  std::FILE* outFile_ = nullptr;
  std::FILE* inFile_ = nullptr;

  ColourMode mode_ = ColourMode::kMono;
  bool hasDim_ = false;
  std::unique_ptr<Tables> tables_;

  std::array<Cell, CellDisplay::kCells> shown_{};
  bool full_ = true;      // every cell is to be drawn afresh
  int cursorState_ = -1;  // as last given to curs_set
  TermTraits traits_;
  ScreenPlace place_;
  bool small_ = false;  // smaller than the smallest working size
  bool shapeAsked_ = false;
  // The keypad's transmit mode on and off (smkx, rmkx).
  std::string keypadOn_, keypadOff_;
  // The block and the normal (underline) cursor, and the user's own shape,
  // where the terminal takes shapes; empty otherwise.
  std::string shapeBlock_, shapeNormal_, shapeReset_;
  int shapeState_ = 0;  // the shape last set: 0 the terminal's own, 1 normal, 2 block

  bool mouse_ = false;
  bool mouseReporting_ = false;
};

}  // namespace refshift
