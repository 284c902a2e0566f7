// The output that appears only when whole: the earlier file until the
// commit, the temporary file beside it and its removal on every way out,
// symbolic links, special files and the same-file test.
#include "platform/replacing_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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
  ASSERT_TRUE(file.Open(out.string(), writer).ok());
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

  ASSERT_TRUE(file.Commit().ok());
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
      {"Discard", [](ReplacingOutput& f) { EXPECT_TRUE(f.Discard().ok()); }},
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
      ASSERT_TRUE(file.Open((dir / "OUT.TVA").string(), writer).ok());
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
  ASSERT_TRUE(file.Open((dir / "OUT.TVA").string(), writer).ok());
  writer.Close();
  DiscardPendingOutputs();
  const IoStatus committed = file.Commit();
  ASSERT_FALSE(committed.ok());
  EXPECT_EQ(committed.error().errorNumber, ENOENT);
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{});
}

TEST(ReplacingOutputTest, ModeOfTheReplacedFileWithoutSpecialBits) {
  TempDir dir("replacing");
  const fs::path out = dir / "OUT.TVA";
  WriteAll(out, "earlier");
  ASSERT_EQ(::chmod(out.c_str(), 06751), 0);
  ReplacingOutput file;
  TextWriter writer;
  ASSERT_TRUE(file.Open(out.string(), writer).ok());
  writer.Close();
  ASSERT_TRUE(file.Commit().ok());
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
    const bool opened = file.Open(out.string(), writer).ok();
    ::umask(old);
    ASSERT_TRUE(opened);
    writer.WriteLine("**");
    writer.Close();
    ASSERT_TRUE(file.Commit().ok());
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
    ASSERT_TRUE(file.Open((dir / "link.tva").string(), writer).ok());
    writer.WriteLine("new");
    writer.Close();
    ASSERT_TRUE(file.Commit().ok());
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
  const IoStatus error = file.Open((dir / "loop.tva").string(), writer);
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error().errorNumber, ELOOP);
  EXPECT_TRUE(fs::is_symlink(dir / "loop.tva"));
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"loop.tva"});
}

TEST(ReplacingOutputTest, SpecialFileIsWrittenInPlace) {
  ReplacingOutput file;
  TextWriter writer;
  ASSERT_TRUE(file.Open("/dev/null", writer).ok());
  EXPECT_FALSE(file.Pending());
  writer.WriteLine("x");
  writer.Close();
  ASSERT_TRUE(file.Commit().ok());
}

TEST(ReplacingOutputTest, DirectoryWithoutRoomForATemporaryFileIsNamed) {
  TempDir dir("replacing");
  ReplacingOutput file;
  TextWriter writer;
  const std::string out = (dir / "missing" / "OUT.TVA").string();
  const IoStatus error = file.Open(out, writer);
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error().errorNumber, ENOENT);
  EXPECT_EQ(error.error().what,
            "creating " + out + " in the directory " + (dir / "missing").string());
  EXPECT_FALSE(writer.IsOpen());
}

// The output is opened as ">" opens it, and whatever that open refuses is
// refused with its error, nothing written: an open put in the kernel's
// place refuses as the kernel's rules for sticky directories would (a link
// it may not follow, a file it may not open with O_CREAT).
namespace injected {
std::vector<int> flagsSeen;
int RefuseLinks(const char* path, int flags, mode_t mode) {
  flagsSeen.push_back(flags);
  struct stat info;
  if (::lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
    errno = EACCES;
    return -1;
  }
  return ::open(path, flags, mode);
}
int RefuseCreatingOverAFile(const char* path, int flags, mode_t mode) {
  flagsSeen.push_back(flags);
  struct stat info;
  if ((flags & O_CREAT) && ::stat(path, &info) == 0) {
    errno = EACCES;
    return -1;
  }
  return ::open(path, flags, mode);
}
}  // namespace injected

TEST(ReplacingOutputTest, WhatTheOpenRefusesIsRefused) {
  struct Case {
    const char* what;
    OpenFunction open;
    bool link;  // OUT.TVA a link to real/OUT.TVA, else the file itself
    bool earlier;
  };
  const Case cases[] = {
      {"a link to a file", injected::RefuseLinks, true, true},
      {"a link to a name that does not exist yet", injected::RefuseLinks, true, false},
      {"a file", injected::RefuseCreatingOverAFile, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("replacing");
    fs::create_directory(dir / "real");
    if (c.earlier) WriteAll(dir / "real" / "OUT.TVA", "earlier");
    const fs::path name = c.link ? dir / "OUT.TVA" : dir / "real" / "OUT.TVA";
    if (c.link) fs::create_symlink(dir / "real" / "OUT.TVA", name);
    injected::flagsSeen.clear();
    SetOutputOpenFunction(c.open);
    ReplacingOutput file;
    TextWriter writer;
    const IoStatus error = file.Open(name.string(), writer);
    SetOutputOpenFunction(nullptr);
    ASSERT_FALSE(error.ok());
    EXPECT_EQ(error.error().errorNumber, EACCES);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(file.Pending());
    EXPECT_EQ(Listing(dir / "real"),
              c.earlier ? std::vector<std::string>{"OUT.TVA"} : std::vector<std::string>{});
    if (c.earlier) {
      EXPECT_EQ(ReadAll(dir / "real" / "OUT.TVA"), "earlier");
    }
    // Every open was one for writing that may create, never truncate.
    ASSERT_FALSE(injected::flagsSeen.empty());
    for (const int flags : injected::flagsSeen) {
      EXPECT_EQ(flags & O_ACCMODE, O_WRONLY);
      EXPECT_TRUE(flags & O_CREAT);
      EXPECT_FALSE(flags & O_TRUNC);
    }
  }
}

// A file that the open created goes again when the output is given up,
// and the file a link leads to when the open created it there; a file
// that was there stays.
TEST(ReplacingOutputTest, AFileTheOpenCreatedIsRemovedWhenTheOutputIsGivenUp) {
  struct Case {
    const char* what;
    bool link;
    bool earlier;
  };
  for (const Case& c : {Case{"a new name", false, false}, Case{"a link to a new name", true, false},
                        Case{"an earlier file", false, true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir("replacing");
    if (c.earlier) WriteAll(dir / "OUT.TVA", "earlier");
    if (c.link) fs::create_symlink("OUT.TVA", dir / "link.tva");
    const std::vector<std::string> before = Listing(dir.path());
    {
      ReplacingOutput file;
      TextWriter writer;
      ASSERT_TRUE(file.Open((dir / (c.link ? "link.tva" : "OUT.TVA")).string(), writer).ok());
      writer.WriteLine("half");
      writer.Flush();
      writer.Abandon();
      EXPECT_TRUE(file.Discard().ok());
    }
    EXPECT_EQ(Listing(dir.path()), before);
    if (c.earlier) {
      EXPECT_EQ(ReadAll(dir / "OUT.TVA"), "earlier");
    }
  }
}

// A FIFO without a reader is refused at once (or waited for, as ">"
// waits); one with a reader, and a device, are written in place; a socket
// is refused as ">" refuses it.
TEST(ReplacingOutputTest, FifosDevicesAndSockets) {
  TempDir dir("replacing");
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    ReplacingOutput file;
    TextWriter writer;
    const IoStatus error = file.Open(fifo.string(), writer);
    ASSERT_FALSE(error.ok());
    EXPECT_EQ(error.error().errorNumber, ENXIO);
    EXPECT_EQ(error.error().what, "opening " + fifo.string() + ": no process reads this FIFO");
  }
  {
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ReplacingOutput file;
    TextWriter writer;
    ASSERT_TRUE(file.Open(fifo.string(), writer).ok());
    EXPECT_FALSE(file.Pending());
    writer.WriteLine("through");
    writer.Close();
    ASSERT_TRUE(file.Commit().ok());
    char got[32] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 9);
    EXPECT_STREQ(got, "through\r\n");
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));
  }
  const fs::path socketPath = dir / "sock";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  {
    ReplacingOutput file;
    TextWriter writer;
    const IoStatus error = file.Open(socketPath.string(), writer);
    ASSERT_FALSE(error.ok());
    EXPECT_EQ(error.error().errorNumber, ENXIO);
    EXPECT_TRUE(fs::is_socket(socketPath));
  }
  ::close(sock);
}

// Refused before anything is opened, each with its error.
TEST(ReplacingOutputTest, NamesRefusedUpFront) {
  TempDir dir("replacing");
  fs::create_directory(dir / "D.TVA");
  WriteAll(dir / "file", "x");
  struct Case {
    std::string name;
    int error;
  };
  const Case cases[] = {
      {(dir / std::string(256, 'n')).string(), ENAMETOOLONG},
      {dir.path().string() + std::string(PATH_MAX, '/') + "OUT.TVA", ENAMETOOLONG},
      {(dir / "D.TVA").string(), EISDIR},
      {(dir / "missing" / "OUT.TVA").string(), ENOENT},
      {(dir / "file" / "OUT.TVA").string(), ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 80));
    const IoStatus problem = OutputNameProblem(c.name);
    ASSERT_FALSE(problem.ok());
    EXPECT_EQ(problem.error().errorNumber, c.error);
    ReplacingOutput file;
    TextWriter writer;
    const IoStatus error = file.Open(c.name, writer);
    ASSERT_FALSE(error.ok());
    EXPECT_EQ(error.error().errorNumber, c.error);
  }
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"D.TVA", "file"}));
  // The longest name the directory takes is taken, and so is its
  // temporary file's, cut to fit.
  const std::string longest = (dir / std::string(255, 'n')).string();
  EXPECT_TRUE(OutputNameProblem(longest).ok());
  ReplacingOutput file;
  TextWriter writer;
  ASSERT_TRUE(file.Open(longest, writer).ok());
  writer.Close();
  ASSERT_TRUE(file.Commit().ok());
  EXPECT_EQ(ReadAll(longest), "");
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
