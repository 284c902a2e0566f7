/*
 * Checks how a directory becomes a list of file entries: which names a mask selects, how entries
 * are sorted and how each is written as one line. The sorting and line tests add entries by hand
 * and touch no disk, while the fixture's tests create real files in a temporary directory and read
 * them back. There SetSearch stores the masks and attribute bits, ReadDirectory fills the list
 * from them, and SortList reorders what was read. Entries and nodes are counted from 1 throughout.
 * The directory tests change the current directory of the whole process, because masks without a
 * path are searched there.
 */
#include "ui/file_entry_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_files.h"

namespace refshift {
namespace {

namespace fs = std::filesystem;

// Builds the expected time stamps in the DOS layout: years since 1980 from bit 25, month from 21,
// day from 16, hour from 11, minute from 5, and the seconds halved in the lowest bits. The larger
// units stand higher, so comparing two stamps as numbers compares them in time. Nothing is
// range-checked, which lets a test pass month 0.
std::uint32_t Packed(int year, int month, int day, int hour, int minute, int second = 0) {
  return (static_cast<std::uint32_t>(year - 1980) << 25) |
         (static_cast<std::uint32_t>(month) << 21) | (static_cast<std::uint32_t>(day) << 16) |
         (static_cast<std::uint32_t>(hour) << 11) | (static_cast<std::uint32_t>(minute) << 5) |
         static_cast<std::uint32_t>(second / 2);
}

std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 leaves it to mktime whether daylight saving applies on that date. A fixed 0 or 1 could
  // shift the moment by an hour in some zones, and the packed local time would no longer match.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

std::vector<std::string> Names(FileEntryList& list) {
  std::vector<std::string> out;
  for (int i = 1; i <= list.ItemCount(); ++i) out.push_back(list.EntryAt(i).name);
  return out;
}

// A fresh temporary directory that is the current directory during a test.
class TempDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/file_entry_list_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The directory is left before it is removed; otherwise the process would stand in a deleted
    // directory and the next SetUp could not read its current path.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  void MakeFile(const std::string& name, std::size_t bytes = 0, std::time_t moment = 0) {
    // The stream is a temporary that closes at the end of this statement. The bytes are therefore
    // written before the time is set below, and no later write can change it again.
    std::ofstream(name, std::ios::binary) << std::string(bytes, 'x');
    if (moment != 0) {
      const timespec times[2] = {{moment, 0}, {moment, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    }
  }
  // Returns the names in the order the search found them, without sorting. The default 0x2E has
  // the hidden bit 0x02 but not the directory bit 0x10, so a test that leaves it out sees dot
  // files and no folders.
  std::vector<std::string> Read(std::string_view masks, std::uint16_t attributes = 0x2E) {
    list_.ClearList();
    list_.SetSearch(masks, attributes);
    list_.ReadDirectory();
    return Names(list_);
  }

  fs::path dir_, old_;
  FileEntryList list_;
};

using Strings = std::vector<std::string>;

TEST(FileEntrySort, EveryKeyBothDirections) {
  struct Made {
    const char* name;
    std::int64_t size;
    std::uint32_t time;
  } made[] = {
      {"REPORT.TXT", 300, Packed(1999, 1, 1, 0, 0)},
      {"A1.DOC", 10, Packed(2030, 6, 1, 12, 0)},
      {"REPORT.DOC", 20, Packed(1985, 2, 2, 2, 2)},
      {"A.TXT", 5000000000, Packed(1980, 1, 1, 0, 0)},
      {"b", -1, Packed(2043, 12, 31, 23, 58)},
      {"Z.A", 7, Packed(1992, 3, 5, 9, 7)},
  };
  FileEntryList list;
  int found = 0;
  for (const Made& s : made) {
    // The discovery number counts from 1 in the order of adding, which is the order that
    // OrderFound has to restore after the other sorts.
    FileEntry e{s.name, attr::kArchive, s.time, s.size, ++found};
    ASSERT_EQ(list.AddEntry(e), 0);
  }
  struct Case {
    int key;
    bool ascending;
    Strings expected;
  } cases[] = {
      {OrderName, true, {"A.TXT", "A1.DOC", "REPORT.DOC", "REPORT.TXT", "Z.A", "b"}},
      {OrderName, false, {"b", "Z.A", "REPORT.TXT", "REPORT.DOC", "A1.DOC", "A.TXT"}},
      {OrderExtension, true, {"b", "Z.A", "A1.DOC", "REPORT.DOC", "A.TXT", "REPORT.TXT"}},
      {OrderSize, true, {"b", "Z.A", "A1.DOC", "REPORT.DOC", "REPORT.TXT", "A.TXT"}},
      {OrderTime, true, {"A.TXT", "REPORT.DOC", "Z.A", "REPORT.TXT", "A1.DOC", "b"}},
      {OrderTime, false, {"b", "A1.DOC", "REPORT.TXT", "Z.A", "REPORT.DOC", "A.TXT"}},
      {OrderFound, true, {"REPORT.TXT", "A1.DOC", "REPORT.DOC", "A.TXT", "b", "Z.A"}},
  };
  for (const Case& c : cases) {
    // Each sort starts from the order the case before it left. Equal keys are settled by name: the
    // extension sort follows a descending one, yet A1.DOC must come before REPORT.DOC. Capitals
    // sort before small letters, which puts "b" after "Z.A", and the size -1 sorts below all the
    // others.
    list.SortList(c.key, c.ascending);
    EXPECT_EQ(Names(list), c.expected) << "key " << c.key << " ascending " << c.ascending;
    EXPECT_EQ(list.SortKey(), c.key);
  }
  // The entries travel whole: sizes stay with their names, beyond 32 bits.
  list.SortList(OrderName, true);
  EXPECT_EQ(list.EntryAt(1).size, 5000000000);
  EXPECT_EQ(list.EntryAt(1).found, 4);
  // An unknown key never reorders.
  list.SortList(9, true);
  EXPECT_EQ(Names(list), (Strings{"A.TXT", "A1.DOC", "REPORT.DOC", "REPORT.TXT", "Z.A", "b"}));
}

TEST(FileEntrySort, LongNamesSplitAtTheLastDotUncut) {
  FileEntryList list;
  for (const char* n : {"archive.2024.tar.gz", "archive.2024.tar.bz2", "ABCDEFGHIZ.TXT",
                        "ABCDEFGHIA.TXT", ".profile", "noext"}) {
    list.AddEntry(FileEntry{n, attr::kArchive, 0, 0, 0});
  }
  list.SortList(OrderName, true);
  // ".profile" has an empty name part; name parts are compared beyond 8.
  EXPECT_EQ(Names(list), (Strings{".profile", "ABCDEFGHIA.TXT", "ABCDEFGHIZ.TXT",
                                  "archive.2024.tar.bz2", "archive.2024.tar.gz", "noext"}));
  // Only the part after the last dot is the extension. "noext" has none and comes first, while
  // ".profile" counts as the extension "profile" and comes after "gz".
  list.SortList(OrderExtension, true);
  EXPECT_EQ(Names(list), (Strings{"noext", "ABCDEFGHIA.TXT", "ABCDEFGHIZ.TXT",
                                  "archive.2024.tar.bz2", "archive.2024.tar.gz", ".profile"}));
}

// Mask and name are each split at the last dot and the two parts compared separately, ignoring
// case. So "*" has an empty extension and refuses README.TXT, while "*.*" accepts README. A "*"
// takes the rest of its part whatever follows it in the mask: "RE*X" matches README. A "?" needs
// exactly one character, so "T?T" refuses "TT".
TEST(FileEntryMask, DosWildcards) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.TXT", "README.TXT", true},
      {"*.TXT", "readme.txt", true},
      {"*.txt", "README.TXT", true},
      {"*.TXT", "README.TX", false},
      {"*.TXT", "README", false},
      {"*.", "README", true},
      {"*.", "README.TXT", false},
      {"*.*", "README", true},
      {"*.*", "A.B", true},
      {"*", "README", true},
      {"*", "README.TXT", false},
      {"R?ADME.*", "README.DOC", true},
      {"R?ADME.*", "RADME.DOC", false},
      {"RE*X.TXT", "README.TXT", true},
      {"*.T?T", "A.TXT", true},
      {"*.T?T", "A.TT", false},
      {"*.gz", "a.tar.gz", true},
      {"*.tar", "a.tar.gz", false},
      {"a.tar.*", "a.tar.gz", true},
      {"README.TXT", "readme.txt", true},
      {"*.*", "..", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskMatches(c.mask, c.name), c.matches) << c.mask << " " << c.name;
  }
}

// A line has the name padded to 12 columns, the size right-aligned in 8, then date, time and four
// fixed places for R, H, S and A. A longer name is kept whole and pushes the rest to the right.
TEST(FileEntryLine, Description) {
  FileEntryList list;
  list.AddEntry(FileEntry{"README.TXT", attr::kArchive, Packed(1992, 3, 5, 9, 7, 30), 1234, 1});
  EXPECT_EQ(list.EntryLine(list.NodeAt(1)), "README.TXT      1234 Mar 05,1992  9:07a    A");

  // Plain fields in the table, the entries made in the loop.
  struct Case {
    const char* name;
    std::uint8_t attributes;
    std::uint32_t time;
    std::int64_t size;
    // Some expected values worked out: 99999999 still fits its 8 columns, 123456789 / 1024 gives
    // 120563K, and 5497558138880 would need ten digits in KiB, so it is divided by 1048576 to give
    // 5242880M. From hour 13 on, 12 is subtracted and the letter is p. Month 0 has no name, and
    // its blank goes with it.
    const char* expected;
  } cases[] = {
      {"A", 0, Packed(2001, 1, 9, 0, 5), 0, "A                  0 Jan 09,2001  0:05a     "},
      {"A", 0, Packed(2001, 12, 9, 12, 30), 0, "A                  0 Dec 09,2001 12:30a     "},
      {"A", 0, Packed(2001, 6, 9, 13, 0), 0, "A                  0 Jun 09,2001  1:00p     "},
      {"A", 0, Packed(2001, 6, 9, 23, 59), 0, "A                  0 Jun 09,2001 11:59p     "},
      // Sizes of more than eight digits in KiB, or MiB, never cut.
      {"BIG.DAT", 0x21, Packed(2001, 6, 9, 13, 0), 99999999,
       "BIG.DAT     99999999 Jun 09,2001  1:00p R  A"},
      {"BIG.DAT", 0x21, Packed(2001, 6, 9, 13, 0), 123456789,
       "BIG.DAT      120563K Jun 09,2001  1:00p R  A"},
      {"BIG.DAT", 0x21, Packed(2001, 6, 9, 13, 0), 5497558138880,
       "BIG.DAT     5242880M Jun 09,2001  1:00p R  A"},
      {"A", 0, Packed(2001, 0, 9, 13, 0), 0, "A                  0 09,2001  1:00p     "},
      {"SUB", 0x10, Packed(2001, 6, 9, 13, 0), 4096,
       "SUB            <DIR> Jun 09,2001  1:00p     "},
      {"H", 0x27, Packed(2001, 6, 9, 13, 0), 0, "H                  0 Jun 09,2001  1:00p RHSA"},
      {"a-rather-long-name.txt", 0x20, Packed(2001, 6, 9, 13, 0), 1,
       "a-rather-long-name.txt       1 Jun 09,2001  1:00p    A"},
  };
  for (const Case& c : cases) {
    // Without clearing, node 1 would stay the entry of the first case.
    list.ClearList();
    list.AddEntry(FileEntry{c.name, c.attributes, c.time, c.size, 1});
    EXPECT_EQ(list.EntryLine(list.NodeAt(1)), c.expected) << c.name;
  }

  list.ClearList();
  list.AddEntry(NoFilesEntry());
  EXPECT_EQ(list.EntryLine(list.NodeAt(1)), "No matching files found");
  // A null node gives empty text and a position past the end gives a default entry, so callers get
  // a value in both cases and not a failure.
  EXPECT_EQ(list.EntryLine(nullptr), "");
  EXPECT_EQ(list.EntryAt(2), FileEntry{});
  EXPECT_EQ(list.NodeText(nullptr, 1, 1), "");
}

TEST(FileEntryTime, PacksLocalTimeAndClamps) {
  // Second 31 is halved to 15 and reads back as 30, hence the different expected second.
  EXPECT_EQ(PackDosTime(LocalMoment(1992, 3, 5, 9, 7, 31)), Packed(1992, 3, 5, 9, 7, 30));
  EXPECT_EQ(PackDosTime(LocalMoment(1970, 6, 1, 12, 0, 0)), Packed(1980, 1, 1, 0, 0, 0));
  // Seven bits hold the year, so 1980 + 127 = 2107 is the last one. Later moments become the last
  // stamp that can be packed, as earlier ones than 1980 become its first day.
  EXPECT_EQ(PackDosTime(LocalMoment(2150, 6, 1, 12, 0, 0)), Packed(2107, 12, 31, 23, 59, 58));
}

// Masks are separated by blanks and each is searched in turn, so a file that matches two of them
// is listed twice: "*.TXT *.*" gives 2 + 4 = 6 entries. A mask for a directory that does not exist
// finds nothing and is no error.
TEST_F(TempDirectory, MasksSelectFiles) {
  MakeFile("README.TXT");
  MakeFile("notes.txt");
  MakeFile("MAKEFILE");
  MakeFile("A.DOC");
  struct Case {
    const char* masks;
    Strings expected;
  } cases[] = {
      {"*.TXT", {"README.TXT", "notes.txt"}},
      {"*.", {"MAKEFILE"}},
      {"*.*", {"A.DOC", "MAKEFILE", "README.TXT", "notes.txt"}},
      {"", {"A.DOC", "MAKEFILE", "README.TXT", "notes.txt"}},
      {"*.TXT *.*", {"README.TXT", "notes.txt", "A.DOC", "MAKEFILE", "README.TXT", "notes.txt"}},
      {"  *.DOC   *.  ", {"A.DOC", "MAKEFILE"}},
      {"*.XYZ", {"No Files"}},
      {"nowhere/*.*", {"No Files"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.masks), c.expected) << c.masks;
  }
  Read("");
  EXPECT_EQ(list_.SearchMasks(), "*.*");
  // Discovery numbers count up in the order found; the list is known sorted
  // by discovery only for that key and direction.
  Read("*.TXT *.*");
  for (int i = 1; i <= list_.ItemCount(); ++i) EXPECT_EQ(list_.EntryAt(i).found, i);
  EXPECT_TRUE(list_.Sorted());
  list_.SortList(OrderName, true);
  // Reading again brings back the order of discovery while the sort key is still the name, so the
  // list must no longer call itself sorted.
  list_.ReadDirectory();
  EXPECT_FALSE(list_.Sorted());
  EXPECT_EQ(list_.ItemCount(), 6);  // refilled, not appended
}

// Names are shown decoded from the locale's encoding; the masks and the
// sort keys look at the shown name, and the real name stays for opening the
// file. Under LANG=C the bytes are the name.
TEST_F(TempDirectory, NamesInTheLocalesEncoding) {
  MakeFile("caf\xC3\xA9.txt");  // UTF-8
  MakeFile("caf\xE9.txt");      // Latin-1: not a UTF-8 name
  MakeFile("cafz.txt");
  std::vector<std::string> shown, real;
  // Both the shown and the real names are copied out as strings here, so the locale can be changed
  // back before they are compared.
  auto read = [&](const char* masks) {
    list_.SetSearch(masks, attr::kArchive);
    list_.ReadDirectory();
    list_.SortList(OrderName, true);
    shown.clear();
    real.clear();
    for (const ItemNode* n = list_.First(); n != nullptr; n = n->next) {
      shown.push_back(list_.NodeText(n, 1, 255));
      real.push_back(list_.RealName(n));
    }
  };
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  read("caf?.TXT");
  // The locale belongs to the whole process. It goes back to "C" before the checks, also because
  // the second read has to run under it.
  std::setlocale(LC_ALL, "C");
  // The e with its accent is one character, which "?" matches; the name
  // that is not UTF-8 shows its bytes and matches too.
  // Sorted by the codes shown: z, then the CP437 e with an acute accent.
  EXPECT_EQ(shown, (Strings{"cafz.txt", "caf\x82.txt", "caf\xE9.txt"}));
  EXPECT_EQ(real, (Strings{"cafz.txt", "caf\xC3\xA9.txt", "caf\xE9.txt"}));
  read("caf?.TXT");
  EXPECT_EQ(shown, (Strings{"cafz.txt", "caf\xE9.txt"}));  // the two UTF-8 bytes are no "?"
  EXPECT_EQ(real, shown);
}

TEST_F(TempDirectory, NothingMatchesGivesTheNoFilesEntry) {
  Read("*.*");
  ASSERT_EQ(list_.ItemCount(), 1);
  EXPECT_EQ(list_.EntryAt(1), NoFilesEntry());
  EXPECT_EQ(list_.NodeAt(1)->flags, 0);
  EXPECT_EQ(list_.EntryLine(list_.NodeAt(1)), "No matching files found");
  EXPECT_EQ(list_.NodeText(list_.NodeAt(1), 0, 0), "No Files");
}

TEST_F(TempDirectory, EntryFieldsFromTheFile) {
  MakeFile("README.TXT", 1234, LocalMoment(1992, 3, 5, 9, 7, 0));
  Read("*.TXT");
  const FileEntry e = list_.EntryAt(1);
  EXPECT_EQ(e.size, 1234);
  EXPECT_EQ(e.time, Packed(1992, 3, 5, 9, 7));
  // A plain writable file whose name has no leading dot carries the archive bit alone.
  EXPECT_EQ(e.attributes, attr::kArchive);
  EXPECT_EQ(list_.EntryLine(list_.NodeAt(1)), "README.TXT      1234 Mar 05,1992  9:07a    A");
}

TEST_F(TempDirectory, ReadOnlyFiles) {
  MakeFile("LOCKED.TXT");
  chmod("LOCKED.TXT", 0444);
  // Every file is writable for the superuser: the directory is read in a
  // child process as the user nobody then.
  chmod(dir_.c_str(), 0755);
  // The child has its own copy of the fixture and the same current directory, which was opened to
  // other users above because mkdtemp makes it private to its owner. Its result can come back only
  // as an exit status.
  const pid_t pid = fork();
  if (pid == 0) {
    if (!BecomeNobodyIfRoot()) _exit(2);
    // The search bits 0x2E lack the read-only bit 0x01, and the file is listed all the same.
    Read("*.*");
    // _exit ends the child at once. Returning would run TearDown there as well and remove the
    // directory while the parent still uses it.
    _exit(list_.EntryAt(1).attributes == (attr::kReadOnly | attr::kArchive) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no user nobody to be, 1: not read-only";
}

TEST_F(TempDirectory, HiddenFilesOnlyWithTheHiddenBit) {
  MakeFile(".hidden");
  MakeFile(".config.ini");
  MakeFile("SHOWN.TXT");
  // 0x21 lacks the hidden bit, so names with a leading dot are left out.
  EXPECT_EQ(Read("*.*", 0x21), (Strings{"SHOWN.TXT"}));
  EXPECT_EQ(Read("*.*", 0x2E), (Strings{".config.ini", ".hidden", "SHOWN.TXT"}));
  EXPECT_EQ(list_.EntryAt(2).attributes, attr::kHidden | attr::kArchive);
  EXPECT_EQ(Read("*.ini", 0x2E), (Strings{".config.ini"}));
}

TEST_F(TempDirectory, OnlyRegularFilesAreListed) {
  MakeFile("REAL.TXT");
  fs::create_directory("SUBDIR");
  fs::create_directory("DIR.TXT");
  // The name matches the mask, so only the file type can exclude it. Opening a pipe to find out
  // would wait for a writer.
  ASSERT_EQ(mkfifo("PIPE.TXT", 0600), 0);
  fs::create_symlink("REAL.TXT", "LINK.TXT");
  fs::create_symlink("MISSING", "DANGLING.TXT");
  fs::create_symlink("SUBDIR", "DIRLINK.TXT");
  // Links are judged by their target: the one to a regular file is listed, those to a folder or to
  // nothing are not.
  EXPECT_EQ(Read("*.*"), (Strings{"LINK.TXT", "REAL.TXT"}));
  EXPECT_EQ(Read("*.TXT", 0x21), (Strings{"LINK.TXT", "REAL.TXT"}));
}

TEST_F(TempDirectory, DirectoryPassThenFilePass) {
  MakeFile("FILE.TXT");
  fs::create_directory("SUBDIR");
  fs::create_directory(".hid");
  // With the directory bit the folders come first, beginning with "..", and the files after them.
  // The folder ".hid" is left out.
  EXPECT_EQ(Read("*.*", 0x10), (Strings{"..", "SUBDIR", "FILE.TXT"}));
  EXPECT_TRUE(list_.FlagBit(list_.NodeAt(1), DirFlag));
  EXPECT_TRUE(list_.FlagBit(list_.NodeAt(2), DirFlag));
  EXPECT_FALSE(list_.FlagBit(list_.NodeAt(3), DirFlag));
  EXPECT_EQ(list_.EntryAt(2).attributes, attr::kDirectory);
  // Only the name and size columns are compared, since the date is that of the test run.
  EXPECT_EQ(list_.EntryLine(list_.NodeAt(2)).substr(0, 21), "SUBDIR         <DIR> ");
  // The file pass of a directory search returns hidden files as well.
  MakeFile(".dot");
  EXPECT_EQ(Read("*.*", 0x10), (Strings{"..", "SUBDIR", ".dot", "FILE.TXT"}));
}

TEST_F(TempDirectory, FoldersWhateverTheMasksThenMatchingFiles) {
  MakeFile("b.txt");
  MakeFile("A.TXT");
  MakeFile("skip.doc");
  for (const char* d : {"zeta", "Data.TXT", "mid", ".git"}) fs::create_directory(d);
  fs::create_directory("mid/inner");
  MakeFile("mid/in.txt");
  // Each folder once, although two masks are searched; hidden ones not.
  EXPECT_EQ(Read("*.TXT *.XYZ", 0x3E),
            (Strings{"..", "Data.TXT", "mid", "zeta", "A.TXT", "b.txt"}));
  // Sorted, in either direction, the folders stand first.
  list_.SortList(OrderName, false);
  Strings names;
  for (int n = 1; n <= list_.ItemCount(); ++n) names.push_back(list_.EntryAt(n).name);
  EXPECT_EQ(names, (Strings{"zeta", "mid", "Data.TXT", "..", "b.txt", "A.TXT"}));
  // Another folder: relative and absolute mask words alike.
  list_.SetFolder((dir_ / "mid").string());
  EXPECT_EQ(list_.Folder(), (dir_ / "mid").string() + "/");
  list_.ReadDirectory();
  // The masks of the last Read still apply in the new folder: "..", "inner" and "in.txt" make 3.
  EXPECT_EQ(list_.ItemCount(), 3);
  EXPECT_EQ(list_.EntryAt(3).name, "in.txt");
  // No file matched: the folders, then "No Files".
  EXPECT_EQ(Read("*.XYZ", 0x3E), (Strings{"..", "inner", "No Files"}));
  EXPECT_TRUE(list_.IsNoFilesEntry(list_.NodeAt(3)));
  EXPECT_FALSE(list_.IsNoFilesEntry(list_.NodeAt(2)));
  // The root's ".." is the root: not listed.
  list_.SetFolder("/");
  list_.ReadDirectory();
  EXPECT_NE(list_.EntryAt(1).name, "..");
  EXPECT_TRUE(list_.FlagBit(list_.NodeAt(1), DirFlag));
}

TEST_F(TempDirectory, MaskWithItsOwnPath) {
  fs::create_directory("docs");
  MakeFile("docs/GUIDE.TXT");
  MakeFile("docs/guide.doc");
  MakeFile("TOP.TXT");
  // The path in a mask only says where to search; the entry's name is the file name alone.
  EXPECT_EQ(Read("docs/*.TXT"), (Strings{"GUIDE.TXT"}));
  // The path belongs to its own mask. The second one has none and is searched in the current
  // directory again, which gives TOP.TXT.
  EXPECT_EQ(Read((dir_ / "docs" / "*.*").string() + " *.TXT"),
            (Strings{"GUIDE.TXT", "guide.doc", "TOP.TXT"}));
}

TEST_F(TempDirectory, LongNamesKeptWhole) {
  const std::string name(200, 'n');
  MakeFile(name + ".text");
  Read("*.TEXT");
  EXPECT_EQ(list_.EntryAt(1).name, name + ".text");
  // The width of 12 asked for here does not cut the name.
  EXPECT_EQ(list_.NodeText(list_.NodeAt(1), 1, 12), name + ".text");
}

TEST_F(TempDirectory, ShortageSkipsPayloadsAndGoesOn) {
  MakeFile("A.TXT");
  MakeFile("B.TXT");
  MakeFile("C.TXT");
  list_.SetSearch("*.*", 0x2E);
  // Lets the first entry be stored and then simulates a lack of memory for the contents of the
  // following ones. Their nodes are still added, so the count stays 3.
  ItemList::SimulateNoMemory(1, ItemList::kNoPayloadMemory);
  list_.ReadDirectory();
  // The simulation is static and would reach into later tests. It is switched off before the first
  // ASSERT, which could leave the test early.
  ItemList::SimulateNoMemory(0, 0);
  ASSERT_EQ(list_.ItemCount(), 3);
  EXPECT_EQ(list_.EntryAt(1).name, "A.TXT");
  EXPECT_EQ(list_.EntryAt(2), FileEntry{});
  EXPECT_EQ(list_.EntryLine(list_.NodeAt(3)), "");
}

}  // namespace
}  // namespace refshift
