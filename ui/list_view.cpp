#include "ui/list_view.h"

#include <algorithm>
#include <string>

#include "platform/program_exit.h"
#include "ui/colour_scheme.h"
#include "ui/modal_state.h"
#include "ui/screen_writer.h"
#include "ui/text_utils.h"

namespace refshift {

const char* ListFailMessage(int code) {
  switch (code) {
    case list_fail::kNothingToShow:
      return "Assign LIST before calling SHOW or GO.";
    case list_fail::kFileNotRead:
      return "Error trying to reset File in Browse object";
    default:
      return "Unknown Error";
  }
}

void ListFail(int code) {
  AppendExitOutput(std::string("totLIST error: ") + ListFailMessage(code) + "\n");
  EndProgram(0);
}

ListView::ListView() {
  const ColourSchemeValues& scheme = ColourScheme();
  normalAttr = scheme.itemAttr;
  directoryAttr = scheme.dimAttr;
  highlightAttr = scheme.selectedAttr;
  window.SetScrollBars(true, true);
  window.SetColours(0, normalAttr, 0, 0);
}

ListView::~ListView() = default;

void ListView::Layout() {
  int style = frame::kSingle;
  window.GetCoords(x1, y1, x2, y2, style);
  if (style == frame::kBlank) {
    leftMargin = topMargin = rightMargin = bottomMargin = 0;
  } else {
    leftMargin = rightMargin = bottomMargin = 1;
    topMargin = style == frame::kTitleBar ? 3 : 1;
  }
  interiorWidth_ = std::max(1, x2 - x1 + 1 - leftMargin - rightMargin);
  interiorHeight_ = std::max(1, y2 - y1 + 1 - topMargin - bottomMargin);
  if (columnWidthRequest < 5) {
    columns = 1;
    columnWidth = lastColumnWidth = interiorWidth_;
  } else {
    columnWidth = std::min(columnWidthRequest, interiorWidth_);
    columns = interiorWidth_ / columnWidth;
    const int rest = interiorWidth_ % columnWidth;
    lastColumnWidth = columnWidth;
    if (rest != 0) {
      ++columns;
      lastColumnWidth = rest;
    }
  }
  columnsEqual = columns == 1 || lastColumnWidth == columnWidth;
  // A window too low for the message line still shows one row of cells.
  rows = std::max(1, interiorHeight_ - (messageLine ? 2 : 0));
}

void ListView::ShowList() {
  Layout();
  if (highlighted > UsableCells() || highlighted < 1) highlighted = 1;
  if (messageLine) {
    MainScreen().HorizLine(1, interiorWidth_, interiorHeight_ - 1, window.GetBorderAttr(), 1);
  }
  DrawPage();
}

void ListView::DrawPage() {
  const int cells = columns * rows;
  for (int k = 1; k <= cells; ++k) DrawCell(k, k == highlighted);
}

void ListView::DrawCell(int k, bool isHighlighted) {
  if (k < 1) return;
  ScreenWriter& screen = MainScreen();
  const int column = (k - 1) / rows;  // from 0
  const int x = column * columnWidth + 1;
  const int y = (k - 1) % rows + 1;
  const bool inLast = column == columns - 1;
  const int width = (columns > 1 && k > (columns - 1) * rows) ? lastColumnWidth : columnWidth;
  const bool narrow = inLast && lastColumnWidth < columnWidth;
  const std::int32_t item = topItem + k - 1;

  if (item > itemCount) {
    screen.WriteText(x, y, normalAttr, std::string(static_cast<std::size_t>(width), ' '));
    return;
  }
  Attr attr = normalAttr;
  if (isHighlighted) {
    attr = highlightAttr;
  } else if (directoryColouring && ItemFlag(item, 1)) {
    attr = directoryAttr;
  }
  const ColourSchemeValues& scheme = ColourScheme();
  const bool left = scheme.leftMarker != 0;
  const bool right = scheme.rightMarker != 0 && !narrow;
  const int room = std::max(0, width - (left ? 1 : 0) - (right ? 1 : 0));

  std::string text;
  int textRoom = room;
  if (tagging) {
    text += static_cast<char>(ItemFlag(item, 0) ? scheme.tagMark : scheme.untagMark);
    text += ' ';
    textRoom = std::max(0, room - 2);
  }
  // A text longer than its room is cut here, so that the right marker
  // keeps its place. Without a right marker the last column of the cell
  // stays blank, and a text cut to make room ends in the cut marker.
  std::string cell = CellText(item, 1, textRoom);
  const int textWidth = right ? textRoom : textRoom - 1;
  if (textWidth >= 1 && static_cast<int>(cell.size()) > textWidth) {
    cell.resize(static_cast<std::size_t>(textWidth - 1));
    cell += kCutMarker;
  }
  cell.resize(static_cast<std::size_t>(textRoom), ' ');
  text += cell;
  text.resize(static_cast<std::size_t>(room), ' ');

  std::string out;
  if (left) out += isHighlighted ? static_cast<char>(scheme.leftMarker) : ' ';
  out += text;
  if (right) out += isHighlighted ? static_cast<char>(scheme.rightMarker) : ' ';
  out.resize(std::min(out.size(), static_cast<std::size_t>(width)));
  screen.WriteText(x, y, attr, out);

  if (isHighlighted) {
    if (messageLine) {
      std::string message = PadCentre(MessageText(item), interiorWidth_, ' ');
      if (static_cast<int>(message.size()) > interiorWidth_) {
        message.resize(static_cast<std::size_t>(interiorWidth_));
      }
      screen.WriteText(1, interiorHeight_, window.GetTitleAttr(), message);
    }
    screen.GotoCursor(x, y);
  }
}

void ListView::MoveWithin(int newCell) {
  DrawCell(highlighted, false);
  highlighted = newCell;
  DrawCell(highlighted, true);
}

void ListView::MoveUp() {
  if (highlighted == 1) {
    if (topItem > 1) {
      --topItem;
      DrawPage();
    }
  } else {
    MoveWithin(highlighted - 1);
  }
}

void ListView::MoveDown() {
  if (HighlightedItem() >= itemCount) return;
  if (highlighted < UsableCells()) {
    MoveWithin(highlighted + 1);
  } else {
    ++topItem;
    DrawPage();
  }
}

void ListView::MoveLeft() {
  if (OneUsableColumn()) {
    MoveUp();
  } else if (highlighted > rows) {
    MoveWithin(highlighted - rows);
  } else if (topItem > rows) {
    topItem -= rows;
    DrawPage();
  } else {
    topItem = 1;
    highlighted = 1;
    DrawPage();
  }
}

void ListView::MoveRight() {
  if (OneUsableColumn()) {
    MoveDown();
    return;
  }
  // With exactly one item beyond the usable cells, a narrower last column
  // shows it in its first cell, and the highlight goes there; without such
  // a column that cell is off the page, and the page scrolls instead.
  const std::int32_t usable = UsableCells();
  const bool lastFits =
      topItem + usable > itemCount || (topItem + usable == itemCount && !columnsEqual);
  if (highlighted < (UsableColumns() - 1) * rows || lastFits) {
    MoveWithin(
        static_cast<int>(std::min<std::int32_t>(highlighted + rows, itemCount - topItem + 1)));
  } else {
    topItem += rows;
    highlighted = static_cast<int>(std::min<std::int32_t>(highlighted, itemCount - topItem + 1));
    DrawPage();
  }
}

void ListView::PageDown() {
  if (topItem + rows - 1 < itemCount) {
    topItem += rows;
    highlighted = 1;
    DrawPage();
  }
}

void ListView::PageUp() {
  if (topItem > 1) {
    topItem = std::max<std::int32_t>(1, topItem - rows);
    DrawPage();
  }
}

void ListView::MoveHome() {
  while (highlighted > rows) highlighted -= rows;
  topItem = 1;
  DrawPage();
}

void ListView::MoveEnd() {
  while (highlighted < (UsableColumns() - 1) * rows) highlighted += rows;
  const std::int32_t usable = UsableCells();
  while (topItem + usable < itemCount && topItem + highlighted - 1 + rows <= itemCount) {
    topItem += rows;
  }
  highlighted = static_cast<int>(std::min<std::int32_t>(highlighted, itemCount - topItem + 1));
  DrawPage();
}

void ListView::MoveFirst() {
  topItem = 1;
  highlighted = 1;
  DrawPage();
}

void ListView::MoveLast() {
  if (topItem + UsableCells() - 1 >= itemCount) {
    MoveWithin(static_cast<int>(itemCount - topItem + 1));
  } else {
    topItem = itemCount;
    highlighted = 1;
    DrawPage();
  }
}

void ListView::JumpTo(std::int32_t item) {
  item = std::max<std::int32_t>(item, 1);
  if (UsableCells() > itemCount && topItem <= item) {
    MoveWithin(static_cast<int>(item - topItem + 1));
  } else {
    topItem = item;
    highlighted = 1;
    DrawPage();
  }
}

int ListView::HitCell(int column, int row) const {
  if (column < x1 + leftMargin || column > x2 - rightMargin) return 0;
  if (row < y1 + topMargin || row > y1 + topMargin + rows - 1) return 0;
  const int offset = column - x1 - leftMargin + 1;
  const int j = (offset + columnWidth - 1) / columnWidth;
  if (!(j < columns || (j == columns && columnsEqual))) return 0;
  const int cell = (j - 1) * rows + (row - y1 - topMargin + 1);
  return topItem + cell - 1 <= itemCount ? cell : 0;
}

bool ListView::ActOn(const WindowEvent& event) {
  const KeyCode code = event.code;
  const ColourSchemeValues& scheme = ColourScheme();
  if (code == scheme.endKey || code == scheme.cancelKey) return true;
  if (code == scheme.tagKey || code == scheme.tagAllKey || code == scheme.untagAllKey) {
    if (!tagging) return false;
    if (code == scheme.tagKey) {
      SetItemFlag(HighlightedItem(), 0, !ItemFlag(HighlightedItem(), 0));
      DrawCell(highlighted, true);
    } else {
      SetAllFlags(code == scheme.tagAllKey);
    }
    return false;
  }
  // A move by keyboard leaves its key in place; the window stands
  // elsewhere now, so clicks must be measured against the new place.
  if (code == window.moveKey) {
    Layout();
    return false;
  }
  switch (code) {
    case key::kCloseIcon:
      return true;
    case key::kWindowMoved:
      Layout();
      break;
    case key::kWindowResized:
      ShowList();
      break;
    case key::kUp:
    case key::kVertUp:
    case key::kWheelUp:
      MoveUp();
      break;
    case key::kDown:
    case key::kVertDown:
    case key::kWheelDown:
      MoveDown();
      break;
    case key::kLeft:
    case key::kHorizLeft:
      MoveLeft();
      break;
    case key::kRight:
    case key::kHorizRight:
      MoveRight();
      break;
    case key::kLeftDouble: {
      const int hit = HitCell(event.position.column, event.position.row);
      if (hit != 0) {
        MoveWithin(hit);
        return true;
      }
      break;
    }
    case key::kPgDn:
      if (OneUsableColumn()) {
        PageDown();
      } else {
        MoveRight();
      }
      break;
    case key::kPgUp:
      if (OneUsableColumn()) {
        PageUp();
      } else {
        MoveLeft();
      }
      break;
    case key::kEnd:
      MoveEnd();
      break;
    case key::kHome:
      MoveHome();
      break;
    case key::kCtrlPgUp:
      MoveFirst();
      break;
    case key::kCtrlPgDn:
      MoveLast();
      break;
    case key::kVertTrack:
    case key::kHorizTrack:
      if (event.AtTrackStart()) {
        MoveFirst();
      } else if (event.AtTrackEnd()) {
        MoveLast();
      } else {
        JumpTo(TrackPosition(event, itemCount));
      }
      break;
    default:
      break;
  }
  return false;
}

void ListView::RunList() {
  const ModalState saved;
  if (!loaded) ListFail(list_fail::kNothingToShow);
  if (!drawn) {
    window.DrawWindow();
    ShowList();
    drawn = true;
  }
  MouseShow();

  const auto drawBars = [&] {
    window.DrawHorizBar(HighlightedItem(), itemCount);
    window.DrawVertBar(HighlightedItem(), itemCount);
  };
  KeyCode code = 0;
  drawBars();
  RunModal(&window, [&](WindowEvent& event) {
    const int answer = KeyHook(HighlightedItem(), event);
    code = event.code;
    if (answer == kChoose) {
      code = 0;
      return true;
    }
    if (answer == kRefresh) {
      code = 0;
      event.code = 0;
      ShowList();
    }
    if (ActOn(event)) return true;
    drawBars();
    return false;
  });
  lastKey = code;
  saved.Restore();
}

}  // namespace refshift
