// Facts about the display and the default colours, keys and markers that
// windows, menus and lists copy into themselves when they are built.
#pragma once

#include <cstdint>

#include "platform/cell_display.h"
#include "ui/key_input.h"

namespace refshift {

Cell* DisplayCells();
bool IsColour();

struct ColourSchemeValues {
  Attr winBorder, winBody, winTitle, winIcons;
  KeyCode moveKey, stretchKey, zoomKey;
  Attr menuBorder, menuTitle, menuIcons, menuHotSelected, selectedAttr, menuHot, itemAttr, dimAttr;
  KeyCode endKey, cancelKey, tagKey, tagAllKey, untagAllKey;
  std::uint8_t leftMarker, rightMarker, tagMark, untagMark;
};

// The values chosen at start-up (colour or monochrome column).
const ColourSchemeValues& ColourScheme();
// Both columns, as built in.
ColourSchemeValues ColourSchemeFor(bool colour);

// The display facts, the colour scheme and the form colours; the running
// context owns them.
struct ColourState {
  int kind = 8;  // 8 on a terminal with colours, 7 on one without
  Cell* cells = nullptr;
  ColourSchemeValues scheme = ColourSchemeFor(true);
  Attr description = 0;
};

// Start-up: state becomes the display facts (a terminal with colours or
// without, the display's cells), then the colour scheme of that kind of
// display, then (after the main screen) the form colours. ColourEnd when
// state goes.
void DisplayInfoStartup(bool colour, Cell* cells, ColourState& state);
void ColourSchemeStartup(bool colour);
void FormColoursStartup();
void ColourEnd(const ColourState& state);

Attr DescriptionAttr();

// A 2000 Hz tone for 100 ms: the default alert of the pop-up menu.
void AlertTone();

}  // namespace refshift
