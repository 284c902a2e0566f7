#include "app/view_command.h"

#include "app/session.h"
#include "app/setup_dialog.h"
#include "app/status_row.h"
#include "convert/string_helpers.h"
#include "textwin/window_stack.h"
#include "ui/colour_scheme.h"
#include "ui/list_view.h"
#include "ui/text_browser.h"

namespace refshift {

void ViewCommand() {
  Session& s = TheSession();
  s.viewFileName = PickFile(kViewFileMasks, " Select file to view ");
  if (FileExists(s.viewFileName)) {
    ShowStatusLine(
        " F5 Zoom  PgUp/PgDn Space b  ^PgUp/^PgDn g G top/bottom  / n N Find  ESC q Close",
        MakeAttr(0, 3));
    BrowseFile(s.viewFileName, 3);
  }
  ShowStatusPattern();
}

void BrowseFile(const std::string& name, int hint) {
  TextBrowser browser;
  if (browser.OpenFile(name) == TextBrowser::kOpenFailed) ListFail(list_fail::kFileNotRead);
  if (IsColour() && hint != 7)
    browser.BrowserWindow().SetColours(23, 23, 31, 31);
  else
    browser.BrowserWindow().SetColours(7, 15, 15, 112);
  browser.BrowserWindow().SetCoords(3, 2, 77, 22, 3);
  browser.RunBrowser();
}  // Destroying the browser takes its window off the screen.

}  // namespace refshift
