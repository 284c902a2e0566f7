#include "ui/text_browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/backend.h"
#include "platform/program_exit.h"
#include "platform/screen_size.h"
#include "platform/text_encoding.h"
#include "platform/text_file.h"
#include "ui/colour_scheme.h"
#include "ui/key_input.h"
#include "ui/list_view.h"
#include "ui/modal_state.h"
#include "ui/screen_writer.h"
#include "ui/text_utils.h"

namespace refshift {

namespace {

// Lines one notch of the mouse wheel scrolls.
constexpr std::int32_t kWheelLines = 3;

// The characters of a line that are kept.
constexpr std::size_t kMaxLine = 255;

// The position a click at p along a track of length l stands for, out of
// total. A click short of the first step still means the first position:
// there is no line or column 0.

// The progress of a long load on the status row: from about 0.3 s on, the
// lines read and how much of the file that is, a few times a second. The
// row is put back as it was when the load ends.
class LoadProgress {
 public:
  explicit LoadProgress(int descriptor) : descriptor_(descriptor) {
    struct stat st;
    if (fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode)) size_ = st.st_size;
  }
  ~LoadProgress() {
    if (!shown_) return;
    ScreenWriter& screen = MainScreen();
    const bool suspended = screen.SuspendWindow();
    screen.RestoreBlock(1, StatusRow(), kColumns, StatusRow(), saved_);
    if (suspended) screen.ResumeWindow();
    CurrentBackend().Present(true);
  }
  LoadProgress(const LoadProgress&) = delete;
  LoadProgress& operator=(const LoadProgress&) = delete;

  // Lines between two looks at the clock.
  static constexpr int kLinesPerLook = 4096;

  // Called after every kLinesPerLook lines.
  void Look() {
    lines_ += kLinesPerLook;
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    next_ = now + kEvery;
    Show();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr int kColumns = kDisplayColumns;
  static constexpr Attr kAttr = 0x30;  // black on cyan, as the key help
  static constexpr std::chrono::milliseconds kAfter{300}, kEvery{100};

  void Show() {
    ScreenWriter& screen = MainScreen();
    const bool suspended = screen.SuspendWindow();
    if (!shown_) screen.SaveBlock(1, StatusRow(), kColumns, StatusRow(), saved_);
    shown_ = true;
    std::string text = " Loading: " + std::to_string(lines_) + " lines read";
    if (size_ > 0) {
      // The file's offset: what has been read into the buffer so far.
      const off_t at = lseek(descriptor_, 0, SEEK_CUR);
      if (at >= 0) {
        const std::int64_t percent = std::min<std::int64_t>(100, std::int64_t{at} * 100 / size_);
        text += ", " + std::to_string(percent) + "%";
      }
    }
    text.resize(kColumns, ' ');
    screen.WriteText(1, StatusRow(), kAttr, text);
    if (suspended) screen.ResumeWindow();
    CurrentBackend().Present(true);
  }

  int descriptor_;
  std::int64_t size_ = 0;
  std::int64_t lines_ = 0;
  Clock::time_point next_ = Clock::now() + kAfter;
  bool shown_ = false;
  Cell saved_[kColumns];
};

}  // namespace

TextBrowser::TextBrowser() { window.SetScrollBars(true, true); }

TextBrowser::~TextBrowser() = default;

std::string TextBrowser::LineText(std::int32_t n, int from, int to) {
  if (!lines) return {};
  ItemNode* node = lines->NodeAt(n);
  if (node != nullptr) lines->MarkCurrent(node, n);
  return lines->NodeText(node, from, to);
}

int TextBrowser::LoadFile(std::string_view name) {
  const std::string path(name);
  // A directory cannot be opened as a text file.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return kOpenFailed;
  TextReader reader;
  if (reader.Open(path) != 0) return kOpenFailed;

  lines = std::make_unique<StringList>();
  bool complete = true;
  try {
    // Each line goes from the read buffer straight into its node; a line
    // that is UTF-8 with characters beyond ASCII is shown decoded into CP437
    // (the 255 characters kept, the columns and the panning count the
    // characters shown), every other line byte for byte.
    static_assert(TextReader::kViewSlack >= StringList::kReadSlack);
    // The count of lines to the next look stays out of the progress, so
    // that the loop keeps it in a register.
    LoadProgress progress(reader.Descriptor());
    int untilLook = LoadProgress::kLinesPerLook;
    char decoded[kMaxLine + StringList::kReadSlack] = {};
    complete =
        lines->AddStrings([&reader, &progress, &untilLook, &decoded](std::string_view& line) {
          if (reader.AtEnd()) return false;
          line = LineToCp437(reader.ReadLineView(Utf8LineBytes(kMaxLine)), kMaxLine, decoded);
          if (--untilLook == 0) {
            untilLook = LoadProgress::kLinesPerLook;
            progress.Look();
          }
          return true;
        }) == ItemList::kAdded;
    reader.Close();
  } catch (const IoError& e) {
    RuntimeError(e.errorNumber, e.what);
  }

  window.SetPathTitle(LocaleToCp437(name));
  loaded = true;
  lineCount = lines->ItemCount();
  longestLine = lines->LongestItem();
  return complete ? kLoaded : kOutOfMemory;
}

void TextBrowser::Measure() {
  int x1, y1, x2, y2, style;
  window.GetCoords(x1, y1, x2, y2, style);
  if (style == frame::kBlank)
    rows = y2 - y1 + 1;
  else if (style == frame::kTitleBar)
    rows = y2 - y1 - 3;
  else
    rows = y2 - y1 - 1;
  if (style == frame::kBlank || style == frame::kTitleBar)
    width = x2 - x1 + 1;
  else
    width = x2 - x1 - 1;
}

void TextBrowser::DrawRows() {
  ScreenWriter& screen = MainScreen();
  for (int i = 1; i <= rows; ++i) {
    const std::int32_t n = topLine + i - 1;
    std::string text;
    if (n <= lineCount) text = LineText(n, firstColumn, firstColumn + width - 1);
    screen.WritePlain(1, i, PadRight(text, width, ' '));
  }
}

bool TextBrowser::ActOn(const WindowEvent& event) {
  const KeyCode code = event.code;
  const ColourSchemeValues& scheme = ColourScheme();
  if (code == scheme.EndKey || code == scheme.CancelKey) return true;
  switch (code) {
    case key::kCloseIcon:
      return true;
    case key::kWindowResized:
      Measure();
      DrawRows();
      break;
    case key::kUp:
    case key::kVertUp:
      if (topLine > 1) {
        --topLine;
        DrawRows();
      }
      break;
    case key::kDown:
    case key::kVertDown:
      if (topLine < lineCount) {
        ++topLine;
        DrawRows();
      }
      break;
    case key::kWheelUp:
      if (topLine > 1) {
        topLine = std::max<std::int32_t>(1, topLine - kWheelLines);
        DrawRows();
      }
      break;
    case key::kWheelDown:
      if (topLine < lineCount) {
        topLine = std::min(lineCount, topLine + kWheelLines);
        DrawRows();
      }
      break;
    case key::kLeft:
    case key::kHorizLeft:
      if (firstColumn > 1) {
        --firstColumn;
        DrawRows();
      }
      break;
    case key::kRight:
    case key::kHorizRight:
      if (longestLine == 0 || firstColumn < longestLine) {
        ++firstColumn;
        DrawRows();
      }
      break;
    case key::kPgUp:
      if (topLine > 1) {
        topLine = topLine - rows < 1 ? 1 : topLine - rows;
        DrawRows();
      }
      break;
    case key::kPgDn:
      if (topLine + rows - 1 < lineCount) {
        topLine += rows;
        DrawRows();
      }
      break;
    case key::kHome:
      if (firstColumn > 1) {
        firstColumn = 1;
        DrawRows();
      }
      break;
    case key::kEnd: {
      const std::int32_t e = (longestLine == 0 ? 255 : longestLine) - (width - 1);
      if (e > firstColumn) {
        firstColumn = e;
        DrawRows();
      }
      break;
    }
    case key::kCtrlPgUp:
      if (topLine != 1) {
        topLine = 1;
        DrawRows();
      }
      break;
    case key::kCtrlPgDn:
      if (topLine + rows - 1 != lineCount) {
        topLine = lineCount + 1 - rows < 1 ? 1 : lineCount + 1 - rows;
        DrawRows();
      }
      break;
    case key::kVertTrack: {
      const std::int32_t m = TrackPosition(event, lineCount);
      if (m != topLine) {
        topLine = m;
        DrawRows();
      }
      break;
    }
    case key::kHorizTrack: {
      const std::int32_t m = TrackPosition(event, longestLine);
      if (m != firstColumn) {
        firstColumn = m;
        DrawRows();
      }
      break;
    }
    default:
      // 601 (the window was dragged), clicks inside the text and every other
      // code.
      break;
  }
  return false;
}

void TextBrowser::RunBrowser() {
  const ModalState saved;
  if (!loaded) ListFail(list_fail::kNothingToShow);
  if (!drawn) {
    window.DrawWindow();
    Measure();
    DrawRows();
    drawn = true;
  }

  const auto drawBars = [&] {
    window.DrawHorizBar(firstColumn, longestLine);
    window.DrawVertBar(topLine, lineCount);
  };
  drawBars();
  RunModal(&window, [&](WindowEvent& event) {
    if (ActOn(event)) return true;
    drawBars();
    return false;
  });
  saved.Restore();
}

}  // namespace refshift
