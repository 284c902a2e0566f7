// The screen writer: the one path by which the user interface puts
// characters and colours on a screen, either the display itself (MainScreen)
// or a virtual screen held in memory, through a cell surface. Positions are
// 1-based; while the WriteWindow is active they are relative to it and output
// is clipped to it. Frames, lines, scroll bars and shadows are drawing
// operations of the writer as well (implemented in ui/frames.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cell_display.h"
#include "textwin/box_drawing.h"
#include "textwin/cell_surface.h"

namespace refshift {

class ScreenWriter {
 public:
  ScreenWriter();
  ScreenWriter(const ScreenWriter&) = delete;
  ScreenWriter& operator=(const ScreenWriter&) = delete;

  // Sizing to (0, 0): the screen becomes display, its cells and cursor.
  void SizeToDisplay(CellDisplay& display);

  // --- text ---------------------------------------------------------------
  void WriteText(int column, int row, Attr attr, std::string_view text);
  void WritePlain(int column, int row, std::string_view text);
  void WriteMiddle(int row, Attr attr, std::string_view text);
  void WriteBetween(int left, int right, int row, Attr attr, std::string_view text);
  void WriteRight(int column, int row, Attr attr, std::string_view text);
  void WriteMarked(int column, int row, Attr highlightAttr, Attr normalAttr, std::string_view text);
  char HotKeyMarker() const { return hotKeyMarker; }

  // --- areas --------------------------------------------------------------
  void PaintAttr(int x1, int y1, int x2, int y2, Attr attr);
  void FillBox(int x1, int y1, int x2, int y2, Attr attr, std::uint8_t ch);
  void ClearAll(Attr attr, std::uint8_t ch);

  // --- blocks and whole screens --------------------------------------------
  // Absolute, whatever the WriteWindow; cut to the screen.
  SavedArea SaveArea(Rect area);
  void RestoreArea(const SavedArea& saved);
  // Buffer of (x2 - x1 + 1) * (y2 - y1 + 1) cells packed row after row.
  void SaveBlock(int x1, int y1, int x2, int y2, Cell* buffer);
  void RestoreBlock(int x1, int y1, int x2, int y2, const Cell* buffer);
  // Cell indexes are 0-based offsets into the screen's cells.
  void WriteCells(const Cell* from, int to, int count);
  Cell* Cells() { return cells; }
  int ScreenWidth() const { return width; }
  int ScreenDepth() const;
  void CloneScreen();
  void ShowScreen();
  void CopyToScreen(int x1, int y1, int x2, int y2, int toColumn, int toRow);

  // --- window ---------------------------------------------------------------
  void SetWriteWindow(int x1, int y1, int x2, int y2);
  void ResetWriteWindow();
  // Writes go to the whole screen until ResumeWindow, which sets the window
  // again and puts the cursor back where SuspendWindow found it; false when
  // no window was active.
  bool SuspendWindow();
  void ResumeWindow();
  Rect GetWriteWindow() const;
  bool WindowIsActive() const;

  // --- cursor ---------------------------------------------------------------
  void ReadCursor();
  int CursorX();
  int CursorY();
  void GotoCursor(int column, int row);
  void SetCursorShape(int top, int bottom);
  int CursorTop() const { return cursor.top; }
  int CursorBottom() const { return cursor.bottom; }
  void HideCursor() { SetCursorShape(0, 0); }
  // The cursor as CursorX, CursorY and its shape, to be put back with
  // RestoreCursor.
  Cursor SaveCursor();
  void RestoreCursor(const Cursor& saved);

  // --- frames, lines, scroll bars, shadows (ui/frames.cpp) ------------------
  void FrameBox(int x1, int y1, int x2, int y2, int leftGap, int rightGap, Attr borderAttr,
                Attr titleAttr, Attr bodyAttr, int style, bool clear, std::string_view title);
  void OutlineBox(int x1, int y1, int x2, int y2, Attr attr, int style);
  void HorizLine(int x1, int x2, int row, Attr attr, int style);
  void HorizScrollBar(int x1, int x2, int row, Attr attr, std::int32_t current, std::int32_t total);
  void VertScrollBar(int column, int y1, int y2, Attr attr, std::int32_t current,
                     std::int32_t total);
  Rect ShadowExtent(Rect box);
  void DrawShadow(Rect box);

  int width = 0;
  int depth = 0;
  Cell* cells = nullptr;
  // For the display: the position relative to the text window and the shape
  // as ReadCursor last found them. For a virtual screen: its own cursor,
  // which its surface holds (a cell of its own cells, read and moved
  // relative to its WriteWindow), taken from the display by CloneScreen.
  Cursor cursor;
  // The writer's own view of its cells: the whole screen, running on past
  // the right edge, while no window is active; a virtual screen's active
  // WriteWindow as origin and clip. The display screen's active window is
  // the kit's text window (TextSurface), which its writes go through; only
  // a window that cannot be the text window (empty, or not wholly on the
  // display) is set here instead. The display screen's surface holds the
  // display's cursor, a virtual screen's its own.
  CellSurface surface;
  Rect window{1, 1, kDisplayColumns, kDisplayRows};
  bool windowActive = false;
  char hotKeyMarker = '~';
  bool followsDisplayDepth = false;
  bool isDisplay = false;

 private:
  // The WriteWindow made active, or made the whole screen again.
  void SetWindow(Rect r);
  void ApplyWindow();
  // The view that writes go through.
  CellSurface& Writes();

  std::vector<Cell> owned_;  // the cells of a virtual screen
  // The display screen's active window is the kit's text window.
  bool throughText_ = false;
  // Where SuspendWindow found the cursor, relative to the text window, for
  // ResumeWindow (the display screen's is its context's, as the screen is).
  Cursor suspendedCursor_;
};

// The one display screen of the running user interface (its UiContext's).
ScreenWriter& MainScreen();
// Start-up: screen becomes MainScreen, sized to display, then
// ScrollBarChars and ShadowStyle; MainScreenEnd when screen goes.
void MainScreenStartup(ScreenWriter& screen, CellDisplay& display);
void MainScreenEnd(const ScreenWriter& screen);

// "totFAST error: " and the message of the code; ends the program (exit 0).
[[noreturn]] void ScreenFail(int code);

}  // namespace refshift
