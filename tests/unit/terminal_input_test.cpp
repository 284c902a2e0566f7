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
  void Start(bool mouse) { input_.Start(pipe_[0], KeyDecoderOptions{}, mouse); }
  void Send(std::string_view bytes) {
    ASSERT_EQ(write(pipe_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::vector<KeyCode> Keys() {
    std::vector<KeyCode> keys;
    std::uint16_t code;
    while (input_.PopKey(code)) keys.push_back(code);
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
  EXPECT_TRUE(input_.HasKeys());
  EXPECT_EQ(Keys(), (std::vector<KeyCode>{'a', 'b', key::kEnter, key::kUp}));
  EXPECT_FALSE(input_.HasKeys());
  EXPECT_FALSE(input_.Read(0));

  Send("xy");
  EXPECT_TRUE(input_.Read(0));
  input_.FlushKeys();
  EXPECT_TRUE(Keys().empty());
}

TEST_F(TerminalInputTest, CtrlCIsABreakKeptUntilItIsTaken) {
  Start(false);
  Send("\x03");
  EXPECT_TRUE(input_.Read(0));
  EXPECT_FALSE(input_.HasKeys());
  EXPECT_TRUE(input_.BreakPending());
  EXPECT_TRUE(input_.TakeBreak());
  EXPECT_FALSE(input_.BreakPending());
  EXPECT_FALSE(input_.TakeBreak());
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
  EXPECT_TRUE(input_.Mouse().Held(kLeftButton));
  EXPECT_EQ(input_.Mouse().Column(), 10);
  EXPECT_EQ(input_.Mouse().Row(), 5);
  EXPECT_FALSE(input_.HasKeys());

  Start(false);
  Send("\x1b[<0;10;5M");
  EXPECT_FALSE(input_.Read(0));
  EXPECT_FALSE(input_.Mouse().Held(kLeftButton));
  EXPECT_FALSE(input_.HasKeys());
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
