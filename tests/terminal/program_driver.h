// What the tests of the whole program in a real terminal share: a scratch
// directory with the files a scenario needs, refshift started in it under a
// terminal emulator, the screen read as cells of DOS characters and colours,
// and the checks of a terminal given back as it was found.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "harness/vt_session.h"

namespace refshift::testing {

inline const std::string kRefshift = std::string(REFSHIFT_BINARY_DIR) + "/refshift";
inline const std::string kConverter = std::string(REFSHIFT_BINARY_DIR) + "/refshift-convert";

// --- files -------------------------------------------------------------------

// A fresh directory under /tmp, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/refshift-vt-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~ScratchDir() {
    if (path_.empty()) return;
    nftw(
        path_.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, std::string_view bytes) const {
    std::ofstream f(Path(name), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read(const std::string& name) const {
    std::ifstream f(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool Exists(const std::string& name) const { return access(Path(name).c_str(), F_OK) == 0; }

 private:
  std::string path_;
};

// Lines joined as a DOS text file: each ends with CR LF.
inline std::string DosText(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// What refshift-convert writes for the input (and subject): the bytes the
// interactive program must write too.
inline std::string ConverterOutput(const std::string& input, const std::string& subject,
                                   const std::string& locale = "") {
  std::string command = (locale.empty() ? "" : "LC_ALL=" + locale + " ") + kConverter + " -q";
  if (!subject.empty()) command += " -s '" + subject + "'";
  command += " '" + input + "'";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// --- starting ----------------------------------------------------------------

inline SessionOptions RefshiftOptions(const std::string& directory,
                                      const std::string& term = "xterm-256color",
                                      const std::string& lang = "C.UTF-8", int columns = 80,
                                      int rows = 25) {
  SessionOptions o;
  o.program = kRefshift;
  o.workingDirectory = directory;
  o.env["TERM"] = term;
  o.env["LANG"] = lang;
  o.env["LC_ALL"] = lang;
  o.unsetEnv = {"LINES", "COLUMNS", "TMUX", "STY", "LC_CTYPE"};
  o.columns = columns;
  o.rows = rows;
  return o;
}

// Waits until the predicate holds and the program has stopped writing (a
// screen arrives in more than one piece), and checks it once more.
inline bool Settle(VtSession& s, const std::function<bool()>& predicate, int timeoutMs = 5000) {
  if (!s.WaitUntil(predicate, timeoutMs)) return false;
  s.WaitQuiet(40, 1000);
  return predicate();
}

// The main menu is up and waiting: its bar stands on one of the items, which
// is drawn last (in colour the bar's red, in monochrome its markers).
inline bool MenuUp(const VtSession& s) {
  if (s.Text(14).find("Main Menu") == std::string::npos) return false;
  if (s.Text(18).find("QUIT to DOS") == std::string::npos) return false;
  for (int row = 16; row <= 18; ++row) {
    const std::string text = s.Text(row);
    if (text.find("►") != std::string::npos || text.find('>') != std::string::npos) return true;
    for (int column = 20; column <= 70; ++column)
      if (s.Cell(column, row).bg.IsIndex(1) || s.Cell(column, row).bg.IsIndex(kVga256Index[4]))
        return true;
  }
  return false;
}

inline bool WaitMenu(VtSession& s, int timeoutMs = 5000) {
  return Settle(
      s, [&] { return MenuUp(s); }, timeoutMs);
}

// A file picker is up and waiting: its title on row 3 and its keys on the
// status row.
inline bool PickerUp(VtSession& s, const std::string& title) {
  return Settle(s, [&] {
    return s.Text(3).find(title) != std::string::npos &&
           s.Text(25).find("Esc = exit") != std::string::npos;
  });
}

// refshift started in the directory, with its main menu up.
inline std::unique_ptr<VtSession> StartRefshift(const std::string& directory,
                                                const std::string& term = "xterm-256color",
                                                const std::string& lang = "C.UTF-8",
                                                int columns = 80, int rows = 25) {
  auto s = std::make_unique<VtSession>(RefshiftOptions(directory, term, lang, columns, rows));
  EXPECT_TRUE(s->Started()) << s->StartError();
  return s;
}

// --- the mouse ---------------------------------------------------------------

// Clicks of the left button, as a terminal sends them: each press and its
// release in one write, so that they reach the program together, as those of
// a hand on a mouse do (a release held back by a busy test machine would
// otherwise meet the next click in one read and make a double click of it).
inline void Click(VtSession& s, int column, int row, int times = 1) {
  const std::string at = std::to_string(column) + ";" + std::to_string(row);
  std::string bytes;
  for (int i = 0; i < times; ++i) bytes += "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
  s.Send(bytes);
}

// Notches of the mouse wheel as xterm reports them (SGR: button 64 away from
// the user, 65 towards), all in one write.
inline void Wheel(VtSession& s, bool up, int column, int row, int notches = 1) {
  const std::string report = std::string("\x1b[<") + (up ? "64;" : "65;") + std::to_string(column) +
                             ";" + std::to_string(row) + "M";
  std::string bytes;
  for (int i = 0; i < notches; ++i) bytes += report;
  s.Send(bytes);
}

// --- the screen --------------------------------------------------------------

// The xterm colour index of each of the 16 DOS colours.
constexpr int kXtermIndex[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Whether a terminal colour is the DOS colour i: the terminal's own
// sixteen, or the VGA value in 256 colours or as red, green, blue.
inline bool IsDosColour(const VtColour& c, int i) {
  if (c.IsIndex(kXtermIndex[i]) || c.IsIndex(kVga256Index[i])) return true;
  return c.kind == VtColour::Kind::kRgb && (c.red << 16 | c.green << 8 | c.blue) == kVgaRgb[i];
}

// The DOS colour a terminal colour shows, or -1.
inline int DosColour(const VtColour& c) {
  for (int i = 0; i < 16; ++i)
    if (IsDosColour(c, i)) return i;
  return -1;
}

// The DOS attribute of a cell on a terminal of 16 colours, or -1.
inline int AttrOf(const VtSession& s, int column, int row) {
  const VtCell cell = s.Cell(column, row);
  const int fg = DosColour(cell.fg), bg = DosColour(cell.bg);
  if (fg < 0 || bg < 0 || bg > 7 || cell.bold || cell.reverse) return -1;
  return fg + 16 * bg;
}

// How the terminal shows attributes.
enum class Colours { kSixteen, kEight, kMono };

// Whether a cell shows the DOS attribute as the terminal's mode does:
// 16 colours as they are; 8 colours with bright text bold; monochrome as
// normal, bold (bright text), dim (dark grey: libvterm shows it plain) or
// reverse video (a light ground, or black text on any colour).
inline bool ShowsAttr(const VtCell& cell, int attr, Colours mode) {
  const int fg = attr & 15, bg = (attr >> 4) & 7;
  switch (mode) {
    case Colours::kSixteen:
      return IsDosColour(cell.fg, fg) && IsDosColour(cell.bg, bg) && !cell.bold && !cell.reverse;
    case Colours::kEight:
      return cell.fg.IsIndex(kXtermIndex[fg & 7]) && cell.bg.IsIndex(kXtermIndex[bg]) &&
             cell.bold == (fg >= 8) && !cell.reverse;
    case Colours::kMono:
      return cell.fg.kind == VtColour::Kind::kDefault && cell.bg.kind == VtColour::Kind::kDefault &&
             cell.reverse == (bg == 7 || (bg != 0 && fg == 0)) && cell.bold == (fg > 8);
  }
  return false;
}

// The screen's text and, under it, every cell's DOS attribute as two hex
// digits ("??" where a cell shows no DOS attribute), for failure messages.
inline std::string Dump(const VtSession& s) {
  std::ostringstream out;
  out << "\n";
  for (int r = 1; r <= s.Rows(); ++r) out << (r < 10 ? " " : "") << r << "|" << s.Text(r) << "|\n";
  for (int r = 1; r <= s.Rows(); ++r) {
    out << (r < 10 ? " " : "") << r << " ";
    for (int c = 1; c <= s.Columns(); ++c) {
      const int a = AttrOf(s, c, r);
      const char* digits = "0123456789ABCDEF";
      if (a < 0)
        out << "??";
      else
        out << digits[(a >> 4) & 15] << digits[a & 15];
    }
    out << "\n";
  }
  out << "cursor " << s.CursorColumn() << "," << s.CursorRow()
      << (s.CursorVisible() ? " shown" : " hidden") << "\n";
  return out.str();
}

// The UTF-8 characters of a text, one string each.
inline std::vector<std::string> Glyphs(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    out.emplace_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// The text of the cells from a column on, as many as the text has.
inline std::string TextAt(const VtSession& s, int column, int row, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += s.Cell(column + static_cast<int>(i), row).text;
  return out;
}

// Whether the text stands at the position (glyph by glyph).
inline ::testing::AssertionResult TextIsAt(const VtSession& s, int column, int row,
                                           std::string_view text) {
  const std::string shown = TextAt(s, column, row, Glyphs(text).size());
  if (shown == text) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "at " << column << "," << row << ": \"" << shown << "\", wanted \"" << text << "\"";
}

// Whether every cell of a stretch of a row shows the attribute.
inline ::testing::AssertionResult AttrsAre(const VtSession& s, int row, int from, int to, int attr,
                                           Colours mode = Colours::kSixteen) {
  for (int c = from; c <= to; ++c)
    if (!ShowsAttr(s.Cell(c, row), attr, mode)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", attr);
      return ::testing::AssertionFailure()
             << "cell " << c << "," << row << " \"" << s.Cell(c, row).text
             << "\" does not show attribute " << hex;
    }
  return ::testing::AssertionSuccess();
}

// Whether the whole screen is the same, characters and colours, as before.
struct ScreenCopy {
  std::vector<VtCell> cells;
  int columns = 0, rows = 0;
};

inline ScreenCopy CopyScreen(const VtSession& s) {
  ScreenCopy copy;
  copy.columns = s.Columns();
  copy.rows = s.Rows();
  for (int r = 1; r <= s.Rows(); ++r)
    for (int c = 1; c <= s.Columns(); ++c) copy.cells.push_back(s.Cell(c, r));
  return copy;
}

inline bool SameColour(const VtColour& a, const VtColour& b) {
  return a.kind == b.kind && a.index == b.index && a.red == b.red && a.green == b.green &&
         a.blue == b.blue;
}

inline ::testing::AssertionResult SameScreen(const VtSession& s, const ScreenCopy& before) {
  if (s.Columns() != before.columns || s.Rows() != before.rows)
    return ::testing::AssertionFailure() << "the size changed";
  std::size_t i = 0;
  for (int r = 1; r <= s.Rows(); ++r)
    for (int c = 1; c <= s.Columns(); ++c, ++i) {
      const VtCell now = s.Cell(c, r);
      const VtCell& was = before.cells[i];
      if (now.text != was.text || !SameColour(now.fg, was.fg) || !SameColour(now.bg, was.bg) ||
          now.bold != was.bold || now.reverse != was.reverse)
        return ::testing::AssertionFailure() << "cell " << c << "," << r << " was \"" << was.text
                                             << "\", is \"" << now.text << "\"" << Dump(s);
    }
  return ::testing::AssertionSuccess();
}

// --- the end -----------------------------------------------------------------

inline bool TerminalModesRestored(const VtSession& s) {
  termios t;
  if (tcgetattr(s.MasterFd(), &t) != 0) return false;
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG);
}

// What the program wrote once it had left the full screen: after it left the
// alternate screen, or, on a terminal without one, after it cleared the
// screen on the way out.
inline std::string FinalOutput(const VtSession& s) {
  const std::string& raw = s.RawOutput();
  for (std::string_view leave : {"\x1b[?1049l", "\x1b[?1047l", "\x1b[?47l"})
    if (raw.find(leave) != std::string::npos) return s.OutputAfterFullScreen();
  const std::size_t clear = raw.rfind("\x1b[H\x1b[J");
  return clear == std::string::npos ? raw : raw.substr(clear + 6);
}

// The terminal as the program found it: the normal screen, the cursor shown,
// no mouse reports, cooked mode.
inline void ExpectTerminalRestored(const VtSession& s) {
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_NONE);
  EXPECT_TRUE(TerminalModesRestored(s));
  EXPECT_EQ(FinalOutput(s).find("\x1b[?100"), std::string::npos)
      << "mouse modes after leaving the full screen";
}

// The program's final output (after the full screen), as lines without
// their line ends.
inline std::vector<std::string> FinalLines(const VtSession& s) {
  std::string text = StripEscapes(FinalOutput(s));
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Runs to the end and checks the exit code and the restored terminal.
inline void ExpectExit(VtSession& s, int code, int timeoutMs = 5000) {
  const ExitStatus st = s.WaitExit(timeoutMs);
  ASSERT_FALSE(st.timedOut) << "still running" << Dump(s);
  EXPECT_TRUE(st.exited) << "ended by signal " << st.signal;
  EXPECT_EQ(st.code, code);
  ExpectTerminalRestored(s);
}

}  // namespace refshift::testing
