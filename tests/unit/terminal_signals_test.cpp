// The terminal's signal handlers given back: each signal gets its old action
// again when the backend stops, unless someone has put another handler in
// place since, which stays.
#include "platform/terminal_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace refshift {
namespace {

void Other(int) {}
void Earlier(int) {}

void Set(int sig, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(sig, &sa, nullptr), 0);
}

void (*HandlerOf(int sig))(int) {
  struct sigaction now;
  sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

TEST(TerminalSignalsTest, OldHandlersComeBackOnlyWhereOursIsStillInPlace) {
  Set(SIGUSR1, Earlier);
  Set(SIGUSR2, Earlier);
  Set(SIGPIPE, SIG_DFL);
  Set(SIGXFSZ, SIG_DFL);
  {
    TerminalSignals signals;
    signals.Install();
    EXPECT_NE(HandlerOf(SIGUSR1), Earlier);
    EXPECT_EQ(HandlerOf(SIGPIPE), SIG_IGN);
    // Someone else's handlers, put in place while the program ran.
    Set(SIGUSR2, Other);
    Set(SIGXFSZ, Other);
    signals.Restore();
  }
  EXPECT_EQ(HandlerOf(SIGUSR1), Earlier);
  EXPECT_EQ(HandlerOf(SIGUSR2), Other);
  EXPECT_EQ(HandlerOf(SIGPIPE), SIG_DFL);
  EXPECT_EQ(HandlerOf(SIGXFSZ), Other);
  for (int sig : {SIGUSR1, SIGUSR2, SIGPIPE, SIGXFSZ}) Set(sig, SIG_DFL);
}

}  // namespace
}  // namespace refshift
