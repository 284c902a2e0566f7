/*
 * Keeps the display facts and default colours and keys in one ColourState that the caller owns and
 * DisplayInfoStartup installs. The accessors reach it through Installed(), so the start-up calls
 * must come first and ColourEnd last.
 */
#include "ui/colour_scheme.h"

#include "platform/context_state.h"
#include "textwin/screen_kit.h"

namespace refshift {

namespace {

ContextState<ColourState>& Installed() {
  static constinit ContextState<ColourState> state;
  // constinit has the holder ready before any dynamic initialisation runs, whatever the order of
  // the source files.
  return state;
}

ColourState& Colours() { return Installed().Get(); }
ColourSchemeValues& Scheme() { return Installed().Get().scheme; }
Attr& Description() { return Installed().Get().description; }

}  // namespace

void DisplayInfoStartup(bool colour, Cell* cells, ColourState& state) {
  Installed().Install(state);
  // Wipes what an earlier run left. The default scheme is the colour one, so a monochrome display
  // has the wrong values until ColourSchemeStartup(false).
  state = ColourState{};
  ColourState& colours = Colours();
  // A terminal stands for a VGA adapter, with a colour or a monochrome
  // display as it shows colours or not.
  colours.kind = colour ? 8 : 7;
  colours.cells = cells;
}

Cell* DisplayCells() { return Colours().cells; }

bool IsColour() {
  const int kind = Colours().kind;
  // Kind 7 answers false at once; kind 8 goes on to the video mode, where mode 2 still means no
  // colour.
  if (kind == 1 || kind == 3 || kind == 5 || kind == 7) return false;
  return VideoMode() != 2;
}

ColourSchemeValues ColourSchemeFor(bool colour) {
  // Zeroed first: a new field missing from either branch below would stay 0 there.
  ColourSchemeValues s{};
  // Keys and tag marks are the same on both kinds of display.
  s.moveKey = key::kCtrlF5;
  s.stretchKey = key::kAltF5;
  s.zoomKey = key::kF5;
  s.endKey = key::kF10;
  s.cancelKey = key::kEsc;
  s.tagKey = key::kSpace;
  s.tagAllKey = key::kAltT;
  s.untagAllKey = key::kAltU;
  s.tagMark = 251;
  s.untagMark = 32;
  if (colour) {
    s.winBorder = 76;
    s.winBody = 79;
    s.winTitle = 78;
    s.winIcons = 67;
    s.menuBorder = 23;
    s.menuTitle = 30;
    s.menuIcons = 27;
    s.menuHotSelected = 78;
    s.selectedAttr = 79;
    s.menuHot = 30;
    s.itemAttr = 31;
    s.dimAttr = 23;
    s.leftMarker = 0;
    s.rightMarker = 0;
  } else {
    s.winBorder = 112;
    s.winBody = 112;
    s.winTitle = 112;
    s.winIcons = 112;
    s.menuBorder = 112;
    s.menuTitle = 112;
    s.menuIcons = 112;
    s.menuHotSelected = 7;
    s.selectedAttr = 15;
    s.menuHot = 15;
    s.itemAttr = 112;
    s.dimAttr = 8;
    s.leftMarker = 16;
    s.rightMarker = 17;
  }
  return s;
}

void ColourEnd(const ColourState& state) { Installed().Uninstall(state); }

// The flag is not checked against IsColour().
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
