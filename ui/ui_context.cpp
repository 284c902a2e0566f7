#include "ui/ui_context.h"

#include "textwin/screen_kit.h"
#include "textwin/window_stack.h"
#include "ui/colour_scheme.h"
#include "ui/key_input.h"
#include "ui/line_editor.h"

namespace refshift {

UiContext::UiContext(Backend& backend, CellDisplay& display) {
  // The screen kit: the current attribute is the one the display shows
  // under its cursor; the whole screen is the text window.
  ScreenStartup(StartupAttr(display));
  // The window stack's whole-screen entry writes in that attribute.
  ResetWindowStack(CurrentAttr());
  LineEditorStartup();
  InputStartup(backend);
  DisplayInfoStartup(backend.Colour(), display.Data());
  // The scheme of the kind of display just found.
  ColourSchemeStartup(IsColour());
  // The display screen reads the text window and the display's cells.
  MainScreenStartup(screen_);
  FormColoursStartup();
}

UiContext::~UiContext() { MainScreenEnd(screen_); }

}  // namespace refshift
