// The text browser: a text file shown read-only in a stretchable window with
// both scroll bars. The window shows as many lines as fit from a top line and
// as many characters of each line as fit from a first column. Arrow and
// paging keys (and a pager's: Space, f, b, g, G), the mouse wheel (three
// lines a notch), the scroll bars and the window's own zoom, resize and move
// keys change the view; / finds a text, n and N the next and the one before;
// Esc, F10, q or the close icon end the run.
//
// A regular file is not read into memory: a line index (platform/line_index.h)
// finds where its lines start, a piece at a time between the key reads of the
// run, and the lines shown are read from the file. Anything else (a pipe) is
// read whole into a StringList when it is opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/line_index.h"
#include "ui/framed_window.h"
#include "ui/item_list.h"

namespace refshift {

class TextBrowser {
 public:
  // Status of LoadFile.
  enum : int { kLoaded = 0, kOutOfMemory = 1, kOpenFailed = 9 };

  TextBrowser();
  // Destroys the window (removing it from the screen) and the lines.
  virtual ~TextBrowser();
  TextBrowser(const TextBrowser&) = delete;
  TextBrowser& operator=(const TextBrowser&) = delete;

  // Replaceable by a derived browser.
  // Characters from..to (at most 255) of line n, empty for a missing line;
  // the line's node becomes the current node of the list.
  virtual std::string LineText(std::int32_t n, int from, int to);

  // The window, for SetColours and SetCoords.
  StretchWindow& BrowserWindow() { return window; }

  // Opens the file for the view: 0, 1 memory ran out (the lines read so far
  // remain), 9 the file could not be opened (nothing changes). A regular file
  // is indexed as far as its first screen; the run indexes the rest. Lines
  // end at a carriage return, a line feed or both; Ctrl-Z ends the text;
  // lines keep their first 255 characters. A read error ends the program
  // with the run time's error report.
  int OpenFile(std::string_view name);
  // OpenFile, then the whole index: the status tells whether every line is
  // known (1: memory ran out, or more lines than a line number can count).
  int LoadFile(std::string_view name);
  // Indexes the rest of the file.
  int FinishIndex();

  // The modal loop; ListFail(list_fail::kNothingToShow) when no file was
  // loaded.
  void RunBrowser();

  // Rows and width of the text area, from the window's rectangle and style.
  void Measure();
  // Rewrites every row of the text area.
  void DrawRows();

  StretchWindow window;
  std::int32_t topLine = 1;
  std::int32_t lineCount = 1;
  bool drawn = false;
  bool loaded = false;
  int rows = 0;
  std::int32_t firstColumn = 1;
  std::int32_t longestLine = 80;  // 0: no limit
  int width = 0;
  std::unique_ptr<StringList> lines;  // a file that is read whole
  std::unique_ptr<LineIndex> index;   // a regular file

  // The text last searched for, and the match shown (line 0: none).
  std::string searchText;
  std::int32_t matchLine = 0;
  int matchColumn = 0;

 private:
  // Acts on an event; true when the run ends.
  bool ActOn(const WindowEvent& event);
  // Line n as shown, its first 255 characters; valid until the next call.
  std::string_view WholeLine(std::int32_t n);
  // The line count and the longest line from the index.
  void TakeCounts();
  // Indexes until a key or a mouse event waits, showing the progress.
  void IndexUntilInput();
  // Asks for a text on the status row and finds it; n, N.
  void AskAndFind();
  void Find(bool forward);
  // Whether the index said it stopped short.
  bool stopTold_ = false;
  // The status row while the run writes on it.
  struct StatusLine;
  StatusLine* status_ = nullptr;
};

}  // namespace refshift
