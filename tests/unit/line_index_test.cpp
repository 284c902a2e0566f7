// The viewer's line index on its own: where it stops, lines far apart, a
// line still being indexed, and a file that changes under it.
#include "platform/line_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace refshift {
namespace {

namespace fs = std::filesystem;

class LineIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("refshift_line_index_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "view.txt").string();
  }
  void TearDown() override {
    LineIndex::SimulateNoMemory(0);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Write(const std::string& content, const std::string& path = "") {
    std::ofstream(path.empty() ? path_ : path, std::ios::binary) << content;
  }
  // Sets the file's modification time, so that a rewrite within the same
  // tick of the clock is seen.
  void Touch(long seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  }
  static std::string Numbered(int from, int to, const char* word = "line") {
    std::string s;
    for (int i = from; i <= to; ++i) s += std::string(word) + " " + std::to_string(i) + "\r\n";
    return s;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(LineIndexTest, OnlyRegularFilesAreIndexed) {
  LineIndex index;
  EXPECT_EQ(index.Open((dir_ / "missing").string()).error().errorNumber, ENOENT);
  EXPECT_EQ(index.Open(dir_.string()).error().errorNumber, ESPIPE);
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(index.Open((dir_ / "pipe").string()).error().errorNumber, ESPIPE);
  EXPECT_FALSE(index.IsOpen());
}

TEST_F(LineIndexTest, StopsAtTheLineLimitOrWhenMemoryRunsOut) {
  Write(Numbered(1, 10));
  {
    LineIndex index;
    index.mostLines = 5;
    ASSERT_TRUE(index.Open(path_).ok());
    index.IndexTo(100);
    EXPECT_EQ(index.Stopped(), LineIndex::Stop::kLineLimit);
    EXPECT_EQ(index.Lines(), 5);
    EXPECT_EQ(index.Line(5), "line 5");
    EXPECT_EQ(index.Line(6), "");
  }
  {
    LineIndex index;
    LineIndex::SimulateNoMemory(4);  // the starts of lines 1 to 4
    ASSERT_TRUE(index.Open(path_).ok());
    index.IndexTo(100);
    LineIndex::SimulateNoMemory(0);
    EXPECT_EQ(index.Stopped(), LineIndex::Stop::kNoMemory);
    EXPECT_EQ(index.Lines(), 3);
    EXPECT_EQ(index.Line(3), "line 3");
    EXPECT_EQ(index.Line(4), "");
  }
}

TEST_F(LineIndexTest, ALineStillBeingIndexedShowsAsFarAsItIs) {
  // One line of 1 MB: after the first read its start is shown, and its
  // length counts once its end is found.
  Write("first\r\n" + std::string(1 << 20, 'x') + "\r\nlast");
  LineIndex index;
  ASSERT_TRUE(index.Open(path_).ok());
  index.IndexMore();
  EXPECT_FALSE(index.Complete());
  EXPECT_EQ(index.Lines(), 2);
  EXPECT_EQ(index.Line(2), std::string(255, 'x'));
  EXPECT_EQ(index.Longest(), 5);
  index.IndexTo(1000);
  EXPECT_TRUE(index.Complete());
  EXPECT_EQ(index.Lines(), 3);
  EXPECT_EQ(index.Line(3), "last");
  EXPECT_EQ(index.Longest(), 255);
}

TEST_F(LineIndexTest, LinesMoreThanFourGigabytesApart) {
  // 5000 lines, one of them 5 GB of a hole: the block of line starts that
  // holds it keeps whole offsets.
  struct statvfs fsInfo {};
  ASSERT_EQ(statvfs(dir_.c_str(), &fsInfo), 0);
  std::string before = Numbered(1, 3000);
  std::string after = "\r\n" + Numbered(3002, 5000);
  {
    const int fd = ::open(path_.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    const off_t hole = off_t{5} << 30;
    const off_t at = static_cast<off_t>(before.size()) + hole;
    const bool sparse =
        ::pwrite(fd, after.data(), after.size(), at) == static_cast<ssize_t>(after.size());
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    // A file system without holes would have to write 5 GB.
    if (!sparse || st.st_blocks * 512 > (off_t{1} << 30)) GTEST_SKIP() << "no sparse files here";
  }
  LineIndex index;
  ASSERT_TRUE(index.Open(path_).ok());
  index.IndexTo(1 << 30);
  ASSERT_TRUE(index.Complete());
  ASSERT_EQ(index.Lines(), 5000);
  EXPECT_EQ(index.Line(3000), "line 3000");
  // The hole's zero bytes, then the line end.
  EXPECT_EQ(index.Line(3001), std::string(255, '\0'));
  EXPECT_EQ(index.Line(3002), "line 3002");
  EXPECT_EQ(index.Line(4096), "line 4096");
  EXPECT_EQ(index.Line(4097), "line 4097");
  EXPECT_EQ(index.Line(5000), "line 5000");
  EXPECT_EQ(index.Line(1), "line 1");
}

TEST_F(LineIndexTest, NeverShowsBytesPastTheFilesEnd) {
  Write(Numbered(1, 100));
  LineIndex index;
  ASSERT_TRUE(index.Open(path_).ok());
  index.IndexTo(1000);
  ASSERT_EQ(index.Lines(), 100);
  // Cut in the middle of line 50, not yet noticed: the lines after it are
  // empty, line 50 ends where the file does.
  const std::string kept = Numbered(1, 49) + "line";
  fs::resize_file(path_, kept.size());
  EXPECT_EQ(index.Lines(), 100);
  EXPECT_EQ(index.Line(50), "line");
  EXPECT_EQ(index.Line(51), "");
  EXPECT_EQ(index.Line(100), "");
  EXPECT_EQ(index.Line(49), "line 49");
  // Noticed: indexed again.
  EXPECT_TRUE(index.Changed());
  index.IndexTo(1000);
  EXPECT_EQ(index.Lines(), 50);
  EXPECT_EQ(index.Line(50), "line");
}

TEST_F(LineIndexTest, ChangesOfTheFile) {
  struct Case {
    const char* name;
    std::string after;    // the file as changed
    bool replace;         // by another file renamed over it
    bool goesOn;          // the index goes on from where it ended
    const char* line100;  // line 100 as indexed after the change
  };
  const std::string before = Numbered(1, 100);
  const std::vector<Case> cases = {
      {"grown", before + Numbered(101, 150), false, true, "line 100"},
      {"grown with its last line going on", before.substr(0, before.size() - 2) + "00\r\n", false,
       true, "line 10000"},
      {"rewritten, then grown", Numbered(1, 150, "LINE"), false, false, "LINE 100"},
      {"rewritten in place, the same size", Numbered(1, 100, "LINE"), false, false, "LINE 100"},
      {"truncated", Numbered(1, 60), false, false, ""},
      {"replaced by another file", Numbered(1, 120, "NEW!"), true, false, "NEW! 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last line of the case before it without a line end, so that
    // growing the file makes it longer.
    const bool open = std::string(c.name).find("going on") != std::string::npos;
    Write(open ? before.substr(0, before.size() - 2) : before);
    Touch(1000000);
    LineIndex index;
    ASSERT_TRUE(index.Open(path_).ok());
    index.IndexTo(1000);
    const std::int64_t indexed = index.BytesIndexed();
    EXPECT_FALSE(index.Changed());
    if (c.replace) {
      const std::string other = (dir_ / "other.txt").string();
      Write(c.after, other);
      ASSERT_EQ(std::rename(other.c_str(), path_.c_str()), 0);
    } else {
      Write(c.after);
      Touch(2000000);
    }
    EXPECT_TRUE(index.Changed());
    EXPECT_EQ(index.BytesIndexed(), c.goesOn ? indexed : 0);
    index.IndexTo(1000);
    EXPECT_FALSE(index.Changed());
    EXPECT_EQ(index.Line(100), c.line100);
    EXPECT_EQ(index.Line(1).substr(0, 4), c.after.substr(0, 4));
    // As many lines as the file has now.
    std::int64_t ends = 0;
    for (char ch : c.after) ends += ch == '\n';
    EXPECT_EQ(index.Lines(), ends);
  }
}

TEST_F(LineIndexTest, AFileRemovedWhileViewedStaysAsItWas) {
  Write(Numbered(1, 30));
  LineIndex index;
  ASSERT_TRUE(index.Open(path_).ok());
  index.IndexTo(1000);
  ASSERT_EQ(::unlink(path_.c_str()), 0);
  EXPECT_FALSE(index.Changed());
  EXPECT_EQ(index.Lines(), 30);
  EXPECT_EQ(index.Line(30), "line 30");
}

}  // namespace
}  // namespace refshift
