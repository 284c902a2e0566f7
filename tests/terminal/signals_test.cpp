// refshift in a real terminal: the break key, the terminating signals, a
// suspend under a shell with job control, and a conversion of 100,000 lines
// with its line counter on the screen.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "program_driver.h"

namespace refshift::testing {
namespace {

// Where a session can be when a key or a signal comes.
enum class Place { kMenu, kPicker, kNamePrompt, kRun, kViewer };

const char* PlaceName(Place p) {
  switch (p) {
    case Place::kMenu:
      return "menu";
    case Place::kPicker:
      return "picker";
    case Place::kNamePrompt:
      return "name prompt";
    case Place::kRun:
      return "run";
    case Place::kViewer:
      return "viewer";
  }
  return "";
}

// What an earlier import file of the output's name holds.
const std::string kEarlier = "**\r\nT1: the earlier import\r\n**\r\n";

// A session at one of the places. IN.TXT is the input; IN.TVA an earlier
// import file of the output's name. For a run the input becomes a FIFO that
// the test holds open, so that the run waits in a read of it.
struct Scene {
  ScratchDir dir;
  std::unique_ptr<VtSession> s;
  int fifo = -1;
  Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene() {
    if (fifo >= 0) close(fifo);
  }
  // Whether nothing but the files of the scene is left in the directory (no
  // temporary file).
  bool OnlyTheScenesFiles() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.Path().c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names == std::vector<std::string>{"IN.TVA", "IN.TXT"};
  }
};

// Opens the scene's FIFO in place of a file, for the test to write.
void ReplaceByFifo(Scene& sc, const std::string& name) {
  const std::string path = sc.dir.Path(name);
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  sc.fifo = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(sc.fifo, 0);
}

bool PipeDrained(int fd);
bool WriteToPipe(int fd, const std::string& bytes, VtSession& s);

bool ProgressWindowUp(const VtSession& s) {
  return TextIsAt(s, 4, 18, "┌────") && TextIsAt(s, 5, 19, "Processing line:");
}

// Brings the session to the place (a new one unless given).
void Reach(Scene& sc, Place place, SessionOptions options = {}) {
  sc.dir.Write("IN.TXT", DosText({"TI  - A title.", ""}));
  sc.dir.Write("IN.TVA", kEarlier);
  if (options.program.empty()) options = RefshiftOptions(sc.dir.Path());
  sc.s = std::make_unique<VtSession>(options);
  VtSession& s = *sc.s;
  ASSERT_TRUE(s.Started()) << s.StartError();
  ASSERT_TRUE(WaitMenu(s)) << Dump(s);
  if (place == Place::kMenu) return;
  s.Send(place == Place::kViewer ? "v" : "m");
  ASSERT_TRUE(Settle(s, [&] { return AttrOf(s, 5, 5) == 0x4F; })) << Dump(s);
  if (place == Place::kPicker) return;
  s.SendKey(Key::kEnter);
  if (place == Place::kViewer) {
    ASSERT_TRUE(Settle(s, [&] {
      // The first file listed is the earlier import file.
      return TextIsAt(s, 4, 3, "**") && s.Text(25).find("ESC q Close") != std::string::npos;
    })) << Dump(s);
    return;
  }
  ASSERT_TRUE(Settle(s, [&] { return AttrsAre(s, 20, 53, 60, 0x70); })) << Dump(s);
  if (place == Place::kNamePrompt) return;
  ASSERT_NO_FATAL_FAILURE(ReplaceByFifo(sc, "IN.TXT"));
  s.Send("IN\r");
  ASSERT_TRUE(Settle(s, [&] { return TextIsAt(s, 5, 21, "SUBJECT? "); })) << Dump(s);
  s.Send("\r");
  ASSERT_TRUE(WriteToPipe(sc.fifo, DosText({"TI  - A title.", "", "AU  - Author A"}), s));
  ASSERT_TRUE(s.WaitUntil([&] { return PipeDrained(sc.fifo); }, 10000));
  ASSERT_TRUE(Settle(s, [&] { return ProgressWindowUp(s); })) << Dump(s);
}

std::string SignalName(int sig) { return std::string("SIG") + sigabbrev_np(sig); }

// The terminating signals that the program ends on cleanly; SIGINT is the
// break key.
const int kEndingSignals[] = {SIGTERM,   SIGHUP,  SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1,  SIGUSR2,
                              SIGVTALRM, SIGPROF, SIGTRAP, SIGSYS,  SIGPWR,  SIGSTKFLT};

// The line that tells of the signal; during a run it names the import file.
std::string EndedByLine(int sig, Place place, const std::string& output = "IN.TVA") {
  std::string line = "REFSHIFT: ended by " + SignalName(sig);
  if (place == Place::kRun) line += "; " + output + " was not written";
  return line;
}

TEST(Break, CtrlCEndsTheProgramAtTheNextKeyRead) {
  for (Place place : {Place::kMenu, Place::kPicker, Place::kNamePrompt, Place::kViewer}) {
    SCOPED_TRACE(PlaceName(place));
    Scene sc;
    ASSERT_NO_FATAL_FAILURE(Reach(sc, place));
    sc.s->Send("\x03");
    ExpectExit(*sc.s, 255);
    EXPECT_EQ(FinalLines(*sc.s), std::vector<std::string>{"^C"});
    EXPECT_EQ(sc.dir.Read("IN.TVA"), kEarlier);
  }
}

TEST(Break, SigintIsTheBreakKey) {
  Scene sc;
  ASSERT_NO_FATAL_FAILURE(Reach(sc, Place::kMenu));
  sc.s->Signal(SIGINT);
  ExpectExit(*sc.s, 255);
  EXPECT_EQ(FinalLines(*sc.s), std::vector<std::string>{"^C"});
}

// Ctrl-C while a run converts: it ends as everywhere else, and the earlier
// import file of that name is kept, with no temporary file left beside it.
TEST(Break, CtrlCDuringALongRunKeepsTheEarlierFile) {
  Scene sc;
  ASSERT_NO_FATAL_FAILURE(Reach(sc, Place::kRun));
  sc.s->Send("\x03");
  ExpectExit(*sc.s, 255);
  EXPECT_EQ(FinalLines(*sc.s), std::vector<std::string>{"^C"});
  EXPECT_EQ(sc.dir.Read("IN.TVA"), kEarlier);
  EXPECT_TRUE(sc.OnlyTheScenesFiles());
}

// Every terminating signal at every screen: the terminal restored, one line
// that says what happened, exit code 128 + signal, and the earlier import
// file kept.
class SignalsAtEveryScreen : public ::testing::TestWithParam<Place> {};

TEST_P(SignalsAtEveryScreen, EndCleanly) {
  const Place place = GetParam();
  for (int sig : kEndingSignals) {
    SCOPED_TRACE(SignalName(sig));
    Scene sc;
    ASSERT_NO_FATAL_FAILURE(Reach(sc, place));
    sc.s->Signal(sig);
    ExpectExit(*sc.s, 128 + sig);
    EXPECT_EQ(FinalLines(*sc.s), std::vector<std::string>{EndedByLine(sig, place)});
    EXPECT_EQ(sc.dir.Read("IN.TVA"), kEarlier);
    EXPECT_TRUE(sc.OnlyTheScenesFiles());
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, SignalsAtEveryScreen,
                         ::testing::Values(Place::kMenu, Place::kPicker, Place::kNamePrompt,
                                           Place::kRun, Place::kViewer),
                         [](const ::testing::TestParamInfo<Place>& info) {
                           std::string name = PlaceName(info.param);
                           name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                           return name;
                         });

// A terminal closed during a run: the program ends as for SIGHUP, and the
// earlier import file of that name is kept.
TEST(Signals, ClosedTerminalDuringARunKeepsTheEarlierFile) {
  Scene sc;
  ASSERT_NO_FATAL_FAILURE(Reach(sc, Place::kRun));
  sc.s->CloseTerminal();
  const ExitStatus st = sc.s->WaitExit();
  ASSERT_FALSE(st.timedOut);
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 128 + SIGHUP);
  EXPECT_EQ(sc.dir.Read("IN.TVA"), kEarlier);
  EXPECT_TRUE(sc.OnlyTheScenesFiles());
}

// The real-time signals end a process too: at the menu and during a run,
// the same clean ending.
TEST(Signals, RealTimeSignalsEndCleanly) {
  struct Case {
    int sig;
    const char* name;
  };
  for (Place place : {Place::kMenu, Place::kRun}) {
    for (const Case& c : {Case{SIGRTMIN, "SIGRTMIN"}, Case{SIGRTMIN + 1, "SIGRTMIN+1"},
                          Case{SIGRTMAX, "SIGRTMAX"}}) {
      SCOPED_TRACE(std::string(PlaceName(place)) + " " + c.name);
      Scene sc;
      ASSERT_NO_FATAL_FAILURE(Reach(sc, place));
      sc.s->Signal(c.sig);
      ExpectExit(*sc.s, 128 + c.sig);
      std::string line = std::string("REFSHIFT: ended by ") + c.name;
      if (place == Place::kRun) line += "; IN.TVA was not written";
      EXPECT_EQ(FinalLines(*sc.s), std::vector<std::string>{line});
      EXPECT_EQ(sc.dir.Read("IN.TVA"), kEarlier);
      EXPECT_TRUE(sc.OnlyTheScenesFiles());
    }
  }
}

// SIGPIPE and SIGXFSZ do not end the program: a write they stand for fails
// and is reported as a write error. A run goes on to its end.
TEST(Signals, PipeAndFileSizeSignalsLeaveARunGoing) {
  Scene sc;
  ASSERT_NO_FATAL_FAILURE(Reach(sc, Place::kRun));
  sc.s->Signal(SIGPIPE);
  sc.s->Signal(SIGXFSZ);
  sc.s->WaitQuiet(200);
  EXPECT_TRUE(sc.s->Running());
  close(sc.fifo);
  sc.fifo = -1;
  ExpectExit(*sc.s, 0);
  const std::vector<std::string> lines = FinalLines(*sc.s);
  ASSERT_EQ(lines.size(), 18u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[8], " Lines processed from input file: 3");
}

// Past the file-size limit the write fails (SIGXFSZ is not the end): the run
// ends with the error's report, and the earlier import file is kept.
TEST(Signals, FileSizeLimitIsAWriteError) {
  Scene sc;
  SessionOptions o = RefshiftOptions(sc.dir.Path());
  o.program = "/bin/bash";
  o.args = {"--norc", "--noprofile", "-c", "ulimit -f 4; exec '" + kRefshift + "'"};
  ASSERT_NO_FATAL_FAILURE(Reach(sc, Place::kNamePrompt, o));
  std::vector<std::string> lines;
  for (int n = 1; n <= 500; ++n) {
    lines.push_back("TI  - Title number " + std::to_string(n) + " of a long download.");
    lines.push_back("");
  }
  sc.dir.Write("IN.TXT", DosText(lines));
  VtSession& s = *sc.s;
  s.Send("IN\r");
  ASSERT_TRUE(Settle(s, [&] { return TextIsAt(s, 5, 21, "SUBJECT? "); })) << Dump(s);
  s.Send("\r");
  ExpectExit(s, EFBIG);
  const std::vector<std::string> final = FinalLines(s);
  ASSERT_FALSE(final.empty());
  EXPECT_EQ(final[0].rfind("Runtime error 27", 0), 0u) << final[0];
  EXPECT_EQ(sc.dir.Read("IN.TVA"), kEarlier);
  EXPECT_TRUE(sc.OnlyTheScenesFiles());
}

// How long the program takes to end after the signal, in milliseconds.
std::uint64_t EndingTime(VtSession& s, int sig) {
  const auto start = std::chrono::steady_clock::now();
  s.Signal(sig);
  while (s.Running()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) break;
    usleep(1000);
  }
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
}

// A run that waits in a read of a FIFO ends at once on SIGTERM.
TEST(Signals, BlockedReadEndsWithinASecond) {
  Scene sc;
  ASSERT_NO_FATAL_FAILURE(Reach(sc, Place::kRun));
  sc.s->WaitQuiet(300);
  const std::uint64_t ms = EndingTime(*sc.s, SIGTERM);
  std::printf("ended %llu ms after SIGTERM in a blocked read\n",
              static_cast<unsigned long long>(ms));
  EXPECT_LT(ms, 1000u);
  ExpectExit(*sc.s, 128 + SIGTERM);
  EXPECT_EQ(FinalLines(*sc.s), std::vector<std::string>{EndedByLine(SIGTERM, Place::kRun)});
}

// One line of 2 TiB (a sparse file), read in a run and in a viewer load: the
// signal is acted on while the line is read.
TEST(Signals, HugeLineEndsWithinASecond) {
  for (Place place : {Place::kRun, Place::kViewer}) {
    SCOPED_TRACE(PlaceName(place));
    Scene sc;
    ASSERT_NO_FATAL_FAILURE(Reach(sc, Place::kMenu));
    VtSession& s = *sc.s;
    const std::string huge = sc.dir.Path("HUGE.TXT");
    if (truncate(huge.c_str(), 0) != 0) {
      const int fd = open(huge.c_str(), O_CREAT | O_WRONLY, 0644);
      ASSERT_GE(fd, 0);
      close(fd);
    }
    if (truncate(huge.c_str(), off_t{2} << 40) != 0) GTEST_SKIP() << "no 2 TiB sparse file here";
    s.Send(place == Place::kViewer ? "v" : "m");
    // HUGE.TXT is the first file of the picker, after the parent folder.
    ASSERT_TRUE(Settle(s, [&] { return TextIsAt(s, 5, 5, "HUGE.TXT"); })) << Dump(s);
    s.SendKey(Key::kEnter);
    if (place == Place::kRun) {
      ASSERT_TRUE(Settle(s, [&] { return AttrsAre(s, 20, 53, 60, 0x70); })) << Dump(s);
      s.Send("HUGE\r");
      ASSERT_TRUE(Settle(s, [&] { return TextIsAt(s, 5, 21, "SUBJECT? "); })) << Dump(s);
      s.Send("\r");
      ASSERT_TRUE(Settle(s, [&] { return ProgressWindowUp(s); })) << Dump(s);
    } else {
      s.WaitQuiet(300);
    }
    ASSERT_TRUE(s.Running());
    const std::uint64_t ms = EndingTime(s, SIGTERM);
    std::printf("ended %llu ms after SIGTERM in a line of 2 TiB (%s)\n",
                static_cast<unsigned long long>(ms), PlaceName(place));
    EXPECT_LT(ms, 1000u);
    ExpectExit(s, 128 + SIGTERM);
    EXPECT_EQ(FinalLines(s), std::vector<std::string>{EndedByLine(SIGTERM, place, "HUGE.TVA")});
    EXPECT_FALSE(sc.dir.Exists("HUGE.TVA"));
  }
}

// An import file that is a FIFO whose reader reads nothing: the run waits in
// a write of the full pipe, and a signal (a closed terminal among them) ends
// it there at once.
TEST(Signals, BlockedWriteEndsWithinASecond) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(SignalName(sig));
    Scene sc;
    std::string input;
    for (int i = 0; i < 20000; ++i) input += DosText({"TI  - A title " + std::to_string(i), ""});
    sc.dir.Write("BIG.TXT", input);
    ASSERT_NO_FATAL_FAILURE(Reach(sc, Place::kMenu));
    VtSession& s = *sc.s;
    const std::string out = sc.dir.Path("OUT.TVA");
    ASSERT_EQ(mkfifo(out.c_str(), 0644), 0);
    // Held open for reading, and never read.
    sc.fifo = open(out.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(sc.fifo, 0);
    const int pipeSize = fcntl(sc.fifo, F_GETPIPE_SZ);
    ASSERT_GT(pipeSize, 0);
    s.Send("m");
    // BIG.TXT is the first file of the picker, after the parent folder.
    ASSERT_TRUE(Settle(s, [&] { return TextIsAt(s, 5, 5, "BIG.TXT"); })) << Dump(s);
    s.SendKey(Key::kEnter);
    ASSERT_TRUE(Settle(s, [&] { return AttrsAre(s, 20, 53, 60, 0x70); })) << Dump(s);
    s.Send("OUT\r");
    ASSERT_TRUE(Settle(s, [&] { return TextIsAt(s, 5, 21, "SUBJECT? "); })) << Dump(s);
    s.Send("\r");
    ASSERT_TRUE(s.WaitUntil(
        [&] {
          int waiting = 0;
          return ioctl(sc.fifo, FIONREAD, &waiting) == 0 && waiting >= pipeSize;
        },
        20000))
        << Dump(s);
    s.WaitQuiet(300);
    ASSERT_TRUE(s.Running());
    const std::uint64_t ms = EndingTime(s, sig);
    std::printf("ended %llu ms after %s in a blocked write\n", static_cast<unsigned long long>(ms),
                SignalName(sig).c_str());
    EXPECT_LT(ms, 1000u);
    ExpectExit(s, 128 + sig);
    EXPECT_EQ(FinalLines(s), std::vector<std::string>{EndedByLine(sig, Place::kMenu)});
  }
}

// --- closed standard descriptors ---------------------------------------------

// Descriptors 0-2 closed at start are opened on /dev/null first: without a
// terminal on 0 or 1 the program says so; with 2 closed it runs, and the
// import file is not written to the standard error.
TEST(Descriptors, ClosedAtStart) {
  for (int closed : {0, 1}) {
    SCOPED_TRACE(closed);
    ScratchDir dir;
    SessionOptions o = RefshiftOptions(dir.Path());
    o.closedDescriptors = {closed};
    VtSession s(o);
    ASSERT_TRUE(s.Started()) << s.StartError();
    const ExitStatus st = s.WaitExit();
    EXPECT_EQ(st.code, 1);
    EXPECT_NE(s.RawOutput().find("refshift: the standard input and output must be a terminal"),
              std::string::npos)
        << s.RawOutput();
  }
  Scene sc;
  SessionOptions o = RefshiftOptions(sc.dir.Path());
  o.closedDescriptors = {2};
  ASSERT_NO_FATAL_FAILURE(Reach(sc, Place::kNamePrompt, o));
  VtSession& s = *sc.s;
  s.Send("IN\r");
  ASSERT_TRUE(Settle(s, [&] { return TextIsAt(s, 5, 21, "SUBJECT? "); })) << Dump(s);
  s.Send("\r");
  ExpectExit(s, 0);
  EXPECT_EQ(FinalLines(s).size(), 18u);
  EXPECT_EQ(sc.dir.Read("IN.TVA"), ConverterOutput(sc.dir.Path("IN.TXT"), ""));
}

// --- Ctrl-Z -----------------------------------------------------------------

// Ctrl-Z at every screen and during a run, under an interactive shell with
// job control: the terminal is restored and the shell's prompt comes back;
// fg redraws the whole screen and the program goes on where it was.
TEST(Suspend, CtrlZAtEveryScreenAndDuringARun) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash for job control";
  Scene sc;
  sc.dir.Write("IN.TXT", DosText({"TI  - A title.", ""}));
  sc.dir.Write("IN.TVA", kEarlier);
  SessionOptions o = RefshiftOptions(sc.dir.Path());
  o.program = "/bin/bash";
  o.args = {"--norc", "--noprofile", "--noediting", "-i"};
  o.env["PS1"] = "$ ";
  sc.s = std::make_unique<VtSession>(o);
  VtSession& s = *sc.s;
  ASSERT_TRUE(s.Started()) << s.StartError();
  ASSERT_TRUE(s.WaitForText("$ ")) << Dump(s);
  s.Send("'" + kRefshift + "'\r");
  ASSERT_TRUE(WaitMenu(s)) << Dump(s);

  // sameScreen: the screen comes back as it was; otherwise (a run) with the
  // progress window up.
  const auto suspendAndBack = [&](bool sameScreen) {
    s.WaitQuiet(100);
    const ScreenCopy before = CopyScreen(s);
    const std::size_t mark = s.RawOutput().size();
    s.Send("\x1a");
    ASSERT_TRUE(s.WaitUntil([&] {
      const std::string after = s.RawOutput().substr(mark);
      const std::size_t stopped = after.find("Stopped");
      return stopped != std::string::npos && after.find("$ ", stopped) != std::string::npos &&
             !s.AltScreen();
    })) << ::testing::PrintToString(s.RawOutput().substr(mark));
    EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_NONE);
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_TRUE(TerminalModesRestored(s));
    s.Send("fg\r");
    ASSERT_TRUE(Settle(s, [&] {
      return s.AltScreen() &&
             (sameScreen ? static_cast<bool>(SameScreen(s, before)) : ProgressWindowUp(s));
    })) << Dump(s);
    EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_DRAG);
  };

  SCOPED_TRACE("menu");
  ASSERT_NO_FATAL_FAILURE(suspendAndBack(true));
  s.Send("v");
  ASSERT_TRUE(Settle(s, [&] { return AttrOf(s, 5, 5) == 0x4F; })) << Dump(s);
  SCOPED_TRACE("view picker");
  ASSERT_NO_FATAL_FAILURE(suspendAndBack(true));
  s.SendKey(Key::kEnter);
  ASSERT_TRUE(Settle(s, [&] {
    return TextIsAt(s, 4, 3, "**") && s.Text(25).find("ESC q Close") != std::string::npos;
  })) << Dump(s);
  SCOPED_TRACE("viewer");
  ASSERT_NO_FATAL_FAILURE(suspendAndBack(true));
  s.SendKey(Key::kEsc);
  ASSERT_TRUE(WaitMenu(s)) << Dump(s);
  s.Send("m");
  ASSERT_TRUE(Settle(s, [&] { return AttrOf(s, 5, 5) == 0x4F; })) << Dump(s);
  SCOPED_TRACE("input picker");
  ASSERT_NO_FATAL_FAILURE(suspendAndBack(true));
  s.SendKey(Key::kEnter);
  ASSERT_TRUE(Settle(s, [&] { return AttrsAre(s, 20, 53, 60, 0x70); })) << Dump(s);
  SCOPED_TRACE("name prompt");
  ASSERT_NO_FATAL_FAILURE(suspendAndBack(true));
  ASSERT_NO_FATAL_FAILURE(ReplaceByFifo(sc, "IN.TXT"));
  s.Send("IN\r");
  ASSERT_TRUE(Settle(s, [&] { return TextIsAt(s, 5, 21, "SUBJECT? "); })) << Dump(s);
  s.Send("\r");
  ASSERT_TRUE(WriteToPipe(sc.fifo, DosText({"TI  - A title.", ""}), s));
  ASSERT_TRUE(s.WaitUntil([&] { return PipeDrained(sc.fifo); }, 10000));
  SCOPED_TRACE("run");
  ASSERT_NO_FATAL_FAILURE(suspendAndBack(false));
  // The run goes on with the lines that come after the stop.
  ASSERT_TRUE(WriteToPipe(sc.fifo, DosText({"AU  - Author A", "TI  - Another.", ""}), s));
  close(sc.fifo);
  sc.fifo = -1;
  ASSERT_TRUE(s.WaitForText("Records written to import file: 2", 10000)) << Dump(s);
  s.Send("echo RC=$?\r");
  ASSERT_TRUE(s.WaitForText("RC=0")) << Dump(s);
  EXPECT_NE(s.ScreenText().find(" Lines processed from input file: 5"), std::string::npos)
      << Dump(s);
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
