// DOS text-file reading and writing: line ends, Ctrl-Z, long lines, buffer
// boundaries, and the errors of the operating system.

#include "platform/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace refshift {
namespace {

// The mark the conversion loop looks for: a dash after two blanks anywhere
// but at the 5th character of a line.
constexpr LineMark kTagDashElsewhere{.mark = '-', .lead = ' ', .skippedColumn = 5};

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/text_file_test.XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string File(const std::string& name, const std::string& bytes) const {
    const std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of a file as the conversion loop reads them: the end test before
// every read.
std::vector<std::string> LinesByCopy(const std::string& path, std::size_t bufferSize,
                                     std::size_t maxLen = 255, bool readAhead = false) {
  TextReader r(bufferSize);
  EXPECT_TRUE(r.Open(path).ok());
  r.ReadAhead(readAhead);
  std::vector<std::string> lines;
  std::string line;
  while (!r.AtEnd()) {
    r.ReadLine(line, maxLen);
    lines.push_back(line);
  }
  r.Close();
  return lines;
}

// The same through ReadLineView; the view must survive the end test that
// follows the read (which may refill the buffer).
std::vector<std::string> LinesByView(const std::string& path, std::size_t bufferSize,
                                     std::size_t maxLen = 255, bool readAhead = false) {
  TextReader r(bufferSize);
  EXPECT_TRUE(r.Open(path).ok());
  r.ReadAhead(readAhead);
  std::vector<std::string> lines;
  while (!r.AtEnd()) {
    const std::string_view view = r.ReadLineView(maxLen);
    const std::string copy(view);
    r.AtEnd();
    EXPECT_EQ(std::string(view), copy) << "the view changed under the end test";
    lines.push_back(copy);
  }
  r.Close();
  return lines;
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

std::vector<LineCase> LineCases() {
  const std::string longLine(300, 'x');
  return {
      {"empty file", "", {}},
      {"last line without line end", "abc", {"abc"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"bare CR", "a\rb\r", {"a", "b"}},
      {"bare LF also ends a line", "a\nb\n", {"a", "b"}},
      {"LF then CR are two line ends", "a\n\rb", {"a", "", "b"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"blank lines", "\r\n\r\n", {"", ""}},
      {"Ctrl-Z ends the input",
       "ab\x1a"
       "cd\r\nef\r\n",
       {"ab"}},
      {"Ctrl-Z after a line end", "a\r\n\x1a\r\nmore\r\n", {"a"}},
      {"Ctrl-Z first",
       "\x1a"
       "abc",
       {}},
      {"Ctrl-Z right after CR", "a\r\x1a", {"a"}},
      {"long line counts once", longLine + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
      {"long last line", longLine, {std::string(255, 'x')}},
      {"bytes pass through",
       std::string("\0\xff\x80\t\x7f", 5) + "\r\n",
       {std::string("\0\xff\x80\t\x7f", 5)}},
  };
}

TEST(TextReaderTest, LinesAtEveryBufferSize) {
  TempDir dir;
  for (const LineCase& c : LineCases()) {
    const std::string path = dir.File("in.txt", c.bytes);
    // Tiny buffers put every line end, CR LF pair and Ctrl-Z on a buffer edge.
    for (std::size_t size : {1, 2, 3, 5, 64, 65, 256 * 1024}) {
      EXPECT_EQ(LinesByCopy(path, size), c.lines) << c.name << ", buffer " << size;
      EXPECT_EQ(LinesByView(path, size), c.lines) << c.name << ", buffer " << size << ", view";
      EXPECT_EQ(LinesByCopy(path, size, 255, true), c.lines)
          << c.name << ", buffer " << size << ", read ahead";
      EXPECT_EQ(LinesByView(path, size, 255, true), c.lines)
          << c.name << ", buffer " << size << ", view, read ahead";
    }
  }
}

TEST(TextReaderTest, ManyLinesAcrossBufferLoads) {
  TempDir dir;
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 5000; ++i) {
    std::string line(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    expected.push_back(line);
    bytes += line + (i % 3 == 0 ? "\n" : "\r\n");
  }
  const std::string path = dir.File("many.txt", bytes);
  for (std::size_t size : {7, 63, 64, 4096}) {
    EXPECT_EQ(LinesByView(path, size), expected) << "buffer " << size;
    EXPECT_EQ(LinesByCopy(path, size), expected) << "buffer " << size;
    if (size > 7) {
      EXPECT_EQ(LinesByView(path, size, 255, true), expected)
          << "buffer " << size << ", read ahead";
    }
  }
}

// The reading thread of ReadAhead ends with the file: another file opened on
// the same reader is read from its start, and a reader that is dropped while
// the thread has read ahead neither hangs nor leaks.
TEST(TextReaderTest, ReadAheadEndsWithTheFile) {
  TempDir dir;
  std::string first, second;
  for (int i = 0; i < 3000; ++i) {
    first += "first " + std::to_string(i) + "\r\n";
    second += "second " + std::to_string(i) + "\n";
  }
  const std::string a = dir.File("a.txt", first), b = dir.File("b.txt", second);
  TextReader r(100);
  r.ReadAhead(true);
  ASSERT_TRUE(r.Open(a).ok());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.ReadLineView(), "first " + std::to_string(i));
  ASSERT_TRUE(r.Open(b).ok());
  for (int i = 0; i < 3000; ++i) {
    ASSERT_FALSE(r.AtEnd());
    EXPECT_EQ(r.ReadLineView(), "second " + std::to_string(i));
  }
  EXPECT_TRUE(r.AtEnd());
  r.Close();
  ASSERT_TRUE(r.Open(a).ok());
  EXPECT_EQ(r.ReadLineView(), "first 0");
  TextReader dropped(64);
  dropped.ReadAhead(true);
  ASSERT_TRUE(dropped.Open(a).ok());
  EXPECT_EQ(dropped.ReadLineView(), "first 0");
}

// Whether a line holds a dash after two blanks from its 6th character on.
bool HasTagDashElsewhere(const std::string& line) {
  for (std::size_t i = 5; i < line.size(); ++i) {
    if (line[i] == '-' && line[i - 1] == ' ' && line[i - 2] == ' ') return true;
  }
  return false;
}

// ReadLineScanned gives the lines of ReadLine and the end test of AtEnd, and
// never says "no tag dash elsewhere" of a line that has one: over buffer
// loads and over the pieces that the reader indexes at a time (16 KiB), with
// the scan switched on before the first read or after a few lines.
TEST(TextReaderTest, ScannedLinesAndTheirTagDashes) {
  TempDir dir;
  std::mt19937 rng(7);
  const std::string kPieces[] = {"  -",
                                 "AU  - ",
                                 " -",
                                 "-",
                                 " ",
                                 "x",
                                 "abc",
                                 "\r\n",
                                 "\n",
                                 "TI  -",
                                 "\r",
                                 "  ",
                                 std::string(70, 'w')};
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    const std::size_t target = round < 20 ? 300 + rng() % 3000 : 16000 + rng() % 40000;
    while (bytes.size() < target) bytes += kPieces[rng() % std::size(kPieces)];
    if (round % 7 == 3) bytes.insert(rng() % bytes.size(), 1, '\x1a');
    const std::string path = dir.File("in.txt", bytes);
    for (std::size_t size : {std::size_t{1}, std::size_t{63}, std::size_t{4096}, std::size_t{40000},
                             TextReader::kDefaultBufferSize}) {
      const std::vector<std::string> expected = LinesByCopy(path, size, 100000);
      const std::vector<std::string> cut = LinesByCopy(path, size);
      TextReader r(size);
      ASSERT_TRUE(r.Open(path).ok());
      r.ReadAhead(round % 4 < 2 && size >= 4096);  // small loads handed over are slow
      const std::size_t switchAt = round % 2 == 0 ? 0 : 3;
      if (switchAt == 0) r.MarkLines(kTagDashElsewhere);
      std::size_t n = 0;
      bool atEnd = r.AtEnd();
      while (!atEnd) {
        if (n == switchAt) r.MarkLines(kTagDashElsewhere);
        const TextReader::ScannedLine line = r.ReadLineScanned();
        ASSERT_LT(n, expected.size());
        EXPECT_EQ(std::string(line.text), cut[n]) << "round " << round << ", line " << n;
        if (HasTagDashElsewhere(expected[n])) {
          EXPECT_TRUE(line.lookCloser) << "round " << round << ", line " << n;
        }
        atEnd = line.atEnd;
        EXPECT_EQ(atEnd, r.AtEnd());
        ++n;
      }
      EXPECT_EQ(n, expected.size()) << "round " << round << ", buffer " << size;
      r.Close();
    }
  }
  // The tag of a tagged line is no tag dash elsewhere; a byte above 127 is
  // looked at closer like one.
  TextReader r;
  ASSERT_TRUE(
      r.Open(dir.File("in.txt",
                      "x\r\nAU  - Smith J\r\n      text\r\nMH  - a  - b\r\nW\xC3\xB6rmann\r\n"))
          .ok());
  r.MarkLines(kTagDashElsewhere);
  std::vector<bool> flags;
  for (bool atEnd = r.AtEnd(); !atEnd;) {
    const TextReader::ScannedLine line = r.ReadLineScanned();
    flags.push_back(line.lookCloser);
    atEnd = line.atEnd;
  }
  EXPECT_EQ(flags, (std::vector<bool>{false, false, false, true, true}));
}

// A Ctrl-Z as the first byte of a piece of the index (16 KiB), right after
// the line end that closes the piece before: the line before it is the last.
TEST(TextReaderTest, CtrlZRightAfterAPieceOfTheIndex) {
  TempDir dir;
  for (const std::string end : {"\n", "\r\n"}) {
    const std::string line(64 - end.size(), 'x');
    std::string bytes;
    for (int i = 0; i < 512; ++i) bytes += line + end;
    for (const std::size_t at : {std::size_t{16384}, std::size_t{32768}}) {
      const std::string path = dir.File("in.txt", bytes.substr(0, at) + "\x1a" + "after\n");
      for (const bool ahead : {false, true}) {
        TextReader r;
        ASSERT_TRUE(r.Open(path).ok());
        r.ReadAhead(ahead);
        r.MarkLines(kTagDashElsewhere);
        std::size_t n = 0;
        for (bool atEnd = r.AtEnd(); !atEnd;) {
          const TextReader::ScannedLine scanned = r.ReadLineScanned();
          EXPECT_EQ(scanned.text, line);
          atEnd = scanned.atEnd;
          EXPECT_EQ(atEnd, r.AtEnd()) << "line " << n;
          ++n;
        }
        EXPECT_EQ(n, at / 64) << "Ctrl-Z at " << at << (ahead ? ", read ahead" : "");
      }
    }
  }
}

TEST(TextReaderTest, MaxLenKeepsTheStartAndSkipsTheRest) {
  TempDir dir;
  const std::string path = dir.File("in.txt", "abcdef\r\ngh\r\n");
  EXPECT_EQ(LinesByCopy(path, 4, 3), (std::vector<std::string>{"abc", "gh"}));
  EXPECT_EQ(LinesByView(path, 4, 3), (std::vector<std::string>{"abc", "gh"}));
}

TEST(TextReaderTest, ReadingAtTheEndGivesAnEmptyLine) {
  TempDir dir;
  TextReader r;
  ASSERT_TRUE(r.Open(dir.File("in.txt", "x\x1a")).ok());
  std::string line = "old";
  r.ReadLine(line);
  EXPECT_EQ(line, "x");
  EXPECT_TRUE(r.AtEnd());
  r.ReadLine(line);
  EXPECT_EQ(line, "");
  EXPECT_TRUE(r.AtEnd());
}

TEST(TextReaderTest, FailedOpenChangesNothing) {
  TempDir dir;
  TextReader r;
  ASSERT_TRUE(r.Open(dir.File("in.txt", "one\r\ntwo\r\n")).ok());
  std::string line;
  r.ReadLine(line);
  EXPECT_EQ(r.Open(dir.path() + "/missing.txt").error().errorNumber, ENOENT);
  EXPECT_TRUE(r.IsOpen());
  r.ReadLine(line);
  EXPECT_EQ(line, "two");
}

TEST(TextReaderTest, ReadErrorsThrowWithTheFileName) {
  TempDir dir;
  TextReader r;
  ASSERT_TRUE(r.Open(dir.path()).ok());  // a directory opens, but cannot be read
  try {
    r.AtEnd();
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.errorNumber, EISDIR);
    EXPECT_EQ(e.what, "reading " + dir.path());
  }
}

TEST(TextReaderTest, UseWithoutAnOpenFileThrows) {
  TextReader r;
  EXPECT_THROW(r.AtEnd(), IoError);
  std::string line;
  EXPECT_THROW(r.ReadLine(line), IoError);
  EXPECT_THROW(r.Close(), IoError);
}

TEST(TextWriterTest, LinesEndWithCrLfAndBytesPassThrough) {
  TempDir dir;
  const std::string path = dir.path() + "/out.tva";
  std::string all;
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  {
    TextWriter w(8);  // smaller than most lines
    ASSERT_TRUE(w.Create(path).ok());
    w.WriteLine("**");
    w.WriteLine("T1: ", "A title");
    w.WriteLine("");
    w.WriteLine(all);
    w.Close();
    EXPECT_FALSE(w.IsOpen());
  }
  EXPECT_EQ(ReadAll(path), "**\r\nT1: A title\r\n\r\n" + all + "\r\n");
}

TEST(TextWriterTest, CreateTruncatesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.File("out.tva", "old contents that are longer\r\n");
  TextWriter w;
  ASSERT_TRUE(w.Create(path).ok());
  w.WriteLine("**");
  w.Close();
  EXPECT_EQ(ReadAll(path), "**\r\n");
}

TEST(TextWriterTest, FailedCreateGivesTheErrno) {
  TempDir dir;
  TextWriter w;
  EXPECT_EQ(w.Create(dir.path() + "/no/such/dir/out.tva").error().errorNumber, ENOENT);
  EXPECT_FALSE(w.IsOpen());
  EXPECT_THROW(w.WriteLine("**"), IoError);
}

TEST(TextWriterTest, WriteErrorsThrowWhenTheBufferGoesOut) {
  TextWriter w;
  ASSERT_TRUE(w.Create("/dev/full").ok());
  w.WriteLine("**");  // buffered: no error yet
  try {
    w.Close();
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.errorNumber, ENOSPC);
    EXPECT_EQ(e.what, "writing /dev/full");
  }
  EXPECT_FALSE(w.IsOpen());  // the descriptor is released all the same
}

// A file that is to replace another is put on the disk at Close, and a sync
// that fails fails the Close (a pipe cannot be synced: EINVAL stands for the
// disk's error); without the request a pipe closes as ever.
TEST(TextWriterTest, SyncOnCloseReportsAFailedSync) {
  for (const bool sync : {true, false}) {
    SCOPED_TRACE(sync);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TextWriter w;
    w.Attach(fds[1], "the pipe", true);
    if (sync) w.SyncOnClose();
    w.WriteLine("**");
    if (sync) {
      try {
        w.Close();
        ADD_FAILURE() << "no error";
      } catch (const IoError& e) {
        EXPECT_EQ(e.errorNumber, EINVAL);
        EXPECT_EQ(e.what, "writing the pipe");
      }
    } else {
      EXPECT_NO_THROW(w.Close());
    }
    EXPECT_FALSE(w.IsOpen());
    char buffer[8];
    EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), 4);  // written before the sync
    ::close(fds[0]);
  }
}

TEST(TextWriterTest, LargeOutputFailsDuringWriting) {
  TextWriter w(64);
  ASSERT_TRUE(w.Create("/dev/full").ok());
  EXPECT_THROW(
      {
        for (int i = 0; i < 100; ++i) w.WriteLine("N1: ", std::string(70, 'x'));
      },
      IoError);
}

TEST(TextWriterTest, DestroyingAnUnclosedWriterDoesNotThrow) {
  TextWriter w;
  ASSERT_TRUE(w.Create("/dev/full").ok());
  w.WriteLine("**");
}

}  // namespace
}  // namespace refshift
