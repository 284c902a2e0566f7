// The text browser under the headless backend: loading, measuring, drawing
// and every key and window event of its run.
#include "ui/text_browser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/mouse_driver.h"
#include "tests/unit/sanitizer_build.h"
#include "tests/unit/screen_picture.h"
#include "tests/unit/ui_test_support.h"
#include "ui/item_list.h"

namespace refshift {
namespace {

namespace fs = std::filesystem;

// The program's viewer window: columns 3 to 77, rows 2 to 22, style 3, so
// the text area is columns 4 to 76 and rows 3 to 21 (19 rows of 73).
constexpr int kX1 = 3, kY1 = 2, kX2 = 77, kY2 = 22;
constexpr int kLeft = kX1 + 1, kTop = kY1 + 1, kRows = 19, kWidth = 73;

// Letters of the window's colours in the pictures: f frame and text, t
// title and icons (colour); n normal, w bright, r reverse (monochrome).
const AttrLegend kLegend = {{'f', 0x17}, {'t', 0x1F}, {'n', 7}, {'w', 15}, {'r', 112}};

std::string Numbered(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("refshift_browser_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // In the directory of the test's files, as the program is in its own.
    old_ = fs::current_path();
    fs::current_path(dir_);
    Start(true);
  }
  void TearDown() override {
    browser_.reset();
    fs::current_path(old_);
    ItemList::SimulateNoMemory(0, 0);
    std::error_code ec;
    fs::permissions(dir_ / "locked.txt", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  void Start(bool colour) {
    browser_.reset();
    backend_ = &StartHeadlessUi(colour, true);
    time_ = 2000;
  }

  std::string File(const std::string& content, const std::string& name = "view.txt") {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  // Loads the content through a named pipe, as a download that is still
  // being written would come.
  int LoadThroughPipe(TextBrowser& b, const std::string& content) {
    const std::string fifo = (dir_ / ("pipe" + std::to_string(++pipes_))).string();
    if (mkfifo(fifo.c_str(), 0600) != 0) return -1;
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << content; });
    const int status = b.LoadFile(fifo);
    writer.join();
    return status;
  }

  // Created, loaded and set up as the view command does, on a file of
  // that content or the file of that name.
  void Open(const std::string& content) { OpenFile(File(content)); }
  void OpenFile(const std::string& name) {
    browser_ = std::make_unique<TextBrowser>();
    ASSERT_EQ(browser_->LoadFile(name), TextBrowser::kLoaded);
    if (IsColour())
      browser_->BrowserWindow().SetColours(0x17, 0x17, 0x1F, 0x1F);
    else
      browser_->BrowserWindow().SetColours(0x07, 0x0F, 0x0F, 0x70);
    browser_->BrowserWindow().SetCoords(kX1, kY1, kX2, kY2, 3);
  }

  // A key, or a wheel notch with the pointer over the text.
  void Key(KeyCode code) {
    if (code == key::kWheelUp || code == key::kWheelDown) return Wheel(code);
    time_ += 100;
    backend_->PushKey(code, time_);
  }
  void Keys(const std::vector<KeyCode>& codes) {
    for (KeyCode c : codes) Key(c);
  }
  void Repeat(KeyCode code, int times) {
    for (int i = 0; i < times; ++i) Key(code);
  }
  // A wheel notch, with the pointer over the text or where given.
  void Wheel(KeyCode code, int column = 40, int row = 10) {
    time_ += 100;
    backend_->PushWheel(code, column, row, time_);
  }
  void Click(int column, int row) {
    time_ += 1000;
    backend_->PushMouse(kLeftMask, column, row, time_);
    backend_->PushMouse(0, column, row, time_ + 30);
    time_ += 100;
  }

  // Runs the browser over the script, which then ends it with Esc.
  void Run() {
    Key(key::kEsc);
    try {
      browser_->RunBrowser();
    } catch (const ProgramEnd& end) {
      FAIL() << "the run did not end with the script (exit " << end.code << "): " << ExitOutput();
    }
    EXPECT_EQ(backend_->Pending(), 0u);
  }

  // Text row i (1-based) of the window's text area.
  std::string TextRow(int i, int width = kWidth, int left = kLeft, int top = kTop) {
    return RowText(top + i - 1, left, left + width - 1);
  }
  static std::string Padded(const std::string& s, int width = kWidth) {
    std::string r = s.substr(0, width);
    r.resize(width, ' ');
    return r;
  }
  // The first line shown on each row, "" for a blank row.
  void ExpectLines(int firstLine, int lastLine) {
    for (int i = 1; i <= kRows; ++i) {
      const int n = firstLine + i - 1;
      const std::string want = n <= lastLine ? "line " + std::to_string(n) : "";
      EXPECT_EQ(TextRow(i), Padded(want)) << "row " << i;
    }
  }

  // The child's part of AddressSpaceRunningOutKeepsTheLinesReadSoFar: loads
  // the file of `lines` numbered lines with 2 MiB of address space to
  // spare and shows its end; the exit code tells the first check that
  // failed.
  [[noreturn, maybe_unused]] void LoadUnderAddressSpaceLimit(const std::string& path, int lines);

  fs::path dir_, old_;
  HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<TextBrowser> browser_;
  std::uint64_t time_ = 2000;
  int pipes_ = 0;
};

TEST_F(BrowserTest, FreshBrowser) {
  TextBrowser b;
  EXPECT_EQ(b.topLine, 1);
  EXPECT_EQ(b.lineCount, 1);
  EXPECT_FALSE(b.drawn);
  EXPECT_FALSE(b.loaded);
  EXPECT_EQ(b.firstColumn, 1);
  EXPECT_EQ(b.longestLine, 80);
  EXPECT_TRUE(b.BrowserWindow().verticalBar);
  EXPECT_TRUE(b.BrowserWindow().horizontalBar);
  EXPECT_EQ(b.LineText(1, 1, 10), "");
}

TEST_F(BrowserTest, LinesAsTheFileHoldsThem) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
  };
  const std::string long300(300, 'x'), long254(254, 'x');
  const std::vector<Case> cases = {
      {"empty file", "", {}},
      {"CR LF is one line end", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"last line without a line end", "ab\r\ncd", {"ab", "cd"}},
      {"bare line feeds end lines", "one\ntwo\nthree", {"one", "two", "three"}},
      {"bare carriage returns end lines", "a\rb\r", {"a", "b"}},
      {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"Ctrl-Z ends the text",
       "ab\r\ncd\x1a"
       "ef\r\ngh\r\n",
       {"ab", "cd"}},
      {"Ctrl-Z at a line start",
       "ab\r\n\x1a"
       "cd",
       {"ab"}},
      {"a long line keeps 255 characters", long300 + "\r\nnext", {long300.substr(0, 255), "next"}},
      {"control and high characters pass",
       std::string("\t\x01\x7f\x80\xff\x00z", 7),
       {std::string("\t\x01\x7f\x80\xff\x00z", 7)}},
      // A UTF-8 line is shown decoded: one column a character.
      {"a UTF-8 line is decoded",
       "AU  - W\u00F6rmann B\r\nAU  - Kami\u0144ska M \u2013 \u00A9\r\n",
       {"AU  - W\x94rmann B", "AU  - Kaminska M - (C)"}},
      {"a UTF-8 line keeps 255 characters, not bytes",
       long254 + "\u00E9\u00E9\r\n",
       {long254 + "\x82"}},
      {"a line that is not UTF-8 shows byte for byte",
       "W\x94rmann \xC3\xA9\xFF\r\n",
       {"W\x94rmann \xC3\xA9\xFF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBrowser b;
    const std::string path = File(c.content);
    ASSERT_EQ(b.LoadFile(path), TextBrowser::kLoaded);
    EXPECT_TRUE(b.loaded);
    EXPECT_EQ(b.lineCount, static_cast<std::int32_t>(c.lines.size()));
    std::int32_t longest = 0;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(b.LineText(static_cast<std::int32_t>(i + 1), 1, 255), c.lines[i]) << i + 1;
      longest = std::max<std::int32_t>(longest, static_cast<std::int32_t>(c.lines[i].size()));
    }
    EXPECT_EQ(b.longestLine, longest);
    // The title is the name as given.
    EXPECT_EQ(b.BrowserWindow().title, path);
  }
}

TEST_F(BrowserTest, LineTextMarksTheLineCurrent) {
  // A pipe is read whole into the list, whose current node LineText moves.
  TextBrowser b;
  ASSERT_EQ(LoadThroughPipe(b, Numbered(50)), TextBrowser::kLoaded);
  ASSERT_NE(b.lines, nullptr);
  EXPECT_EQ(b.index, nullptr);
  EXPECT_EQ(b.LineText(20, 1, 7), "line 20");
  EXPECT_EQ(b.lines->Position(), 20);
  EXPECT_EQ(b.LineText(21, 3, 4), "ne");
  EXPECT_EQ(b.lines->Position(), 21);
  // A missing line is empty and moves nothing.
  EXPECT_EQ(b.LineText(51, 1, 7), "");
  EXPECT_EQ(b.LineText(0, 1, 7), "");
  EXPECT_EQ(b.lines->Position(), 21);
}

TEST_F(BrowserTest, APipeAndAFileGiveTheSameLines) {
  // The same text read whole from a pipe and indexed from a file.
  std::string content =
      Numbered(3000) + "W\u00F6rmann\rbare CR\nbare LF\r\n" + std::string(400, 'L') + "\r\nlast";
  TextBrowser piped, indexed;
  ASSERT_EQ(LoadThroughPipe(piped, content), TextBrowser::kLoaded);
  ASSERT_EQ(indexed.LoadFile(File(content)), TextBrowser::kLoaded);
  ASSERT_NE(indexed.index, nullptr);
  ASSERT_EQ(piped.lineCount, indexed.lineCount);
  EXPECT_EQ(piped.longestLine, indexed.longestLine);
  for (std::int32_t n = 0; n <= piped.lineCount + 1; ++n)
    ASSERT_EQ(piped.LineText(n, 1, 255), indexed.LineText(n, 1, 255)) << n;
}

TEST_F(BrowserTest, OpenFailuresGiveNineAndChangeNothing) {
  std::vector<std::string> paths = {(dir_ / "missing.txt").string(), dir_.string()};
  const std::string locked = File("secret\r\n", "locked.txt");
  ::chmod(locked.c_str(), 0);
  // Where the file can still be read (as root), it is no failure to test.
  if (::access(locked.c_str(), R_OK) != 0) paths.push_back(locked);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    TextBrowser b;
    b.BrowserWindow().SetTitle("before");
    EXPECT_EQ(b.LoadFile(path), TextBrowser::kOpenFailed);
    EXPECT_FALSE(b.loaded);
    EXPECT_EQ(b.lines, nullptr);
    EXPECT_EQ(b.index, nullptr);
    EXPECT_EQ(b.lineCount, 1);
    EXPECT_EQ(b.longestLine, 80);
    EXPECT_EQ(b.BrowserWindow().title, "before");
  }
}

TEST_F(BrowserTest, ReadErrorAfterTheOpenIsTheRuntimeErrorReport) {
  // Reading the process's own memory from address 0 fails with EIO.
  const std::string path = "/proc/self/mem";
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    GTEST_SKIP() << "no " << path;
  }
  TextBrowser b;
  try {
    b.LoadFile(path);
    FAIL() << "the read error did not end the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, EIO);
    EXPECT_EQ(ExitOutput().rfind("Runtime error " + std::to_string(EIO) + ":", 0), 0u)
        << ExitOutput();
  }
}

TEST_F(BrowserTest, MemoryRunningOutKeepsTheLinesReadSoFar) {
  // Read whole from a pipe, into the list.
  for (const int status : {ItemList::kNoNodeMemory, ItemList::kNoPayloadMemory}) {
    SCOPED_TRACE(status);
    TextBrowser b;
    ItemList::SimulateNoMemory(3, status);
    EXPECT_EQ(LoadThroughPipe(b, Numbered(10)), TextBrowser::kOutOfMemory);
    ItemList::SimulateNoMemory(0, 0);
    EXPECT_TRUE(b.loaded);
    // A node without memory for its text stays in the list, shown empty.
    EXPECT_EQ(b.lineCount, status == ItemList::kNoNodeMemory ? 3 : 4);
    EXPECT_EQ(b.LineText(3, 1, 255), "line 3");
    EXPECT_EQ(b.LineText(4, 1, 255), "");
  }
  // Indexed: no room for the start of line 5 keeps lines 1 to 4.
  TextBrowser b;
  LineIndex::SimulateNoMemory(5);
  const int status = b.LoadFile(File(Numbered(10)));
  LineIndex::SimulateNoMemory(0);
  EXPECT_EQ(status, TextBrowser::kOutOfMemory);
  EXPECT_EQ(b.lineCount, 4);
  EXPECT_EQ(b.LineText(4, 1, 255), "line 4");
  EXPECT_EQ(b.LineText(5, 1, 255), "");
}

// The lines of a DOS text as the browser stores them, read the plain way.
std::vector<std::string> LinesOf(const std::string& content) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // characters since the last line end
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(line.substr(0, 255));
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
      continue;
    }
    line += c;
    open = true;
  }
  if (open) lines.push_back(line.substr(0, 255));
  return lines;
}

TEST_F(BrowserTest, FileOfManyReadBuffers) {
  // Every 64 KiB (and so at every boundary of a read buffer of a power of
  // two from 64 KiB up) one of: a carriage return before the boundary and
  // its line feed after it, a line of 300 characters across it, a bare
  // carriage return before it, a bare line feed after it, an empty line at
  // it; between them lines of many lengths with all three line ends.
  std::string content;
  const char* const ends[] = {"\r\n", "\r", "\n"};
  std::size_t boundary = 64 * 1024;
  for (int i = 0; content.size() < (std::size_t{4} << 20); ++i) {
    if (content.size() + 600 < boundary) {
      content +=
          std::string(static_cast<std::size_t>(i * 37 % 140), static_cast<char>('a' + i % 26));
      content += ends[i % 3];
      continue;
    }
    const int kind = static_cast<int>(boundary / (64 * 1024)) % 5;
    const std::size_t before[] = {1, 150, 1, 0, 2};  // event bytes before the boundary
    const std::size_t filler = boundary - before[kind] - content.size() - 2;
    content += std::string(filler, 'f') + "\r\n";
    switch (kind) {
      case 0:
        content += "\r\n";
        break;
      case 1:
        content += std::string(300, 'L') + "\r\n";
        break;
      case 2:
        content += "\rafter a bare CR\r\n";
        break;
      case 3:
        content += "\nafter a bare LF\r\n";
        break;
      case 4:
        content += "\r\n\r\n";
        break;
    }
    boundary += 64 * 1024;
  }
  content +=
      "last\r\n\x1a"
      "after the end\r\n";
  const std::vector<std::string> expected = LinesOf(content);
  TextBrowser b;
  ASSERT_EQ(b.LoadFile(File(content)), TextBrowser::kLoaded);
  ASSERT_EQ(b.lineCount, static_cast<std::int32_t>(expected.size()));
  std::int32_t longest = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(b.LineText(static_cast<std::int32_t>(i + 1), 1, 255), expected[i]) << i + 1;
    longest = std::max<std::int32_t>(longest, static_cast<std::int32_t>(expected[i].size()));
  }
  EXPECT_EQ(b.longestLine, longest);
  EXPECT_EQ(expected.back(), "last");
}

std::string NumberedLine(int n) { return "line " + std::to_string(n) + std::string(50, '.'); }

void BrowserTest::LoadUnderAddressSpaceLimit(const std::string& path, int lines) {
  unsigned long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) std::_Exit(3);
  std::fclose(statm);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * 4096 + (rlim_t{2} << 20);
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(4);
  browser_ = std::make_unique<TextBrowser>();
  if (browser_->LoadFile(path) != TextBrowser::kOutOfMemory) std::_Exit(5);
  const std::int32_t count = browser_->lineCount;
  if (!browser_->loaded || count < 1000 || count >= lines) std::_Exit(6);
  // The lines read so far are there, as in the file; the last one may have
  // had no memory left for its text.
  for (std::int32_t n = 1; n < count; n += 331) {
    if (browser_->LineText(n, 1, 255) != NumberedLine(n)) std::_Exit(7);
  }
  const std::string last = browser_->LineText(count, 1, 255);
  if (!last.empty() && last != NumberedLine(count)) std::_Exit(8);
  // And shown: the view at the end of them.
  browser_->BrowserWindow().SetCoords(kX1, kY1, kX2, kY2, 3);
  browser_->topLine = count - 1;
  Key(key::kEsc);
  browser_->RunBrowser();
  if (TextRow(1) != Padded(NumberedLine(count - 1)) || TextRow(2) != Padded(last) ||
      TextRow(3) != Padded("")) {
    std::_Exit(9);
  }
  std::_Exit(0);
}

TEST_F(BrowserTest, AddressSpaceRunningOutKeepsTheLinesReadSoFar) {
#ifdef REFSHIFT_SANITIZED
  GTEST_SKIP() << "sanitizers need the address space";
#else
  // The starts of 1.5 million lines take about 6 MiB, more than the 2 MiB
  // left to the child.
  const int lines = 1500000;
  std::string content;
  for (int i = 1; i <= lines; ++i) content += NumberedLine(i) + "\r\n";
  const std::string path = File(content);
  content = std::string();
  // A child of its own (the test program run again for this test alone),
  // so that no memory left free by other tests is there for the index.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LoadUnderAddressSpaceLimit(path, lines), ::testing::ExitedWithCode(0), "");
#endif
}

TEST_F(BrowserTest, RunWithoutAFileIsListFailOne) {
  TextBrowser b;
  try {
    b.RunBrowser();
    FAIL() << "the run did not end the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(ExitOutput(), "totLIST error: Assign LIST before calling SHOW or GO.\n");
  }
}

TEST_F(BrowserTest, MeasuringByFrameStyle) {
  struct Case {
    int style;
    int rows, width;
  };
  for (const Case c : {Case{3, 19, 73}, Case{1, 19, 73}, Case{0, 21, 75}, Case{6, 17, 75}}) {
    TextBrowser b;
    b.BrowserWindow().SetCoords(kX1, kY1, kX2, kY2, c.style);
    b.Measure();
    EXPECT_EQ(b.rows, c.rows) << c.style;
    EXPECT_EQ(b.width, c.width) << c.style;
  }
}

TEST_F(BrowserTest, EmptyFile) {
  Open("");
  EXPECT_EQ(browser_->lineCount, 0);
  EXPECT_EQ(browser_->longestLine, 0);
  Keys({key::kDown, key::kCtrlPgDn, key::kRight, key::kRight, key::kRight});
  Run();
  EXPECT_EQ(browser_->topLine, 1);
  EXPECT_EQ(browser_->firstColumn, 4);
  for (int i = 1; i <= kRows; ++i) EXPECT_EQ(TextRow(i), Padded("")) << i;
  // Right has no limit; End goes to 255 - (width - 1).
  Repeat(key::kRight, 300);
  Run();
  EXPECT_EQ(browser_->firstColumn, 304);
  browser_->firstColumn = 1;
  Key(key::kEnd);
  Run();
  EXPECT_EQ(browser_->firstColumn, 255 - (kWidth - 1));
}

TEST_F(BrowserTest, FiveLinesInNineteenRows) {
  Open(Numbered(5));
  Key(key::kCtrlPgDn);
  Run();
  EXPECT_EQ(browser_->topLine, 1);
  ExpectLines(1, 5);
  // Down until line 5 stands alone on the first row, then no further.
  Repeat(key::kDown, 6);
  Run();
  EXPECT_EQ(browser_->topLine, 5);
  ExpectLines(5, 5);
  Repeat(key::kUp, 6);
  Run();
  EXPECT_EQ(browser_->topLine, 1);
  ExpectLines(1, 5);
}

TEST_F(BrowserTest, PagingAHundredLines) {
  struct Case {
    const char* name;
    std::int32_t top;
    std::vector<KeyCode> keys;
    std::int32_t expectedTop;
  };
  const std::vector<Case> cases = {
      {"PgDn from 1", 1, {key::kPgDn}, 20},
      {"PgDn from 77", 77, {key::kPgDn}, 96},
      {"PgDn stops when the last line is shown", 82, {key::kPgDn}, 82},
      {"PgDn from 81", 81, {key::kPgDn}, 100},
      {"PgUp from 20", 20, {key::kPgUp}, 1},
      {"PgUp from 5", 5, {key::kPgUp}, 1},
      {"PgUp from 50", 50, {key::kPgUp}, 31},
      {"Ctrl-PgDn", 1, {key::kCtrlPgDn}, 82},
      {"Ctrl-PgDn from below the last page", 96, {key::kCtrlPgDn}, 82},
      {"Ctrl-PgUp", 60, {key::kCtrlPgUp}, 1},
      {"Up from 1", 1, {key::kUp}, 1},
      {"Down and Up", 10, {key::kDown, key::kDown, key::kUp}, 11},
      {"Down to the last line", 99, {key::kDown, key::kDown, key::kDown}, 100},
      // The wheel: three lines a notch, within the limits of Up and Down.
      {"wheel down from 1", 1, {key::kWheelDown}, 4},
      {"wheel down twice", 1, {key::kWheelDown, key::kWheelDown}, 7},
      {"wheel down and up", 10, {key::kWheelDown, key::kWheelUp}, 10},
      {"wheel down stops on the last line", 98, {key::kWheelDown}, 100},
      {"wheel down on the last line", 100, {key::kWheelDown}, 100},
      {"wheel up from 10", 10, {key::kWheelUp}, 7},
      {"wheel up stops on the first line", 2, {key::kWheelUp}, 1},
      {"wheel up from 1", 1, {key::kWheelUp}, 1},
      // A pager's keys: Space and f as PgDn, b as PgUp, g and G as Ctrl-PgUp
      // and Ctrl-PgDn.
      {"Space from 1", 1, {' '}, 20},
      {"Space stops when the last line is shown", 82, {' '}, 82},
      {"f from 77", 77, {'f'}, 96},
      {"b from 50", 50, {'b'}, 31},
      {"b from 5", 5, {'b'}, 1},
      {"g", 60, {'g'}, 1},
      {"G", 1, {'G'}, 82},
      {"G from below the last page", 96, {'G'}, 82},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(true);
    Open(Numbered(100));
    browser_->topLine = c.top;
    Keys(c.keys);
    Run();
    EXPECT_EQ(browser_->topLine, c.expectedTop);
    ExpectLines(c.expectedTop, 100);
  }
}

TEST_F(BrowserTest, QClosesAsEscDoes) {
  Open(Numbered(100));
  Key('q');
  browser_->RunBrowser();
  // The run ended at q: nothing after it was read.
  EXPECT_EQ(backend_->Pending(), 0u);
  ExpectLines(1, 100);
}

// Searching: / and the text on the status row, then Enter; n and N.
class BrowserSearchTest : public BrowserTest {
 protected:
  void Find(const std::string& text) {
    Key('/');
    for (char c : text) Key(static_cast<unsigned char>(c));
    Key(key::kEnter);
  }
  // The cells of text row i, columns from..to of the text area, are in the
  // match's colours (the body's swapped) and no other cell of the row is.
  void ExpectMarked(int i, int from, int to) {
    for (int c = 1; c <= kWidth; ++c) {
      const bool marked = c >= from && c <= to;
      EXPECT_EQ(AttrAt(kLeft + c - 1, kTop + i - 1), marked ? 0x71 : 0x17)
          << "row " << i << " column " << c;
    }
  }
};

std::string SearchText() {
  // Lines 1 to 100, "apple" in lines 30 and 60, "Apple" in line 45, and
  // "pear" only in the last line.
  std::string s;
  for (int i = 1; i <= 100; ++i) {
    std::string line = "line " + std::to_string(i);
    if (i == 30 || i == 60) line += " an apple";
    if (i == 45) line += " Apple";
    if (i == 100) line += " pear";
    s += line + "\r\n";
  }
  return s;
}

TEST_F(BrowserSearchTest, FindsTheNextLineThatHoldsTheText) {
  struct Case {
    const char* name;
    std::int32_t top;
    std::vector<std::string> finds;  // texts for /, or "n" and "N"
    std::int32_t expectedTop;
    int bells;
  };
  const std::vector<Case> cases = {
      {"from the line after the top", 1, {"/apple"}, 30, 0},
      {"case counts", 1, {"/Apple"}, 45, 0},
      {"the top line itself is not searched", 30, {"/apple"}, 60, 0},
      {"n finds the next", 1, {"/apple", "n"}, 60, 0},
      {"N finds the one before", 1, {"/apple", "n", "N"}, 30, 0},
      {"no wrap at the end", 1, {"/apple", "n", "n"}, 60, 1},
      {"no wrap at the start", 1, {"/apple", "N"}, 30, 1},
      {"a match in the last line stands on the first row", 1, {"/pear"}, 100, 0},
      {"no match below the top, none shown above it", 61, {"/apple"}, 61, 1},
      {"no match at all", 1, {"/plum"}, 1, 1},
      {"n before any search", 5, {"n"}, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(true);
    Open(SearchText());
    browser_->topLine = c.top;
    for (const std::string& f : c.finds) {
      if (f[0] == '/')
        Find(f.substr(1));
      else
        Key(static_cast<unsigned char>(f[0]));
    }
    Run();
    EXPECT_EQ(browser_->topLine, c.expectedTop);
    EXPECT_EQ(backend_->Bells(), c.bells);
    EXPECT_EQ(TextRow(1).substr(0, 8), Padded("line " + std::to_string(c.expectedTop), 8));
  }
}

TEST_F(BrowserSearchTest, TheMatchIsMarkedAndNotFoundIsTold) {
  const std::string help = " help line" + std::string(70, ' ');
  MainScreen().WriteText(1, 25, 0x30, help);
  Open(SearchText());
  // The prompt shows what is typed.
  std::string prompt;
  backend_->onPresent = [&] {
    if (RowText(25).rfind(" Find: ", 0) == 0) prompt = RowText(25);
  };
  Find("apple");
  Run();
  backend_->onPresent = nullptr;
  EXPECT_EQ(prompt.substr(0, 13), " Find: apple_");
  EXPECT_EQ(TextRow(1), Padded("line 30 an apple"));
  ExpectMarked(1, 12, 16);
  // The status row is as it was.
  EXPECT_EQ(RowText(25), help);

  // Not found: a note until the next key, then the row as it was.
  std::vector<std::string> notes;
  backend_->onPresent = [&] { notes.push_back(RowText(25)); };
  Find("plum");
  Run();
  backend_->onPresent = nullptr;
  EXPECT_EQ(backend_->Bells(), 1);
  EXPECT_NE(std::find(notes.begin(), notes.end(), Padded(" Not found: plum", 80)), notes.end());
  EXPECT_EQ(RowText(25), help);
  // The view did not move.
  EXPECT_EQ(TextRow(1), Padded("line 30 an apple"));

  // Esc at the prompt gives up the search.
  Key('/');
  Key('x');
  Key(key::kEsc);
  Run();
  EXPECT_EQ(browser_->topLine, 30);
  EXPECT_EQ(browser_->searchText, "plum");
}

TEST_F(BrowserSearchTest, AMatchPastTheColumnsShownMovesTheFirstColumn) {
  // The match at columns 150 to 155 of a line longer than the window, then
  // one at the start of a line: the first column goes there and back.
  std::string content = Numbered(5) + std::string(149, '-') + "needle" + std::string(50, '-') +
                        "\r\nneedle at the start\r\n";
  Open(content);
  Find("needle");
  Run();
  EXPECT_EQ(browser_->topLine, 6);
  // The whole match in view, at the right edge.
  EXPECT_EQ(browser_->firstColumn, 155 - kWidth + 1);
  ExpectMarked(1, 150 - browser_->firstColumn + 1, kWidth);
  EXPECT_EQ(TextRow(1).substr(kWidth - 6), "needle");
  Key('n');
  Run();
  EXPECT_EQ(browser_->topLine, 7);
  EXPECT_EQ(browser_->firstColumn, 1);
  ExpectMarked(1, 1, 6);
}

TEST_F(BrowserSearchTest, SearchGoesOnPastTheLinesIndexedSoFar) {
  // Opened as the view command opens it: only the first part is indexed
  // when the search starts; the match lies far beyond it.
  std::string content = Numbered(200000) + "the end\r\n";
  browser_ = std::make_unique<TextBrowser>();
  ASSERT_EQ(browser_->OpenFile(File(content)), TextBrowser::kLoaded);
  ASSERT_LT(browser_->lineCount, 200001);
  browser_->BrowserWindow().SetCoords(kX1, kY1, kX2, kY2, 3);
  Find("the end");
  Run();
  EXPECT_EQ(browser_->topLine, 200001);
  EXPECT_EQ(TextRow(1), Padded("the end"));
}

TEST_F(BrowserTest, ARedrawShowsTheFileAsItIsNow) {
  // The view at line 90 of 100 lines; the file changes; the next redraw
  // shows it as it is then.
  struct Case {
    const char* name;
    std::string after;
    bool replace;  // another file renamed over it
    std::int32_t lines, top;
    const char* firstRow;
  };
  const std::vector<Case> cases = {
      {"truncated", Numbered(50), false, 50, 50, "line 50"},
      {"emptied", "", false, 0, 1, ""},
      {"grown", Numbered(130), false, 130, 90, "line 90"},
      {"rewritten", "other\r\n" + Numbered(99), false, 100, 90, "line 89"},
      {"replaced", Numbered(95).substr(0, 3) + "NE!\r\n" + Numbered(95), true, 96, 90, "line 89"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(true);
    Open(Numbered(100));
    const timespec old[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "view.txt", old, 0), 0);
    browser_->BrowserWindow().DrawWindow();
    browser_->Measure();
    browser_->topLine = 90;
    browser_->DrawRows();
    ASSERT_EQ(TextRow(1), Padded("line 90"));
    if (c.replace) {
      File(c.after, "other.txt");
      ASSERT_EQ(std::rename("other.txt", "view.txt"), 0);
    } else {
      File(c.after);
    }
    browser_->DrawRows();
    EXPECT_EQ(browser_->lineCount, c.lines);
    EXPECT_EQ(browser_->topLine, c.top);
    EXPECT_EQ(TextRow(1), Padded(c.firstRow));
    // The rows below go on with the file's lines, then blank ones.
    const std::vector<std::string> now = LinesOf(c.after);
    for (int i = 2; i <= kRows; ++i) {
      const std::size_t n = static_cast<std::size_t>(c.top + i - 1);
      EXPECT_EQ(TextRow(i), Padded(n <= now.size() ? now[n - 1] : "")) << i;
    }
  }
}

TEST_F(BrowserTest, WhereTheLinesStopIsTold) {
  // More lines than can be counted (a limit lowered for the test): the
  // status row says where they end, the flash sounds, and G goes there.
  const std::string help = " help line" + std::string(70, ' ');
  MainScreen().WriteText(1, 25, 0x30, help);
  browser_ = std::make_unique<TextBrowser>();
  ASSERT_EQ(browser_->OpenFile(File(Numbered(100000))), TextBrowser::kLoaded);
  browser_->BrowserWindow().SetCoords(kX1, kY1, kX2, kY2, 3);
  browser_->index->mostLines = 50000;
  std::vector<std::string> notes;
  backend_->onPresent = [&] { notes.push_back(RowText(25)); };
  Key('G');
  Run();
  backend_->onPresent = nullptr;
  EXPECT_EQ(browser_->lineCount, 50000);
  EXPECT_EQ(browser_->topLine, 50000 - kRows + 1);
  EXPECT_EQ(TextRow(kRows), Padded("line 50000"));
  EXPECT_EQ(backend_->Flashes(), 1);
  EXPECT_NE(std::find(notes.begin(), notes.end(),
                      Padded(" More lines than can be counted: lines 1 to 50000 are shown", 80)),
            notes.end());
  EXPECT_EQ(RowText(25), help);
}

TEST_F(BrowserTest, WheelOverTheFrameOnlyScrolls) {
  // Over the close icon and over the scroll bar's arrow the wheel is no
  // click: the run goes on (the script's Esc ends it) and the view scrolls.
  Open(Numbered(100));
  Wheel(key::kWheelDown, kX1 + 3, kY1);
  Wheel(key::kWheelDown, kX2, kY1 + 1);
  Run();
  EXPECT_EQ(browser_->topLine, 7);
  EXPECT_EQ(browser_->firstColumn, 1);
}

TEST_F(BrowserTest, LongLineAndColumns) {
  std::string line;
  for (int i = 0; i < 300; ++i) line.push_back(static_cast<char>('!' + i % 90));
  Open(line + "\r\nshort\r\n");
  EXPECT_EQ(browser_->longestLine, 255);
  Keys({key::kLeft, key::kHome});
  Run();
  EXPECT_EQ(browser_->firstColumn, 1);
  EXPECT_EQ(TextRow(1), line.substr(0, kWidth));
  EXPECT_EQ(TextRow(2), Padded("short"));

  Key(key::kEnd);
  Run();
  EXPECT_EQ(browser_->firstColumn, 183);
  EXPECT_EQ(TextRow(1), line.substr(182, kWidth));
  EXPECT_EQ(TextRow(2), Padded(""));

  // Right stops when the first column reaches the longest stored length.
  Repeat(key::kRight, 80);
  Run();
  EXPECT_EQ(browser_->firstColumn, 255);
  EXPECT_EQ(TextRow(1), Padded(line.substr(254, 1)));
  // End does not move back; Home does.
  Key(key::kEnd);
  Run();
  EXPECT_EQ(browser_->firstColumn, 255);
  Keys({key::kLeft, key::kLeft});
  Run();
  EXPECT_EQ(browser_->firstColumn, 253);
  Key(key::kHome);
  Run();
  EXPECT_EQ(browser_->firstColumn, 1);
}

TEST_F(BrowserTest, EveryCharacterIsOneCellAsItIs) {
  Open(std::string("a\tb\x01\x7f\xb0\xff\x00z\r\n", 11));
  Run();
  EXPECT_EQ(TextRow(1), Padded(std::string("a\tb\x01\x7f\xb0\xff\x00z", 9)));
  EXPECT_EQ(ShownDisplay().At(kLeft + 1, kTop).ch, 9);
}

TEST_F(BrowserTest, ScrollBarClicks) {
  struct Case {
    const char* name;
    std::int32_t top, first;
    int column, row;
    std::int32_t expectedTop, expectedFirst;
  };
  // The vertical track is rows 4 to 20 (17 long), the horizontal one
  // columns 5 to 75 (71 long).
  const std::vector<Case> cases = {
      {"position 5 of 17", 1, 1, kX2, kY1 + 1 + 5, 29, 1},
      {"position 1 of 17", 50, 1, kX2, kY1 + 2, 1, 1},
      {"position 17 of 17", 1, 1, kX2, kY2 - 2, 100, 1},
      {"up arrow", 10, 1, kX2, kY1 + 1, 9, 1},
      {"down arrow", 10, 1, kX2, kY2 - 1, 11, 1},
      {"left arrow", 1, 10, kX1 + 1, kY2, 1, 9},
      {"right arrow", 1, 10, kX2 - 1, kY2, 1, 11},
      {"horizontal position 10 of 71", 1, 1, kX1 + 1 + 10, kY2, 1, 120 * 10 / 71},
      {"horizontal position 71 of 71", 1, 1, kX2 - 2, kY2, 1, 120},
      {"bar corners do nothing", 10, 10, kX2, kY1, 10, 10},
      {"a click inside the text does nothing", 10, 10, 20, 10, 10, 10},
  };
  std::string content;
  for (int i = 1; i <= 100; ++i) content += std::string(i == 1 ? 120 : 5, 'x') + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(true);
    Open(content);
    browser_->topLine = c.top;
    browser_->firstColumn = c.first;
    Click(c.column, c.row);
    Run();
    EXPECT_EQ(browser_->topLine, c.expectedTop);
    EXPECT_EQ(browser_->firstColumn, c.expectedFirst);
  }
}

TEST_F(BrowserTest, TrackClickShortOfTheFirstStepShowsTheFirstLine) {
  // 5 lines: position 2 of 17 gives 5 * 2 div 17 = 0, which is no line.
  Open(Numbered(5));
  browser_->topLine = 3;
  Click(kX2, kY1 + 1 + 2);
  Run();
  EXPECT_EQ(browser_->topLine, 1);
  ExpectLines(1, 5);
}

TEST_F(BrowserTest, ZoomKeepsTheTopLineAndTheFirstColumn) {
  Open(Numbered(100));
  Keys({key::kDown, key::kDown, key::kDown, key::kRight, key::kRight, key::kF5});
  Run();
  EXPECT_TRUE(browser_->BrowserWindow().zoomed);
  EXPECT_EQ(browser_->topLine, 4);
  EXPECT_EQ(browser_->firstColumn, 3);
  // The whole screen, style 3: 23 rows of 78 from column 2, row 2 (the
  // picture leaves out the title row).
  EXPECT_EQ(browser_->rows, 23);
  EXPECT_EQ(browser_->width, 78);
  EXPECT_EQ(ScreenPicture({1, 2, kDisplayColumns, kDisplayRows}), R"(
║ne 4                                                                          ↑
║ne 5                                                                          ◘
║ne 6                                                                          ░
║ne 7                                                                          ░
║ne 8                                                                          ░
║ne 9                                                                          ░
║ne 10                                                                         ░
║ne 11                                                                         ░
║ne 12                                                                         ░
║ne 13                                                                         ░
║ne 14                                                                         ░
║ne 15                                                                         ░
║ne 16                                                                         ░
║ne 17                                                                         ░
║ne 18                                                                         ░
║ne 19                                                                         ░
║ne 20                                                                         ░
║ne 21                                                                         ░
║ne 22                                                                         ░
║ne 23                                                                         ░
║ne 24                                                                         ░
║ne 25                                                                         ░
║ne 26                                                                         ↓
╙←░░░░░░░░░░░░░░░░░░░░░░░░░░░░◘░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░→╜
)");
  // And back.
  Key(key::kF5);
  Run();
  EXPECT_FALSE(browser_->BrowserWindow().zoomed);
  EXPECT_EQ(browser_->rows, kRows);
  EXPECT_EQ(browser_->width, kWidth);
  EXPECT_EQ(TextRow(1), Padded("ne 4"));
}

TEST_F(BrowserTest, ResizeByKeyMeasuresAgain) {
  Open(Numbered(100));
  // Alt-F5, then the corner two columns left and one row up.
  Keys({key::kAltF5, key::kLeft, key::kLeft, key::kUp, key::kEnter});
  Run();
  EXPECT_EQ(browser_->rows, kRows - 1);
  EXPECT_EQ(browser_->width, kWidth - 2);
  for (int i = 1; i <= kRows - 1; ++i)
    EXPECT_EQ(TextRow(i, kWidth - 2), Padded("line " + std::to_string(i), kWidth - 2)) << i;
}

TEST_F(BrowserTest, MoveByKeyKeepsTheView) {
  Open(Numbered(100));
  Keys({key::kDown, key::kCtrlF5, key::kLeft, key::kEnter, key::kDown});
  Run();
  EXPECT_EQ(browser_->BrowserWindow().x1, kX1 - 1);
  EXPECT_EQ(browser_->topLine, 3);
  EXPECT_EQ(TextRow(1, kWidth, kLeft - 1), Padded("line 3"));
}

TEST_F(BrowserTest, EndingKeys) {
  for (const KeyCode k : {key::kEsc, key::kF10}) {
    Start(true);
    Open(Numbered(3));
    Key(k);
    Key(key::kDown);  // never read
    try {
      browser_->RunBrowser();
    } catch (const ProgramEnd&) {
      FAIL() << k;
    }
    EXPECT_EQ(backend_->Pending(), 1u) << k;
    EXPECT_EQ(browser_->topLine, 1);
  }
  // The close icon removes the window and ends the run.
  Start(true);
  const CellDisplay before = ShownDisplay();
  Open(Numbered(3));
  Click(kX1 + 3, kY1);
  Key(key::kDown);
  browser_->RunBrowser();
  EXPECT_EQ(backend_->Pending(), 1u);
  EXPECT_FALSE(browser_->BrowserWindow().Shown());
  for (int r = 1; r <= kDisplayRows; ++r)
    for (int c = 1; c <= kDisplayColumns; ++c)
      EXPECT_EQ(ShownDisplay().At(c, r).ch, before.At(c, r).ch) << c << "," << r;
}

TEST_F(BrowserTest, DoneRemovesTheWindow) {
  const CellDisplay before = ShownDisplay();
  Open(Numbered(3));
  Run();
  EXPECT_EQ(TextRow(1), Padded("line 1"));
  browser_.reset();
  for (int r = 1; r <= kDisplayRows; ++r)
    for (int c = 1; c <= kDisplayColumns; ++c)
      EXPECT_EQ(ShownDisplay().At(c, r), before.At(c, r)) << c << "," << r;
}

TEST_F(BrowserTest, ColoursOnColourAndMonochromeDisplays) {
  // Frame, scroll bars and text in one colour, the title (the name as given,
  // centred) and the icons in another; on a monochrome display a normal
  // frame round bright text, reverse icons.
  File(Numbered(3), "VIEW.TXT");
  OpenFile("VIEW.TXT");
  Run();
  EXPECT_EQ(ScreenPicture({kX1, kY1, kX2, kY2}, kLegend), R"(
╓─[■]────────────────────────────VIEW.TXT─────────────────────────────[↑]─╖
ffftfffffffffffffffffffffffffffffttttttttfffffffffffffffffffffffffffffftfff
║line 1                                                                   ↑
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║line 2                                                                   ◘
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║line 3                                                                   ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ░
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
║                                                                         ↓
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
╙←◘░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░→╜
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
)");
  Start(false);
  OpenFile("VIEW.TXT");
  Run();
  EXPECT_EQ(ScreenPicture({kX1, kY1, kX2, kY2}, kLegend), R"(
╓─[■]────────────────────────────VIEW.TXT─────────────────────────────[↑]─╖
nnnrnnnnnnnnnnnnnnnnnnnnnnnnnnnnnwwwwwwwwnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnrnnn
║line 1                                                                   ↑
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║line 2                                                                   ◘
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║line 3                                                                   ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ░
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
║                                                                         ↓
nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwn
╙←◘░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░→╜
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
)");
  // A whole path keeps its end in the title.
  Open(Numbered(3));
  Run();
  EXPECT_NE(RowText(kY1).find("/view.txt"), std::string::npos) << RowText(kY1);
}

TEST_F(BrowserTest, ASlowLoadShowsItsProgressOnTheStatusRow) {
  // A pipe that gives 8192 lines at once, then waits, then 8192 more: only
  // after the wait has the load taken long enough to show how far it got.
  const std::string fifo = (dir_ / "slow.txt").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string help = std::string(" help line") + std::string(70, ' ');
  MainScreen().WriteText(1, 25, 0x30, help);
  std::vector<std::string> rows;
  backend_->onPresent = [&] { rows.push_back(RowText(25)); };
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);
    out << Numbered(8192) << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    out << Numbered(8192) << std::flush;
  });
  TextBrowser browser;
  EXPECT_EQ(browser.LoadFile(fifo), TextBrowser::kLoaded);
  writer.join();
  backend_->onPresent = nullptr;
  EXPECT_EQ(browser.lineCount, 16384);
  ASSERT_GE(rows.size(), 2u);
  // A pipe has no size, so no percentage.
  EXPECT_EQ(rows.front().substr(0, 30), " Loading: 12288 lines read    ");
  // The row is put back when the load is over.
  EXPECT_EQ(rows.back(), help);
  EXPECT_EQ(RowText(25), help);
}

TEST_F(BrowserTest, CursorSlowClickAndPointerDuringTheRun) {
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour);
    Start(colour);
    MainScreen().GotoCursor(7, 9);
    MainScreen().SetCursorShape(6, 7);
    SetSlowClick(false);
    Open(Numbered(3));
    bool sawVisible = false, sawHidden = false, sawFast = false;
    backend_->onPresent = [&] {
      (ShownDisplay().CursorVisible() ? sawVisible : sawHidden) = true;
      if (!SlowClick()) sawFast = true;
    };
    Key(key::kDown);
    Run();
    backend_->onPresent = nullptr;
    EXPECT_FALSE(sawFast);
    // Slow clicks and the pointer (shown by the window) as they were.
    EXPECT_FALSE(SlowClick());
    EXPECT_FALSE(MouseVisible());
    if (colour) {
      EXPECT_TRUE(sawHidden);
      EXPECT_FALSE(sawVisible);
      EXPECT_EQ(ShownDisplay().CursorTop(), 6);
      EXPECT_EQ(ShownDisplay().CursorBottom(), 7);
    } else {
      EXPECT_TRUE(sawVisible);
      EXPECT_FALSE(sawHidden);
    }
    // Destroying it takes the window away and puts the cursor back where it was.
    browser_.reset();
    EXPECT_EQ(ShownDisplay().CursorColumn(), 7);
    EXPECT_EQ(ShownDisplay().CursorRow(), 9);
  }
}

TEST_F(BrowserTest, ScrollBarsFollowTheView) {
  Open(Numbered(100));
  Run();
  // The thumbs (character 8) at the first positions.
  EXPECT_EQ(ScreenPicture({kX1, kY1 + 1, kX2, kY2}), R"(
║line 1                                                                   ↑
║line 2                                                                   ◘
║line 3                                                                   ░
║line 4                                                                   ░
║line 5                                                                   ░
║line 6                                                                   ░
║line 7                                                                   ░
║line 8                                                                   ░
║line 9                                                                   ░
║line 10                                                                  ░
║line 11                                                                  ░
║line 12                                                                  ░
║line 13                                                                  ░
║line 14                                                                  ░
║line 15                                                                  ░
║line 16                                                                  ░
║line 17                                                                  ░
║line 18                                                                  ░
║line 19                                                                  ↓
╙←◘░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░→╜
)");
  Key(key::kCtrlPgDn);
  Run();
  // Line 82 of 100: 17 * 82 div 100 = 13 cells down the track.
  EXPECT_EQ(ScreenPicture({kX1, kY1 + 1, kX2, kY2}), R"(
║line 82                                                                  ↑
║line 83                                                                  ░
║line 84                                                                  ░
║line 85                                                                  ░
║line 86                                                                  ░
║line 87                                                                  ░
║line 88                                                                  ░
║line 89                                                                  ░
║line 90                                                                  ░
║line 91                                                                  ░
║line 92                                                                  ░
║line 93                                                                  ░
║line 94                                                                  ░
║line 95                                                                  ░
║line 96                                                                  ◘
║line 97                                                                  ░
║line 98                                                                  ░
║line 99                                                                  ░
║line 100                                                                 ↓
╙←◘░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░→╜
)");
}

}  // namespace
}  // namespace refshift
