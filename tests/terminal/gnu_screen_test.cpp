// refshift under GNU screen (TERM screen*, or STY set), which holds a lone
// ESC back for as long as mouse reports are on and whose alternate screen is
// off unless its user turns it on: the mouse is off there unless
// REFSHIFT_MOUSE=1 asks for it; with it on, an ESC in one read with a key is
// Esc and that key; and the screen is cleared on the way out wherever the
// alternate screen may not have held, so nothing is left above the prompt.
#include <gtest/gtest.h>

#include <string>

#include "program_driver.h"

namespace refshift::testing {
namespace {

struct Env {
  const char* term;
  const char* sty;            // STY, or null
  const char* refshiftMouse;  // REFSHIFT_MOUSE, or null
};

std::unique_ptr<VtSession> Start(const ScratchDir& dir, const Env& e) {
  SessionOptions o = RefshiftOptions(dir.Path(), e.term);
  if (e.sty != nullptr) o.env["STY"] = e.sty;
  if (e.refshiftMouse != nullptr) o.env["REFSHIFT_MOUSE"] = e.refshiftMouse;
  auto s = std::make_unique<VtSession>(o);
  EXPECT_TRUE(s->Started()) << s->StartError();
  return s;
}

TEST(GnuScreen, TheMouseIsOffThereUnlessAskedFor) {
  ScratchDir dir;
  struct Case {
    Env env;
    bool mouse;
  };
  const Case cases[] = {
      {{"screen", nullptr, nullptr}, false},
      {{"screen.xterm-256color", nullptr, nullptr}, false},
      {{"xterm-256color", "4242.pts-1.host", nullptr}, false},
      {{"screen", nullptr, "1"}, true},
      {{"xterm-256color", "4242.pts-1.host", "1"}, true},
      {{"xterm-256color", nullptr, nullptr}, true},
      {{"xterm-256color", nullptr, "0"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        std::string(c.env.term) + (c.env.sty ? " STY" : "") +
        (c.env.refshiftMouse ? std::string(" REFSHIFT_MOUSE=") + c.env.refshiftMouse : ""));
    auto s = Start(dir, c.env);
    ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
    EXPECT_EQ(s->MouseMode() != VTERM_PROP_MOUSE_NONE, c.mouse);
    s->Send("q");
    ExpectExit(*s, 0);
  }
}

// Screen with the mouse on sends a held Esc together with the next key.
// "Esc, v, Enter" is Esc (nothing, in the main menu), v (the View command)
// and Enter (the first file): never Alt-V and Enter, which would choose the
// menu's current item, Quit.
TEST(GnuScreen, AnEscapeInOneReadWithAKeyIsEscThenThatKey) {
  ScratchDir dir;
  dir.Write("A.TXT", DosText({"a line to view"}));
  for (const Env& e : {Env{"screen", nullptr, "1"}, Env{"xterm-256color", "1.pts-0.h", "1"}}) {
    SCOPED_TRACE(e.term);
    auto s = Start(dir, e);
    ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
    s->Send("\x1bv");
    ASSERT_TRUE(Settle(*s, [&] {
      return s->Text(3).find("Select file to view") != std::string::npos;
    })) << Dump(*s);
    s->Send(
        "\x1b"
        "\x1b");  // two Escs: the second leaves the picker
    ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
    s->Send("\x1bv\r");
    ASSERT_TRUE(Settle(*s, [&] {
      return s->Text(3).find("a line to view") != std::string::npos &&
             s->Text(25).find("Close") != std::string::npos;
    })) << Dump(*s);
    EXPECT_TRUE(s->Running());
    s->Send("\x1b");
    ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
    s->Send("q");
    ExpectExit(*s, 0);
  }
}

// Where the alternate screen may not have held (screen, the Linux console),
// the screen is cleared as the program leaves it, before the line it prints;
// elsewhere the alternate screen takes the picture away.
TEST(GnuScreen, TheScreenIsClearedOnTheWayOutWhereTheAlternateScreenMayNotHold) {
  ScratchDir dir;
  struct Case {
    Env env;
    bool cleared;
  };
  for (const Case& c : {Case{{"screen", nullptr, nullptr}, true},
                        Case{{"xterm-256color", "1.pts-0.h", nullptr}, true},
                        Case{{"linux", nullptr, nullptr}, true},
                        Case{{"xterm-256color", nullptr, nullptr}, false}}) {
    SCOPED_TRACE(c.env.term);
    auto s = Start(dir, c.env);
    ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
    s->Send("q");
    ExpectExit(*s, 0);
    const std::string& raw = s->RawOutput();
    const std::size_t line = raw.rfind("REFSHIFT 1.1");
    ASSERT_NE(line, std::string::npos);
    // After the last picture of the full screen, the main menu.
    const std::size_t left = raw.rfind("QUIT to DOS", line);
    ASSERT_NE(left, std::string::npos);
    // The terminal type's clear: screen's and the console's, or xterm's.
    std::size_t clear = raw.find("\x1b[H\x1b[J", left);
    if (clear == std::string::npos) clear = raw.find("\x1b[H\x1b[2J", left);
    EXPECT_EQ(clear != std::string::npos && clear < line, c.cleared)
        << ::testing::PrintToString(raw.substr(left));
    EXPECT_EQ(s->Text(1).substr(0, 12), "REFSHIFT 1.1") << Dump(*s);
  }
}

}  // namespace
}  // namespace refshift::testing
