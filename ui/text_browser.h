// The text browser: a text file shown read-only in a stretchable window with
// both scroll bars. The whole file is read into a StringList when it is
// loaded; the window shows as many lines as fit from a top line and as many
// characters of each line as fit from a first column. Arrow and paging keys,
// the mouse wheel (three lines a notch), the scroll bars and the window's own
// zoom, resize and move keys change the view; Esc, F10 or the close icon end
// the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

  // Reads the file into the lines: 0 every line stored, 1 memory ran out
  // (the lines read so far remain), 9 the file could not be opened (nothing
  // changes). Lines end at a carriage return, a line feed or both; Ctrl-Z
  // ends the text; lines keep their first 255 characters. A read error ends
  // the program with the run time's error report.
  int LoadFile(std::string_view name);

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
  std::unique_ptr<StringList> lines;

 private:
  // Acts on an event; true when the run ends.
  bool ActOn(const WindowEvent& event);
};

}  // namespace refshift
