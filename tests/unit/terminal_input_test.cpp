// The terminal's input reader, reading a pipe in place of a terminal: what
// arrives becomes queued keys, mouse reports and a break; a sequence left
// open is resolved by its deadline; a terminal that has gone is a hang-up.
#include "platform/terminal_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string_view>
#include <vector>

#include "platform/key_codes.h"
#include "platform/signals.h"
#include "platform/terminal_signals.h"

namespace refshift {
namespace {

class TerminalInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(pipe_), 0);
    signals_.Install();  // every flag cleared, the wake pipe open
  }
  void TearDown() override {
    signals_.Restore();
    for (int fd : pipe_)
      if (fd >= 0) close(fd);
  }
  void Start(bool mouse, bool escapeBeforeKey = false) {
    TerminalInputOptions options;
    options.mouse = mouse;
    options.escapeBeforeKey = escapeBeforeKey;
    input_.Start(pipe_[0], options);
  }
  void Send(std::string_view bytes) {
    ASSERT_EQ(write(pipe_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::vector<KeyCode> Keys() {
    std::vector<KeyCode> keys;
    std::uint16_t code;
    while (input_.Queue().PopKey(code)) keys.push_back(code);
    return keys;
  }

  int pipe_[2] = {-1, -1};
  TerminalSignals signals_;
  TerminalInput input_;
};

TEST_F(TerminalInputTest, KeysAreQueuedInTheOrderTheyCame) {
  Start(false);
  Send("ab\r\x1b[A");
  EXPECT_TRUE(input_.Read(0));
  EXPECT_TRUE(input_.Queue().HasKeys());
  EXPECT_EQ(Keys(), (std::vector<KeyCode>{'a', 'b', key::kEnter, key::kUp}));
  EXPECT_FALSE(input_.Queue().HasKeys());
  EXPECT_FALSE(input_.Read(0));

  Send("xy");
  EXPECT_TRUE(input_.Read(0));
  input_.Queue().FlushKeys();
  EXPECT_TRUE(Keys().empty());
}

TEST_F(TerminalInputTest, CtrlCIsABreakKeptUntilItIsTaken) {
  Start(false);
  Send("\x03");
  EXPECT_TRUE(input_.Read(0));
  EXPECT_FALSE(input_.Queue().HasKeys());
  EXPECT_TRUE(input_.Queue().BreakPending());
  EXPECT_TRUE(input_.Queue().TakeBreak());
  EXPECT_FALSE(input_.Queue().BreakPending());
  EXPECT_FALSE(input_.Queue().TakeBreak());
}

TEST_F(TerminalInputTest, ALoneEscapeBecomesTheEscKeyAtItsDeadline) {
  Start(false);
  Send("\x1b");
  // The first read keeps the byte: it may begin a sequence. The next waits
  // no longer than the deadline, though nothing more comes.
  EXPECT_FALSE(input_.Read(10000));
  EXPECT_TRUE(input_.Read(10000));
  EXPECT_EQ(Keys(), (std::vector<KeyCode>{key::kEsc}));
}

TEST_F(TerminalInputTest, MouseReportsReachTheMouseDriverOnlyWhereTheTerminalHasAMouse) {
  Start(true);
  Send("\x1b[<0;10;5M");
  EXPECT_TRUE(input_.Read(0));
  EXPECT_TRUE(input_.Queue().Mouse().Held(kLeftButton));
  EXPECT_EQ(input_.Queue().Mouse().Column(), 10);
  EXPECT_EQ(input_.Queue().Mouse().Row(), 5);
  EXPECT_FALSE(input_.Queue().HasKeys());

  Start(false);
  Send("\x1b[<0;10;5M");
  EXPECT_FALSE(input_.Read(0));
  EXPECT_FALSE(input_.Queue().Mouse().Held(kLeftButton));
  EXPECT_FALSE(input_.Queue().HasKeys());
}

// GNU screen with mouse reports on holds a lone ESC back until the next key,
// and sends the two in one write: there an ESC before a printable key (other
// than the [ and O that begin sequences) is Esc, then that key.
TEST_F(TerminalInputTest, UnderScreenAnEscapeBeforeAKeyIsEscThenTheKey) {
  struct Case {
    const char* bytes;
    bool escapeBeforeKey;
    std::vector<KeyCode> keys;
  };
  const Case cases[] = {
      {"\x1bv\r", true, {key::kEsc, 'v', key::kEnter}},
      {"\x1bv\r", false, {key::kAltV, key::kEnter}},
      {"a\x1b\x1bq", true, {'a', key::kEsc, key::kEsc, 'q'}},
      {"\x1b[A\x1bOB", true, {key::kUp, key::kDown}},
      {"\x1b \x1b~", true, {key::kEsc, ' ', key::kEsc, '~'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)) +
                 (c.escapeBeforeKey ? " under screen" : ""));
    Start(true, c.escapeBeforeKey);
    Send(c.bytes);
    EXPECT_TRUE(input_.Read(0));
    EXPECT_EQ(Keys(), c.keys);
  }
}

// A screen shown in the middle of a larger terminal: mouse positions count
// from the screen's corner, and a click outside it is not seen.
TEST_F(TerminalInputTest, MousePositionsCountFromTheScreensPlace) {
  Start(true);
  input_.SetPlace({.left = 20, .top = 7, .columns = 80, .rows = 25});
  Send("\x1b[<0;21;8M");
  EXPECT_TRUE(input_.Read(0));
  EXPECT_EQ(input_.Queue().Mouse().Column(), 1);
  EXPECT_EQ(input_.Queue().Mouse().Row(), 1);
  Send("\x1b[<0;21;8m\x1b[<0;5;3M");
  EXPECT_TRUE(input_.Read(0));
  EXPECT_FALSE(input_.Queue().Mouse().Held(kLeftButton));
  EXPECT_EQ(input_.Queue().Mouse().Presses(kLeftButton), 1);
}

TEST_F(TerminalInputTest, ATerminalThatHasGoneIsAHangUp) {
  Start(false);
  Send("q");
  close(pipe_[1]);
  pipe_[1] = -1;
  EXPECT_TRUE(input_.Read(0));
  EXPECT_EQ(TerminatingSignal(), 0);
  EXPECT_EQ(Keys(), (std::vector<KeyCode>{'q'}));
  EXPECT_FALSE(input_.Read(0));
  EXPECT_EQ(TerminatingSignal(), SIGHUP);
  EXPECT_TRUE(SignalNoted());
}

}  // namespace
}  // namespace refshift
