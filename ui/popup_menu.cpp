#include "ui/popup_menu.h"

#include <algorithm>

#include "platform/screen_size.h"
#include "textwin/screen_kit.h"
#include "ui/colour_scheme.h"
#include "ui/free_memory.h"
#include "ui/screen_writer.h"
#include "ui/text_utils.h"

namespace refshift {

namespace {

constexpr std::size_t kItemTextLength = 80;
// A separator line that the bar and the mouse pass over.
constexpr std::string_view kDoubleLine = "\xCD";

void DefaultHelp(std::int16_t /*code*/) { AlertTone(); }

}  // namespace

PopupMenu::PopupMenu() {
  const ColourSchemeValues& c = ColourScheme();
  messageRow = StatusRow();
  barHotAttr = c.menuHotSelected;
  barTextAttr = c.selectedAttr;
  itemHotAttr = c.menuHot;
  itemTextAttr = c.itemAttr;
  unselectableAttr = c.dimAttr;
  helpRoutine = DefaultHelp;
  window = std::make_unique<MovableWindow>();
  window->SetTitle("Menu");
  window->SetColours(c.menuBorder, c.itemAttr, c.menuTitle, c.menuIcons);
}

PopupMenu::~PopupMenu() {
  // Unlink one item at a time so that a long list is not freed recursively.
  while (firstItem) firstItem = std::move(firstItem->next);
  count = 0;
  window.reset();
}

void PopupMenu::AddMenuItem(std::string_view text, std::int16_t code, KeyCode hotKey,
                            std::string_view message, PopupMenu* /*subMenu*/) {
  if (count >= kMaxItems) return;
  if (!MemoryFor(static_cast<std::int64_t>(sizeof(MenuItem)))) return;
  auto item = std::make_unique<MenuItem>();
  item->text = std::string(text.substr(0, kItemTextLength));
  item->message = std::string(message.substr(0, kItemTextLength));
  item->hotKey = hotKey;
  item->code = code;
  item->selectable = !(item->text.empty() || item->text == "-" || item->text == "=");
  const std::string visible = StripChar("A", MainScreen().HotKeyMarker(), item->text);
  widest = std::max(widest, static_cast<int>(visible.size()));

  std::unique_ptr<MenuItem>* tail = &firstItem;
  while (*tail) tail = &(*tail)->next;
  *tail = std::move(item);
  ++count;
}

void PopupMenu::SetMenuTitle(int style, std::string_view title) {
  frameStyle = style;
  window->SetTitle(title);
}

void PopupMenu::SetMenuCurrent(int n) {
  if (n >= 1 && n <= count) current = n;
}

void PopupMenu::SetMenuPosition(int newLeft, int newTop) {
  left = newLeft;
  top = newTop;
}

void PopupMenu::SetMenuColours(Attr barHot, Attr barText, Attr itemHot, Attr itemText,
                               Attr unselectable) {
  barHotAttr = barHot;
  barTextAttr = barText;
  itemHotAttr = itemHot;
  itemTextAttr = itemText;
  unselectableAttr = unselectable;
}

MenuItem* PopupMenu::Item(int n) const {
  if (n < 1 || n > count) return nullptr;
  MenuItem* item = firstItem.get();
  for (int i = 1; item != nullptr && i < n; ++i) item = item->next.get();
  return item;
}

bool PopupMenu::Choosable(int n) const {
  const MenuItem* item = Item(n);
  return item != nullptr && item->selectable && item->text != kDoubleLine;
}

int PopupMenu::NextChoosable(int from) const {
  int i = from;
  for (int step = 0; step < count; ++step) {
    i = i >= count ? 1 : i + 1;
    if (i == from) break;
    if (Choosable(i)) return i;
  }
  return 0;
}

int PopupMenu::PreviousChoosable(int from) const {
  int i = from;
  for (int step = 0; step < count; ++step) {
    i = i <= 1 ? count : i - 1;
    if (i == from) break;
    if (Choosable(i)) return i;
  }
  return 0;
}

void PopupMenu::ShowMessage(const MenuItem& item, bool show) {
  if (item.message.empty()) return;
  ScreenWriter& s = MainScreen();
  const bool wasActive = s.SuspendWindow();
  const std::string text =
      show ? item.message : RepeatChar(static_cast<int>(item.message.size()), ' ');
  if (messageColumn == 0)
    s.WriteMiddle(messageRow, DescriptionAttr(), text);
  else
    s.WriteText(messageColumn, messageRow, DescriptionAttr(), text);
  if (wasActive) s.ResumeWindow();
}

std::int16_t PopupMenu::MenuKey(KeyCode code, int column, int row) {
  bool finished = false;
  bool byHotKey = false;
  KeyCode k = code;
  if (k >= 'a' && k <= 'z') k = static_cast<KeyCode>(k - ('a' - 'A'));

  int hot = 0;
  int n = 1;
  for (const MenuItem* item = firstItem.get(); item != nullptr; item = item->next.get(), ++n) {
    if (item->selectable && item->hotKey != 0 && item->hotKey == k) {
      hot = n;
      break;
    }
  }

  if (hot != 0) {
    MoveBar(hot);
    byHotKey = true;
  } else if (k == helpKey) {
    const MenuItem* item = Item(current);
    MenuHelp(item != nullptr ? item->code : 0);
  } else {
    int to = 0;
    switch (k) {
      case key::kEsc:
      case key::kCloseIcon:
        finished = escapeAllowed;
        break;
      case key::kEnter:
        finished = true;
        break;
      case key::kLeftClick:
        finished = TrackMouse(column, row);
        break;
      case key::kUp:
      case key::kWheelUp:
        to = PreviousChoosable(current);
        break;
      case key::kDown:
      case key::kWheelDown:
        to = NextChoosable(current);
        break;
      case key::kHome:
        to = Choosable(1) ? 1 : NextChoosable(1);
        break;
      case key::kEnd:
        to = Choosable(count) ? count : PreviousChoosable(count);
        break;
      default:
        break;
    }
    if (to != 0) MoveBar(to);
  }

  if (byHotKey || ((code == key::kEnter || code == key::kLeftClick) && finished)) {
    const MenuItem* item = Item(current);
    if (item == nullptr) return 0;
    return item->code != 0 ? item->code : static_cast<std::int16_t>(current);
  }
  if ((code == key::kEsc || code == key::kCloseIcon) && finished) return -1;
  return 0;
}

int PopupMenu::MenuItemAt(int column, int row) {
  int x1, y1, x2, y2, style;
  window->GetCoords(x1, y1, x2, y2, style);
  int ax1 = x1 + 1, ay1 = y1 + 1, ax2 = x2 - 1, ay2 = y2 - 1;
  int n = row - y1;
  if (style == frame::kBlank) {
    ax1 = x1;
    ay1 = y1;
    ax2 = x2;
    ay2 = y2;
    n = row - y1 + 1;
  } else if (style == frame::kTitleBar) {
    ay1 = y1 + 3;
    n = row - y1 - 2;
  }
  if (column < ax1 || column > ax2 || row < ay1 || row > ay2) return 0;
  const MenuItem* item = Item(n);
  if (item == nullptr || !item->selectable || item->text == "=" || item->text == kDoubleLine)
    return 0;
  return n;
}

void PopupMenu::DrawMenuItem(int n, bool highlighted, bool withMessage) {
  const MenuItem* item = Item(n);
  if (item == nullptr) return;
  Attr hotAttr = unselectableAttr, textAttr = unselectableAttr;
  if (item->selectable) {
    hotAttr = highlighted ? barHotAttr : itemHotAttr;
    textAttr = highlighted ? barTextAttr : itemTextAttr;
  }
  std::string text = item->text;
  const ColourSchemeValues& c = ColourScheme();
  if (c.leftMarker != 0)
    text.insert(text.begin(), highlighted ? static_cast<char>(c.leftMarker) : ' ');
  if (c.rightMarker != 0) text.push_back(highlighted ? static_cast<char>(c.rightMarker) : ' ');
  ScreenWriter& s = MainScreen();
  s.WriteMarked(margin + 1, n, hotAttr, textAttr, text);
  if (withMessage) ShowMessage(*item, highlighted);
  if (highlighted) {
    s.GotoCursor(margin + 1, n);
    needsRedraw = false;
  }
}

void PopupMenu::MoveBar(int n) {
  if (n == current && !needsRedraw) return;
  DrawMenuItem(current, false, true);
  current = n;
  DrawMenuItem(n, true, true);
  needsRedraw = false;
}

bool PopupMenu::TrackMouse(int column, int row) {
  int n = MenuItemAt(column, row);
  if (n == 0) return false;
  MoveBar(n);
  FollowPointerWhileHeld({column, row}, [&](CellPosition now) {
    const int at = MenuItemAt(now.column, now.row);
    if (at == 0) return;
    MoveBar(at);
    PresentScreen();
  });
  return true;
}

void PopupMenu::ShowMenu(int atLeft, int atTop) {
  const MenuItem* now = Item(current);
  if (now == nullptr || !now->selectable) {
    for (int i = 1; i <= count; ++i) {
      if (Item(i)->selectable) {
        current = i;
        break;
      }
    }
  }
  ScreenWriter& s = MainScreen();
  if (!shown) {
    shown = true;
    const ColourSchemeValues& c = ColourScheme();
    int w = widest + 2 * margin;
    if (c.leftMarker != 0) ++w;
    if (c.rightMarker != 0) ++w;
    if (frameStyle != frame::kBlank) w += 2;
    int h = count + 2;
    if (frameStyle == frame::kBlank) h = count;
    if (frameStyle == frame::kTitleBar) h = count + 4;

    const int columns = s.ScreenWidth();
    const int rows = s.ScreenDepth();
    int column = atLeft == 0 ? (columns - w) / 2 : atLeft;
    if (atLeft != 0 && atLeft + w > columns) column = columns - w;
    int row = atTop == 0 ? (rows - h) / 2 : atTop;
    if (atTop != 0 && atTop + h > rows) row = rows - h;
    // A menu wider or deeper than the screen still starts on it.
    column = std::max(column, 1);
    row = std::max(row, 1);

    window->SetCoords(column, row, column + w - 1, row + h - 1, frameStyle);
    window->DrawWindow();
  }
  s.ClearAll(itemTextAttr, ' ');
  for (int i = 1; i <= count; ++i) DrawMenuItem(i, i == current, i == current);
}

std::int16_t PopupMenu::RunMenu() {
  if (!shown) {
    ShowMenu(left, top);
  } else if (const MenuItem* item = Item(current)) {
    ShowMessage(*item, true);
  }
  if (IsColour()) MainScreen().HideCursor();

  std::int16_t result = 0;
  RunModal(window.get(), [&](WindowEvent& event) {
    result = MenuKey(event.code, event.position.column, event.position.row);
    if (result == 0 && event.code == key::kCloseIcon && !window->Shown()) {
      // The close icon took the window off the screen but the menu may not
      // be left: put it back where it stood.
      shown = false;
      ShowMenu(window->x1, window->y1);
      if (IsColour()) MainScreen().HideCursor();
    }
    return result != 0;
  });
  if (result == -1) result = 0;

  if (const MenuItem* item = Item(current)) ShowMessage(*item, false);
  lastKey = LastKeyCode();
  return result;
}

void PopupMenu::MenuHelp(std::int16_t code) {
  if (helpRoutine != nullptr) helpRoutine(code);
}

MovableWindow& PopupMenu::MenuWindow() { return *window; }

}  // namespace refshift
