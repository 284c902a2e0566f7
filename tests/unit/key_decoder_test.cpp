#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace refshift {
namespace {

using Events = std::vector<InputEvent>;

// Everything the bytes give when they arrive in one read and nothing follows.
Events Decode(std::string_view bytes, KeyDecoderOptions options = {}) {
  KeyDecoder d(options);
  Events out;
  d.Feed(bytes, 1000, out);
  d.Expire(1000 + KeyDecoder::kEscapeTimeoutMs, out);
  EXPECT_FALSE(d.Pending());
  return out;
}

std::vector<int> Keys(const Events& events) {
  std::vector<int> keys;
  for (const InputEvent& e : events)
    keys.push_back(e.kind == InputEvent::Kind::kKey     ? e.code
                   : e.kind == InputEvent::Kind::kBreak ? -1
                                                        : -2);
  return keys;
}

struct KeyCase {
  const char* terminal;
  std::string bytes;
  int code;
};

void ExpectKeys(const std::vector<KeyCase>& cases, KeyDecoderOptions options = {}) {
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Keys(Decode(c.bytes, options)), std::vector<int>{c.code})
        << c.terminal << " bytes " << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, XtermKeys) {
  ExpectKeys({
      {"xterm", "\x1b[A", key::kUp},
      {"xterm", "\x1b[B", key::kDown},
      {"xterm", "\x1b[C", key::kRight},
      {"xterm", "\x1b[D", key::kLeft},
      {"xterm", "\x1b[H", key::kHome},
      {"xterm", "\x1b[F", key::kEnd},
      {"xterm app", "\x1bOA", key::kUp},
      {"xterm app", "\x1bOD", key::kLeft},
      {"xterm app", "\x1bOH", key::kHome},
      {"xterm app", "\x1bOF", key::kEnd},
      {"xterm", "\x1b[2~", key::kIns},
      {"xterm", "\x1b[3~", key::kDel},
      {"xterm", "\x1b[5~", key::kPgUp},
      {"xterm", "\x1b[6~", key::kPgDn},
      {"xterm", "\x1bOP", key::kF1},
      {"xterm", "\x1bOQ", key::kF2},
      {"xterm", "\x1bOR", key::kF3},
      {"xterm", "\x1bOS", key::kF4},
      {"xterm", "\x1b[15~", key::kF5},
      {"xterm", "\x1b[17~", key::kF6},
      {"xterm", "\x1b[18~", key::kF7},
      {"xterm", "\x1b[19~", key::kF8},
      {"xterm", "\x1b[20~", key::kF9},
      {"xterm", "\x1b[21~", key::kF10},
      {"xterm", "\x1b[23~", key::kF11},
      {"xterm", "\x1b[24~", key::kF12},
      // Modifiers: 2 Shift, 3 Alt, 5 Ctrl.
      {"xterm", "\x1b[1;2A", key::kShiftUp},
      {"xterm", "\x1b[1;2H", key::kShiftHome},
      {"xterm", "\x1b[1;3H", key::kAltHome},
      {"xterm", "\x1b[1;3A", key::kAltUp},
      {"xterm", "\x1b[1;5A", key::kCtrlUp},
      {"xterm", "\x1b[1;5B", key::kCtrlDown},
      {"xterm", "\x1b[1;5D", key::kCtrlLeft},
      {"xterm", "\x1b[1;5C", key::kCtrlRight},
      {"xterm", "\x1b[1;5F", key::kCtrlEnd},
      {"xterm", "\x1b[1;5H", key::kCtrlHome},
      {"xterm", "\x1b[6;5~", key::kCtrlPgDn},
      {"xterm", "\x1b[5;5~", key::kCtrlPgUp},
      {"xterm", "\x1b[2;5~", key::kCtrlIns},
      {"xterm", "\x1b[3;5~", key::kCtrlDel},
      {"xterm", "\x1b[3;2~", key::kShiftDel},
      {"xterm", "\x1b[5;3~", key::kAltPgUp},
      {"xterm", "\x1b[1;6D", key::kShiftLeft},  // Ctrl-Shift: Shift wins
      {"xterm", "\x1b[1;7D", key::kAltLeft},    // Ctrl-Alt: Alt wins
      {"xterm", "\x1b[1;2P", key::kShiftF1},
      {"xterm", "\x1b[1;5P", key::kCtrlF1},
      {"xterm", "\x1b[1;3P", key::kAltF1},
      {"xterm", "\x1b[1;2S", key::kShiftF4},
      {"xterm", "\x1b[15;2~", key::kShiftF5},
      {"xterm", "\x1b[15;5~", key::kCtrlF5},
      {"xterm", "\x1b[15;3~", key::kAltF5},
      {"xterm", "\x1b[21;2~", key::kShiftF10},
      {"xterm", "\x1b[21;5~", key::kCtrlF10},
      {"xterm", "\x1b[21;3~", key::kAltF10},
      {"xterm", "\x1b[15;9~", key::kAltF5},  // Meta counts as Alt
      {"xterm", "\x1b[Z", key::kShiftTab},
      {"xterm old", "\x1bO5A", key::kCtrlUp},
      {"xterm old", "\x1bO2P", key::kShiftF1},
      {"xterm keypad", "\x1bOp", '0'},
      {"xterm keypad", "\x1bOy", '9'},
      {"xterm keypad", "\x1bOM", key::kEnter},
      {"xterm keypad", "\x1bOk", '+'},
      {"xterm", "\x1b[E", key::kCentre},
      {"xterm", "\x1b[27;5;97~", key::kCtrlA},
      {"xterm", "\x1b[27;3;116~", key::kAltT},
  });
}

TEST(KeyDecoder, TmuxAndScreenKeys) {
  ExpectKeys({
      {"screen", "\x1b[1~", key::kHome},
      {"screen", "\x1b[4~", key::kEnd},
      {"tmux", "\x1b[1~", key::kHome},
      {"tmux", "\x1b[4~", key::kEnd},
      {"screen", "\x1bOP", key::kF1},
      {"screen", "\x1b[15~", key::kF5},
      {"tmux", "\x1b[1;5C", key::kCtrlRight},
      {"tmux", "\x1b[15;5~", key::kCtrlF5},
      {"tmux", "\x1b[15;3~", key::kAltF5},
      {"tmux", "\x1b[1;2P", key::kShiftF1},
      {"tmux", "\x1b\x1b[A", key::kAltUp},  // Alt by ESC prefix
      {"tmux", "\x1b\x1bOP", key::kAltF1},
      {"screen", "\x1b[11~", key::kF1},
      {"screen", "\x1b[12~", key::kF2},
      {"screen", "\x1b[13~", key::kF3},
      {"screen", "\x1b[14~", key::kF4},
  });
}

TEST(KeyDecoder, LinuxConsoleAndRxvtKeys) {
  const KeyDecoderOptions shifted{true, true};
  ExpectKeys(
      {
          {"linux", "\x1b[[A", key::kF1},         {"linux", "\x1b[[E", key::kF5},
          {"linux", "\x1b[17~", key::kF6},        {"linux", "\x1b[21~", key::kF10},
          {"linux", "\x1b[1~", key::kHome},       {"linux", "\x1b[4~", key::kEnd},
          {"linux", "\x1b[G", key::kCentre},      {"linux", "\x1b[23~", key::kShiftF1},
          {"linux", "\x1b[24~", key::kShiftF2},   {"linux", "\x1b[25~", key::kShiftF3},
          {"linux", "\x1b[28~", key::kShiftF5},   {"linux", "\x1b[34~", key::kShiftF10},
          {"rxvt", "\x1b[7~", key::kHome},        {"rxvt", "\x1b[8~", key::kEnd},
          {"rxvt", "\x1b[7$", key::kShiftHome},   {"rxvt", "\x1b[7^", key::kCtrlHome},
          {"rxvt", "\x1b[8^", key::kCtrlEnd},     {"rxvt", "\x1b[5^", key::kCtrlPgUp},
          {"rxvt", "\x1b[6^", key::kCtrlPgDn},    {"rxvt", "\x1b[2$", key::kShiftIns},
          {"rxvt", "\x1b[a", key::kShiftUp},      {"rxvt", "\x1b[d", key::kShiftLeft},
          {"rxvt", "\x1bOa", key::kCtrlUp},       {"rxvt", "\x1bOd", key::kCtrlLeft},
          {"rxvt", "\x1bOc", key::kCtrlRight},    {"rxvt", "\x1b[15^", key::kCtrlF5},
          {"rxvt", "\x1b[11^", key::kCtrlF1},     {"rxvt", "\x1b[32~", key::kShiftF8},
          {"rxvt", "\x1b[15@", key::kShiftF5},    {"rxvt", "\x1b\x1b[15~", key::kAltF5},
          {"rxvt", "\x1b\x1b[7~", key::kAltHome},
      },
      shifted);
}

TEST(KeyDecoder, CharactersAndControls) {
  ExpectKeys({
      {"any", "a", 'a'},
      {"any", "Z", 'Z'},
      {"any", " ", ' '},
      {"any", "\r", key::kEnter},
      {"any", "\n", key::kEnter},
      {"any", "\x7f", key::kBackspace},
      {"any", "\x08", key::kBackspace},
      {"any", "\t", key::kTab},
      {"any", "\x01", key::kCtrlA},
      {"any", "\x1a", key::kCtrlZ},
      {"any", std::string(1, '\0'), key::kCtrlAt},
      {"utf-8", "\xC3\xA9", 0x82},      // é
      {"utf-8", "\xC3\x9F", 0xE1},      // ß
      {"utf-8", "\xE2\x94\x80", 0xC4},  // ─
  });
}

TEST(KeyDecoder, AltForms) {
  ExpectKeys({
      {"esc", "\x1bq", key::kAltQ},
      {"esc", "\x1bp", key::kAltP},
      {"esc", "\x1bt", key::kAltT},
      {"esc", "\x1bu", key::kAltU},
      {"esc",
       "\x1b"
       "a",
       key::kAltA},
      {"esc", "\x1bl", key::kAltL},
      {"esc", "\x1bz", key::kAltZ},
      {"esc", "\x1bm", key::kAltM},
      {"esc", "\x1bT", key::kAltT},
      {"esc",
       "\x1b"
       "1",
       key::kAlt1},
      {"esc",
       "\x1b"
       "9",
       key::kAlt9},
      {"esc",
       "\x1b"
       "0",
       key::kAlt0},
      {"esc", "\x1b-", key::kAltMinus},
      {"esc", "\x1b=", key::kAltEquals},
      {"esc", "\x1b\r", key::kAltEnter},
      {"esc", "\x1b\x7f", key::kAltBackspace},
  });
  const KeyDecoderOptions meta{false, false};
  ExpectKeys({{"meta", "\xF4", key::kAltT},
              {"meta", "\xE1", key::kAltA},
              {"meta", "\xB1", key::kAlt1},
              {"meta",
               "\x9b"
               "A",
               key::kUp},
              {"meta", "\x8fP", key::kF1}},
             meta);
}

TEST(KeyDecoder, BreakKeyIsAnEventOfItsOwn) {
  EXPECT_EQ(Keys(Decode("a\x03z")), (std::vector<int>{'a', -1, 'z'}));
  EXPECT_EQ(Keys(Decode("\x1b\x03")), (std::vector<int>{-1}));
  // A break in the middle of a sequence cuts it off but is not lost.
  EXPECT_EQ(Keys(Decode("\x1b[1;\x03")), (std::vector<int>{-1}));
}

TEST(KeyDecoder, LoneEscWaitsForItsTime) {
  KeyDecoder d;
  Events out;
  d.Feed("\x1b", 1000, out);
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(d.Pending());
  EXPECT_EQ(d.Deadline(), 1000u + KeyDecoder::kEscapeTimeoutMs);
  d.Expire(1000 + KeyDecoder::kEscapeTimeoutMs - 1, out);
  EXPECT_TRUE(out.empty());
  d.Expire(1000 + KeyDecoder::kEscapeTimeoutMs, out);
  EXPECT_EQ(Keys(out), std::vector<int>{key::kEsc});
  EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  KeyDecoder d;
  Events out;
  d.Feed("\x1b", 1000, out);
  d.Feed("[1", 1010, out);
  d.Feed(";5", 1040, out);
  EXPECT_TRUE(out.empty());
  d.Feed("D", 1080, out);  // each part within the time of the one before
  EXPECT_EQ(Keys(out), std::vector<int>{key::kCtrlLeft});
}

TEST(KeyDecoder, EscFollowedLateIsEscThenTheKey) {
  KeyDecoder d;
  Events out;
  d.Feed("\x1b", 1000, out);
  d.Feed("x", 1200, out);  // nobody called Expire in between
  EXPECT_EQ(Keys(out), (std::vector<int>{key::kEsc, 'x'}));
}

TEST(KeyDecoder, IntroducersAloneAreAltKeys) {
  EXPECT_EQ(Keys(Decode("\x1bO")), std::vector<int>{key::kAltO});            // Alt-O
  EXPECT_EQ(Keys(Decode("\x1b[")), std::vector<int>{key::kAltLeftBracket});  // Alt-[
  EXPECT_EQ(Keys(Decode("\x1b\x1b")), (std::vector<int>{key::kEsc, key::kEsc}));
  EXPECT_EQ(Keys(Decode("\x1b\x1bx")), (std::vector<int>{key::kEsc, key::kAltX}));
}

TEST(KeyDecoder, GarbageNeverLeaksAsCharacters) {
  const std::string garbage[] = {
      "\x1b[99~",      "\x1b[?1;2c",     "\x1b[200~",    "\x1b[1;5Y",
      "\x1b[>0;95;0c", "\x1bOz",         "\x1b[[Z",      "\x1b[12;34;56;78;90q",
      "\x1b[1 q",      "\x1b[<66;10;5M", "\x1b[Mb!!",    "\xC3",
      "\xE2\x94",      "\x80\xBF\xFE",   "\x1b\xC3\xA9", "\x1b[<0;1",
  };
  for (const std::string& g : garbage) EXPECT_TRUE(Decode(g).empty()) << testing::PrintToString(g);
  // What follows garbage is decoded normally.
  EXPECT_EQ(Keys(Decode("\x1b[99~x\x1b[Ay")), (std::vector<int>{'x', key::kUp, 'y'}));
  EXPECT_EQ(Keys(Decode("\xC3x")), (std::vector<int>{'x'}));
}

// Typed characters beyond ASCII: their CP437 code, else the keys of their
// plain form, else the untypable key (never a control code: U+263A has its
// glyph on code 1, yet it is not Ctrl-A).
TEST(KeyDecoder, TypedCharactersBecomeTheirCp437Text) {
  const int u = key::kUntypable;
  EXPECT_EQ(Keys(Decode("\xC3\xB1\xC3\xA9")), (std::vector<int>{0xA4, 0x82}));
  EXPECT_EQ(Keys(Decode("\xC5\x84")), std::vector<int>{'n'});
  // A plain form of several characters comes between two marks, so that a
  // text field can take it whole or not at all.
  const int start = key::kPlainFormStart, stop = key::kPlainFormEnd;
  EXPECT_EQ(Keys(Decode("\xC5\x93")), (std::vector<int>{start, 'o', 'e', stop}));
  EXPECT_EQ(Keys(Decode("\xE2\x82\xAC")), (std::vector<int>{start, 'E', 'U', 'R', stop}));
  EXPECT_EQ(Keys(Decode("\xC2\xAD")), std::vector<int>{});  // soft hyphen: left out
  EXPECT_EQ(Keys(Decode("\xF0\x9F\x98\x80")), std::vector<int>{u});
  EXPECT_EQ(Keys(Decode("\xE2\x98\xBA")), std::vector<int>{u});
}

TEST(KeyDecoder, OverlongSequenceIsDroppedToItsEnd) {
  KeyDecoder d;
  Events out;
  const std::string digits(200, '1');
  d.Feed("\x1b[" + digits.substr(0, 100), 1000, out);
  d.Feed(digits.substr(100) + "~q", 1001, out);
  EXPECT_EQ(Keys(out), std::vector<int>{'q'});
}

struct MouseCase {
  const char* name;
  std::string bytes;
  Events expected;
};

TEST(KeyDecoder, MouseReports) {
  const MouseCase cases[] = {
      {"sgr press and release",
       "\x1b[<0;10;5M\x1b[<0;10;5m",
       {InputEvent::Mouse(1, 10, 5), InputEvent::Mouse(0, 10, 5)}},
      {"sgr right and middle",
       "\x1b[<2;1;1M\x1b[<1;2;2M\x1b[<2;2;2m\x1b[<1;2;2m",
       {InputEvent::Mouse(2, 1, 1), InputEvent::Mouse(6, 2, 2), InputEvent::Mouse(4, 2, 2),
        InputEvent::Mouse(0, 2, 2)}},
      {"sgr drag",
       "\x1b[<0;3;3M\x1b[<32;4;3M\x1b[<32;5;4M\x1b[<0;5;4m",
       {InputEvent::Mouse(1, 3, 3), InputEvent::Mouse(1, 4, 3), InputEvent::Mouse(1, 5, 4),
        InputEvent::Mouse(0, 5, 4)}},
      {"sgr beyond 223 columns", "\x1b[<0;300;40M", {InputEvent::Mouse(1, 300, 40)}},
      {"sgr wheel up and down",
       "\x1b[<64;3;4M\x1b[<65;5;6M",
       {InputEvent::Wheel(key::kWheelUp, 3, 4), InputEvent::Wheel(key::kWheelDown, 5, 6)}},
      {"sgr wheel with Ctrl and Shift",
       "\x1b[<80;3;3M\x1b[<69;3;3M",
       {InputEvent::Wheel(key::kWheelUp, 3, 3), InputEvent::Wheel(key::kWheelDown, 3, 3)}},
      {"sgr wheel release and sideways wheel dropped",
       "\x1b[<64;3;3m\x1b[<66;3;3M\x1b[<67;3;3M",
       {}},
      {"sgr wheel while a button is held",
       "\x1b[<0;2;2M\x1b[<65;2;2M\x1b[<0;2;2m",
       {InputEvent::Mouse(1, 2, 2), InputEvent::Wheel(key::kWheelDown, 2, 2),
        InputEvent::Mouse(0, 2, 2)}},
      {"x10 press and release",
       "\x1b[M !!\x1b[M#!!",
       {InputEvent::Mouse(1, 1, 1), InputEvent::Mouse(0, 1, 1)}},
      {"x10 right at 80,25", "\x1b[M\"p9", {InputEvent::Mouse(2, 80, 25)}},
      {"x10 middle drag",
       "\x1b[M!**\x1b[MA+*",
       {InputEvent::Mouse(4, 10, 10), InputEvent::Mouse(4, 11, 10)}},
      {"x10 wheel up and down",
       "\x1b[M`**\x1b[Ma+*",
       {InputEvent::Wheel(key::kWheelUp, 10, 10), InputEvent::Wheel(key::kWheelDown, 11, 10)}},
      {"x10 sideways wheel dropped", "\x1b[Mb**", {}},
      {"with alt prefix", "\x1b\x1b[<0;7;8M", {InputEvent::Mouse(1, 7, 8)}},
  };
  for (const MouseCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.expected) << c.name;
}

TEST(KeyDecoder, MouseReportSplitAcrossReads) {
  KeyDecoder d;
  Events out;
  d.Feed("\x1b[M", 1000, out);
  d.Feed(" (", 1001, out);
  EXPECT_TRUE(out.empty());
  d.Feed("#", 1002, out);
  EXPECT_EQ(out, Events{InputEvent::Mouse(1, 8, 3)});
  EXPECT_EQ(d.HeldButtons(), 1);
}

TEST(KeyTable, ModifiedKeys) {
  EXPECT_EQ(KeypadCode(key::kHome, true, false, false), key::kShiftHome);
  EXPECT_EQ(KeypadCode(key::kHome, false, true, false), key::kAltHome);
  EXPECT_EQ(KeypadCode(key::kUp, false, false, true), key::kCtrlUp);
  EXPECT_EQ(KeypadCode(key::kLeft, false, false, true), key::kCtrlLeft);
  EXPECT_EQ(KeypadCode(key::kPgUp, false, false, true), key::kCtrlPgUp);
  EXPECT_EQ(KeypadCode(key::kDel, true, true, true), key::kAltDel);  // Alt first
  EXPECT_EQ(KeypadCode(key::kF1, true, false, false), key::kF1);     // not a keypad key
  EXPECT_EQ(FunctionKeyCode(5, false, false, true), key::kCtrlF5);
  EXPECT_EQ(FunctionKeyCode(5, false, true, false), key::kAltF5);
  EXPECT_EQ(FunctionKeyCode(10, true, false, false), key::kShiftF10);
  EXPECT_EQ(FunctionKeyCode(12, false, false, false), key::kF12);
  EXPECT_EQ(FunctionKeyCode(13, false, false, false), 0);
  EXPECT_EQ(AltCharCode('t'), key::kAltT);
  EXPECT_EQ(AltCharCode('T'), key::kAltT);
  EXPECT_EQ(AltCharCode('!'), 0);
  EXPECT_EQ(ScanKey(ScanCodeOf(key::kCtrlPgUp)), key::kCtrlPgUp);
  EXPECT_EQ(ScanCodeOf('a'), 0);
}

}  // namespace
}  // namespace refshift
