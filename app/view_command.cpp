/*
 * Lets the user pick a file and read it in a text browser window, with the browser's keys listed
 * on the status row meanwhile. The picked name is kept in the session. The browser lives only
 * inside BrowseFile, so the command gets control back once the user closes it.
 */
#include "app/view_command.h"

#include "app/session.h"
#include "app/setup_dialog.h"
#include "app/status_row.h"
#include "convert/string_helpers.h"
#include "textwin/box_drawing.h"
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
    BrowseFile(s.viewFileName);
  }
  // Runs on both paths: a name that is not an existing file skips the browser and its help line.
  ShowStatusPattern();
}

void BrowseFile(const std::string& name) {
  TextBrowser browser;
  if (browser.OpenFile(name) == TextBrowser::kOpenFailed) ListFail(list_fail::kFileNotRead);
  if (IsColour()) {
    browser.BrowserWindow().SetColours(kFileWindowText, kFileWindowText, kFileWindowTitle,
                                       kFileWindowTitle);
  } else {
    // Grey on black, the title bright, the icons black on grey.
    browser.BrowserWindow().SetColours(MakeAttr(7, 0), MakeAttr(15, 0), MakeAttr(15, 0),
                                       MakeAttr(0, 7));
  }
  browser.BrowserWindow().SetCoords(3, 2, 77, 22, frame::kDoubleSides);
  browser.RunBrowser();
}  // Destroying the browser takes its window off the screen.

}  // namespace refshift
