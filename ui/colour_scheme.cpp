#include "ui/colour_scheme.h"

#include "platform/backend.h"
#include "platform/context_state.h"
#include "textwin/screen_kit.h"

namespace refshift {

namespace {

ContextState<ColourState>& Installed() {
  static ContextState<ColourState> state;
  return state;
}

ColourState& Info() { return Installed().Get(); }
ColourSchemeValues& Scheme() { return Installed().Get().scheme; }
Attr& Description() { return Installed().Get().description; }

}  // namespace

void DisplayInfoStartup(bool colour, Cell* cells, ColourState& state) {
  Installed().Install(state);
  state = ColourState{};
  ColourState& info = Info();
  // A terminal stands for a VGA adapter, with a colour or a monochrome
  // display as it shows colours or not.
  info.kind = colour ? 8 : 7;
  info.cells = cells;
}

int DisplayKind() { return Info().kind; }
Cell* DisplayCells() { return Info().cells != nullptr ? Info().cells : Display().Data(); }

bool IsColour() {
  const int kind = Info().kind;
  if (kind == 1 || kind == 3 || kind == 5 || kind == 7) return false;
  return VideoMode() != 2;
}

ColourSchemeValues ColourSchemeFor(bool colour) {
  ColourSchemeValues s{};
  // Keys and tag marks are the same on both kinds of display.
  s.MoveKey = key::kCtrlF5;
  s.StretchKey = key::kAltF5;
  s.ZoomKey = key::kF5;
  s.EndKey = key::kF10;
  s.CancelKey = key::kEsc;
  s.TagKey = key::kSpace;
  s.TagAllKey = key::kAltT;
  s.UntagAllKey = key::kAltU;
  s.TagMark = 251;
  s.UntagMark = 32;
  if (colour) {
    s.WinBorder = 76;
    s.WinBody = 79;
    s.WinTitle = 78;
    s.WinIcons = 67;
    s.MenuBorder = 23;
    s.MenuTitle = 30;
    s.MenuIcons = 27;
    s.MenuHotSelected = 78;
    s.SelectedAttr = 79;
    s.MenuHot = 30;
    s.ItemAttr = 31;
    s.DimAttr = 23;
    s.LeftMarker = 0;
    s.RightMarker = 0;
  } else {
    s.WinBorder = 112;
    s.WinBody = 112;
    s.WinTitle = 112;
    s.WinIcons = 112;
    s.MenuBorder = 112;
    s.MenuTitle = 112;
    s.MenuIcons = 112;
    s.MenuHotSelected = 7;
    s.SelectedAttr = 15;
    s.MenuHot = 15;
    s.ItemAttr = 112;
    s.DimAttr = 8;
    s.LeftMarker = 16;
    s.RightMarker = 17;
  }
  return s;
}

void ColourEnd(const ColourState& state) { Installed().Uninstall(state); }

void ColourSchemeStartup(bool colour) { Scheme() = ColourSchemeFor(colour); }

const ColourSchemeValues& ColourScheme() { return Scheme(); }

void FormColoursStartup() { Description() = 0; }

Attr DescriptionAttr() { return Description(); }

void AlertTone() {
  ToneOn(2000);
  DelayMs(100);
  ToneOff();
}

}  // namespace refshift
