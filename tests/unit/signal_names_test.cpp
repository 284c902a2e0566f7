// The line that tells of a signal, and reads that act on a noted signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "platform/signals.h"

namespace refshift {
namespace {

std::string Line(int sig, const char* notWritten, std::size_t size = 256) {
  char buffer[256];
  const std::size_t n = EndedBySignalLine(buffer, size, "REFSHIFT", sig, notWritten);
  EXPECT_EQ(buffer[n], '\0');
  return std::string(buffer, n);
}

TEST(EndedBySignalLine, NamesTheSignalAndTheFileNotWritten) {
  EXPECT_EQ(Line(SIGTERM, nullptr), "REFSHIFT: ended by SIGTERM\n");
  EXPECT_EQ(Line(SIGSTKFLT, "OUT.TVA"), "REFSHIFT: ended by SIGSTKFLT; OUT.TVA was not written\n");
  // The real-time signals counted from SIGRTMIN, a number for a signal
  // without a name here.
  EXPECT_EQ(Line(SIGRTMIN, nullptr), "REFSHIFT: ended by SIGRTMIN\n");
  EXPECT_EQ(Line(SIGRTMIN + 3, "OUT.TVA"),
            "REFSHIFT: ended by SIGRTMIN+3; OUT.TVA was not written\n");
  EXPECT_EQ(Line(SIGRTMAX, nullptr), "REFSHIFT: ended by SIGRTMAX\n");
  EXPECT_EQ(Line(0, nullptr), "REFSHIFT: ended by SIG0\n");
  // Control characters of the name shown visibly.
  EXPECT_EQ(Line(SIGHUP, "A\x1b[2J\x7f.TVA"),
            "REFSHIFT: ended by SIGHUP; A^[[2J^?.TVA was not written\n");
  // Cut to the buffer, the line end kept.
  EXPECT_EQ(Line(SIGTERM, "A-LONG-NAME.TVA", 25), "REFSHIFT: ended by SIGT\n");
}

TEST(TerminatingSignals, AllThatEndAProcessButTheWriteSignals) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM,
                  SIGPROF, SIGTRAP, SIGSYS, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) {
    bool found = false;
    for (int s : TerminatingSignals()) found = found || s == sig;
    EXPECT_TRUE(found) << SignalName(sig);
  }
  for (int s : TerminatingSignals()) EXPECT_TRUE(s != SIGPIPE && s != SIGXFSZ) << SignalName(s);
}

// The service the reads call, counting its calls; it takes the note back.
int g_served = 0;
int g_feedFd = -1;  // when set, the service writes a line here
void CountingService() {
  ++g_served;
  ClearSignalNote();
  if (g_feedFd >= 0) {
    [[maybe_unused]] const ssize_t n = write(g_feedFd, "x\n", 2);
  }
}

class ReadActingOnSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    ASSERT_TRUE(OpenWakePipe().ok());
    ClearSignalNote();
    SetSignalService(CountingService);
    g_served = 0;
  }
  void TearDown() override {
    SetSignalService(nullptr);
    ClearSignalNote();
    CloseWakePipe();
    g_feedFd = -1;
    close(fds_[0]);
    close(fds_[1]);
  }
  int fds_[2] = {-1, -1};
};

TEST_F(ReadActingOnSignalsTest, ANoteIsActedOnBeforeTheRead) {
  ASSERT_EQ(write(fds_[1], "ab", 2), 2);
  NoteSignal();
  char buffer[8];
  EXPECT_EQ(ReadActingOnSignals(fds_[0], buffer, sizeof buffer), 2);
  EXPECT_EQ(g_served, 1);
}

TEST_F(ReadActingOnSignalsTest, ANoteWakesAReadThatWaits) {
  // Nothing to read until the service has acted on the note, which comes
  // while the read waits.
  g_feedFd = fds_[1];
  std::thread noter([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    NoteSignal();
  });
  char buffer[8];
  EXPECT_EQ(ReadActingOnSignals(fds_[0], buffer, sizeof buffer), 2);
  noter.join();
  EXPECT_EQ(g_served, 1);
}

}  // namespace
}  // namespace refshift
