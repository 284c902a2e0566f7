#include "ui/ui_context.h"

#include "textwin/screen_kit.h"

namespace refshift {

UiContext::UiContext(Backend& backend) {
  CellDisplay& display = backend.Display();
  // The screen kit, over the backend, draws into its display; the current
  // attribute is the one the display shows under its cursor; the whole
  // screen is the text window.
  ScreenStartup(backend, kit_);
  // The window stack's whole-screen entry writes in that attribute.
  ResetWindowStack(CurrentAttr(), windows_);
  LineEditorStartup(editor_);
  InputStartup(backend, input_);
  DisplayInfoStartup(backend.Colour(), display.Data(), colours_);
  // The scheme of the kind of display just found.
  ColourSchemeStartup(IsColour());
  // The display screen reads the text window and the display's cells.
  MainScreenStartup(screen_.emplace(), display);
  FormColoursStartup();
}

UiContext::~UiContext() {
  if (screen_) MainScreenEnd(*screen_);
  ColourEnd(colours_);
  InputEnd(input_);
  LineEditorEnd(editor_);
  EndWindowStack(windows_);
  ScreenEnd(kit_);
}

}  // namespace refshift
