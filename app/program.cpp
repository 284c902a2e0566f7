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

// The running program's units, started in the order of the members and
// ended in the reverse one: the user interface over the backend, then the
// session, whose files are closed when it ends.
class Units {
 public:
  explicit Units(Backend& backend) : ui_(backend) { SessionStartup(session_); }
  ~Units() { SessionEnd(session_); }
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;

 private:
  UiContext ui_;
  Session session_;
};

std::optional<Units>& Running() {
  static constinit std::optional<Units> units;
  return units;
}

}  // namespace

void StartUnits(Backend& backend) {
  Running().reset();
  ClearExitOutput();
  Running().emplace(backend);
}

void EndUnits() { Running().reset(); }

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
