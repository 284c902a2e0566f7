/*
 * Paints the opening screen and runs the main menu over it. RunSession draws the background, then
 * the intro box, and calls MainMenu again after each viewing until Process is chosen. The intro
 * box must be the top window when Process returns, since RunSetupDialog closes it with a plain
 * CloseWindow.
 */
#include "app/main_menu.h"

#include "app/session.h"
#include "app/status_row.h"
#include "platform/cell_display.h"
#include "platform/program_exit.h"
#include "platform/screen_size.h"
#include "textwin/box_drawing.h"
#include "textwin/screen_kit.h"
#include "textwin/window_stack.h"
#include "ui/colour_scheme.h"
#include "ui/popup_menu.h"

namespace refshift {

void ShowBackground() {
  // Stops one row short, as ShowStatusPattern paints the status row itself.
  FillArea(1, 1, kDisplayColumns, StatusRow() - 1, kBackgroundChar, kBackgroundAttr);
  // On a short terminal the status row stands over row 24: the background
  // is kept for it there, for when the terminal grows.
  SetRowUnderStatus({.ch = kBackgroundChar, .attr = kBackgroundAttr});
  ShowStatusPattern();
}

void ShowIntroBox() {
  OpenWindow({.top = 3, .left = 4, .height = 9, .width = 74}, kSessionBox);
  TitleWindow(TitlePlace::kLeft, MakeAttr(1, 3), " REFSHIFT 1.1 ");
  TitleWindow(TitlePlace::kRight, 49, " For TAVI 5.50 or later ");
  WriteCentred(3, "Use this utility to convert data from MEDLINE and other systems.");
  WriteCentred(4, "After the conversion process is complete, you may import the");
  WriteCentred(5, "the resulting TVA file directly into a TAVI database. Up to 7 ");
  WriteCentred(6, "lines of an abstract move into the TAVI note field(s).");
}

int MainMenu() {
  int choice;
  {
    // The inner block ends the menu's life before the choice is acted on, so it is gone when Quit
    // closes the windows.
    PopupMenu menu;
    menu.AddMenuItem("  ~M~  Process MEDLINE or other download  ", kChoiceProcess, 'M', "",
                     nullptr);
    menu.AddMenuItem("  ~V~  View a file (*.DOC *.TXT *.TVA *.) ", kChoiceView, 'V', "", nullptr);
    menu.AddMenuItem("  ~Q~  QUIT to DOS                        ", kChoiceQuit, 'Q', "", nullptr);
    menu.SetEscapeAllowed(false);
    menu.SetMenuTitle(frame::kTitleBar, " Main Menu ");
    menu.SetMenuCurrent(kChoiceQuit);
    menu.SetMenuPosition(20, 13);
    if (!IsColour()) menu.SetMenuColours(7, 15, 15, 112, 8);
    menu.SetMenuMargin(1);
    menu.MenuWindow().SetCloseIcon(false);
    choice = menu.RunMenu();
  }  // The menu is destroyed here and leaves the screen.

  Session& s = TheSession();
  switch (choice) {
    case kChoiceProcess:
      // Provisional: RunSetupDialog replaces this with the kind it detects in the chosen file.
      s.conversion.inputType = "MEDLINE";
      break;
    case kChoiceQuit:
      CloseTopWindows(OpenWindowCount());
      ClearScreen();
      CursorNormal();
      StdoutWriteLine("REFSHIFT 1.1");
      // Leaves by throwing ProgramEnd, which main catches, so this case needs no break.
      EndProgram(0);
    default:
      break;
  }
  return choice;
}

}  // namespace refshift
