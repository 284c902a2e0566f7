// The keys of st and rxvt-unicode in the program's answer fields, as their
// terminfo gives them with the keypad in transmit mode, and st's forms
// without it (CSI 4 h for Insert, CSI P for Delete), which a terminal sends
// when it missed the mode: Home, Insert, a letter put in front, Delete, End,
// written from the terminals' descriptions, not from the decoder's table.
#include <gtest/gtest.h>

#include <string>

#include "program_driver.h"

namespace refshift::testing {
namespace {

struct KeyBytes {
  const char* what;
  const char* term;
  const char* home;
  const char* insert;
  const char* del;
  const char* end;
};

TEST(TerminalKeys, StAndUrxvtEditTheOutputName) {
  const KeyBytes cases[] = {
      {"st, keypad transmit", "st-256color", "\x1b[1~", "\x1b[2~", "\x1b[3~", "\x1b[4~"},
      {"st, keypad off", "st-256color", "\x1b[H", "\x1b[4h", "\x1b[P", "\x1b[F"},
      {"urxvt", "rxvt-unicode-256color", "\x1b[7~", "\x1b[2~", "\x1b[3~", "\x1b[8~"},
  };
  for (const KeyBytes& k : cases) {
    SCOPED_TRACE(k.what);
    ScratchDir dir;
    dir.Write("IN.TXT", DosText({"TI  - A title.", ""}));
    auto s = StartRefshift(dir.Path(), k.term);
    ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
    s->Send("m");
    ASSERT_TRUE(Settle(*s, [&] {
      return s->Text(3).find("Select Input File") != std::string::npos;
    })) << Dump(*s);
    s->SendKey(Key::kEnter);
    ASSERT_TRUE(Settle(*s, [&] { return AttrsAre(*s, 20, 53, 60, 0x70); })) << Dump(*s);
    // "abc"; Home; Insert, x: "xabc"; Delete takes the a: "xbc"; End goes
    // past the text; Home, Delete takes the x: "bc"; Insert again
    // (overwrite), y over the b: "yc".
    s->Send("abc");
    s->Send(k.home);
    s->Send(k.insert);
    s->Send("x");
    s->Send(k.del);
    ASSERT_TRUE(Settle(*s, [&] { return TextIsAt(*s, 53, 20, "xbc     "); })) << Dump(*s);
    s->Send(k.end);
    ASSERT_TRUE(Settle(*s, [&] { return s->CursorColumn() >= 56; })) << Dump(*s);
    s->Send(k.home);
    s->Send(k.del);
    ASSERT_TRUE(Settle(*s, [&] { return TextIsAt(*s, 53, 20, "bc      "); })) << Dump(*s);
    s->Send(k.insert);
    s->Send("y");
    ASSERT_TRUE(Settle(*s, [&] { return TextIsAt(*s, 53, 20, "yc      "); })) << Dump(*s);
    s->Send("\r\r");
    ExpectExit(*s, 0);
    EXPECT_TRUE(dir.Exists("yc.TVA") || dir.Exists("YC.TVA")) << FinalOutput(*s);
  }
}

}  // namespace
}  // namespace refshift::testing
