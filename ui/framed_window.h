// Framed windows: a rectangle with a frame, title, shadow and optional close
// icon that saves the cells it covers (with the cursor and the WriteWindow)
// when drawn and puts them back when removed. While shown, its inside is
// MainScreen's active WriteWindow. MovableWindow adds moving by key and by
// dragging the top border, ScrollingWindow scroll bars on the frame,
// StretchWindow resizing and zooming.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cell_display.h"
#include "ui/key_input.h"
#include "ui/screen_writer.h"

namespace refshift {

// One input event as a window and its owner see it: the code, where the
// pointer stood, and for a click on a scroll bar's track (kVertTrack,
// kHorizTrack) the clicked place along the track (1 to trackLength) and the
// track's length.
struct WindowEvent {
  KeyCode code = 0;
  CellPosition position;
  int along = 0;
  int trackLength = 0;

  bool AtTrackStart() const { return along <= 1; }
  bool AtTrackEnd() const { return along >= trackLength; }
};

// The event of the input NextInput read last.
WindowEvent LastWindowEvent();

// What a click on a track asks for out of total (lines, columns, items):
// the first at the track's start, the last at its end, else the same share
// of total as of the track, at least 1.
std::int32_t TrackPosition(const WindowEvent& event, std::int32_t total);

class FramedWindow {
 public:
  FramedWindow();
  // Removes a shown window when removeOnDone is on, frees its cells.
  virtual ~FramedWindow();
  FramedWindow(const FramedWindow&) = delete;
  FramedWindow& operator=(const FramedWindow&) = delete;

  void SetCoords(int x1, int y1, int x2, int y2, int style);
  void GetCoords(int& x1, int& y1, int& x2, int& y2, int& style) const;
  Rect Coords() const { return Rect{x1, y1, x2, y2}; }
  int GetStyle() const { return style; }
  Attr GetBorderAttr() const { return borderAttr; }
  Attr GetTitleAttr() const { return titleAttr; }
  Attr GetBodyAttr() const { return bodyAttr; }
  // Each non-zero value replaces the attribute.
  void SetColours(Attr border, Attr body, Attr title, Attr icons);
  void SetTitle(std::string_view text);
  // A path as the title: when it is longer than the frame's room it loses
  // its start, not its file name.
  void SetPathTitle(std::string_view path) {
    SetTitle(path.size() > 255 ? path.substr(path.size() - 255) : path);
    titleIsPath = true;
  }
  // A text, then a path: the path loses its start, the text stays whole.
  void SetPathTitle(std::string_view text, std::string_view path) {
    SetPathTitle(path);
    titleText = std::string(text.substr(0, 255));
  }
  void SetCloseIcon(bool on) { closeIcon = on; }
  void SetRemoveOnDone(bool on) { removeOnDone = on; }

  virtual void DrawWindow() = 0;
  void RemoveWindow();
  bool Shown() const { return shown_; }

  int x1 = 10, y1 = 5, x2 = 70, y2 = 20;
  bool closeIcon = true;
  // What the window and its shadow cover; no cells while it is not shown.
  SavedArea saved{Rect{0, 0, 0, 0}, {}};
  std::string title;
  bool titleIsPath = false;
  std::string titleText;  // before a path title
  Attr borderAttr, titleAttr, bodyAttr, iconAttr;
  int style = frame::kSingle;
  bool removeOnDone = true;
  Cursor savedCursor;  // MainScreen's CursorX, CursorY and shape when drawn
  Rect savedWindow;
  bool savedWindowActive = false;
  bool pointerWasVisible = true;

 protected:
  // The saving step of every draw.
  void SaveUnder();
  bool shown_ = false;
};

class MovableWindow : public FramedWindow {
 public:
  MovableWindow();

  virtual void SetMoveLimits(int lx1, int ly1, int lx2, int ly2);
  virtual void HandleWindowKey(WindowEvent& event);
  void DrawWindow() override;

  // By keyboard when mouse is false; column and row are the pointer's
  // position for a mouse drag.
  void MoveByUser(bool mouse, int column, int row);

  // The bottom limit in force: the last row in use (which a resize between 24
  // and 25 rows changes) unless SetMoveLimits gave one.
  int LimitY2() const;

  int limitX1 = 1, limitY1 = 1, limitX2 = kDisplayColumns, limitY2 = kDisplayRows;
  bool bottomIsLastRowInUse = true;
  KeyCode moveKey;
};

class ScrollingWindow : public MovableWindow {
 public:
  ScrollingWindow();
  void SetScrollBars(bool vertical, bool horizontal);
  void HandleWindowKey(WindowEvent& event) override;
  void DrawVertBar(std::int32_t current, std::int32_t total);
  void DrawHorizBar(std::int32_t current, std::int32_t total);

  bool verticalBar = false;
  bool horizontalBar = false;
};

class StretchWindow : public ScrollingWindow {
 public:
  StretchWindow();
  void HandleWindowKey(WindowEvent& event) override;
  void DrawWindow() override;

  void StretchByUser(bool mouse, int column, int row);
  void ToggleZoom();
  // A zoomed window takes the rows in use again after they changed (a
  // terminal resized between 24 and 25 rows); true when it did. The owner
  // draws the inside afresh. HandleWindowKey does this for
  // key::kRowsChanged, which RunModal gives it before each event.
  bool FollowRowsInUse();
  // Draws the frame again where the window stands (a new title); the inside
  // is left to the owner to draw.
  void RepaintFrame();

  bool zoomed = false;
  int normalX1 = 10, normalY1 = 5, normalX2 = 70, normalY2 = 20;
  int minWidth = 10, minDepth = 5;
  KeyCode stretchKey;
  KeyCode zoomKey;
};

// Where a modal loop takes its events from: the keyboard and the mouse
// (NextInput), or the keyboard alone (ReadKeyCode), where the pointer plays
// no part.
enum class ModalInput { kKeysAndPointer, kKeysOnly };

// The one modal loop: reads events until handler answers true. A window
// given takes its part of each event first (a move, a resize, the zoom, the
// close icon, the scroll bars), then the handler sees what is left of it.
// beforeRead, when given, runs before each event is read: work that goes on
// until an event waits.
void RunModal(MovableWindow* window, const std::function<bool(WindowEvent&)>& handler,
              ModalInput input = ModalInput::kKeysAndPointer,
              const std::function<void()>& beforeRead = nullptr);

// "TAVI error [" and the message of the code; ends the program (exit 0).
[[noreturn]] void WindowFail(int code);
// The two-tone signal of an interactive move or resize that found too little
// memory.
void ShortMemoryTone();

}  // namespace refshift
