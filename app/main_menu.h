// What the user sees first: the background pattern, the intro box, and the
// main menu with its three commands.
#pragma once

namespace refshift {

enum MenuChoice { kChoiceProcess = 1, kChoiceView = 2, kChoiceQuit = 3 };

// The background pattern over the whole screen, the status row included.
void ShowBackground();
// Opens the intro box (one more session window).
void ShowIntroBox();
// Builds, runs and disposes of the main menu once. Sets the input type for
// Process; ends the program for Quit; returns the choice.
int MainMenu();

}  // namespace refshift
