// The output that appears only when whole: the earlier file until the
// commit, the temporary file beside it and its removal on every way out,
// symbolic links, special files and the same-file test.
#include "platform/replacing_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_files.h"

namespace refshift {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplacingOutputTest, EarlierFileStaysUntilTheCommit) {
  TempDir dir("replacing");
  const fs::path out = dir / "OUT.TVA";
  WriteAll(out, "earlier");
  ReplacingOutput file;
  TextWriter writer;
  ASSERT_FALSE(file.Open(out.string(), writer));
  EXPECT_TRUE(file.Pending());
  ASSERT_NE(PendingOutputName(), nullptr);
  EXPECT_EQ(std::string(PendingOutputName()), out.string());
  writer.WriteLine("**");
  writer.Close();
  // The temporary file is beside the output, under a name that tells what
  // it is.
  const std::vector<std::string> names = Listing(dir.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].rfind(".OUT.TVA.refshift-", 0), 0u) << names[0];
  EXPECT_EQ(ReadAll(out), "earlier");

  file.Commit();
  EXPECT_FALSE(file.Pending());
  EXPECT_EQ(PendingOutputName(), nullptr);
  EXPECT_EQ(ReadAll(out), "**\r\n");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"OUT.TVA"});
}

TEST(ReplacingOutputTest, EveryWayOutRemovesTheTemporaryFile) {
  struct Case {
    const char* what;
    void (*end)(ReplacingOutput&);
  };
  const Case cases[] = {
      {"Discard", [](ReplacingOutput& f) { f.Discard(); }},
      {"the object goes", [](ReplacingOutput&) {}},
      {"a signal handler", [](ReplacingOutput&) { DiscardPendingOutputs(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("replacing");
    WriteAll(dir / "OUT.TVA", "earlier");
    {
      ReplacingOutput file;
      TextWriter writer;
      ASSERT_FALSE(file.Open((dir / "OUT.TVA").string(), writer));
      writer.WriteLine("half");
      writer.Flush();
      c.end(file);
    }
    EXPECT_EQ(PendingOutputName(), nullptr);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"OUT.TVA"});
    EXPECT_EQ(ReadAll(dir / "OUT.TVA"), "earlier");
  }
}

TEST(ReplacingOutputTest, CommitAfterASignalHandlerRemovedTheFileFails) {
  TempDir dir("replacing");
  ReplacingOutput file;
  TextWriter writer;
  ASSERT_FALSE(file.Open((dir / "OUT.TVA").string(), writer));
  writer.Close();
  DiscardPendingOutputs();
  try {
    file.Commit();
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.errorNumber, ENOENT);
  }
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{});
}

TEST(ReplacingOutputTest, ModeOfTheReplacedFileWithoutSpecialBits) {
  TempDir dir("replacing");
  const fs::path out = dir / "OUT.TVA";
  WriteAll(out, "earlier");
  ASSERT_EQ(::chmod(out.c_str(), 06751), 0);
  ReplacingOutput file;
  TextWriter writer;
  ASSERT_FALSE(file.Open(out.string(), writer));
  writer.Close();
  file.Commit();
  struct stat info;
  ASSERT_EQ(::stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0751u);
}

// A new output takes the usual permission bits less the umask; one that
// replaces a file takes that file's bits whatever the umask.
TEST(ReplacingOutputTest, NewFileModeFollowsTheUmask) {
  struct Case {
    mode_t umask;
    mode_t earlier;  // 0: no earlier file
    mode_t expected;
  };
  const Case cases[] = {
      {022, 0, 0644}, {077, 0, 0600},    {002, 0, 0664},
      {0, 0, 0666},   {077, 0644, 0644}, {022, 0600, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "umask " << std::oct << c.umask << ", earlier file " << c.earlier);
    TempDir dir("replacing");
    const fs::path out = dir / "OUT.TVA";
    if (c.earlier != 0) {
      WriteAll(out, "earlier");
      ASSERT_EQ(::chmod(out.c_str(), c.earlier), 0);
    }
    const mode_t old = ::umask(c.umask);
    ReplacingOutput file;
    TextWriter writer;
    const bool opened = !file.Open(out.string(), writer);
    ::umask(old);
    ASSERT_TRUE(opened);
    writer.WriteLine("**");
    writer.Close();
    file.Commit();
    struct stat info;
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.expected);
  }
}

// A link to a file, to a name that does not exist yet (the file is created
// there, as the shell's ">" creates it) and a link to such a link: the links
// stay, and the file they lead to is written.
TEST(ReplacingOutputTest, SymbolicLinkKeepsPointingAtTheNewFile) {
  struct Case {
    const char* what;
    bool earlier;   // whether real/OUT.TVA exists before
    bool twoLinks;  // link.tva -> hop.tva -> real/OUT.TVA
  };
  for (const Case& c : {Case{"to a file", true, false}, Case{"to no file yet", false, false},
                        Case{"to a link to no file yet", false, true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir("replacing");
    fs::create_directory(dir / "real");
    if (c.earlier) WriteAll(dir / "real" / "OUT.TVA", "earlier");
    if (c.twoLinks) {
      fs::create_symlink("real/OUT.TVA", dir / "hop.tva");
      fs::create_symlink("hop.tva", dir / "link.tva");
    } else {
      fs::create_symlink("real/OUT.TVA", dir / "link.tva");
    }
    ReplacingOutput file;
    TextWriter writer;
    ASSERT_FALSE(file.Open((dir / "link.tva").string(), writer));
    writer.WriteLine("new");
    writer.Close();
    file.Commit();
    EXPECT_TRUE(fs::is_symlink(dir / "link.tva"));
    if (c.twoLinks) {
      EXPECT_TRUE(fs::is_symlink(dir / "hop.tva"));
    }
    EXPECT_EQ(ReadAll(dir / "real" / "OUT.TVA"), "new\r\n");
    EXPECT_EQ(Listing(dir / "real"), std::vector<std::string>{"OUT.TVA"});
  }
}

// A link that leads round to itself is refused, as the shell refuses it.
TEST(ReplacingOutputTest, SymbolicLinkLoopIsRefused) {
  TempDir dir("replacing");
  fs::create_symlink("loop.tva", dir / "loop.tva");
  ReplacingOutput file;
  TextWriter writer;
  const auto error = file.Open((dir / "loop.tva").string(), writer);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->errorNumber, ELOOP);
  EXPECT_TRUE(fs::is_symlink(dir / "loop.tva"));
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"loop.tva"});
}

TEST(ReplacingOutputTest, SpecialFileIsWrittenInPlace) {
  ReplacingOutput file;
  TextWriter writer;
  ASSERT_FALSE(file.Open("/dev/null", writer));
  EXPECT_FALSE(file.Pending());
  writer.WriteLine("x");
  writer.Close();
  file.Commit();
}

TEST(ReplacingOutputTest, DirectoryWithoutRoomForATemporaryFileIsNamed) {
  TempDir dir("replacing");
  ReplacingOutput file;
  TextWriter writer;
  const std::string out = (dir / "missing" / "OUT.TVA").string();
  const auto error = file.Open(out, writer);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->errorNumber, ENOENT);
  EXPECT_EQ(error->what, "creating " + out + " in the directory " + (dir / "missing").string());
  EXPECT_FALSE(writer.IsOpen());
}

TEST(ReplacingOutputTest, SameFile) {
  TempDir dir("replacing");
  WriteAll(dir / "in.txt", "x");
  WriteAll(dir / "other.txt", "x");
  fs::create_hard_link(dir / "in.txt", dir / "hard.tva");
  fs::create_symlink("in.txt", dir / "soft.tva");
  const int fd = ::open((dir / "in.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct Case {
    std::string path;
    bool same;
  };
  const Case cases[] = {
      {(dir / "in.txt").string(), true},     {(dir / "." / "in.txt").string(), true},
      {(dir / "hard.tva").string(), true},   {(dir / "soft.tva").string(), true},
      {(dir / "other.txt").string(), false}, {(dir / "none.tva").string(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSameFile(fd, c.path), c.same) << c.path;
    EXPECT_EQ(IsSameFile((dir / "in.txt").string(), c.path), c.same) << c.path;
  }
  const int again = ::open((dir / "hard.tva").c_str(), O_RDONLY);
  EXPECT_TRUE(IsSameFile(fd, again));
  // A device is not emptied by being written: not the same file.
  const int null1 = ::open("/dev/null", O_RDONLY), null2 = ::open("/dev/null", O_WRONLY);
  EXPECT_FALSE(IsSameFile(null1, null2));
  for (int d : {fd, again, null1, null2}) ::close(d);
}

TEST(ReplacingOutputTest, FileNamePart) {
  for (const char* name : {"OUT", "a/OUT", "./OUT", ".x", "..x"})
    EXPECT_TRUE(HasFileNamePart(name));
  for (const char* name : {"", ".", "..", "a/", "a/.", "a/..", "/"})
    EXPECT_FALSE(HasFileNamePart(name)) << name;
}

}  // namespace
}  // namespace refshift
