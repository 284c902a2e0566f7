/*
 * Checks how KeyDecoder turns the bytes a terminal sends into key, break and mouse events, and how
 * the key table functions combine a key with its modifiers. Time is passed in as plain millisecond
 * numbers, so timeouts are tested without a clock or a sleep. Decode hands a fresh decoder the
 * bytes in one read and then lets the timeout pass; Keys flattens the events to ints that are easy
 * to compare. Tests about split reads, late bytes or held buttons drive Feed and Expire by hand on
 * one decoder, because there the state kept between calls is what matters.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace refshift {
namespace {

using Events = std::vector<InputEvent>;

// Everything the bytes give when they arrive in one read and nothing follows.
Events Decode(std::string_view bytes, KeyDecoderOptions options = {}) {
  // A new decoder for each call keeps held mouse buttons and unfinished sequences of one case out
  // of the next.
  KeyDecoder d(options);
  Events out;
  d.Feed(bytes, 1000, out);
  // This falls exactly on the deadline set by the Feed above and settles bytes that could still
  // have grown: a lone ESC becomes the Esc key, a bare CSI M becomes Ctrl-Delete. Without it such
  // input would give no event here.
  d.Expire(1000 + KeyDecoder::kEscapeTimeoutMs, out);
  // Once the time is up nothing may be left waiting, whatever the input was. A held mouse button
  // does not count as waiting: the case "x10 right at 80,25" ends with its button down and still
  // has to pass here.
  EXPECT_FALSE(d.Pending());
  return out;
}

// Gives one number per event, in order: the code of a key, -1 for a break, -2 for any other kind.
// An unexpected event of another kind thus still makes a key comparison fail, but its details are
// lost, which is why the mouse tests compare whole events.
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
  // A std::string and not a pointer, so that a case can hold a NUL byte; the Ctrl-@ case needs
  // that.
  std::string bytes;
  int code;
};

// Each case must give exactly one event, a key with the given code. An additional event fails the
// comparison just as a missing one does, so leftovers of a half-understood sequence are noticed.
void ExpectKeys(const std::vector<KeyCase>& cases, KeyDecoderOptions options = {}) {
  for (const KeyCase& c : cases) {
    // With an int in the braces this is a list of one element holding the code, not a list of that
    // many elements.
    EXPECT_EQ(Keys(Decode(c.bytes, options)), std::vector<int>{c.code})
        << c.terminal << " bytes " << testing::PrintToString(c.bytes);
  }
}

// What each terminal sends for a key, written from the terminals' own
// documentation and key tables (xterm's control sequences, rxvt-unicode's
// key table, st's key table, the terminfo entries of GNU screen, tmux and
// the Linux console), and checked against the terminals themselves where
// they run here. Independent of the decoder's table on purpose: a row of
// either that is wrong shows up as a difference.
struct Sent {
  const char* key;
  std::string bytes;
  int code;
};

// The keys of one terminal in one mode. The mode is just text for the failure message: the decoder
// is told nothing but the options, so the same options have to work for the sequences of both
// keypad modes. A terminal appears once per mode.
struct TerminalKeys {
  const char* terminal;
  const char* mode;
  KeyDecoderOptions options;
  std::vector<Sent> keys;
};

// The xterm-style modifier forms that xterm, st and tmux share.
std::vector<Sent> XtermModifiedKeys() {
  // The last parameter is 1 plus the sum of the modifiers held: Shift 1, Alt 2, Ctrl 4, Meta 8. So
  // 6 is 1+1+4, Ctrl-Shift, and 7 is 1+2+4, Ctrl-Alt. Where no code exists for a pair, one
  // modifier is kept: Shift beats Ctrl, and Alt beats Ctrl. Keys that end in a letter carry a 1 in
  // front as filler, while keys that end in a tilde carry their own number there, as in 15;2 for
  // Shift-F5.
  return {
      {"Shift-Up", "\x1b[1;2A", key::kShiftUp},
      {"Alt-Up", "\x1b[1;3A", key::kAltUp},
      {"Ctrl-Up", "\x1b[1;5A", key::kCtrlUp},
      {"Ctrl-Down", "\x1b[1;5B", key::kCtrlDown},
      {"Ctrl-Right", "\x1b[1;5C", key::kCtrlRight},
      {"Ctrl-Left", "\x1b[1;5D", key::kCtrlLeft},
      {"Ctrl-Shift-Left (Shift wins)", "\x1b[1;6D", key::kShiftLeft},
      {"Ctrl-Alt-Left (Alt wins)", "\x1b[1;7D", key::kAltLeft},
      {"Shift-Home", "\x1b[1;2H", key::kShiftHome},
      {"Alt-Home", "\x1b[1;3H", key::kAltHome},
      {"Ctrl-Home", "\x1b[1;5H", key::kCtrlHome},
      {"Shift-End", "\x1b[1;2F", key::kShiftEnd},
      {"Ctrl-End", "\x1b[1;5F", key::kCtrlEnd},
      {"Shift-Insert", "\x1b[2;2~", key::kShiftIns},
      {"Ctrl-Insert", "\x1b[2;5~", key::kCtrlIns},
      {"Shift-Delete", "\x1b[3;2~", key::kShiftDel},
      {"Ctrl-Delete", "\x1b[3;5~", key::kCtrlDel},
      {"Alt-PgUp", "\x1b[5;3~", key::kAltPgUp},
      {"Ctrl-PgUp", "\x1b[5;5~", key::kCtrlPgUp},
      {"Ctrl-PgDn", "\x1b[6;5~", key::kCtrlPgDn},
      {"Shift-F1", "\x1b[1;2P", key::kShiftF1},
      {"Alt-F1", "\x1b[1;3P", key::kAltF1},
      {"Ctrl-F1", "\x1b[1;5P", key::kCtrlF1},
      {"Shift-F4", "\x1b[1;2S", key::kShiftF4},
      {"Shift-F5", "\x1b[15;2~", key::kShiftF5},
      {"Alt-F5", "\x1b[15;3~", key::kAltF5},
      {"Ctrl-F5", "\x1b[15;5~", key::kCtrlF5},
      {"Meta-F5 (as Alt)", "\x1b[15;9~", key::kAltF5},
      {"Shift-F10", "\x1b[21;2~", key::kShiftF10},
      {"Alt-F10", "\x1b[21;3~", key::kAltF10},
      {"Ctrl-F10", "\x1b[21;5~", key::kCtrlF10},
      {"Shift-F12", "\x1b[24;2~", key::kShiftF12},
      {"Ctrl-F12", "\x1b[24;5~", key::kCtrlF12},
  };
}

// F5 to F12 as the VT220-style keys that every terminal here but the
// Linux console (for F11 and F12, and rxvt) sends alike.
std::vector<Sent> Vt220FunctionKeys() {
  // The numbers have gaps, with no 16 and no 22, so a code can't be worked out by counting up from
  // F5.
  return {
      {"F5", "\x1b[15~", key::kF5},   {"F6", "\x1b[17~", key::kF6},
      {"F7", "\x1b[18~", key::kF7},   {"F8", "\x1b[19~", key::kF8},
      {"F9", "\x1b[20~", key::kF9},   {"F10", "\x1b[21~", key::kF10},
      {"F11", "\x1b[23~", key::kF11}, {"F12", "\x1b[24~", key::kF12},
  };
}

// Takes the first list by value, so the caller's list is untouched and the rows of b go behind
// those of a. Duplicates are kept; a sequence listed twice is simply checked twice.
std::vector<Sent> Join(std::vector<Sent> a, const std::vector<Sent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<TerminalKeys> TerminalTables() {
  // The default options, which read CSI 23~ as F11 and CSI 24~ as F12.
  const KeyDecoderOptions plain{};
  KeyDecoderOptions shiftedF{};
  // With this set the same numbers mean shifted keys: CSI 23~ is Shift-F1 and CSI 24~ is Shift-F2.
  // The two readings exclude each other, so a table whose terminal counts this way must use these
  // options, and F11 and F12 have no row in it.
  shiftedF.shiftedFunctionKeys = true;
  // Rows repeat between tables on purpose, since each table has to hold by itself. Some
  // differences are easy to misread. In the rxvt-unicode rows a small final letter after CSI means
  // Shift and after ESC O means Ctrl, and the suffixes $, ^ and @ stand for Shift, Ctrl and both.
  // An additional ESC in front of a sequence makes the key an Alt key. In st the same key may have
  // quite different bytes in its two modes: Home is CSI H or CSI 1~.
  return {
      {"xterm", "keypad-transmit off", plain,
       Join(Join(
                {
                    {"Up", "\x1b[A", key::kUp},
                    {"Down", "\x1b[B", key::kDown},
                    {"Right", "\x1b[C", key::kRight},
                    {"Left", "\x1b[D", key::kLeft},
                    {"Home", "\x1b[H", key::kHome},
                    {"End", "\x1b[F", key::kEnd},
                    {"Insert", "\x1b[2~", key::kIns},
                    {"Delete", "\x1b[3~", key::kDel},
                    {"PgUp", "\x1b[5~", key::kPgUp},
                    {"PgDn", "\x1b[6~", key::kPgDn},
                    {"keypad 5", "\x1b[E", key::kCentre},
                    {"F1", "\x1bOP", key::kF1},
                    {"F2", "\x1bOQ", key::kF2},
                    {"F3", "\x1bOR", key::kF3},
                    {"F4", "\x1bOS", key::kF4},
                    {"Shift-Tab", "\x1b[Z", key::kShiftTab},
                    {"Enter", "\r", key::kEnter},
                    {"Backspace", "\x7f", key::kBackspace},
                    {"Alt-a (metaSendsEscape)",
                     "\x1b"
                     "a",
                     key::kAltA},
                    {"Ctrl-a (modifyOtherKeys)", "\x1b[27;5;97~", key::kCtrlA},
                    {"Alt-t (modifyOtherKeys)", "\x1b[27;3;116~", key::kAltT},
                },
                Vt220FunctionKeys()),
            XtermModifiedKeys())},
      {"xterm",
       "keypad-transmit on",
       plain,
       {
           {"Up", "\x1bOA", key::kUp},
           {"Down", "\x1bOB", key::kDown},
           {"Right", "\x1bOC", key::kRight},
           {"Left", "\x1bOD", key::kLeft},
           {"Home", "\x1bOH", key::kHome},
           {"End", "\x1bOF", key::kEnd},
           {"keypad 5", "\x1bOE", key::kCentre},
           {"keypad Enter", "\x1bOM", key::kEnter},
           {"keypad *", "\x1bOj", '*'},
           {"keypad +", "\x1bOk", '+'},
           {"keypad -", "\x1bOm", '-'},
           {"keypad /", "\x1bOo", '/'},
           {"keypad =", "\x1bOX", '='},
           {"Insert", "\x1b[2~", key::kIns},
           {"Delete", "\x1b[3~", key::kDel},
           {"Ctrl-Up", "\x1b[1;5A", key::kCtrlUp},
           {"Ctrl-Up (modifyCursorKeys 0)", "\x1bO5A", key::kCtrlUp},
           {"Shift-F1 (modifyFunctionKeys 0)", "\x1bO2P", key::kShiftF1},
       }},
      {"rxvt-unicode",
       "keypad-transmit off",
       shiftedF,
       {
           {"Up", "\x1b[A", key::kUp},
           {"Left", "\x1b[D", key::kLeft},
           {"Up (cursor keys in application mode)", "\x1bOA", key::kUp},
           {"Home", "\x1b[7~", key::kHome},
           {"End", "\x1b[8~", key::kEnd},
           {"Insert", "\x1b[2~", key::kIns},
           {"Delete", "\x1b[3~", key::kDel},
           {"PgUp", "\x1b[5~", key::kPgUp},
           {"PgDn", "\x1b[6~", key::kPgDn},
           {"Shift-Up", "\x1b[a", key::kShiftUp},
           {"Shift-Down", "\x1b[b", key::kShiftDown},
           {"Shift-Right", "\x1b[c", key::kShiftRight},
           {"Shift-Left", "\x1b[d", key::kShiftLeft},
           {"Ctrl-Up", "\x1bOa", key::kCtrlUp},
           {"Ctrl-Down", "\x1bOb", key::kCtrlDown},
           {"Ctrl-Right", "\x1bOc", key::kCtrlRight},
           {"Ctrl-Left", "\x1bOd", key::kCtrlLeft},
           {"Alt-Up", "\x1b\x1b[A", key::kAltUp},
           {"Alt-Up (cursor keys in application mode)", "\x1b\x1bOA", key::kAltUp},
           {"Shift-Home", "\x1b[7$", key::kShiftHome},
           {"Ctrl-Home", "\x1b[7^", key::kCtrlHome},
           {"Ctrl-Shift-Home (Shift wins)", "\x1b[7@", key::kShiftHome},
           {"Shift-End", "\x1b[8$", key::kShiftEnd},
           {"Ctrl-End", "\x1b[8^", key::kCtrlEnd},
           {"Shift-Insert", "\x1b[2$", key::kShiftIns},
           {"Ctrl-Insert", "\x1b[2^", key::kCtrlIns},
           {"Shift-Delete", "\x1b[3$", key::kShiftDel},
           {"Ctrl-Delete", "\x1b[3^", key::kCtrlDel},
           {"Ctrl-PgUp", "\x1b[5^", key::kCtrlPgUp},
           {"Ctrl-PgDn", "\x1b[6^", key::kCtrlPgDn},
           {"Alt-Home", "\x1b\x1b[7~", key::kAltHome},
           {"F1", "\x1b[11~", key::kF1},
           {"F2", "\x1b[12~", key::kF2},
           {"F3", "\x1b[13~", key::kF3},
           {"F4", "\x1b[14~", key::kF4},
           {"F5", "\x1b[15~", key::kF5},
           {"F10", "\x1b[21~", key::kF10},
           {"Shift-F1", "\x1b[23~", key::kShiftF1},
           {"Shift-F2", "\x1b[24~", key::kShiftF2},
           {"Shift-F3", "\x1b[25~", key::kShiftF3},
           {"Shift-F4", "\x1b[26~", key::kShiftF4},
           {"Shift-F5", "\x1b[28~", key::kShiftF5},
           {"Shift-F6", "\x1b[29~", key::kShiftF6},
           {"Shift-F7", "\x1b[31~", key::kShiftF7},
           {"Shift-F8", "\x1b[32~", key::kShiftF8},
           {"Shift-F9", "\x1b[33~", key::kShiftF9},
           {"Shift-F10", "\x1b[34~", key::kShiftF10},
           {"Ctrl-F1", "\x1b[11^", key::kCtrlF1},
           {"Ctrl-F5", "\x1b[15^", key::kCtrlF5},
           {"Ctrl-Shift-F5 (Shift wins)", "\x1b[28^", key::kShiftF5},
           {"Shift-F5 with its own suffix", "\x1b[15@", key::kShiftF5},
           {"Alt-F5", "\x1b\x1b[15~", key::kAltF5},
           {"Shift-Tab", "\x1b[Z", key::kShiftTab},
       }},
      {"rxvt-unicode",
       "keypad-transmit on, Num Lock off",
       shiftedF,
       {
           {"keypad Insert", "\x1bOp", key::kIns},
           {"keypad End", "\x1bOq", key::kEnd},
           {"keypad Down", "\x1bOr", key::kDown},
           {"keypad PgDn", "\x1bOs", key::kPgDn},
           {"keypad Left", "\x1bOt", key::kLeft},
           {"keypad 5", "\x1bOu", key::kCentre},
           {"keypad Right", "\x1bOv", key::kRight},
           {"keypad Home", "\x1bOw", key::kHome},
           {"keypad Up", "\x1bOx", key::kUp},
           {"keypad PgUp", "\x1bOy", key::kPgUp},
           {"keypad Delete", "\x1bOn", key::kDel},
           {"keypad Enter", "\x1bOM", key::kEnter},
           {"keypad +", "\x1bOk", '+'},
           {"Alt and keypad Home", "\x1b\x1bOw", key::kAltHome},
           {"Home", "\x1b[7~", key::kHome},
           {"Up", "\x1b[A", key::kUp},
       }},
      {"st",
       "keypad-transmit off",
       plain,
       {
           {"Up", "\x1b[A", key::kUp},
           {"Left", "\x1b[D", key::kLeft},
           {"Home", "\x1b[H", key::kHome},
           {"End", "\x1b[4~", key::kEnd},
           {"Insert", "\x1b[4h", key::kIns},
           {"Delete", "\x1b[P", key::kDel},
           {"PgUp", "\x1b[5~", key::kPgUp},
           {"PgDn", "\x1b[6~", key::kPgDn},
           {"Shift-Insert (when not bound to paste)", "\x1b[4l", key::kShiftIns},
           {"Ctrl-Insert", "\x1b[L", key::kCtrlIns},
           {"Shift-Delete", "\x1b[2K", key::kShiftDel},
           {"Ctrl-Delete", "\x1b[M", key::kCtrlDel},
           {"Shift-Home", "\x1b[2J", key::kShiftHome},
           {"Shift-End", "\x1b[K", key::kShiftEnd},
           {"Ctrl-End", "\x1b[J", key::kCtrlEnd},
           {"keypad 5", "\x1b[E", key::kCentre},
           {"keypad Insert", "\x1b[4h", key::kIns},
           {"keypad Delete", "\x1b[P", key::kDel},
           {"F1", "\x1bOP", key::kF1},
           {"F4", "\x1bOS", key::kF4},
           {"F5", "\x1b[15~", key::kF5},
           {"F11", "\x1b[23~", key::kF11},
           {"Shift-F1", "\x1b[1;2P", key::kShiftF1},
           {"Ctrl-F1", "\x1b[1;5P", key::kCtrlF1},
           {"Shift-Up", "\x1b[1;2A", key::kShiftUp},
           {"Ctrl-Up", "\x1b[1;5A", key::kCtrlUp},
           {"Alt-Up", "\x1b[1;3A", key::kAltUp},
           {"Shift-Tab", "\x1b[Z", key::kShiftTab},
       }},
      {"st", "keypad-transmit on", plain,
       Join(
           {
               {"Up", "\x1bOA", key::kUp},
               {"Left", "\x1bOD", key::kLeft},
               {"Home", "\x1b[1~", key::kHome},
               {"End", "\x1b[4~", key::kEnd},
               {"Insert", "\x1b[2~", key::kIns},
               {"Delete", "\x1b[3~", key::kDel},
               {"keypad 5", "\x1b[E", key::kCentre},
               {"F1", "\x1bOP", key::kF1},
           },
           Join(Vt220FunctionKeys(), XtermModifiedKeys()))},
      {"GNU screen", "keypad-transmit on", plain,
       Join(
           {
               {"Up", "\x1bOA", key::kUp},
               {"Down", "\x1bOB", key::kDown},
               {"Right", "\x1bOC", key::kRight},
               {"Left", "\x1bOD", key::kLeft},
               {"Home", "\x1b[1~", key::kHome},
               {"End", "\x1b[4~", key::kEnd},
               {"Insert", "\x1b[2~", key::kIns},
               {"Delete", "\x1b[3~", key::kDel},
               {"PgUp", "\x1b[5~", key::kPgUp},
               {"PgDn", "\x1b[6~", key::kPgDn},
               {"F1", "\x1bOP", key::kF1},
               {"F2", "\x1bOQ", key::kF2},
               {"F3", "\x1bOR", key::kF3},
               {"F4", "\x1bOS", key::kF4},
               {"Shift-Tab", "\x1b[Z", key::kShiftTab},
           },
           Vt220FunctionKeys())},
      {"GNU screen",
       "keypad-transmit off",
       plain,
       {
           {"Up", "\x1b[A", key::kUp},
           {"Left", "\x1b[D", key::kLeft},
           {"Home", "\x1b[1~", key::kHome},
           {"F1 (as the terminal below sends it)", "\x1b[11~", key::kF1},
           {"F4 (as the terminal below sends it)", "\x1b[14~", key::kF4},
       }},
      {"tmux", "keypad-transmit on", plain,
       Join(
           {
               {"Up", "\x1bOA", key::kUp},
               {"Left", "\x1bOD", key::kLeft},
               {"Home", "\x1b[1~", key::kHome},
               {"End", "\x1b[4~", key::kEnd},
               {"Insert", "\x1b[2~", key::kIns},
               {"Delete", "\x1b[3~", key::kDel},
               {"F1", "\x1bOP", key::kF1},
               {"Shift-Tab", "\x1b[Z", key::kShiftTab},
               {"Alt-Up (ESC prefix)", "\x1b\x1b[A", key::kAltUp},
               {"Alt-F1 (ESC prefix)", "\x1b\x1bOP", key::kAltF1},
           },
           Join(Vt220FunctionKeys(), XtermModifiedKeys()))},
      {"tmux",
       "keypad-transmit off",
       plain,
       {
           {"Up", "\x1b[A", key::kUp},
           {"Right", "\x1b[C", key::kRight},
           {"Home", "\x1b[1~", key::kHome},
           {"End", "\x1b[4~", key::kEnd},
       }},
      {"Linux console",
       "keypad-transmit off (its terminfo has none)",
       shiftedF,
       {
           {"Up", "\x1b[A", key::kUp},
           {"Down", "\x1b[B", key::kDown},
           {"Right", "\x1b[C", key::kRight},
           {"Left", "\x1b[D", key::kLeft},
           {"Home", "\x1b[1~", key::kHome},
           {"Insert", "\x1b[2~", key::kIns},
           {"Delete", "\x1b[3~", key::kDel},
           {"End", "\x1b[4~", key::kEnd},
           {"PgUp", "\x1b[5~", key::kPgUp},
           {"PgDn", "\x1b[6~", key::kPgDn},
           {"keypad 5", "\x1b[G", key::kCentre},
           {"F1", "\x1b[[A", key::kF1},
           {"F2", "\x1b[[B", key::kF2},
           {"F3", "\x1b[[C", key::kF3},
           {"F4", "\x1b[[D", key::kF4},
           {"F5", "\x1b[[E", key::kF5},
           {"F6", "\x1b[17~", key::kF6},
           {"F10", "\x1b[21~", key::kF10},
           {"Shift-F1", "\x1b[23~", key::kShiftF1},
           {"Shift-F2", "\x1b[24~", key::kShiftF2},
           {"Shift-F3", "\x1b[25~", key::kShiftF3},
           {"Shift-F5", "\x1b[28~", key::kShiftF5},
           {"Shift-F10", "\x1b[34~", key::kShiftF10},
           {"Up (cursor keys in application mode)", "\x1bOA", key::kUp},
       }},
  };
}

// Uses EXPECT and not ASSERT, so one wrong row doesn't hide those after it; the message names
// terminal, mode, key and bytes, since a line number would point at the loop and not at the row.
TEST(KeyDecoder, WhatEachTerminalSends) {
  for (const TerminalKeys& t : TerminalTables()) {
    for (const Sent& k : t.keys) {
      EXPECT_EQ(Keys(Decode(k.bytes, t.options)), std::vector<int>{k.code})
          << t.terminal << ", " << t.mode << ": " << k.key << " sends "
          << testing::PrintToString(k.bytes);
    }
  }
}

// A bare CSI P is Delete (st without keypad-transmit mode) unless the
// terminal's F1 sends it; CSI P with parameters is always F1 with them.
TEST(KeyDecoder, BareCsiPIsDeleteOrTheTerminalsF1) {
  // Changes one option from its default, so the pairs of checks below differ in nothing else.
  KeyDecoderOptions f1{};
  f1.csiPIsF1 = true;
  EXPECT_EQ(Keys(Decode("\x1b[P")), std::vector<int>{key::kDel});
  EXPECT_EQ(Keys(Decode("\x1b[P", f1)), std::vector<int>{key::kF1});
  // The ESC in front adds Alt to what the bare form means under the default options, Delete, and
  // so gives Alt-Delete.
  EXPECT_EQ(Keys(Decode("\x1b\x1b[P")), std::vector<int>{key::kAltDel});
  EXPECT_EQ(Keys(Decode("\x1b[1;2P")), std::vector<int>{key::kShiftF1});
  EXPECT_EQ(Keys(Decode("\x1b[1;2P", f1)), std::vector<int>{key::kShiftF1});
  // The other forms of st's editing keys take exactly their parameter.
  EXPECT_EQ(Keys(Decode("\x1b[3h")), std::vector<int>{});
  // Here the 4 is right but a second parameter follows, and that too must give nothing instead of
  // Insert.
  EXPECT_EQ(Keys(Decode("\x1b[4;5h")), std::vector<int>{});
  // CSI J and CSI 2J are Ctrl-End and Shift-Home in st's table; a 1 belongs to neither.
  EXPECT_EQ(Keys(Decode("\x1b[1J")), std::vector<int>{});
}

// st's Ctrl-Delete without keypad-transmit mode is CSI M, the start of an
// X10 mouse report: alone once its time is up it is the key, with the
// report's bytes in the same read it is the report.
TEST(KeyDecoder, CsiMAloneIsCtrlDeleteAndWithItsBytesAMouseReport) {
  EXPECT_EQ(Keys(Decode("\x1b[M")), std::vector<int>{key::kCtrlDel});
  // Each of the three bytes after CSI M is a value plus 32. The space is 0, the left button, and
  // each exclamation mark is 33-32=1, so this is a left press at column 1, row 1.
  EXPECT_EQ(Decode("\x1b[M !!"), Events{InputEvent::Mouse(1, 1, 1)});
  KeyDecoder d;
  Events out;
  d.Feed("\x1b[M", 1000, out);
  // Nothing may come out yet: reporting Ctrl-Delete at once would turn the three bytes of a split
  // mouse report into typed characters.
  EXPECT_TRUE(out.empty());
  d.Feed(" !!", 1010, out);
  EXPECT_EQ(out, Events{InputEvent::Mouse(1, 1, 1)});
}

TEST(KeyDecoder, CharactersAndControls) {
  // Some controls share a key: CR and LF are both Enter, 7F and 08 are both Backspace, and 09 is
  // Tab, so Ctrl-J, Ctrl-H and Ctrl-I can't be told from these. The NUL is built with a count
  // because a plain literal would end before it and give an empty string. The UTF-8 rows expect
  // the CP437 code of the character, one event for two or three bytes.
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
  // Some literals are split in two because a hex escape takes in as many hex digits as follow:
  // written in one piece, ESC and "a" would be read as the single number 1BA. Letters such as q or
  // T are no hex digits and need no split. Small and capital letters give the same Alt key, as the
  // two rows for t show.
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
  // Sets the first two options by position, so a change in the order of the fields changes what
  // this test checks. The result is a decoder that reads a high byte as Alt or as an introducer,
  // not as text.
  const KeyDecoderOptions meta{false, false};
  // A byte with its top bit set is the key with 0x80 added: F4 is 74, the letter t, plus 80, and
  // B1 is 31, the digit 1, plus 80. The bytes 9B and 8F are the one-byte forms of ESC [ and ESC O,
  // so what follows them is read as the rest of a sequence.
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

// Byte 03 comes out as a break, -1 here, and keeps its place between the keys around it. The ESC
// waiting before it is dropped and not reported as Esc, so ESC followed by 03 gives one event.
TEST(KeyDecoder, BreakKeyIsAnEventOfItsOwn) {
  EXPECT_EQ(Keys(Decode("a\x03z")), (std::vector<int>{'a', -1, 'z'}));
  EXPECT_EQ(Keys(Decode("\x1b\x03")), (std::vector<int>{-1}));
  // A break in the middle of a sequence cuts it off but is not lost.
  EXPECT_EQ(Keys(Decode("\x1b[1;\x03")), (std::vector<int>{-1}));
}

// Pins down both sides of the deadline: one millisecond before it nothing happens, and exactly on
// it the Esc key is reported. Until then the ESC may still be the start of a sequence.
TEST(KeyDecoder, LoneEscWaitsForItsTime) {
  KeyDecoder d;
  Events out;
  d.Feed("\x1b", 1000, out);
  EXPECT_TRUE(out.empty());
  // ASSERT stops the test here, since the deadline read next has a meaning just while something is
  // pending.
  ASSERT_TRUE(d.Pending());
  EXPECT_EQ(d.Deadline(), 1000u + KeyDecoder::kEscapeTimeoutMs);
  d.Expire(1000 + KeyDecoder::kEscapeTimeoutMs - 1, out);
  EXPECT_TRUE(out.empty());
  d.Expire(1000 + KeyDecoder::kEscapeTimeoutMs, out);
  EXPECT_EQ(Keys(out), std::vector<int>{key::kEsc});
  EXPECT_FALSE(d.Pending());
}

// The gaps are 10, 30 and 40 ms, while the whole sequence takes 80. kEscapeTimeoutMs must
// therefore leave room for a gap of 40 ms; a shorter timeout would cut Ctrl-Left into pieces.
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

// Feed has to compare the time itself before it takes new bytes. If it relied on Expire being
// called, the x arriving 200 ms later would join the waiting ESC and become Alt-X.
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
  // A second ESC can be the start of a prefixed sequence, as in Alt-Up, so both have to wait. When
  // nothing follows, each is an Esc key of its own.
  EXPECT_EQ(Keys(Decode("\x1b\x1b")), (std::vector<int>{key::kEsc, key::kEsc}));
  // With an ordinary character behind them the first ESC stands alone and the second one binds to
  // the x.
  EXPECT_EQ(Keys(Decode("\x1b\x1bx")), (std::vector<int>{key::kEsc, key::kAltX}));
}

TEST(KeyDecoder, GarbageNeverLeaksAsCharacters) {
  // Well-formed sequences that mean no key, terminal replies, the start mark of a bracketed paste,
  // sideways wheel reports, Alt with a character that has no Alt key, and sequences that stop in
  // the middle. The last sort ends through the Expire in Decode, and its bytes must not come out
  // as text then either.
  const std::string garbage[] = {
      "\x1b[99~",      "\x1b[?1;2c",     "\x1b[200~", "\x1b[1;5Y",
      "\x1b[>0;95;0c", "\x1bOz",         "\x1b[[Z",   "\x1b[12;34;56;78;90q",
      "\x1b[1 q",      "\x1b[<66;10;5M", "\x1b[Mb!!", "\x1b\xC3\xA9",
      "\x1b\xC3",      "\x1b[<0;1",
  };
  // Checks the raw events and not Keys; the list must be empty, so a mouse event or a break would
  // fail as well.
  for (const std::string& g : garbage) EXPECT_TRUE(Decode(g).empty()) << testing::PrintToString(g);
  // What follows garbage is decoded normally.
  EXPECT_EQ(Keys(Decode("\x1b[99~x\x1b[Ay")), (std::vector<int>{'x', key::kUp, 'y'}));
}

// Key bytes that are no part of valid UTF-8 (a terminal in a Latin locale,
// a key that sends one Latin byte) are typed text that is not UTF-8: each
// byte is the CP437 character of its code, as the subject's bytes are taken.
// A piece cut off by the end of a read waits for the rest as long as an ESC
// does.
TEST(KeyDecoder, BytesThatAreNoUtf8AreTheirCp437Characters) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  };
  // The byte that breaks a piece is not swallowed: it is decoded afresh, as text, as the start of
  // a key, or as a new lead byte. In the last row the first C3 is given up as 0xC3, and the second
  // C3 joins A9 to make é, which is 0x82. The codes are ints from 0 to 255, so a byte that passed
  // through a signed char would show up as a negative number.
  const Case cases[] = {
      {"a Latin-1 e-acute", "\xE9", {0xE9}},
      {"a Latin byte between letters", "a\xE9t", {'a', 0xE9, 't'}},
      {"a lead byte broken by a letter", "\xC3x", {0xC3, 'x'}},
      {"a lead byte broken by a key", "\xC3\x1b[A", {0xC3, key::kUp}},
      {"two bytes of a three-byte start, then a letter", "\xE2\x94z", {0xE2, 0x94, 'z'}},
      {"lone continuation bytes", "\x80\xBF", {0x80, 0xBF}},
      {"a byte that starts nothing", "\xFE", {0xFE}},
      {"a broken piece, then a valid character", "\xC3\xC3\xA9", {0xC3, 0x82}},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(Decode(c.bytes)), c.keys) << c.name;

  // The same decoder is used for both halves, which also shows that a finished character leaves
  // nothing behind.
  KeyDecoder d;
  Events out;
  d.Feed("\xC3", 1000, out);
  EXPECT_TRUE(out.empty());
  d.Feed("\xA9", 1010, out);  // the rest of it in time: one character
  EXPECT_EQ(Keys(out), std::vector<int>{0x82});
  // Emptied so that the check at the end sees just the event of the second half.
  out.clear();
  // E9 opens a three-byte character, so the decoder can't report it until the time is up.
  d.Feed("\xE9", 2000, out);
  d.Expire(2000 + KeyDecoder::kEscapeTimeoutMs, out);
  EXPECT_EQ(Keys(out), std::vector<int>{0xE9});
}

// Typed characters beyond ASCII: their CP437 code, else the keys of their
// plain form, else the untypable key (never a control code: U+263A has its
// glyph on code 1, yet it is not Ctrl-A).
TEST(KeyDecoder, TypedCharactersBecomeTheirCp437Text) {
  const int u = key::kUntypable;
  // Two characters in one read give two keys: ñ is 0xA4 and é is 0x82.
  EXPECT_EQ(Keys(Decode("\xC3\xB1\xC3\xA9")), (std::vector<int>{0xA4, 0x82}));
  // U+0144 is not in CP437, and its plain form is the single letter n. One letter can't be taken
  // in part, so it comes without the marks.
  EXPECT_EQ(Keys(Decode("\xC5\x84")), std::vector<int>{'n'});
  // A plain form of several characters comes between two marks, so that a
  // text field can take it whole or not at all.
  const int start = key::kPlainFormStart, stop = key::kPlainFormEnd;
  EXPECT_EQ(Keys(Decode("\xC5\x93")), (std::vector<int>{start, 'o', 'e', stop}));
  EXPECT_EQ(Keys(Decode("\xE2\x82\xAC")), (std::vector<int>{start, 'E', 'U', 'R', stop}));
  EXPECT_EQ(Keys(Decode("\xC2\xAD")), std::vector<int>{});  // soft hyphen: left out
  // A character with neither a CP437 code nor a plain form gives one untypable key for all its
  // four bytes, not one for each byte.
  EXPECT_EQ(Keys(Decode("\xF0\x9F\x98\x80")), std::vector<int>{u});
  EXPECT_EQ(Keys(Decode("\xE2\x98\xBA")), std::vector<int>{u});
}

// The 200 digits come in two reads, so the decoder has to remember between calls that it is inside
// a sequence it is throwing away; otherwise the second hundred would appear as typed digits.
// Dropping ends at the tilde, and the q after it is a normal key again. No integer type could hold
// such a parameter either.
TEST(KeyDecoder, OverlongSequenceIsDroppedToItsEnd) {
  KeyDecoder d;
  Events out;
  const std::string digits(200, '1');
  d.Feed("\x1b[" + digits.substr(0, 100), 1000, out);
  d.Feed(digits.substr(100) + "~q", 1001, out);
  EXPECT_EQ(Keys(out), std::vector<int>{'q'});
}

// Expects whole events, since button state and position have to match too. The first number of a
// Mouse event is the set of buttons held after the report: left 1, right 2, middle 4, added
// together.
struct MouseCase {
  const char* name;
  std::string bytes;
  Events expected;
};

TEST(KeyDecoder, MouseReports) {
  // The wire numbers differ from the event's: 0 is left, 1 middle and 2 right, plus 4 for Shift,
  // 16 for Ctrl, 32 for motion and 64 for the wheel. So 80 is wheel up with Ctrl, and 69 is
  // 64+4+1, wheel down with Shift. Right then middle pressed gives 2, then 2+4=6; releasing right
  // leaves 4. An SGR release names its button by a small m, while the X10 release, # or 35-32=3,
  // names none and clears the set. In X10 form column 80 is p, 112-32.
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
  // Decode starts each case with no button held, so a case that ends in the middle of a drag can't
  // affect the next.
  for (const MouseCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.expected) << c.name;
}

TEST(KeyDecoder, MouseReportSplitAcrossReads) {
  KeyDecoder d;
  Events out;
  d.Feed("\x1b[M", 1000, out);
  // The space is button 0 and the parenthesis is 40-32=8, the column. The row is still missing, so
  // no event may come yet.
  d.Feed(" (", 1001, out);
  EXPECT_TRUE(out.empty());
  // As the third byte # is a row, 35-32=3; as the first it would be a release. The meaning depends
  // on the position, which the decoder has to keep across the reads.
  d.Feed("#", 1002, out);
  EXPECT_EQ(out, Events{InputEvent::Mouse(1, 8, 3)});
  // No release has come, so the left button still counts as held after the report is finished.
  EXPECT_EQ(d.HeldButtons(), 1);
}

// The three flags are Shift, Alt and Ctrl, in this order, for KeypadCode and FunctionKeyCode
// alike. With all three set Alt wins, in line with the rows of the terminal tables. KeypadCode
// hands back a key it doesn't handle, such as F1, unchanged.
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
  // There is no F13, and 0 says so; a caller has to check for 0 before it reports the key.
  // AltCharCode gives the same 0 for a character without an Alt key.
  EXPECT_EQ(FunctionKeyCode(13, false, false, false), 0);
  EXPECT_EQ(AltCharCode('t'), key::kAltT);
  EXPECT_EQ(AltCharCode('T'), key::kAltT);
  EXPECT_EQ(AltCharCode('!'), 0);
  // Taking the scan code out of a key and building the key from it again must give the same key. A
  // plain character such as a has scan code 0, which tells the two sorts of code apart.
  EXPECT_EQ(ScanKey(ScanCodeOf(key::kCtrlPgUp)), key::kCtrlPgUp);
  EXPECT_EQ(ScanCodeOf('a'), 0);
}

}  // namespace
}  // namespace refshift
