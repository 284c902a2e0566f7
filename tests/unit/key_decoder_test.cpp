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
      {"xterm", "\x1b[A", 328},
      {"xterm", "\x1b[B", 336},
      {"xterm", "\x1b[C", 333},
      {"xterm", "\x1b[D", 331},
      {"xterm", "\x1b[H", 327},
      {"xterm", "\x1b[F", 335},
      {"xterm app", "\x1bOA", 328},
      {"xterm app", "\x1bOD", 331},
      {"xterm app", "\x1bOH", 327},
      {"xterm app", "\x1bOF", 335},
      {"xterm", "\x1b[2~", 338},
      {"xterm", "\x1b[3~", 339},
      {"xterm", "\x1b[5~", 329},
      {"xterm", "\x1b[6~", 337},
      {"xterm", "\x1bOP", 315},
      {"xterm", "\x1bOQ", 316},
      {"xterm", "\x1bOR", 317},
      {"xterm", "\x1bOS", 318},
      {"xterm", "\x1b[15~", 319},
      {"xterm", "\x1b[17~", 320},
      {"xterm", "\x1b[18~", 321},
      {"xterm", "\x1b[19~", 322},
      {"xterm", "\x1b[20~", 323},
      {"xterm", "\x1b[21~", 324},
      {"xterm", "\x1b[23~", 389},
      {"xterm", "\x1b[24~", 390},
      // Modifiers: 2 Shift, 3 Alt, 5 Ctrl.
      {"xterm", "\x1b[1;2A", 428},
      {"xterm", "\x1b[1;2H", 427},
      {"xterm", "\x1b[1;3H", 407},
      {"xterm", "\x1b[1;3A", 408},
      {"xterm", "\x1b[1;5A", 448},
      {"xterm", "\x1b[1;5B", 456},
      {"xterm", "\x1b[1;5D", 371},
      {"xterm", "\x1b[1;5C", 372},
      {"xterm", "\x1b[1;5F", 373},
      {"xterm", "\x1b[1;5H", 375},
      {"xterm", "\x1b[6;5~", 374},
      {"xterm", "\x1b[5;5~", 388},
      {"xterm", "\x1b[2;5~", 458},
      {"xterm", "\x1b[3;5~", 459},
      {"xterm", "\x1b[3;2~", 439},
      {"xterm", "\x1b[5;3~", 409},
      {"xterm", "\x1b[1;6D", 431},  // Ctrl-Shift: Shift wins
      {"xterm", "\x1b[1;7D", 411},  // Ctrl-Alt: Alt wins
      {"xterm", "\x1b[1;2P", 340},
      {"xterm", "\x1b[1;5P", 350},
      {"xterm", "\x1b[1;3P", 360},
      {"xterm", "\x1b[1;2S", 343},
      {"xterm", "\x1b[15;2~", 344},
      {"xterm", "\x1b[15;5~", 354},
      {"xterm", "\x1b[15;3~", 364},
      {"xterm", "\x1b[21;2~", 349},
      {"xterm", "\x1b[21;5~", 359},
      {"xterm", "\x1b[21;3~", 369},
      {"xterm", "\x1b[15;9~", 364},  // Meta counts as Alt
      {"xterm", "\x1b[Z", 271},
      {"xterm old", "\x1bO5A", 448},
      {"xterm old", "\x1bO2P", 340},
      {"xterm keypad", "\x1bOp", '0'},
      {"xterm keypad", "\x1bOy", '9'},
      {"xterm keypad", "\x1bOM", 13},
      {"xterm keypad", "\x1bOk", '+'},
      {"xterm", "\x1b[E", 332},
      {"xterm", "\x1b[27;5;97~", 1},
      {"xterm", "\x1b[27;3;116~", 276},
  });
}

TEST(KeyDecoder, TmuxAndScreenKeys) {
  ExpectKeys({
      {"screen", "\x1b[1~", 327},
      {"screen", "\x1b[4~", 335},
      {"tmux", "\x1b[1~", 327},
      {"tmux", "\x1b[4~", 335},
      {"screen", "\x1bOP", 315},
      {"screen", "\x1b[15~", 319},
      {"tmux", "\x1b[1;5C", 372},
      {"tmux", "\x1b[15;5~", 354},
      {"tmux", "\x1b[15;3~", 364},
      {"tmux", "\x1b[1;2P", 340},
      {"tmux", "\x1b\x1b[A", 408},  // Alt by ESC prefix
      {"tmux", "\x1b\x1bOP", 360},
      {"screen", "\x1b[11~", 315},
      {"screen", "\x1b[12~", 316},
      {"screen", "\x1b[13~", 317},
      {"screen", "\x1b[14~", 318},
  });
}

TEST(KeyDecoder, LinuxConsoleAndRxvtKeys) {
  const KeyDecoderOptions shifted{true, true};
  ExpectKeys(
      {
          {"linux", "\x1b[[A", 315},    {"linux", "\x1b[[E", 319},  {"linux", "\x1b[17~", 320},
          {"linux", "\x1b[21~", 324},   {"linux", "\x1b[1~", 327},  {"linux", "\x1b[4~", 335},
          {"linux", "\x1b[G", 332},     {"linux", "\x1b[23~", 340}, {"linux", "\x1b[24~", 341},
          {"linux", "\x1b[25~", 342},   {"linux", "\x1b[28~", 344}, {"linux", "\x1b[34~", 349},
          {"rxvt", "\x1b[7~", 327},     {"rxvt", "\x1b[8~", 335},   {"rxvt", "\x1b[7$", 427},
          {"rxvt", "\x1b[7^", 375},     {"rxvt", "\x1b[8^", 373},   {"rxvt", "\x1b[5^", 388},
          {"rxvt", "\x1b[6^", 374},     {"rxvt", "\x1b[2$", 438},   {"rxvt", "\x1b[a", 428},
          {"rxvt", "\x1b[d", 431},      {"rxvt", "\x1bOa", 448},    {"rxvt", "\x1bOd", 371},
          {"rxvt", "\x1bOc", 372},      {"rxvt", "\x1b[15^", 354},  {"rxvt", "\x1b[11^", 350},
          {"rxvt", "\x1b[32~", 347},    {"rxvt", "\x1b[15@", 344},  {"rxvt", "\x1b\x1b[15~", 364},
          {"rxvt", "\x1b\x1b[7~", 407},
      },
      shifted);
}

TEST(KeyDecoder, CharactersAndControls) {
  ExpectKeys({
      {"any", "a", 'a'},
      {"any", "Z", 'Z'},
      {"any", " ", ' '},
      {"any", "\r", 13},
      {"any", "\n", 13},
      {"any", "\x7f", 8},
      {"any", "\x08", 8},
      {"any", "\t", 9},
      {"any", "\x01", 1},
      {"any", "\x1a", 26},
      {"any", std::string(1, '\0'), 259},
      {"utf-8", "\xC3\xA9", 0x82},      // é
      {"utf-8", "\xC3\x9F", 0xE1},      // ß
      {"utf-8", "\xE2\x94\x80", 0xC4},  // ─
  });
}

TEST(KeyDecoder, AltForms) {
  ExpectKeys({
      {"esc", "\x1bq", 272},
      {"esc", "\x1bp", 281},
      {"esc", "\x1bt", 276},
      {"esc", "\x1bu", 278},
      {"esc",
       "\x1b"
       "a",
       286},
      {"esc", "\x1bl", 294},
      {"esc", "\x1bz", 300},
      {"esc", "\x1bm", 306},
      {"esc", "\x1bT", 276},
      {"esc",
       "\x1b"
       "1",
       376},
      {"esc",
       "\x1b"
       "9",
       384},
      {"esc",
       "\x1b"
       "0",
       385},
      {"esc", "\x1b-", 386},
      {"esc", "\x1b=", 387},
      {"esc", "\x1b\r", 284},
      {"esc", "\x1b\x7f", 270},
  });
  const KeyDecoderOptions meta{false, false};
  ExpectKeys({{"meta", "\xF4", 276},
              {"meta", "\xE1", 286},
              {"meta", "\xB1", 376},
              {"meta",
               "\x9b"
               "A",
               328},
              {"meta", "\x8fP", 315}},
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
  EXPECT_EQ(Keys(out), std::vector<int>{27});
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
  EXPECT_EQ(Keys(out), std::vector<int>{371});
}

TEST(KeyDecoder, EscFollowedLateIsEscThenTheKey) {
  KeyDecoder d;
  Events out;
  d.Feed("\x1b", 1000, out);
  d.Feed("x", 1200, out);  // nobody called Expire in between
  EXPECT_EQ(Keys(out), (std::vector<int>{27, 'x'}));
}

TEST(KeyDecoder, IntroducersAloneAreAltKeys) {
  EXPECT_EQ(Keys(Decode("\x1bO")), std::vector<int>{280});  // Alt-O
  EXPECT_EQ(Keys(Decode("\x1b[")), std::vector<int>{282});  // Alt-[
  EXPECT_EQ(Keys(Decode("\x1b\x1b")), (std::vector<int>{27, 27}));
  EXPECT_EQ(Keys(Decode("\x1b\x1bx")), (std::vector<int>{27, 301}));
}

TEST(KeyDecoder, GarbageNeverLeaksAsCharacters) {
  const std::string garbage[] = {
      "\x1b[99~",         "\x1b[?1;2c",     "\x1b[200~",    "\x1b[1;5Y",
      "\x1b[>0;95;0c",    "\x1bOz",         "\x1b[[Z",      "\x1b[12;34;56;78;90q",
      "\x1b[1 q",         "\x1b[<64;10;5M", "\x1b[M`!!",    "\xC3",
      "\xE2\x94",         "\x80\xBF\xFE",   "\x1b\xC3\xA9", "\x1b[<0;1",
      "\xF0\x9F\x98\x80",  // no glyph in CP437
      "\xE2\x98\xBA",      // U+263A has glyph code 1: not Ctrl-A
  };
  for (const std::string& g : garbage) EXPECT_TRUE(Decode(g).empty()) << testing::PrintToString(g);
  // What follows garbage is decoded normally.
  EXPECT_EQ(Keys(Decode("\x1b[99~x\x1b[Ay")), (std::vector<int>{'x', 328, 'y'}));
  EXPECT_EQ(Keys(Decode("\xC3x")), (std::vector<int>{'x'}));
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
      {"sgr wheel ignored", "\x1b[<64;3;3M\x1b[<65;3;3M", {}},
      {"x10 press and release",
       "\x1b[M !!\x1b[M#!!",
       {InputEvent::Mouse(1, 1, 1), InputEvent::Mouse(0, 1, 1)}},
      {"x10 right at 80,25", "\x1b[M\"p9", {InputEvent::Mouse(2, 80, 25)}},
      {"x10 middle drag",
       "\x1b[M!**\x1b[MA+*",
       {InputEvent::Mouse(4, 10, 10), InputEvent::Mouse(4, 11, 10)}},
      {"x10 wheel ignored", "\x1b[M`**", {}},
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

TEST(KeyDecoder, KeypadRuleHelpers) {
  EXPECT_EQ(KeypadCode(327, true, false, false), 427);  // Shift-Home
  EXPECT_EQ(KeypadCode(327, false, true, false), 407);  // Alt-Home
  EXPECT_EQ(KeypadCode(328, false, false, true), 448);  // Ctrl-Up: rule
  EXPECT_EQ(KeypadCode(331, false, false, true), 371);  // Ctrl-Left: own code
  EXPECT_EQ(KeypadCode(329, false, false, true), 388);  // Ctrl-PgUp: own code
  EXPECT_EQ(KeypadCode(339, true, true, true), 419);    // Alt first
  EXPECT_EQ(FunctionKeyCode(5, false, false, true), 354);
  EXPECT_EQ(FunctionKeyCode(5, false, true, false), 364);
  EXPECT_EQ(FunctionKeyCode(10, true, false, false), 349);
  EXPECT_EQ(AltCharCode('!'), 0);
}

}  // namespace
}  // namespace refshift
