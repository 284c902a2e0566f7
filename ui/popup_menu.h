// The pop-up menu: a vertical list of items in a framed window of its own.
// The user moves a highlight bar with the arrow keys, Home and End or the
// mouse (the wheel a notch as Up or Down), and chooses an item with Enter, a click, or at once with
// its hot-key letter; the menu returns the chosen item's code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cell_display.h"
#include "ui/framed_window.h"
#include "ui/key_input.h"

namespace refshift {

class PopupMenu;

// One item, in a singly linked list in the order of adding.
struct MenuItem {
  std::unique_ptr<MenuItem> next;
  std::string text;         // at most 80; "~" pairs mark the hot-key part
  std::string message;      // at most 80; one line of help text
  KeyCode hotKey = 0;       // upper-case letter code
  std::int16_t code = 0;    // returned when chosen; 0 returns the item number
  bool selectable = false;  // text neither empty, "-" nor "="
};

// Called by the help key with the current item's code.
using MenuHelpRoutine = void (*)(std::int16_t code);

class PopupMenu {
 public:
  static constexpr int kMaxItems = 255;

  PopupMenu();
  // Frees the items, then the window, which puts back what it covered.
  virtual ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  // Settings.
  // subMenu is accepted for the call's shape and not used.
  void AddMenuItem(std::string_view text, std::int16_t code, KeyCode hotKey,
                   std::string_view message, PopupMenu* subMenu = nullptr);
  void SetEscapeAllowed(bool on) { escapeAllowed = on; }
  void SetMenuTitle(int frameStyle, std::string_view title);
  void SetMenuCurrent(int n);
  void SetMenuPosition(int newLeft, int newTop);
  void SetMenuColours(Attr barHot, Attr barText, Attr itemHot, Attr itemText, Attr unselectable);
  void SetMenuMargin(int newMargin) { margin = newMargin; }

  // Operations a derived menu may replace.
  virtual std::int16_t MenuKey(KeyCode code, int column, int row);
  virtual int MenuItemAt(int column, int row);
  virtual void DrawMenuItem(int item, bool highlighted, bool withMessage);
  virtual std::int16_t RunMenu();
  virtual void ShowMenu(int atLeft, int atTop);
  virtual void MenuHelp(std::int16_t code);
  virtual MovableWindow& MenuWindow();

  // Moves the highlight bar to item n (drawn anew when needsRedraw).
  void MoveBar(int n);
  // Follows a press on the items until the button is released; false when
  // the press was not on an item.
  bool TrackMouse(int column, int row);
  // Item n (1-based), or none.
  MenuItem* Item(int n) const;

  std::unique_ptr<MenuItem> firstItem;
  int count = 0;
  int current = 0;
  int margin = 2;
  int messageColumn = 0;  // 0: centred
  int messageRow = 0;     // the status row
  int left = 0, top = 0;  // 0: centred on that axis
  int widest = 0;
  KeyCode lastKey = 0;
  bool escapeAllowed = true;
  bool needsRedraw = true;
  Attr barHotAttr, barTextAttr, itemHotAttr, itemTextAttr, unselectableAttr;
  MenuHelpRoutine helpRoutine;
  KeyCode helpKey = key::kF1;
  int frameStyle = 6;
  bool shown = false;
  std::unique_ptr<MovableWindow> window;

 private:
  // Items the bar and the mouse may stop on.
  bool Choosable(int n) const;
  int NextChoosable(int from) const;
  int PreviousChoosable(int from) const;
  void ShowMessage(const MenuItem& item, bool show);
};

}  // namespace refshift
