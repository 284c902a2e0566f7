// The list engine under the file picker: a page of cells laid out in columns
// inside a stretchable window, a highlight bar, scroll bars, an optional
// separator and message line, navigation by keys and mouse, and the modal
// run loop. The items come from a derived type through its virtual
// operations (KeyHook, MessageText, CellText, ItemFlag, SetItemFlag,
// SetAllFlags).
//
// Cells are numbered down the first column, then down the second and so
// on; cell k shows item topItem + k - 1. A narrower last column shows the
// items after the usable cells but is never entered by Down.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cell_display.h"
#include "ui/framed_window.h"
#include "ui/key_input.h"

namespace refshift {

// The codes of ListFail.
namespace list_fail {
constexpr int kNothingToShow = 1;  // a list or browser run with nothing loaded
constexpr int kFileNotRead = 9;    // the browser could not open its file
}  // namespace list_fail

// "totLIST error: " and the message of the code on the standard output;
// ends the program with exit code 0. Shared by the picker and the browser.
[[noreturn]] void ListFail(int code);
// The message of a ListFail code.
const char* ListFailMessage(int code);

// Ends a text that was cut to fit its place.
constexpr char kCutMarker = '~';

class ListView {
 public:
  ListView();
  virtual ~ListView();
  ListView(const ListView&) = delete;
  ListView& operator=(const ListView&) = delete;

  // Answers of KeyHook.
  enum : int { kChoose = 0, kRefresh = 1, kCarryOn = 2 };

  // What a derived list supplies. KeyHook sees every event before the
  // list's own keys, with the highlighted item; it may change the code.
  virtual int KeyHook(std::int32_t item, WindowEvent& event) = 0;
  virtual std::string MessageText(std::int32_t item) = 0;
  virtual std::string CellText(std::int32_t item, int from, int to) = 0;
  virtual bool ItemFlag(std::int32_t item, int bit) = 0;
  virtual void SetItemFlag(std::int32_t item, int bit, bool value) = 0;
  virtual void SetAllFlags(bool value) = 0;

  // Margins, rectangle, cell size and columns from the window.
  void Layout();
  // Lays out, draws the separator and every cell.
  void ShowList();
  void DrawCell(int k, bool highlighted);
  // Draws every cell of the page (the highlighted one highlighted).
  void DrawPage();
  // The modal loop; the code that ended it is lastKey.
  void RunList();
  // The cell at a screen position, or 0.
  int HitCell(int column, int row) const;

  // Moves of the highlight.
  void MoveUp();
  void MoveDown();
  void MoveLeft();
  void MoveRight();
  void PageDown();
  void PageUp();
  void MoveHome();
  void MoveEnd();
  void MoveFirst();
  void MoveLast();
  void JumpTo(std::int32_t item);

  int UsableColumns() const { return columnsEqual ? columns : columns - 1; }
  std::int32_t UsableCells() const { return std::int32_t{UsableColumns()} * rows; }
  bool OneUsableColumn() const { return UsableColumns() <= 1; }
  std::int32_t HighlightedItem() const { return topItem + highlighted - 1; }
  KeyCode LastKey() const { return lastKey; }
  int InteriorWidth() const { return interiorWidth_; }
  int InteriorHeight() const { return interiorHeight_; }

  StretchWindow window;
  int leftMargin = 1, topMargin = 1, rightMargin = 1, bottomMargin = 1;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::int32_t topItem = 1;
  std::int32_t itemCount = 1;
  bool tagging = true;
  bool drawn = false;
  bool loaded = false;
  int columnWidthRequest = 0;
  Attr normalAttr;
  Attr directoryAttr;
  Attr highlightAttr;
  int highlighted = 1;
  int rows = 1;
  int columns = 1;
  int columnWidth = 1;
  int lastColumnWidth = 1;
  bool columnsEqual = true;
  KeyCode lastKey = 0;
  bool messageLine = false;
  bool directoryColouring = false;

 protected:
  // A move within the page: the old cell plain, the new one highlighted.
  void MoveWithin(int newCell);
  // Answers whether the event ends the run.
  bool ActOn(const WindowEvent& event);

 private:
  int interiorWidth_ = 0, interiorHeight_ = 0;
};

}  // namespace refshift
