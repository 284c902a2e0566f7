// What a terminal type is taken to do (mouse, GNU screen's rules, cursor
// shapes, the alternate screen, RGB colours), the reading of the terminal's
// answer to the question for its cursor shape, and the sequences that leave
// the full screen.
#include "platform/term_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace refshift {
namespace {

TerminfoFacts XtermFacts() {
  TerminfoFacts f;
  f.kmous = true;
  f.smcup = "\x1b[?1049h";
  f.kf1 = "\x1bOP";
  return f;
}

TEST(TermTypeTest, TraitsByTerminalTypeAndEnvironment) {
  struct Case {
    const char* what;
    std::string term;
    TermEnvironment env;
    TerminfoFacts info;
    bool underScreen, mouse, escapeBeforeKey, clearOnLeave, cursorShapes;
  };
  TerminfoFacts withSs = XtermFacts();
  withSs.ss = "\x1b[%p1%d q";
  TerminfoFacts noAltScreen = XtermFacts();
  noAltScreen.smcup.clear();
  TerminfoFacts bare;  // vt100: no mouse, no shapes
  bare.smcup =
      "\x1b"
      "7";
  const Case cases[] = {
      {"xterm", "xterm-256color", {}, XtermFacts(), false, true, false, false, true},
      {"tmux with Ss", "tmux-256color", {}, withSs, false, true, false, false, true},
      {"urxvt without Ss",
       "rxvt-unicode-256color",
       {},
       XtermFacts(),
       false,
       true,
       false,
       false,
       true},
      {"st", "st-256color", {}, XtermFacts(), false, true, false, false, true},
      {"st itself", "st", {}, XtermFacts(), false, true, false, false, true},
      {"no relative of st", "stv52", {}, bare, false, false, false, false, false},
      {"screen", "screen", {}, XtermFacts(), true, false, false, true, false},
      {"screen.xterm", "screen.xterm-256color", {}, XtermFacts(), true, false, false, true, false},
      {"STY under xterm's name",
       "xterm-256color",
       {"1.pts-0.host", "", ""},
       XtermFacts(),
       true,
       false,
       false,
       true,
       true},
      {"screen, mouse asked for",
       "screen",
       {"", "1", ""},
       XtermFacts(),
       true,
       true,
       true,
       true,
       false},
      {"xterm, mouse refused",
       "xterm-256color",
       {"", "0", ""},
       XtermFacts(),
       false,
       false,
       false,
       false,
       true},
      {"REFSHIFT_MOUSE other than 0 and 1",
       "screen",
       {"", "yes", ""},
       XtermFacts(),
       true,
       false,
       false,
       true,
       false},
      {"Linux console", "linux", {}, XtermFacts(), false, true, false, true, false},
      {"no smcup", "xterm-256color", {}, noAltScreen, false, true, false, true, true},
      {"vt100", "vt100", {}, bare, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TermTraits t = TraitsFor(c.term, c.env, c.info);
    EXPECT_EQ(t.underScreen, c.underScreen);
    EXPECT_EQ(t.mouse, c.mouse);
    EXPECT_EQ(t.escapeBeforeKey, c.escapeBeforeKey);
    EXPECT_EQ(t.clearOnLeave, c.clearOnLeave);
    EXPECT_EQ(t.cursorShapes, c.cursorShapes);
  }
}

TEST(TermTypeTest, F1AndRgbColoursFromTerminfoAndTheEnvironment) {
  TerminfoFacts f = XtermFacts();
  EXPECT_FALSE(TraitsFor("st-256color", {}, f).f1IsCsiP);
  f.kf1 = "\x1b[P";
  EXPECT_TRUE(TraitsFor("st-256color", {}, f).f1IsCsiP);

  EXPECT_FALSE(TraitsFor("xterm-256color", {}, f).rgbColour);
  EXPECT_TRUE(TraitsFor("xterm-256color", {"", "", "truecolor"}, f).rgbColour);
  EXPECT_TRUE(TraitsFor("xterm-256color", {"", "", "24bit"}, f).rgbColour);
  EXPECT_FALSE(TraitsFor("xterm-256color", {"", "", "yes"}, f).rgbColour);
  f.rgb = true;
  EXPECT_TRUE(TraitsFor("xterm-direct", {}, f).rgbColour);
}

// The answers to the shape question are taken out of the keys wherever
// they come, whole or in pieces of any size; what only looks like their
// start is a key.
TEST(TermTypeTest, TheAnswersToTheCursorShapeQuestion) {
  struct Case {
    const char* what;
    std::string bytes;
    bool awaited;  // still, after the bytes
    std::optional<int> shape;
    std::string keys;
  };
  const Case cases[] = {
      {"a steady bar", "\x1bP1$r6 q\x1b\\\x1b[?62;22c", false, 6, ""},
      {"the default", "\x1bP1$r0 q\x1b\\\x1b[?1;2c", false, 0, ""},
      {"0 and 1 swapped", "\x1bP0$r4 q\x1b\\\x1b[?1;2c", false, 4, ""},
      {"not understood", "\x1bP0$r\x1b\\\x1b[?6c", false, std::nullopt, ""},
      {"no shape answer", "\x1b[?64;1;2c", false, std::nullopt, ""},
      {"a shape out of range", "\x1bP1$r9 q\x1b\\\x1b[?6c", false, std::nullopt, ""},
      {"keys before, between and after", "ab\x1bP1$r2 q\x1b\\x\x1b[Ay\x1b[?6cq\x1b[?6c", false, 2,
       "abx\x1b[Ayq\x1b[?6c"},
      {"no device attributes yet", "\x1bP1$r4 q\x1b\\", true, 4, ""},
      {"keys that start as an answer does", "\x1bPx\x1b[1;5A\x1bOP\x1b[?1;2$y", true, std::nullopt,
       "\x1bPx\x1b[1;5A\x1bOP\x1b[?1;2$y"},
      {"an unended answer with a key in it", "\x1bP1$r2\rq", true, std::nullopt, "\x1bP1$r2\rq"},
      {"nothing", "", true, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    for (std::size_t piece = 1; piece <= std::max<std::size_t>(c.bytes.size(), 1); ++piece) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      ShapeReplies replies;
      replies.Expect();
      std::string keys;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece)
        replies.Take(std::string_view(c.bytes).substr(at, piece), keys);
      replies.Release(keys);
      EXPECT_EQ(replies.Awaited(), c.awaited);
      EXPECT_EQ(replies.Shape(), c.shape);
      EXPECT_EQ(keys, c.keys);
    }
  }
  // Held back: the start of an answer, until the next bytes or a release.
  ShapeReplies replies;
  replies.Expect();
  std::string keys;
  replies.Take("a\x1b", keys);
  EXPECT_EQ(keys, "a");
  EXPECT_TRUE(replies.Holding());
  replies.Release(keys);
  EXPECT_EQ(keys, "a\x1b");
  EXPECT_FALSE(replies.Holding());
  // Not asked: nothing is taken out.
  ShapeReplies unasked;
  keys.clear();
  unasked.Take("\x1bP1$r2 q\x1b\\\x1b[?6c", keys);
  EXPECT_EQ(keys, "\x1bP1$r2 q\x1b\\\x1b[?6c");
  EXPECT_EQ(unasked.Shape(), std::nullopt);
  EXPECT_EQ(CursorShapeSequence(0), "\x1b[0 q");
}

TEST(TermTypeTest, TheDirectColourVariantOfATerminalType) {
  EXPECT_EQ(DirectColourVariant("xterm-256color"), "xterm-direct");
  EXPECT_EQ(DirectColourVariant("st-256color"), "st-direct");
  EXPECT_EQ(DirectColourVariant("konsole"), "konsole-direct");
  EXPECT_EQ(DirectColourVariant("rxvt-88color"), "rxvt-direct");
  EXPECT_EQ(DirectColourVariant("xterm-direct"), "");
  EXPECT_EQ(DirectColourVariant(""), "");
  EXPECT_EQ(CursorShapeSequence(6), "\x1b[6 q");
}

// The way out of the full screen, in its order: mouse reports off first (a
// report sent after the alternate screen went would land on the shell's
// line), keypad transmit off before the alternate screen is left, and the
// clear last, where the alternate screen may not have been honoured.
TEST(TermTypeTest, TheSequenceThatLeavesTheFullScreen) {
  const LeaveStrings xterm{"\x1b(B\x1b[m", "\x1b[?12l\x1b[?25h", "\x1b[?1l\x1b>", "\x1b[?1049l",
                           "\x1b[H\x1b[2J"};
  EXPECT_EQ(LeaveSequence(xterm, false),
            "\x1b[?1006l\x1b[?1002l\x1b[?1000l"
            "\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[?1l\x1b>\x1b[?1049l");
  EXPECT_EQ(LeaveSequence(xterm, true),
            "\x1b[?1006l\x1b[?1002l\x1b[?1000l"
            "\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[?1l\x1b>\x1b[?1049l\x1b[H\x1b[2J");
  const LeaveStrings bare{"\x1b[m", "", "", "", "\x1b[H\x1b[J"};
  EXPECT_EQ(LeaveSequence(bare, true), "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[m\x1b[H\x1b[J");
}

}  // namespace
}  // namespace refshift
