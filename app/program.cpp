#include "app/program.h"

#include <optional>

#include "app/conversion_run.h"
#include "app/main_menu.h"
#include "app/session.h"
#include "app/setup_dialog.h"
#include "app/view_command.h"
#include "convert/string_helpers.h"
#include "platform/program_exit.h"
#include "textwin/screen_kit.h"
#include "textwin/window_stack.h"
#include "ui/colour_scheme.h"
#include "ui/key_input.h"
#include "ui/line_editor.h"
#include "ui/screen_writer.h"
#include "ui/ui_context.h"

namespace refshift {

namespace {
std::optional<UiContext>& Ui() {
  static std::optional<UiContext> ui;
  return ui;
}
}  // namespace

void StartUnits(Backend& backend) {
  Ui().reset();
  ClearExitOutput();
  CloseSessionFiles();
  Ui().emplace(backend);
}

void EndUnits() { Ui().reset(); }

void RunSession() {
  ClearScreen();
  StartSession();
  ShowBackground();
  ShowIntroBox();
  for (;;) {
    const int choice = MainMenu();
    if (choice == kChoiceProcess) break;
    if (choice == kChoiceView) ViewCommand();
  }
  RunSetupDialog();
  RunConversion();
}

}  // namespace refshift
