// refshift on terminals of other sizes than 80 x 25, every screen of it:
// on 80 x 24 the status row stands on row 24 and everything above it is as
// on 80 x 25; on a larger terminal the whole screen stands in the middle,
// (columns - 80) / 2 columns and (rows - 25) / 2 rows in, with nothing around
// it, and the mouse works there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_driver.h"

namespace refshift::testing {
namespace {

struct Geometry {
  int columns = 80, rows = 25;
  int Left() const { return (columns - 80) / 2; }
  int Top() const { return rows > 25 ? (rows - 25) / 2 : 0; }
  // The screen's rows shown: on 24 rows, row 24 gives way to the status row.
  int StatusRow() const { return rows == 24 ? 24 : 25; }
  std::string Name() const { return std::to_string(columns) + "x" + std::to_string(rows); }
};

// The screen as the terminal of the geometry shows it, by the screen's own
// columns and rows (1-80, 1-25; row 25 is the status row wherever it
// stands).
class View {
 public:
  View(VtSession& s, Geometry g) : s_(s), g_(g) {}
  VtSession& Session() { return s_; }
  // Whether the screen's row is shown (row 24 is not on 24 rows).
  bool Shown(int row) const { return row < g_.StatusRow() || row == 25; }
  int TerminalRow(int row) const { return g_.Top() + (row == 25 ? g_.StatusRow() : row); }
  VtCell Cell(int column, int row) const { return s_.Cell(g_.Left() + column, TerminalRow(row)); }
  std::string Text(int row) const {
    std::string out;
    for (int c = 1; c <= 80; ++c) out += Cell(c, row).text;
    return out;
  }
  bool Has(int row, std::string_view text) const {
    return Text(row).find(text) != std::string::npos;
  }
  void Click(int column, int row, int times = 1) {
    refshift::testing::Click(s_, g_.Left() + column, TerminalRow(row), times);
  }
  bool Settled(const std::function<bool()>& predicate) { return Settle(s_, predicate); }

 private:
  VtSession& s_;
  Geometry g_;
};

// The screen's cells as shown, row 24 left out where it is not.
struct Picture {
  std::vector<VtCell> cells;  // 80 x 25
  std::vector<bool> shown;
};

Picture Take(const View& v) {
  Picture p;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      p.cells.push_back(v.Shown(r) ? v.Cell(c, r) : VtCell{});
      p.shown.push_back(v.Shown(r));
    }
  return p;
}

// Whether two pictures agree in every cell both show; and that the terminal
// shows nothing outside the screen.
::testing::AssertionResult SamePicture(const Picture& want, const View& v, const VtSession& s,
                                       const Geometry& g) {
  const Picture got = Take(v);
  for (std::size_t i = 0; i < got.cells.size(); ++i) {
    if (!got.shown[i] || !want.shown[i]) continue;
    const VtCell& a = want.cells[i];
    const VtCell& b = got.cells[i];
    if (a.text != b.text || !SameColour(a.fg, b.fg) || !SameColour(a.bg, b.bg) ||
        a.reverse != b.reverse)
      return ::testing::AssertionFailure()
             << "screen cell " << i % 80 + 1 << "," << i / 80 + 1 << " is \"" << b.text
             << "\", on 80 x 25 \"" << a.text << "\"" << Dump(s);
  }
  const int bottom = g.Top() + g.StatusRow();
  for (int r = 1; r <= s.Rows(); ++r)
    for (int c = 1; c <= s.Columns(); ++c) {
      const bool inside = r > g.Top() && r <= bottom && c > g.Left() && c <= g.Left() + 80;
      if (!inside && (s.Cell(c, r).text != " " || s.Cell(c, r).reverse))
        return ::testing::AssertionFailure() << "stray cell " << c << "," << r << Dump(s);
    }
  return ::testing::AssertionSuccess();
}

// A folder of a given name, made empty and removed with what it holds.
class FixedDir {
 public:
  explicit FixedDir(std::string path) : path_(std::move(path)) {
    Remove();
    mkdir(path_.c_str(), 0700);
  }
  ~FixedDir() { Remove(); }
  const std::string& Path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, std::string_view bytes) const {
    std::ofstream f(Path(name), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  void Remove() const {
    nftw(
        path_.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  std::string path_;
};

enum class Screen { kMenu, kViewPicker, kViewer, kProcessPicker, kNamePrompt, kSubject, kRun };
constexpr Screen kScreens[] = {
    Screen::kMenu,       Screen::kViewPicker, Screen::kViewer, Screen::kProcessPicker,
    Screen::kNamePrompt, Screen::kSubject,    Screen::kRun};
const char* ScreenName(Screen s) {
  const char* names[] = {"menu",        "view picker",    "viewer", "process picker",
                         "name prompt", "subject prompt", "run"};
  return names[static_cast<int>(s)];
}

// One walk through every screen, with the mouse where the screen takes it:
// the menu's items clicked, a file double-clicked in the picker, the viewer
// closed by its close icon. At each screen the picture is handed to look.
// The run reads a FIFO that is held open until its picture is taken.
// Closes a descriptor at the end of its scope.
struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

void Walk(const Geometry& g, const std::function<bool(Screen, View&)>& look, std::string* report) {
  // The same folder for every walk of this process: its name is in titles
  // and in the report.
  const FixedDir dir("/tmp/refshift-sizes-" + std::to_string(getpid()));
  const std::string input = DosText({"TI  - A title of the first record.", "AU  - Author A",
                                     "SO  - A source 1990;1:1-2", "", "TI  - A second title.", ""});
  dir.Write("A.TXT", input);
  // A fixed time, for the picker's line of the highlighted file: walks a
  // minute apart would differ there.
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.Path("A.TXT").c_str(), times, 0), 0);
  auto session = std::make_unique<VtSession>(
      RefshiftOptions(dir.Path(), "xterm-256color", "C.UTF-8", g.columns, g.rows));
  VtSession& s = *session;
  ASSERT_TRUE(s.Started()) << s.StartError();
  View v(s, g);

  ASSERT_TRUE(v.Settled([&] { return v.Has(14, "Main Menu") && v.Has(18, "QUIT to DOS"); }))
      << Dump(s);
  s.WaitQuiet(100);
  if (!look(Screen::kMenu, v)) return;
  // A click beside the screen is not seen; one on the View item chooses it.
  if (g.Left() > 0) Click(s, 1, g.Top() + 17);
  if (g.rows > 25) Click(s, g.Left() + 40, g.rows);
  v.Click(40, 17);
  ASSERT_TRUE(v.Settled([&] {
    return v.Has(3, "Select file to view") && v.Has(25, "Esc = exit") && v.Has(5, "A.TXT");
  })) << Dump(s);
  if (!look(Screen::kViewPicker, v)) return;
  // A.TXT is listed first after the parent folder, in the first column.
  v.Click(8, 5, 2);
  ASSERT_TRUE(v.Settled([&] {
    return v.Has(3, "TI  - A title of the first record.") && v.Has(25, "Close");
  })) << Dump(s);
  if (!look(Screen::kViewer, v)) return;
  v.Click(6, 2);  // the close icon
  ASSERT_TRUE(v.Settled([&] { return v.Has(14, "Main Menu") && !v.Has(25, "Close"); })) << Dump(s);

  v.Click(40, 16);
  ASSERT_TRUE(v.Settled([&] { return v.Has(3, "Select Input File") && v.Has(5, "A.TXT"); }))
      << Dump(s);
  if (!look(Screen::kProcessPicker, v)) return;
  v.Click(8, 5, 2);
  ASSERT_TRUE(v.Settled([&] { return v.Has(20, "Name for Output File"); })) << Dump(s);
  if (!look(Screen::kNamePrompt, v)) return;
  // The input becomes a FIFO that the run waits on.
  ASSERT_EQ(unlink(dir.Path("A.TXT").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.Path("A.TXT").c_str(), 0644), 0);
  FdCloser held{open(dir.Path("A.TXT").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)};
  const int fifo = held.fd;
  ASSERT_GE(fifo, 0);
  s.Send("OUT\r");
  ASSERT_TRUE(v.Settled([&] { return v.Has(21, "SUBJECT? "); })) << Dump(s);
  if (!look(Screen::kSubject, v)) return;
  s.Send("\r");
  // The first line only, so that the run waits in its second.
  const std::size_t first = input.find('\n') + 1;
  ASSERT_EQ(write(fifo, input.data(), first), static_cast<ssize_t>(first));
  ASSERT_TRUE(v.Settled([&] {
    int waiting = 0;
    return ioctl(fifo, FIONREAD, &waiting) == 0 && waiting == 0 &&
           v.Has(19, "Processing line:  1 ");
  })) << Dump(s);
  s.WaitQuiet(200);
  if (!look(Screen::kRun, v)) return;
  const std::size_t rest = input.size() - first;
  ASSERT_EQ(write(fifo, input.data() + first, rest), static_cast<ssize_t>(rest));
  close(fifo);
  held.fd = -1;
  ExpectExit(s, 0);
  if (report != nullptr) *report = StripEscapes(FinalOutput(s));
}

// Each screen on 80 x 25, and the report, taken once for all the tests of
// a process.
struct Reference {
  std::vector<Picture> pictures = std::vector<Picture>(std::size(kScreens));
  std::string report;
  bool complete = false;
};
const Reference& TheReference() {
  static const Reference r = [] {
    Reference made;
    Walk(
        Geometry{},
        [&](Screen s, View& v) {
          made.pictures[static_cast<int>(s)] = Take(v);
          return true;
        },
        &made.report);
    made.complete = !made.report.empty();
    return made;
  }();
  return r;
}

const Geometry kGeometries[] = {Geometry{80, 24}, Geometry{120, 40}};

// Each screen: on 80 x 24 as on 80 x 25 but for row 24, which shows the
// status row; on 120 x 40 the whole screen 20 columns and 7 rows in, with
// nothing around it. The walk there goes by the mouse, which finds every
// item where it stands, and past clicks beside the screen, which are not
// seen.
class EveryScreen : public ::testing::TestWithParam<std::tuple<Geometry, Screen>> {};

TEST_P(EveryScreen, WhereItBelongsWithTheMouseThere) {
  const auto [g, screen] = GetParam();
  ASSERT_TRUE(TheReference().complete) << "the 80 x 25 walk did not get through";
  bool reached = false;
  Walk(
      g,
      [&](Screen at, View& v) {
        if (at != screen) return true;
        reached = true;
        EXPECT_TRUE(SamePicture(TheReference().pictures[static_cast<int>(at)], v, v.Session(), g));
        return false;
      },
      nullptr);
  EXPECT_TRUE(reached);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EveryScreen,
                         ::testing::Combine(::testing::ValuesIn(kGeometries),
                                            ::testing::ValuesIn(kScreens)),
                         [](const ::testing::TestParamInfo<std::tuple<Geometry, Screen>>& info) {
                           std::string name = "Terminal" + std::get<0>(info.param).Name() + "_";
                           for (const char* p = ScreenName(std::get<1>(info.param)); *p; ++p)
                             if (*p != ' ') name.push_back(*p);
                           return name;
                         });

// The report, printed once the full screen has gone, is the same whatever
// the size.
class TheReport : public ::testing::TestWithParam<Geometry> {};

TEST_P(TheReport, IsTheSameAsOn80x25) {
  ASSERT_TRUE(TheReference().complete) << "the 80 x 25 walk did not get through";
  std::string report;
  Walk(
      GetParam(), [](Screen, View&) { return true; }, &report);
  EXPECT_EQ(report, TheReference().report);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TheReport, ::testing::ValuesIn(kGeometries),
                         [](const ::testing::TestParamInfo<Geometry>& info) {
                           return "Terminal" + info.param.Name();
                         });

// On 24 rows a window zoomed to the full screen covers rows 1 to 24, the
// status row under it, and gives it back when it is zoomed out.
// refshift on a terminal of the rows given, in a folder with L.TXT of the
// lines "line 1" to "line 40", the viewer open on it; null when it did not
// get there.
std::unique_ptr<VtSession> ViewerOfFortyLines(const ScratchDir& dir, int rows) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i) lines.push_back("line " + std::to_string(i));
  dir.Write("L.TXT", DosText(lines));
  auto s = StartRefshift(dir.Path(), "xterm-256color", "C.UTF-8", 80, rows);
  const bool menu =
      Settle(*s, [&] { return s->Text(18).find("QUIT to DOS") != std::string::npos; });
  EXPECT_TRUE(menu) << Dump(*s);
  if (!menu) return nullptr;
  s->Send("v");
  const bool picker = Settle(*s, [&] { return s->Text(5).find("L.TXT") != std::string::npos; });
  EXPECT_TRUE(picker) << Dump(*s);
  if (!picker) return nullptr;
  s->SendKey(Key::kDown);
  s->SendKey(Key::kEnter);
  const bool viewer = Settle(*s, [&] { return s->Text(rows).find("Close") != std::string::npos; });
  EXPECT_TRUE(viewer) << Dump(*s);
  return viewer ? std::move(s) : nullptr;
}

TEST(Sizes24, TheZoomedViewerCoversRows1To24) {
  ScratchDir dir;
  auto s = ViewerOfFortyLines(dir, 24);
  ASSERT_NE(s, nullptr);
  s->SendKey(Key::kF5);
  ASSERT_TRUE(Settle(*s, [&] { return s->Text(2).find("line 1 ") != std::string::npos; }))
      << Dump(*s);
  EXPECT_EQ(s->Cell(1, 1).text, "╓") << Dump(*s);
  EXPECT_EQ(s->Cell(80, 1).text, "╖");
  EXPECT_EQ(s->Cell(1, 24).text, "╙");
  EXPECT_EQ(s->Cell(80, 24).text, "╜");
  // 22 lines inside the frame, the last on row 23.
  EXPECT_NE(s->Text(23).find("line 22 "), std::string::npos) << Dump(*s);
  s->SendKey(Key::kF5);
  ASSERT_TRUE(Settle(*s, [&] { return s->Text(24).find("Close") != std::string::npos; }))
      << Dump(*s);
  EXPECT_EQ(s->Cell(3, 2).text, "╓");
  s->SendKey(Key::kEsc);
  ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
  s->Send("q");
  ExpectExit(*s, 0);
}

// The viewer zoomed across a resize between 24 and 25 rows fills the rows in
// use at once, both ways, from either size: its bottom border on the last
// row, its text on the rows above; zoomed out it gives the status row back
// with the key help, and closed the background.
TEST(Sizes24, TheZoomedViewerFollowsAResizeBetween24And25Rows) {
  ScratchDir dir;
  for (const int first : {25, 24}) {
    SCOPED_TRACE("started with " + std::to_string(first) + " rows");
    const int other = first == 25 ? 24 : 25;
    auto s = ViewerOfFortyLines(dir, first);
    ASSERT_NE(s, nullptr);
    s->SendKey(Key::kF5);
    ASSERT_TRUE(Settle(*s, [&] { return s->Cell(1, first).text == "╙"; })) << Dump(*s);
    for (const int rows : {other, first, other}) {
      SCOPED_TRACE("resized to " + std::to_string(rows) + " rows");
      s->Resize(80, rows);
      // The text on rows 2 to rows - 1: line 1 to line rows - 2.
      const std::string last = "line " + std::to_string(rows - 2) + " ";
      ASSERT_TRUE(Settle(*s, [&] {
        return s->Cell(1, rows).text == "╙" && s->Cell(80, rows).text == "╜" &&
               s->Text(rows - 1).find(last) != std::string::npos;
      })) << Dump(*s);
      EXPECT_EQ(s->Cell(1, 1).text, "╓");
      EXPECT_NE(s->Text(2).find("line 1 "), std::string::npos) << Dump(*s);
    }
    s->SendKey(Key::kF5);
    ASSERT_TRUE(Settle(*s, [&] { return s->Text(other).find("Close") != std::string::npos; }))
        << Dump(*s);
    EXPECT_EQ(s->Cell(3, 2).text, "╓");
    s->SendKey(Key::kEsc);
    ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
    std::string pattern;
    for (int i = 0; i < 80; ++i) pattern += "\u2592";
    EXPECT_EQ(s->Text(other), pattern) << Dump(*s);
    s->Send("q");
    ExpectExit(*s, 0);
  }
}

// A terminal made 24 rows high while the viewer is up, and 25 again: the
// status row follows, and the row under it comes back as it was.
TEST(Sizes24, TheStatusRowFollowsAResizeBetween24And25Rows) {
  ScratchDir dir;
  dir.Write("L.TXT", DosText({"a line"}));
  auto s = StartRefshift(dir.Path());
  ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
  s->Send("v");
  ASSERT_TRUE(Settle(*s, [&] { return s->Text(5).find("L.TXT") != std::string::npos; }))
      << Dump(*s);
  s->SendKey(Key::kDown);
  s->SendKey(Key::kEnter);
  ASSERT_TRUE(Settle(*s, [&] { return s->Text(25).find("Close") != std::string::npos; }))
      << Dump(*s);
  const ScreenCopy at25 = CopyScreen(*s);
  s->Resize(80, 24);
  ASSERT_TRUE(Settle(*s, [&] { return s->Text(24).find("Close") != std::string::npos; }))
      << Dump(*s);
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(s->Cell(c, 24).text, at25.cells[24 * 80 + c - 1].text);
  s->Resize(80, 25);
  ASSERT_TRUE(Settle(*s, [&] { return s->Text(25).find("Close") != std::string::npos; }))
      << Dump(*s);
  EXPECT_TRUE(SameScreen(*s, at25));
  s->SendKey(Key::kEsc);
  ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
  s->Send("q");
  ExpectExit(*s, 0);
}

}  // namespace
}  // namespace refshift::testing
