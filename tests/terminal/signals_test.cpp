// refshift in a real terminal: the break key, the terminating signals, a
// suspend under a shell with job control, and a conversion of 100,000 lines
// with its line counter on the screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_driver.h"

namespace refshift::testing {
namespace {

// Where a session can be when a key or a signal comes.
enum class Place { kMenu, kPicker, kNamePrompt };

const char* PlaceName(Place p) {
  switch (p) {
    case Place::kMenu:
      return "menu";
    case Place::kPicker:
      return "picker";
    case Place::kNamePrompt:
      return "name prompt";
  }
  return "";
}

std::unique_ptr<VtSession> StartAt(const ScratchDir& dir, Place place) {
  dir.Write("IN.TXT", DosText({"TI  - A title.", ""}));
  auto s = StartRefshift(dir.Path());
  EXPECT_TRUE(WaitMenu(*s)) << Dump(*s);
  if (place == Place::kMenu) return s;
  s->Send("m");
  EXPECT_TRUE(Settle(*s, [&] { return AttrOf(*s, 5, 5) == 0x4F; })) << Dump(*s);
  if (place == Place::kPicker) return s;
  s->SendKey(Key::kEnter);
  EXPECT_TRUE(Settle(*s, [&] { return AttrsAre(*s, 20, 53, 60, 0x70); })) << Dump(*s);
  return s;
}

TEST(Break, CtrlCEndsTheProgramAtTheNextKeyRead) {
  for (Place place : {Place::kMenu, Place::kPicker, Place::kNamePrompt}) {
    SCOPED_TRACE(PlaceName(place));
    ScratchDir dir;
    auto s = StartAt(dir, place);
    s->Send("\x03");
    ExpectExit(*s, 255);
    EXPECT_EQ(FinalLines(*s), std::vector<std::string>{"^C"});
    EXPECT_FALSE(dir.Exists("IN.TVA"));
  }
}

TEST(Break, SigintIsTheBreakKey) {
  ScratchDir dir;
  auto s = StartAt(dir, Place::kMenu);
  s->Signal(SIGINT);
  ExpectExit(*s, 255);
  EXPECT_EQ(FinalLines(*s), std::vector<std::string>{"^C"});
}

TEST(Signals, TerminatingSignalsRestoreTheTerminal) {
  struct Case {
    int signal;
    Place place;
  };
  const Case cases[] = {{SIGTERM, Place::kMenu},
                        {SIGHUP, Place::kMenu},
                        {SIGQUIT, Place::kMenu},
                        {SIGTERM, Place::kPicker},
                        {SIGHUP, Place::kNamePrompt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + " at the " + PlaceName(c.place));
    ScratchDir dir;
    auto s = StartAt(dir, c.place);
    s->Signal(c.signal);
    ExpectExit(*s, 128 + c.signal);
    EXPECT_TRUE(FinalLines(*s).empty()) << ::testing::PrintToString(FinalLines(*s));
    // The current directory is the one the program started in.
    EXPECT_TRUE(dir.Exists("IN.TXT"));
  }
}

// Under a shell with job control SIGTSTP really stops the program: the shell
// reports the stop on the normal screen and continues it (fg), and the full
// screen comes back exactly as it was.
TEST(Signals, SuspendedAndContinuedUnderJobControl) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash for job control";
  ScratchDir dir;
  for (int n = 1; n <= 20; ++n) dir.Write("F" + std::to_string(n) + ".TXT", DosText({"x"}));
  SessionOptions o = RefshiftOptions(dir.Path());
  o.program = "/bin/bash";
  o.args = {"--norc", "--noprofile", "-m", "-c", "'" + kRefshift + "'; fg; echo \"RC=$?\""};
  o.env["PS1"] = "";
  VtSession s(o);
  ASSERT_TRUE(s.Started()) << s.StartError();
  ASSERT_TRUE(WaitMenu(s)) << Dump(s);
  // In the picker, the highlight moved on.
  s.Send("v");
  ASSERT_TRUE(Settle(s, [&] { return AttrOf(s, 5, 5) == 0x4F; })) << Dump(s);
  s.SendKey(Key::kRight);
  ASSERT_TRUE(Settle(s, [&] { return AttrOf(s, 20, 5) == 0x4F; })) << Dump(s);
  const ScreenCopy before = CopyScreen(s);

  pid_t program = 0;
  {
    const std::string command = "pgrep -P " + std::to_string(s.Pid());
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int pid = 0;
    if (std::fscanf(p, "%d", &pid) != 1) pid = 0;
    pclose(p);
    program = pid;
  }
  ASSERT_GT(program, 0);
  const std::size_t mark = s.RawOutput().size();
  ASSERT_EQ(kill(program, SIGTSTP), 0);
  ASSERT_TRUE(s.WaitUntil([&] {
    const std::string after = s.RawOutput().substr(mark);
    const std::size_t stopped = after.find("Stopped");
    return stopped != std::string::npos &&
           after.find("\x1b[?1049h", stopped) != std::string::npos && s.AltScreen();
  })) << ::testing::PrintToString(s.RawOutput().substr(mark));
  ASSERT_TRUE(Settle(s, [&] { return AttrOf(s, 20, 5) == 0x4F; })) << Dump(s);
  // Before the stop: mouse reports off, the cursor shown, the normal screen.
  const std::string after = s.RawOutput().substr(mark);
  const std::size_t mouseOff = after.find("\x1b[?1000l");
  const std::size_t cursorOn = after.find("\x1b[?25h");
  const std::size_t leave = after.find("\x1b[?1049l");
  const std::size_t stopped = after.find("Stopped");
  const std::size_t enter = after.find("\x1b[?1049h", stopped);
  const std::size_t mouseOn = after.find("\x1b[?1000h", enter);
  ASSERT_NE(mouseOff, std::string::npos);
  ASSERT_NE(cursorOn, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  ASSERT_NE(mouseOn, std::string::npos);
  EXPECT_LT(mouseOff, leave);
  EXPECT_LT(cursorOn, stopped);
  EXPECT_LT(leave, stopped);
  EXPECT_TRUE(SameScreen(s, before));
  EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_DRAG);
  // And it goes on where it was: Enter chooses the highlighted file.
  s.SendKey(Key::kEnter);
  ASSERT_TRUE(Settle(s, [&] { return s.Text(2).find("/F4.TXT") != std::string::npos; })) << Dump(s);
  s.SendKey(Key::kEsc);
  ASSERT_TRUE(WaitMenu(s)) << Dump(s);
  s.Send("q");
  const ExitStatus st = s.WaitExit();
  EXPECT_EQ(st.code, 0);
  const std::vector<std::string> lines = FinalLines(s);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "REFSHIFT 1.1");
  EXPECT_EQ(lines.back(), "RC=0");
}

// --- a conversion of 100,000 lines -------------------------------------------

std::string HundredThousandLines(int from, int to) {
  // Blocks of ten lines; line n of the file is line (n - 1) % 10 of block
  // (n - 1) / 10.
  static const char* const kBlock[] = {
      "PMID- ",     "AU  - Author ",       "TI  - Title ",  "      continued", "AB  - Abstract ",
      "      more", "MH  - Heading Words", "SO  - Source ", "LA  - eng",       ""};
  std::string out;
  for (int n = from; n <= to; ++n) {
    const int block = (n - 1) / 10, line = (n - 1) % 10;
    std::string text = kBlock[line];
    if (line == 0 || line == 1 || line == 2 || line == 4 || line == 7)
      text += std::to_string(block + 1);
    out += text + "\r\n";
  }
  return out;
}

std::string Pattern80() {
  std::string row;
  for (int i = 0; i < 80; ++i) row += "▒";
  return row;
}

// Writes everything to the pipe, reading the terminal meanwhile.
bool WriteToPipe(int fd, const std::string& bytes, VtSession& s) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, 5);
    s.Pump(0);
    if (!s.Running()) return false;
  }
  return true;
}

// Whether everything written to the pipe has been read.
bool PipeDrained(int fd) {
  int waiting = 0;
  return ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
}

TEST(LongRun, HundredThousandLinesWithTheCounterShown) {
  ScratchDir dir;
  const std::string all = HundredThousandLines(1, 100000);
  dir.Write("REF.DAT", all);
  dir.Write("BIG.TXT", "picked, then replaced by a pipe\r\n");
  auto s = StartRefshift(dir.Path());
  ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
  s->Send("m");
  ASSERT_TRUE(Settle(*s, [&] { return TextIsAt(*s, 5, 5, "BIG.TXT"); })) << Dump(*s);
  s->SendKey(Key::kEnter);
  ASSERT_TRUE(Settle(*s, [&] { return AttrsAre(*s, 20, 53, 60, 0x70); })) << Dump(*s);

  // The input becomes a pipe that this test feeds, so that the run can be
  // held at a line of its choice.
  const std::string input = dir.Path("BIG.TXT");
  ASSERT_EQ(unlink(input.c_str()), 0);
  ASSERT_EQ(mkfifo(input.c_str(), 0644), 0);
  const int fd = open(input.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  s->Send("BIG\r");
  ASSERT_TRUE(Settle(*s, [&] { return TextIsAt(*s, 5, 21, "SUBJECT? "); })) << Dump(*s);
  s->Send("\r");

  // The counter is shown at most every 4096 lines, and not more often than
  // the terminal is brought up to date: with the run idle in front of line
  // 8192, that line is shown as soon as it comes.
  ASSERT_TRUE(WriteToPipe(fd, HundredThousandLines(1, 8191), *s));
  ASSERT_TRUE(s->WaitUntil([&] { return PipeDrained(fd); }, 10000));
  s->WaitQuiet(40);
  ASSERT_TRUE(WriteToPipe(fd, HundredThousandLines(8192, 8192), *s));
  ASSERT_TRUE(Settle(*s, [&] { return TextIsAt(*s, 5, 19, "Processing line:  8192"); }))
      << Dump(*s);
  // The progress window, white on red, over the explanation box.
  EXPECT_TRUE(TextIsAt(*s, 4, 18, "┌────"));
  EXPECT_TRUE(TextIsAt(*s, 33, 20, "┘"));
  EXPECT_TRUE(AttrsAre(*s, 19, 4, 33, 0x4F));
  EXPECT_TRUE(AttrsAre(*s, 21, 6, 35, 7));
  EXPECT_TRUE(TextIsAt(*s, 6, 4, " REFSHIFT "));
  EXPECT_EQ(s->Text(21), Pattern80()) << Dump(*s);  // the prompt box has gone
  EXPECT_FALSE(s->CursorVisible());

  ASSERT_TRUE(WriteToPipe(fd, HundredThousandLines(8193, 100000), *s));
  close(fd);
  ExpectExit(*s, 0, 20000);
  const std::vector<std::string> lines = FinalLines(*s);
  ASSERT_EQ(lines.size(), 18u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[8], " Lines processed from input file: 100000");
  EXPECT_EQ(lines[12], "  Records written to import file: 10000");
  EXPECT_EQ(dir.Read("BIG.TVA"), ConverterOutput(dir.Path("REF.DAT"), ""));
}

}  // namespace
}  // namespace refshift::testing
