// Faults and bad input, end to end: binary and huge inputs, files that go
// away or change under the program, an output that is the input, output
// places that cannot be written, full disks, disks that fill up during a
// run, a file size limit and directories that cannot be read. The interactive program
// runs headless from its main menu; the batch converter runs as a child
// process. Each case checks that nothing is lost or half left behind under
// the output's name, and that the program says what happened.
//
// The read-only and tiny file systems are tmpfs mounts, made only when the
// tests run as root and the mount succeeds; otherwise those cases are
// skipped. Permission cases run in a child process as the user nobody when
// the tests run as root, whom permissions do not stop; resource limits are
// set in a child process too.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "app/session.h"
#include "session_test_support.h"
#include "test_files.h"
#include "ui/text_browser.h"

namespace refshift {
namespace {

namespace fs = std::filesystem;

const std::string kConvert = std::string(REFSHIFT_BINARY_DIR) + "/refshift-convert";

// Names in a directory, sorted.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The lines that a conversion reads from data: a line ends at a carriage
// return (with a line feed after it) or a bare line feed; Ctrl-Z ends the
// input.
std::int64_t LinesRead(const std::string& data) {
  std::int64_t lines = 0;
  std::size_t i = 0;
  while (i < data.size() && data[i] != 26) {
    ++lines;
    const std::size_t stop = data.find_first_of(std::string("\r\n\x1a", 3), i);
    if (stop == std::string::npos || data[stop] == 26) break;
    i = stop + 1;
    if (data[stop] == '\r' && i < data.size() && data[i] == '\n') ++i;
  }
  return lines;
}

// An import file: lines ending in CR LF, each "**" or a two-letter tag, ": "
// and at most 249 characters, the last "**". Gives what is wrong, or "".
std::string ImportFileProblem(const std::string& out) {
  std::size_t pos = 0;
  std::string last;
  while (pos < out.size()) {
    const std::size_t end = out.find("\r\n", pos);
    if (end == std::string::npos) return "a line without CR LF at byte " + std::to_string(pos);
    const std::string line = out.substr(pos, end - pos);
    if (line != "**" && (line.size() < 4 || line.size() > 4 + 249 || line[2] != ':' ||
                         line[3] != ' ' || line.find_first_of("\r\n") != std::string::npos))
      return "a malformed line at byte " + std::to_string(pos);
    last = line;
    pos = end + 2;
  }
  if (last != "**") return "no closing \"**\"";
  return "";
}

// The number after a label of the final report, or -1.
std::int64_t ReportNumber(const std::string& report, const std::string& label) {
  const std::size_t at = report.find(label);
  if (at == std::string::npos) return -1;
  return std::stoll(report.substr(at + label.size()));
}

struct ChildResult {
  int code = -1;        // exit code; 128 + signal number when killed
  long maxRssKb = 0;    // the child's peak resident memory
  std::string errText;  // what it wrote on the standard error
};

// How a child process is set up before it runs the program.
struct ChildSetup {
  bool asNobody = false;                 // permissions apply: the user nobody when running as root
  rlim_t fileSizeLimit = RLIM_INFINITY;  // as "ulimit -f"
  bool ignoreFileSizeSignal = false;     // SIGXFSZ ignored: the write fails with EFBIG
  std::string stdinPath = "/dev/null";
  std::string stdoutPath;    // appended to; a file of the test's directory when empty
  std::optional<uid_t> uid;  // the user (and group of the same number) to run as
  std::string tool;          // the batch converter to run; the built one when empty
};

// A child process that permissions apply to.
ChildSetup AsNobody(bool on = true) {
  ChildSetup setup;
  setup.asNobody = on;
  return setup;
}

// Sets up the calling (child) process; false when it could not.
bool ApplySetup(const ChildSetup& setup) {
  if (setup.fileSizeLimit != RLIM_INFINITY) {
    const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  }
  if (setup.ignoreFileSizeSignal) signal(SIGXFSZ, SIG_IGN);
  if (setup.uid) {
    const auto id = static_cast<gid_t>(*setup.uid);
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(*setup.uid) != 0) return false;
  }
  return !setup.asNobody || BecomeNobodyIfRoot();
}

// The user the permission cases run as; the tests' own user unless root.
uid_t PermissionsUid() {
  if (geteuid() != 0) return geteuid();
  const passwd* nobody = getpwnam("nobody");
  return nobody != nullptr ? nobody->pw_uid : 65534;
}
gid_t PermissionsGid() {
  if (geteuid() != 0) return getegid();
  const passwd* nobody = getpwnam("nobody");
  return nobody != nullptr ? nobody->pw_gid : 65534;
}

// Runs the batch converter with the arguments, the standard output going to
// a file of the test's directory, and waits for it.
ChildResult RunConvert(const std::vector<std::string>& args, const fs::path& scratch,
                       const ChildSetup& setup = {}) {
  const fs::path outFile =
      setup.stdoutPath.empty() ? scratch / "child.out" : fs::path(setup.stdoutPath);
  const fs::path errFile = scratch / "child.err";
  // The built tool, from a copy that the user the child becomes can reach.
  const bool otherUser = setup.asNobody || setup.uid.has_value();
  std::vector<std::string> argv{!setup.tool.empty() ? setup.tool
                                : otherUser         ? ReachableByOtherUsers(kConvert)
                                                    : kConvert};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  ChildResult result;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open(setup.stdinPath.c_str(), O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!ApplySetup(setup)) _exit(125);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  if (pid < 0) return result;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return result;
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.maxRssKb = usage.ru_maxrss;
  result.errText = ReadAll(errFile);
  if (setup.stdoutPath.empty()) fs::remove(outFile);
  fs::remove(errFile);
  return result;
}

// Runs body (the interactive program, headless, and its checks) in a
// forked child process set up as asked; gives the child's exit code, or 128
// + the signal that ended it. The child's failed checks are reported by the
// child itself and make its exit code 1.
template <typename Body>
int InChild(const ChildSetup& setup, Body&& body) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!ApplySetup(setup)) _exit(125);
    body();
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A tmpfs mounted for one test, unmounted when it goes.
class TmpfsMount {
 public:
  TmpfsMount(const fs::path& dir, const std::string& options, unsigned long flags = 0) : dir_(dir) {
    if (geteuid() != 0) return;
    fs::create_directories(dir);
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", flags, options.c_str()) == 0;
  }
  ~TmpfsMount() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
};

#define REQUIRE_MOUNT(m) \
  if (!(m).Mounted())    \
  GTEST_SKIP() << "needs root and a tmpfs mount (running as uid " << geteuid() << ")"

// Fills the file system that holds dir until it has no room left.
void FillUp(const fs::path& dir) {
  const int fd = open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, block.data(), 1) > 0) {
  }
  ASSERT_EQ(errno, ENOSPC);
  close(fd);
}

// A string literal with the NUL bytes inside it.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// MEDLINE blocks, each a record of about 150 bytes in the import file.
std::string Blocks(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    s += "AU  - Author " + n + "\r\nTI  - Title number " + n +
         "\r\nAB  - An abstract line\r\n      and its continuation " + n +
         "\r\nMH  - Heading One\r\nSO  - Journal 1990;" + n + ":1-9\r\n\r\n";
  }
  return s;
}

class FaultsTest : public SessionFixture {
 protected:
  FaultsTest() : SessionFixture("faults") {}
  // Process: the first file of the picker, the output name, no subject.
  int Process(std::string_view outputName) {
    Keys({'m', key::kEnter});
    Text(outputName);
    Keys({key::kEnter, key::kEnter});
    return RunToEnd();
  }
  // The first line of what the program printed, and how many lines it was.
  std::string FirstLine() const {
    const std::string& out = ExitOutput();
    return out.substr(0, out.find('\n'));
  }
  long OutputLines() const { return std::count(ExitOutput().begin(), ExitOutput().end(), '\n'); }
  // Process with the output name typed, which must be refused with the
  // note on the status row and the question asked again at once, then NEW
  // and no subject; gives the exit code.
  int ProcessRefusingTheName(std::string_view typed, const std::string& note) {
    bool noted = false;
    backend_->onPresent = [&] { noted |= RowText(25).find(note) != std::string::npos; };
    Keys({'m', key::kEnter});
    Text(typed);
    Keys({key::kEnter});
    Text("NEW");
    Keys({key::kEnter, key::kEnter});
    const int code = RunToEnd();
    EXPECT_TRUE(noted) << note;
    EXPECT_EQ(backend_->Bells(), 1);
    backend_->onPresent = nullptr;
    return code;
  }
};

// ---------------------------------------------------------------------------
// Binary input

TEST_F(FaultsTest, BinaryInputIsConvertedWhole) {
  std::string allBytes;
  for (int round = 0; round < 64; ++round)
    for (int b = 0; b < 256; ++b) allBytes.push_back(static_cast<char>(b));
  // Every byte but the line ends and Ctrl-Z, in a title longer than a line.
  std::string payload;
  for (int b = 0; b < 256; ++b)
    if (b != 10 && b != 13 && b != 26) payload.push_back(static_cast<char>(b));
  std::string noise;
  std::uint32_t x = 12345;
  for (int i = 0; i < (2 << 20); ++i) {
    x = x * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(x >> 24));
  }
  const std::string first = "TI  - first\r\n\r\n";

  struct Case {
    const char* what;
    std::string input;
    std::string expectedLine;  // a line the import file must hold, or ""
  };
  const Case cases[] = {
      {"NUL bytes inside the fields",
       first + Bytes("AU  - Sm\0ith J\r\nTI  - Blo\0od flow\r\n\r\n"),
       Bytes("A1: Sm\0ith J\r\nT1: Blo\0od flow\r\n")},
      {"4 MB of NUL bytes and no line end", std::string(4 << 20, '\0'), ""},
      {"a 3 MB title line", first + "TI  - " + std::string(3 << 20, 'T') + "\r\n\r\n",
       "T1: " + std::string(249, 'T') + "\r\n"},
      {"every byte value in a title", first + "TI  - " + payload + "\r\n\r\n",
       "T1: " + payload.substr(0, 249) + "\r\n"},
      {"every byte value 0-255 in order, 64 times", allBytes, ""},
      {"2 MB of random bytes", noise, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    Restart();
    WriteAll(dir_ / "A.TXT", c.input);
    const std::int64_t lines = LinesRead(c.input);

    ASSERT_EQ(Process("OUT"), 0) << FirstLine();
    const std::string out = ReadAll(dir_ / "OUT.TVA");
    EXPECT_EQ(ImportFileProblem(out), "");
    if (!c.expectedLine.empty()) {
      EXPECT_NE(out.find(c.expectedLine), std::string::npos);
    }
    EXPECT_EQ(ReportNumber(ExitOutput(), " Lines processed from input file: "), lines);

    // The batch converter writes the same bytes and counts the same lines.
    const ChildResult r = RunConvert({"-o", (dir_ / "batch.tva").string(), "A.TXT"}, dir_);
    ASSERT_EQ(r.code, 0) << r.errText;
    EXPECT_EQ(ReadAll(dir_ / "batch.tva"), out);
    EXPECT_EQ(ReportNumber(r.errText, " Lines processed from input file: "), lines);

    // The browser splits it into the same lines, none longer than 255.
    TextBrowser browser;
    ASSERT_EQ(browser.LoadFile("A.TXT"), TextBrowser::kLoaded);
    EXPECT_EQ(browser.lineCount, lines);
    EXPECT_LE(browser.longestLine, 255);
  }
}

TEST_F(FaultsTest, HugeOneLineFileDoesNotGrowMemory) {
  constexpr std::size_t kSize = 300u << 20;
  struct statvfs fsInfo {};
  ASSERT_EQ(statvfs(dir_.c_str(), &fsInfo), 0);
  if (static_cast<std::uint64_t>(fsInfo.f_bavail) * fsInfo.f_frsize < 2 * kSize)
    GTEST_SKIP() << "less than " << (2 * kSize >> 20) << " MB free in " << dir_;

  const fs::path big = dir_ / "big.txt";
  {
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string head = "TI  - xy\r\n\r\nTI  - ";
    ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    const std::string chunk(8u << 20, 'A');
    for (std::size_t done = 0; done < kSize; done += chunk.size())
      ASSERT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    ASSERT_EQ(write(fd, "\r\n\r\n", 4), 4);
    close(fd);
  }
  WriteAll(dir_ / "small.txt", "TI  - xy\r\n\r\nTI  - AAAA\r\n\r\n");

  const ChildResult small =
      RunConvert({"-o", (dir_ / "small.tva").string(), (dir_ / "small.txt").string()}, dir_);
  const ChildResult huge = RunConvert({"-o", (dir_ / "big.tva").string(), big.string()}, dir_);
  fs::remove(big);
  ASSERT_EQ(small.code, 0) << small.errText;
  ASSERT_EQ(huge.code, 0) << huge.errText;
  // The line is read through a fixed buffer: the peak stays that of a tiny
  // file, nowhere near the 300 MB of the line. (A child's peak includes
  // what it had from this process before its exec, the same for both.)
  std::printf(
      "[   INFO   ] peak resident memory: %ld kB for 300 MB on one line, %ld kB for 26 bytes\n",
      huge.maxRssKb, small.maxRssKb);
  EXPECT_LT(huge.maxRssKb, small.maxRssKb + 16 * 1024)
      << "peak " << huge.maxRssKb << " kB against " << small.maxRssKb << " kB";
  EXPECT_EQ(ReadAll(dir_ / "big.tva"),
            "**\r\nT1: xy\r\n**\r\nT1: " + std::string(249, 'A') + "\r\n**\r\n");
  EXPECT_EQ(ReportNumber(huge.errText, " Lines processed from input file: "), 4);
}

// ---------------------------------------------------------------------------
// The input goes away or changes between the picker and the open

TEST_F(FaultsTest, InputGoneOrUnreadableAfterThePicker) {
  struct Case {
    const char* what;
    void (*change)(const fs::path&);
    int error;
  };
  const Case cases[] = {
      {"removed", [](const fs::path& p) { fs::remove(p); }, ENOENT},
      {"made unreadable", [](const fs::path& p) { fs::permissions(p, fs::perms::none); }, EACCES},
      {"replaced by a directory",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       EISDIR},
  };
  // Permissions must stop the program: it runs as a user they apply to.
  fs::permissions(dir_, fs::perms::all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    const int child = InChild(AsNobody(), [&] {
      Restart();
      const fs::path input = dir_ / "A.TXT";
      WriteAll(input, Blocks(2));
      // While the output name is asked for, the file chosen in the picker
      // changes.
      bool changed = false;
      backend_->onPresent = [&] {
        if (!changed && RowText(20).find("Name for Output File") != std::string::npos) {
          c.change(input);
          changed = true;
        }
      };
      EXPECT_EQ(Process("OUT"), c.error);
      EXPECT_TRUE(changed);
      EXPECT_EQ(FirstLine().rfind("Runtime error " + std::to_string(c.error) + ":", 0), 0u)
          << FirstLine();
      EXPECT_NE(FirstLine().find(input.string()), std::string::npos) << FirstLine();
      EXPECT_EQ(OutputLines(), 1);
      EXPECT_EQ(ExitOutput().find("Final Report"), std::string::npos);
      EXPECT_GE(OpenWindowCount(), 1);  // the dialog's windows stay on the screen
      EXPECT_FALSE(fs::exists(dir_ / "OUT.TVA"));
    });
    EXPECT_EQ(child, 0);
  }
}

// The input changes while the Process picker is up: the file that can no
// longer be opened is refused when it is picked, with the alert tone and a
// note, and the picker stays for another choice.
TEST_F(FaultsTest, InputThatCannotBeOpenedWhenPickedKeepsThePicker) {
  struct Case {
    const char* what;
    void (*change)(const fs::path&);
    const char* note;
  };
  const Case cases[] = {
      {"removed", [](const fs::path& p) { fs::remove(p); }, "No such file or directory"},
      {"made unreadable", [](const fs::path& p) { fs::permissions(p, fs::perms::none); },
       "Permission denied"},
  };
  fs::permissions(dir_, fs::perms::all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    const int child = InChild(AsNobody(), [&] {
      Restart();
      WriteAll(dir_ / "A.TXT", Blocks(2));
      WriteAll(dir_ / "B.TXT", Blocks(3));
      bool changed = false, noted = false;
      backend_->onPresent = [&] {
        if (!changed && RowText(3).find("Select Input File") != std::string::npos) {
          c.change(dir_ / "A.TXT");
          changed = true;
        }
        noted |=
            RowText(19).find(std::string("Cannot open this file: ") + c.note) != std::string::npos;
      };
      // Enter on A.TXT is refused (the note shows after the tone); B.TXT
      // is taken.
      Keys({'m', key::kEnter});
      t_ += 500;
      Keys({key::kDown, key::kEnter});
      Text("OUT");
      Keys({key::kEnter, key::kEnter});
      EXPECT_EQ(RunToEnd(), 0) << FirstLine();
      EXPECT_TRUE(noted);
      EXPECT_EQ(backend_->Bells(), 1);
      EXPECT_EQ(ReportNumber(ExitOutput(), "Records written to import file: "), 3);
    });
    EXPECT_EQ(child, 0);
  }
}

TEST_F(FaultsTest, ViewedFileGoneAfterThePickerReturnsToTheMenu) {
  WriteAll(dir_ / "A.TXT", "one\r\ntwo\r\n");
  bool removed = false;
  backend_->onPresent = [&] {
    if (!removed && RowText(3).find("Select file to view") != std::string::npos) {
      fs::remove(dir_ / "A.TXT");
      removed = true;
    }
  };
  Keys({'v', key::kEnter, 'q'});
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_TRUE(removed);
  EXPECT_EQ(ExitOutput(), "REFSHIFT 1.1\r\n");
}

// ---------------------------------------------------------------------------
// Output places that cannot be written

// The interactive program refuses such a name when it is given, with the
// alert tone and a note, and asks again; the batch converter refuses it
// before anything is converted.
TEST_F(FaultsTest, OutputDirectoryNotWritable) {
  struct Case {
    const char* what;
    const char* dir;  // the output's directory (the name field takes 8 characters)
    int error;
    const char* note;  // on the status row
  };
  const Case cases[] = {
      {"a directory that does not exist", "nd", ENOENT, "That directory does not exist"},
      {"a read-only file system", "ro", EROFS, "That directory is on a read-only disk"},
      {"a directory without write permission", "lk", EACCES, "That directory cannot be written"},
      {"a file, not a directory", "f", ENOTDIR, "That path goes through a file"},
  };
  fs::permissions(dir_, fs::perms::all);  // the next name is taken
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    std::optional<TmpfsMount> mounted;
    if (c.error == EROFS) {
      mounted.emplace(dir_ / c.dir, "size=64k", MS_RDONLY);
      if (!mounted->Mounted()) {
        std::printf("[   INFO   ] case skipped, %s: needs root and a tmpfs mount\n", c.what);
        continue;
      }
    }
    if (c.error == EACCES) {
      fs::create_directory(dir_ / c.dir);
      fs::permissions(dir_ / c.dir, fs::perms::owner_read | fs::perms::owner_exec);
    }
    if (c.error == ENOTDIR) WriteAll(dir_ / c.dir, "a file");
    const std::string input = Blocks(3);
    WriteAll(dir_ / "A.TXT", input);

    // Permissions must stop the programs: they run as a user they apply to.
    const ChildSetup setup = AsNobody(c.error == EACCES);
    const int child = InChild(setup, [&] {
      Restart();
      EXPECT_EQ(ProcessRefusingTheName(std::string(c.dir) + "/OUT", c.note), 0) << FirstLine();
      EXPECT_EQ(ImportFileProblem(ReadAll(dir_ / "NEW.TVA")), "");
    });
    EXPECT_EQ(child, 0);
    fs::remove(dir_ / "NEW.TVA");

    const std::string target = (dir_ / c.dir / "out.tva").string();
    const ChildResult r = RunConvert({"-o", target, "A.TXT"}, dir_, setup);
    EXPECT_EQ(r.code, c.error);
    EXPECT_NE(r.errText.find(target), std::string::npos) << r.errText;
    EXPECT_NE(r.errText.find(" in the directory " + (dir_ / c.dir).string() + ": "),
              std::string::npos)
        << r.errText;
    EXPECT_NE(r.errText.find(std::strerror(c.error)), std::string::npos) << r.errText;

    if (fs::is_directory(dir_ / c.dir)) {
      EXPECT_TRUE(Listing(dir_ / c.dir).empty());
    }
    EXPECT_EQ(ReadAll(dir_ / "A.TXT"), input);  // the input is untouched
    if (c.error == EACCES) fs::permissions(dir_ / c.dir, fs::perms::owner_all);
  }
}

// ---------------------------------------------------------------------------
// The output is never the input, and replaces a file as the shell's ">" does

TEST_F(FaultsTest, OutputNameThatCannotBeTakenIsAskedAgain) {
  struct Case {
    const char* what;
    const char* typed;
    void (*make)(const fs::path& dir);
    const char* note;  // on the status row
  };
  const char* const kInputNote = "That is the file to be processed";
  const char* const kDirectoryNote = "That names a directory";
  const Case cases[] = {
      {"a hard link to the input", "OUT",
       [](const fs::path& d) { fs::create_hard_link(d / "A.TXT", d / "OUT.TVA"); }, kInputNote},
      {"a symbolic link to the input", "OUT",
       [](const fs::path& d) { fs::create_symlink("A.TXT", d / "OUT.TVA"); }, kInputNote},
      {"a link to a link to the input, through ./", "./OUT",
       [](const fs::path& d) {
         fs::create_symlink("A.TXT", d / "L.TVA");
         fs::create_symlink("L.TVA", d / "OUT.TVA");
       },
       kInputNote},
      {"the current directory", ".", [](const fs::path&) {}, kDirectoryNote},
      {"the directory above", "..", [](const fs::path&) {}, kDirectoryNote},
      {"a directory without a file name", "a/",
       [](const fs::path& d) { fs::create_directory(d / "a"); }, kDirectoryNote},
      {"a directory once .TVA is forced", "D",
       [](const fs::path& d) { fs::create_directory(d / "D.TVA"); }, kDirectoryNote},
  };
  const std::string input = Blocks(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    Restart();
    WriteAll(dir_ / "A.TXT", input);
    c.make(dir_);
    std::vector<std::string> expected = Listing(dir_);
    expected.push_back("NEW.TVA");
    std::sort(expected.begin(), expected.end());

    // The name is refused, asked again and the next one taken.
    ASSERT_EQ(ProcessRefusingTheName(c.typed, c.note), 0) << FirstLine();
    EXPECT_NE(ExitOutput().find("Final Report"), std::string::npos);
    EXPECT_EQ(ReadAll(dir_ / "A.TXT"), input);
    EXPECT_EQ(ImportFileProblem(ReadAll(dir_ / "NEW.TVA")), "");
    EXPECT_EQ(Listing(dir_), expected);
  }
}

TEST_F(FaultsTest, OutputThatBecomesTheInputBeforeTheRunIsNotWritten) {
  const std::string input = Blocks(3);
  WriteAll(dir_ / "A.TXT", input);
  // While the subject is asked for, the output's name (the empty file its
  // open made) becomes a link to the input.
  bool linked = false;
  backend_->onPresent = [&] {
    if (!linked && RowText(21).find("SUBJECT?") != std::string::npos) {
      fs::remove(dir_ / "OUT.TVA");
      fs::create_hard_link(dir_ / "A.TXT", dir_ / "OUT.TVA");
      linked = true;
    }
  };
  EXPECT_EQ(Process("OUT"), 1);
  EXPECT_TRUE(linked);
  EXPECT_EQ(FirstLine().rfind("REFSHIFT: OUT.TVA is the file to be processed", 0), 0u)
      << FirstLine();
  EXPECT_EQ(OutputLines(), 1);
  EXPECT_EQ(ReadAll(dir_ / "A.TXT"), input);
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"A.TXT", "OUT.TVA"}));
}

// The import file is opened when its name is given. A program that ends
// before the run (the break key at the subject, the keys running out)
// leaves no file of a new name and no temporary file, and an earlier file
// of that name as it was.
TEST_F(FaultsTest, AnImportFileOpenedForTheNameIsGivenUpWhenTheProgramEndsFirst) {
  const std::string earlier = "**\r\nT1: earlier run\r\n**\r\n";
  for (const bool breakKey : {false, true}) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(std::string(breakKey ? "the break key" : "the keys run out") +
                   (existing ? ", an earlier file" : ", a new name"));
      for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
      WriteAll(dir_ / "A.TXT", Blocks(2));
      if (existing) WriteAll(dir_ / "OUT.TVA", earlier);
      Restart();
      bool asked = false;
      backend_->onPresent = [&] { asked |= RowText(21).find("SUBJECT?") != std::string::npos; };
      Keys({'m', key::kEnter});
      Text("OUT");
      Keys({key::kEnter});
      if (breakKey) backend_->PushBreak(t_ += 100);
      EXPECT_EQ(RunToEnd(), breakKey ? 255 : HeadlessBackend::kScriptExhausted);
      EXPECT_TRUE(asked);
      const std::vector<std::string> left = existing ? std::vector<std::string>{"A.TXT", "OUT.TVA"}
                                                     : std::vector<std::string>{"A.TXT"};
      EXPECT_EQ(Listing(dir_), left);
      if (existing) {
        EXPECT_EQ(ReadAll(dir_ / "OUT.TVA"), earlier);
      }
    }
  }
}

// An import file that is a FIFO which no process reads is refused when its
// name is given, with a note, instead of waiting with the screen up; the
// FIFO stays, and another name is taken.
TEST_F(FaultsTest, FifoWithoutAReaderIsRefused) {
  WriteAll(dir_ / "A.TXT", Blocks(2));
  ASSERT_EQ(mkfifo((dir_ / "OUT.TVA").c_str(), 0600), 0);
  EXPECT_EQ(ProcessRefusingTheName("OUT", "No process reads that FIFO"), 0) << FirstLine();
  EXPECT_TRUE(fs::is_fifo(dir_ / "OUT.TVA"));
  EXPECT_EQ(ImportFileProblem(ReadAll(dir_ / "NEW.TVA")), "");
}

TEST_F(FaultsTest, BatchConverterRefusesAnOutputThatIsItsInput) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool link;                 // OUT.TVA a hard link to A.TXT
    bool symlink;              // OUT.TVA a symbolic link to A.TXT
    bool fromStdin, toStdout;  // A.TXT redirected as the standard input or output
  };
  const Case cases[] = {
      {"the same name", {"-o", "A.TXT", "A.TXT"}, false, false, false, false},
      {"the same file through ./", {"-o", "./A.TXT", "A.TXT"}, false, false, false, false},
      {"a hard link", {"-o", "OUT.TVA", "A.TXT"}, true, false, false, false},
      {"a symbolic link", {"-o", "OUT.TVA", "A.TXT"}, false, true, false, false},
      {"a redirected standard input", {"-o", "A.TXT"}, false, false, true, false},
      {"a redirected standard output", {"A.TXT"}, false, false, false, true},
  };
  const std::string input = Blocks(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    WriteAll(dir_ / "A.TXT", input);
    if (c.link) fs::create_hard_link(dir_ / "A.TXT", dir_ / "OUT.TVA");
    if (c.symlink) fs::create_symlink("A.TXT", dir_ / "OUT.TVA");
    const std::vector<std::string> before = Listing(dir_);
    ChildSetup setup;
    if (c.fromStdin) setup.stdinPath = (dir_ / "A.TXT").string();
    if (c.toStdout) setup.stdoutPath = (dir_ / "A.TXT").string();
    const ChildResult r = RunConvert(c.args, dir_, setup);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.errText.find("is the input file"), std::string::npos) << r.errText;
    EXPECT_NE(r.errText.find("nothing was written"), std::string::npos) << r.errText;
    EXPECT_EQ(ReadAll(dir_ / "A.TXT"), input);
    EXPECT_EQ(Listing(dir_), before);
  }
}

// The interactive program refuses such a name when it is given, with the
// alert tone and a note, and asks again; the batch converter refuses it with
// its error. The earlier file stays as it was, with nothing beside it.
TEST_F(FaultsTest, OutputThatMayNotBeWrittenIsLeftAlone) {
  struct Case {
    const char* what;
    const char* output;  // as typed; the batch converter gets it with ".TVA"
    bool othersFile;     // owned by another user (root) and not writable by others
    bool lockedDirectory;
    const char* named;  // what the batch converter's message names
    const char* note;   // on the status row
  };
  const char* const kFileNote = "That file may not be written: give another name";
  const Case cases[] = {
      {"a read-only output of the user's own", "OUT", false, false, "OUT.TVA", kFileNote},
      {"another user's output", "OUT", true, false, "OUT.TVA", kFileNote},
      {"a writable output in a directory without write permission", "lk/OUT", false, true,
       "the directory lk", "That directory cannot be written"},
  };
  const std::string earlier = "**\r\nT1: earlier run\r\n**\r\n";
  // The temporary file could be made beside the output: the refusal is for
  // the file itself.
  fs::permissions(dir_, fs::perms::all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.othersFile && geteuid() != 0) {
      std::printf("[   INFO   ] case skipped, %s: needs root to make the file\n", c.what);
      continue;
    }
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    WriteAll(dir_ / "A.TXT", Blocks(3));
    const fs::path out = dir_ / (std::string(c.output) + ".TVA");
    if (c.lockedDirectory) fs::create_directory(out.parent_path());
    WriteAll(out, earlier);
    if (!c.othersFile) {
      ASSERT_EQ(chown(out.c_str(), PermissionsUid(), PermissionsGid()), 0);
      fs::permissions(out, c.lockedDirectory ? fs::perms::owner_read | fs::perms::owner_write
                                             : fs::perms::owner_read);
    }
    if (c.lockedDirectory)
      fs::permissions(out.parent_path(), fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
    const std::vector<std::string> before = Listing(out.parent_path());

    const int child = InChild(AsNobody(), [&] {
      Restart();
      // Refused when it is given: the question is asked again.
      bool noted = false;
      backend_->onPresent = [&] { noted |= RowText(25).find(c.note) != std::string::npos; };
      Keys({'m', key::kEnter});
      Text(c.output);
      Keys({key::kEnter});
      EXPECT_EQ(RunToEnd(),
                HeadlessBackend::kScriptExhausted);  // the keys run out at the question
      EXPECT_TRUE(noted) << c.note;
      EXPECT_EQ(backend_->Bells(), 1);
    });
    EXPECT_EQ(child, 0);
    const ChildResult r = RunConvert({"-o", out.string(), "A.TXT"}, dir_, AsNobody());
    EXPECT_EQ(r.code, EACCES);
    const std::string named =
        c.lockedDirectory ? "the directory " + out.parent_path().string() : out.string();
    EXPECT_NE(r.errText.find(named), std::string::npos) << r.errText;
    EXPECT_NE(r.errText.find(std::strerror(EACCES)), std::string::npos) << r.errText;

    EXPECT_EQ(ReadAll(out), earlier);
    EXPECT_EQ(Listing(out.parent_path()), before);
    fs::permissions(out.parent_path(), fs::perms::all);
  }
}

TEST_F(FaultsTest, ReplacedFileKeepsOwnerAndModeWithoutSpecialBitsAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  const uid_t uid = PermissionsUid();
  const gid_t gid = PermissionsGid();
  WriteAll(dir_ / "A.TXT", Blocks(3));
  for (const char* program : {"refshift", "refshift-convert"}) {
    SCOPED_TRACE(program);
    const fs::path out = dir_ / "OUT.TVA";
    WriteAll(out, "earlier");
    ASSERT_EQ(chown(out.c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(out.c_str(), 06755), 0);
    if (std::string(program) == "refshift") {
      Restart();
      ASSERT_EQ(Process("OUT"), 0) << FirstLine();
    } else {
      const ChildResult r = RunConvert({"-o", out.string(), "A.TXT"}, dir_);
      ASSERT_EQ(r.code, 0) << r.errText;
    }
    struct stat info {};
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, uid);
    EXPECT_EQ(info.st_gid, gid);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(ImportFileProblem(ReadAll(out)), "");
  }
}

TEST_F(FaultsTest, EarlierFileIntactAfterAFileSizeLimit) {
  // About 450 kB of import file against a limit of 64 kB.
  WriteAll(dir_ / "A.TXT", Blocks(3000));
  const std::string earlier = "**\r\nT1: earlier run\r\n**\r\n";
  for (const bool signalIgnored : {true, false}) {
    for (const char* program : {"refshift", "refshift-convert"}) {
      SCOPED_TRACE(std::string(program) + (signalIgnored ? ", SIGXFSZ ignored" : ", SIGXFSZ"));
      WriteAll(dir_ / "OUT.TVA", earlier);
      ChildSetup setup;
      setup.fileSizeLimit = 64 << 10;
      setup.ignoreFileSizeSignal = signalIgnored;
      if (std::string(program) == "refshift") {
        const int child = InChild(setup, [&] {
          Restart();
          const int end = Process("OUT");
          // Reached when the signal does not end the program at once.
          EXPECT_EQ(end, EFBIG);
          EXPECT_EQ(FirstLine().rfind("Runtime error 27:", 0), 0u) << FirstLine();
        });
        if (signalIgnored) {
          EXPECT_EQ(child, 0);
        }
      } else {
        const ChildResult r = RunConvert({"-o", "OUT.TVA", "A.TXT"}, dir_, setup);
        EXPECT_NE(r.code, 0);
        if (signalIgnored) {
          EXPECT_EQ(r.code, EFBIG);
          EXPECT_NE(r.errText.find(std::strerror(EFBIG)), std::string::npos) << r.errText;
        }
      }
      // The earlier file as it was; when the program could end in its own
      // way, no temporary file either.
      EXPECT_EQ(ReadAll(dir_ / "OUT.TVA"), earlier);
      if (signalIgnored) {
        EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"A.TXT", "OUT.TVA"}));
      }
      for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind(".OUT.TVA.", 0) == 0) fs::remove(e.path());
    }
  }
}

// ---------------------------------------------------------------------------
// Links and files that the kernel refuses to follow or open for another user

// fs.protected_symlinks=1 and fs.protected_regular=2 for the life of the
// object, where the machine is the test's own (root may write them); the
// values found are put back when it goes, and from the handler of a signal
// that ends the test program.
class KernelProtections {
 public:
  KernelProtections() {
    for (Setting& s : settings_) {
      s.old = Read(s.path);
      if (s.old < 0) return;
    }
    if (geteuid() != 0) return;
    current_ = this;
    struct sigaction restore {};
    restore.sa_handler = OnSignal;
    restore.sa_flags = SA_RESETHAND;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS})
      sigaction(sig, &restore, nullptr);
    bool all = true;
    for (Setting& s : settings_) all = Write(s.path, s.wanted) && all;
    active_ = all && Read(settings_[0].path) == 1 && Read(settings_[1].path) == 2;
  }
  ~KernelProtections() {
    Restore();
    current_ = nullptr;
  }
  KernelProtections(const KernelProtections&) = delete;
  KernelProtections& operator=(const KernelProtections&) = delete;

  bool Active() const { return active_; }
  std::string Found() const {
    return "fs.protected_symlinks=" + std::to_string(settings_[0].old) +
           ", fs.protected_regular=" + std::to_string(settings_[1].old) + ", uid " +
           std::to_string(geteuid());
  }

 private:
  struct Setting {
    const char* path;
    int wanted;
    int old = -1;
  };
  static int Read(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return -1;
    char text[16] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    return n > 0 ? std::atoi(text) : -1;
  }
  // Async-signal-safe.
  static bool Write(const char* path, int value) {
    const int fd = open(path, O_WRONLY);
    if (fd < 0) return false;
    const char text[2] = {static_cast<char>('0' + value), '\n'};
    const bool ok = write(fd, text, 2) == 2;
    close(fd);
    return ok;
  }
  void Restore() const {
    for (const Setting& s : settings_)
      if (s.old >= 0 && s.old <= 9 && geteuid() == 0) Write(s.path, s.old);
  }
  static void OnSignal(int sig) {
    if (current_ != nullptr) current_->Restore();
    raise(sig);
  }

  Setting settings_[2] = {{"/proc/sys/fs/protected_symlinks", 1},
                          {"/proc/sys/fs/protected_regular", 2}};
  bool active_ = false;
  static inline KernelProtections* current_ = nullptr;
};

// What "sh -c 'echo x > NAME'" does as the user: 0 when it wrote, else the
// shell's status.
int ShellRedirect(const fs::path& name, uid_t uid) {
  const pid_t pid = fork();
  if (pid == 0) {
    const auto id = static_cast<gid_t>(uid);
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(uid) != 0) _exit(125);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 2);
    const std::string command = "echo x > '" + name.string() + "'";
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file's kind, owner, mode and bytes, to tell that it was left alone.
std::string FileState(const fs::path& p) {
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return "absent";
  std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
  if (S_ISREG(st.st_mode)) state += " " + ReadAll(p);
  return state;
}

// The hostile cases: another user (nobody) plants a link or a file in a
// sticky, world-writable directory (as /tmp is), and the victim, root or
// another user, names it as the output. Each case runs "echo x > NAME" as
// the victim first: the batch converter must do what the shell does, and
// where the shell is refused, leave the victim's file, folder, device or
// FIFO as it was, with no file or temporary file made anywhere. The
// interactive program refuses the name when it is given, with a note that
// says why, and takes another. The batch converter is a copy in a directory
// that every user may enter.
TEST_F(FaultsTest, TheKernelsRulesForLinksAndFilesInStickyDirectories) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as several users";
  KernelProtections protections;
  if (!protections.Active()) {
    GTEST_SKIP() << "needs fs.protected_symlinks=1 and fs.protected_regular=2, which could "
                    "not be set: found "
                 << protections.Found();
  }
  const uid_t attacker = PermissionsUid();  // nobody
  struct Victim {
    const char* what;
    uid_t uid;
  };
  const Victim victims[] = {{"root", 0}, {"another user", 4242}};
  struct Case {
    const char* what;
    const char* target;  // in the victim's folder; empty: a file planted by the attacker
  };
  const Case cases[] = {
      {"a link to the victim's file", "secret"},
      {"a link to a new name in a 0700 folder", "private/NEW.TVA"},
      {"a link to a device", "dev"},
      {"a link to a FIFO", "fifo"},
      {"a file planted by another user", ""},
  };
  fs::permissions(dir_, fs::perms::all);
  fs::create_directory(dir_ / "bin");
  fs::copy_file(kConvert, dir_ / "bin" / "refshift-convert");
  fs::permissions(dir_ / "bin" / "refshift-convert", fs::perms::all);
  WriteAll(dir_ / "A.TXT", Blocks(2));
  fs::permissions(dir_ / "A.TXT", fs::perms::all);

  for (const Victim& v : victims) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", as " + v.what);
      const fs::path sticky = dir_ / "s", mine = dir_ / "victim";
      fs::remove_all(sticky);
      fs::remove_all(mine);
      fs::create_directory(sticky);
      fs::permissions(sticky, fs::perms::all | fs::perms::sticky_bit);
      fs::create_directory(mine);
      fs::create_directory(mine / "private");
      WriteAll(mine / "secret", "secret");
      ASSERT_EQ(mkfifo((mine / "fifo").c_str(), 0666), 0);
      ASSERT_EQ(mknod((mine / "dev").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
      for (const char* name : {"", "private", "secret", "fifo", "dev"})
        ASSERT_EQ(lchown((mine / name).c_str(), v.uid, v.uid), 0) << name;
      fs::permissions(mine / "private", fs::perms::owner_all);
      fs::permissions(mine / "secret",
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      const fs::path out = sticky / "OUT.TVA";
      if (*c.target != 0) {
        fs::create_symlink(mine / c.target, out);
      } else {
        WriteAll(out, "planted");
        fs::permissions(out, fs::perms::all);
      }
      ASSERT_EQ(lchown(out.c_str(), attacker, attacker), 0);
      // A reader on the FIFO, so that a write that is let through does not
      // wait.
      const int reader = open((mine / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
      const fs::path victimFile = *c.target != 0 ? mine / c.target : out;
      const std::string before = FileState(victimFile);
      const std::vector<std::string> mineBefore = Listing(mine);
      const std::vector<std::string> privateBefore = Listing(mine / "private");

      const int shell = ShellRedirect(out, v.uid);
      const bool shellWrote = shell == 0;
      ChildSetup setup;
      setup.uid = v.uid;
      setup.tool = (dir_ / "bin" / "refshift-convert").string();
      const ChildResult r = RunConvert({"-q", "-o", out.string(), "A.TXT"}, dir_, setup);
      // The interactive program as the victim, the name typed as s/OUT.
      const int interactive = InChild(setup, [&] {
        Restart();
        EXPECT_EQ(ProcessRefusingTheName("s/OUT",
                                         "That is another user's file or link in a shared folder"),
                  0)
            << FirstLine();
        EXPECT_EQ(ImportFileProblem(ReadAll(dir_ / "NEW.TVA")), "");
      });
      EXPECT_EQ(interactive, 0);
      fs::remove(dir_ / "NEW.TVA");
      if (reader >= 0) close(reader);
      EXPECT_EQ(r.code == 0, shellWrote)
          << "shell " << shell << ", tool " << r.code << ": " << r.errText;
      EXPECT_FALSE(shellWrote) << "the shell wrote: the kernel's rules are not in force";
      if (!shellWrote) {
        EXPECT_EQ(r.code, EACCES) << r.errText;
        EXPECT_NE(r.errText.find(std::strerror(EACCES)), std::string::npos) << r.errText;
        EXPECT_EQ(FileState(victimFile), before);
        EXPECT_EQ(Listing(mine), mineBefore);
        EXPECT_EQ(Listing(mine / "private"), privateBefore);
        EXPECT_EQ(Listing(sticky), std::vector<std::string>{"OUT.TVA"});
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Directories that cannot be read

TEST_F(FaultsTest, CurrentDirectoryThatCannotBeReadIsNamedAndHaltsLikeACancel) {
  struct Case {
    const char* what;
    const char* reason;
    void (*enter)(const fs::path& dir);  // makes the directory and goes there
  };
  const Case cases[] = {
      {"an unreadable directory", "Permission denied",
       [](const fs::path& d) {
         fs::create_directory(d / "ud");
         WriteAll(d / "ud" / "A.TXT", "TI  - x\r\n");
         fs::permissions(d / "ud", fs::perms::owner_write | fs::perms::owner_exec);
         fs::current_path(d / "ud");
       }},
      {"a path longer than PATH_MAX", "File name too long",
       [](const fs::path& d) {
         fs::current_path(d);
         for (std::size_t length = d.string().size(); length <= PATH_MAX; length += 201) {
           const std::string part(200, 'd');
           mkdir(part.c_str(), 0755);
           if (chdir(part.c_str()) != 0) return;
         }
         WriteAll("A.TXT", "TI  - x\r\n");
       }},
  };
  fs::permissions(dir_, fs::perms::all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int child = InChild(AsNobody(), [&] {
      c.enter(dir_);
      Restart();
      const std::string message = std::string("Cannot read this directory: ") + c.reason;
      bool shown = false;
      backend_->onPresent = [&] {
        for (int row = 3; row <= 20 && !shown; ++row)
          shown = RowText(row).find(message) != std::string::npos;
      };
      Keys({'m', key::kEnter, key::kEnter});
      EXPECT_EQ(RunToEnd(), 0);
      EXPECT_TRUE(shown) << message;
      EXPECT_EQ(ExitOutput(), "REFSHIFT  Execution halted. No input file selected.\r\n");
    });
    EXPECT_EQ(child, 0);
  }
  // The deep tree is more than the path-based removal can take.
  fs::current_path(dir_);
  EXPECT_EQ(std::system(("rm -rf " + dir_.string() + "/dd*").c_str()), 0);
}

// ---------------------------------------------------------------------------
// Full disks

TEST_F(FaultsTest, BatchConverterOnDevFull) {
  WriteAll(dir_ / "A.TXT", Blocks(2));
  const ChildResult r = RunConvert({"-q", "-o", "/dev/full", "A.TXT"}, dir_);
  EXPECT_EQ(r.code, ENOSPC);
  EXPECT_NE(r.errText.find("/dev/full"), std::string::npos) << r.errText;
  EXPECT_NE(r.errText.find(std::strerror(ENOSPC)), std::string::npos) << r.errText;
}

TEST_F(FaultsTest, FullFileSystem) {
  TmpfsMount full(dir_ / "full", "size=64k");
  REQUIRE_MOUNT(full);
  // An import file of an earlier run, which must stay as it is.
  const std::string earlier = "**\r\nT1: earlier run\r\n**\r\n";
  WriteAll(dir_ / "full" / "OLD.TVA", earlier);
  FillUp(dir_ / "full");
  WriteAll(dir_ / "A.TXT", Blocks(3));

  // The interactive program: the temporary file is created, and its lines,
  // buffered, fail to go out when it is closed at the end of the run.
  for (const char* name : {"full/OLD", "full/NEW"}) {
    SCOPED_TRACE(name);
    Restart();
    EXPECT_EQ(Process(name), ENOSPC);
    EXPECT_EQ(FirstLine().rfind("Runtime error 28:", 0), 0u) << FirstLine();
    EXPECT_NE(FirstLine().find(std::string(name) + ".TVA"), std::string::npos) << FirstLine();
    EXPECT_EQ(OutputLines(), 1);
    EXPECT_EQ(ExitOutput().find("Final Report"), std::string::npos);
  }

  const ChildResult r = RunConvert({"-o", "full/OLD.TVA", "A.TXT"}, dir_);
  EXPECT_EQ(r.code, ENOSPC);
  EXPECT_NE(r.errText.find(std::strerror(ENOSPC)), std::string::npos) << r.errText;
  const ChildResult fresh = RunConvert({"-o", "full/new.tva", "A.TXT"}, dir_);
  EXPECT_EQ(fresh.code, ENOSPC);
  // The earlier file as it was, no new one and no temporary file.
  EXPECT_EQ(ReadAll(dir_ / "full" / "OLD.TVA"), earlier);
  EXPECT_EQ(Listing(dir_ / "full"), (std::vector<std::string>{"OLD.TVA", "filler"}));
}

TEST_F(FaultsTest, FileSystemFillsUpDuringTheRun) {
  TmpfsMount small(dir_ / "sm", "size=64k");
  REQUIRE_MOUNT(small);
  // About 800 kB of import file: several buffer loads, far more than fits.
  const std::string input = Blocks(6000);
  WriteAll(dir_ / "A.TXT", input);
  ASSERT_EQ(RunConvert({"-q", "-o", "whole.tva", "A.TXT"}, dir_).code, 0);
  const std::string whole = ReadAll(dir_ / "whole.tva");
  ASSERT_GT(whole.size(), 600u << 10);

  const std::string earlier = "**\r\nT1: earlier run\r\n**\r\n";
  WriteAll(dir_ / "sm" / "OUT.TVA", earlier);
  WriteAll(dir_ / "sm" / "out.tva", earlier);
  EXPECT_EQ(Process("sm/OUT"), ENOSPC);
  EXPECT_EQ(FirstLine().rfind("Runtime error 28:", 0), 0u) << FirstLine();
  EXPECT_EQ(OutputLines(), 1);
  // It stopped in the middle: the progress window is still up.
  EXPECT_GE(OpenWindowCount(), 2);
  std::string counter;
  for (int c = 5; c <= 21; ++c) counter.push_back(static_cast<char>(ShownDisplay().At(c, 19).ch));
  EXPECT_EQ(counter, "Processing line: ");

  const ChildResult r = RunConvert({"-o", "sm/out.tva", "A.TXT"}, dir_);
  EXPECT_EQ(r.code, ENOSPC);
  EXPECT_NE(r.errText.find(std::strerror(ENOSPC)), std::string::npos) << r.errText;
  EXPECT_EQ(r.errText.find("Records written"), std::string::npos) << r.errText;
  // The earlier import files as they were, and no temporary file.
  EXPECT_EQ(ReadAll(dir_ / "sm" / "OUT.TVA"), earlier);
  EXPECT_EQ(ReadAll(dir_ / "sm" / "out.tva"), earlier);
  EXPECT_EQ(Listing(dir_ / "sm"), (std::vector<std::string>{"OUT.TVA", "out.tva"}));
}

// ---------------------------------------------------------------------------
// A file that changes while the browser has it

TEST_F(FaultsTest, BrowserLoadsAFileThatGrowsWhileItIsRead) {
  // A pipe delivers the text in pieces, as a file that is still being
  // written would: line ends split between reads, a CR at the end of one
  // read and its LF at the start of the next.
  StartHeadlessUi();
  const fs::path fifo = dir_ / "growing";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (const char* piece : {"AAAA\r", "\nBB", "BB\r", "\n", "CC\r", "\r\n",
                              "D\x1a"
                              "after"}) {
      if (write(fd, piece, std::strlen(piece)) < 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(fd);
  });
  TextBrowser browser;
  const int status = browser.LoadFile(fifo.string());
  writer.join();
  ASSERT_EQ(status, TextBrowser::kLoaded);
  ASSERT_EQ(browser.lineCount, 5);
  const char* const expected[] = {"AAAA", "BBBB", "CC", "", "D"};
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(browser.LineText(n, 1, 255), expected[n - 1]) << n;
}

TEST_F(FaultsTest, BrowserLoadsWhileAnotherProgramRewritesTheFile) {
  // Another program truncates and appends to the file all the while: every
  // load ends, with lines of at most 255 characters, and never more lines
  // than the file ever had.
  StartHeadlessUi();
  const fs::path file = dir_ / "changing.txt";
  WriteAll(file, "");
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::thread writer([&] {
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
    if (fd >= 0) {
      std::string lines;
      for (int i = 0; i < 2000; ++i) lines += "line " + std::to_string(100000 + i) + "\r\n";
      lines += std::string(1000, 'w') + "\r\n";
      for (int round = 0; !stop; ++round) {
        if (round % 8 == 7 && ftruncate(fd, 0) != 0) break;
        if (write(fd, lines.data(), lines.size()) < 0) break;
        ++rounds;
        if (round % 8 == 7) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      close(fd);
    }
    rounds = 1 << 30;  // also when it could not write at all
  });
  while (rounds == 0) std::this_thread::yield();
  // At most 8 appends between truncations (the last may be cut).
  const std::int32_t most = 8 * 2001 + 1;
  // Loads go on while the writer works through a few hundred rounds.
  for (int load = 0; load < 5000 && (load < 40 || rounds < 400); ++load) {
    TextBrowser browser;
    const int status = browser.LoadFile(file.string());
    EXPECT_EQ(status, TextBrowser::kLoaded);
    EXPECT_LE(browser.lineCount, most);
    EXPECT_LE(browser.longestLine, 255);
    if (status != TextBrowser::kLoaded || browser.lineCount > most) break;
  }
  stop = true;
  writer.join();
}

TEST_F(FaultsTest, BrowserShowsTheFileAsItIsWhenItChanges) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\r\n";
  WriteAll(dir_ / "A.TXT", text);
  // While the picker waits the file grows: the browser shows the line that
  // came. While the browser shows it, it is emptied: the next redraw shows
  // no line of it, and the keys go on.
  bool appended = false, truncated = false;
  CellDisplay first, shown;
  backend_->onPresent = [&] {
    if (!appended && RowText(3).find("Select file to view") != std::string::npos) {
      std::ofstream(dir_ / "A.TXT", std::ios::binary | std::ios::app) << "appended\r\n";
      appended = true;
    }
    if (RowText(25).find("F5 Zoom") != std::string::npos) {
      if (!truncated && RowText(21).find("line 61") == std::string::npos &&
          RowText(20).find("appended") != std::string::npos) {
        first = ShownDisplay();
        fs::resize_file(dir_ / "A.TXT", 0);
        truncated = true;
      }
      shown = ShownDisplay();
    }
  };
  Keys({'v', key::kEnter, key::kCtrlPgDn, key::kDown, key::kUp, key::kEsc, 'q'});
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_TRUE(appended);
  EXPECT_TRUE(truncated);
  auto row = [](const CellDisplay& d, int y) {
    std::string r;
    for (int c = 4; c <= 11; ++c) r.push_back(static_cast<char>(d.At(c, y).ch));
    return r;
  };
  // 61 lines in 19 rows: Ctrl-PgDn puts line 43 on top, Down line 44; the
  // appended line stands on the last row but one.
  EXPECT_EQ(row(first, 3), "line 44 ");
  EXPECT_EQ(row(first, 20), "appended");
  // Emptied: every row blank.
  for (int y = 3; y <= 21; ++y) EXPECT_EQ(row(shown, y), "        ") << y;
  EXPECT_EQ(ExitOutput(), "REFSHIFT 1.1\r\n");
}

}  // namespace
}  // namespace refshift
