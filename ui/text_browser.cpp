#include "ui/text_browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/mouse_driver.h"
#include "platform/program_exit.h"
#include "platform/screen_size.h"
#include "platform/text_encoding.h"
#include "platform/text_file.h"
#include "textwin/screen_kit.h"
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

// The status row, written over and put back as it was.
class SavedStatusRow {
 public:
  SavedStatusRow() = default;
  ~SavedStatusRow() { PutBack(); }
  SavedStatusRow(const SavedStatusRow&) = delete;
  SavedStatusRow& operator=(const SavedStatusRow&) = delete;

  static constexpr int kColumns = kDisplayColumns;
  static constexpr Attr kAttr = 0x30;  // black on cyan, as the key help

  // Writes the text on the row, padded to its width.
  void Show(std::string text) {
    ScreenWriter& screen = MainScreen();
    const bool suspended = screen.SuspendWindow();
    if (!shown_) screen.SaveBlock(1, StatusRow(), kColumns, StatusRow(), saved_);
    shown_ = true;
    text.resize(kColumns, ' ');
    screen.WriteText(1, StatusRow(), kAttr, text);
    if (suspended) screen.ResumeWindow();
    PresentScreen(true);
  }
  void PutBack() {
    if (!shown_) return;
    shown_ = false;
    ScreenWriter& screen = MainScreen();
    const bool suspended = screen.SuspendWindow();
    screen.RestoreBlock(1, StatusRow(), kColumns, StatusRow(), saved_);
    if (suspended) screen.ResumeWindow();
    PresentScreen(true);
  }
  bool Shown() const { return shown_; }

 private:
  bool shown_ = false;
  Cell saved_[kColumns];
};

// "Loading: N lines read, P%" from about 0.3 s on, a few times a second.
class LoadProgress {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LoadProgress(SavedStatusRow& row) : row_(row) {}

  // Shows the progress when it is time to.
  void Look(std::int64_t lines, std::int64_t done, std::int64_t size) {
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    next_ = now + kEvery;
    std::string text = " Loading: " + std::to_string(lines) + " lines read";
    if (size > 0) {
      const std::int64_t percent = std::min<std::int64_t>(100, done * 100 / size);
      text += ", " + std::to_string(percent) + "%";
    }
    row_.Show(text);
  }

 private:
  static constexpr std::chrono::milliseconds kAfter{300}, kEvery{100};
  SavedStatusRow& row_;
  Clock::time_point next_ = Clock::now() + kAfter;
};

// What the status row says when the lines could not all be indexed.
std::string StopNote(LineIndex::Stop why, std::int64_t lines) {
  const std::string shown = " lines 1 to " + std::to_string(lines) + " are shown";
  if (why == LineIndex::Stop::kLineLimit) return " More lines than can be counted:" + shown;
  return " Memory ran out:" + shown;
}

// A key or a mouse event waits to be read.
bool InputWaiting() {
  if (KeyWaiting()) return true;
  if (!MouseInUse()) return false;
  const MouseDriver& mouse = InputMouseDriver();
  return mouse.HeldMask() != 0 || mouse.HasWheel() || mouse.Presses(kLeftButton) > 0 ||
         mouse.Presses(kRightButton) > 0 || mouse.Presses(kMiddleButton) > 0;
}

// The reads of the index that a redraw waits for at most (a few MB).
constexpr int kDrawPieces = 16;

// How long the index runs between two looks for input.
constexpr std::chrono::milliseconds kIndexSlice{20};

}  // namespace

TextBrowser::TextBrowser() { window.SetScrollBars(true, true); }

TextBrowser::~TextBrowser() = default;

struct TextBrowser::StatusLine : SavedStatusRow {};

std::string_view TextBrowser::WholeLine(std::int32_t n) {
  if (index) return index->Line(n);
  if (!lines) return {};
  ItemNode* node = lines->NodeAt(n);
  if (node == nullptr) return {};
  lines->MarkCurrent(node, n);
  return node->HasPayload() ? node->PayloadView() : std::string_view{};
}

std::string TextBrowser::LineText(std::int32_t n, int from, int to) {
  try {
    return LineSlice(WholeLine(n), from, to);
  } catch (const IoError& e) {
    RuntimeError(e.errorNumber, e.what);
  }
}

void TextBrowser::TakeCounts() {
  const std::int64_t known = index->Lines();
  lineCount = static_cast<std::int32_t>(std::min<std::int64_t>(known, INT32_MAX));
  longestLine = index->Longest();
}

int TextBrowser::OpenFile(std::string_view name) {
  const std::string path(name);
  // A directory cannot be opened as a text file.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return kOpenFailed;
  auto indexed = std::make_unique<LineIndex>();
  const IoStatus opened = indexed->Open(path);
  if (opened.ok()) {
    try {
      indexed->IndexMore();
    } catch (const IoError& e) {
      RuntimeError(e.errorNumber, e.what);
    }
    index = std::move(indexed);
    lines.reset();
    window.SetPathTitle(LocaleToCp437(name));
    loaded = true;
    TakeCounts();
    return kLoaded;
  }
  if (opened.error().errorNumber != ESPIPE) return kOpenFailed;
  TextReader reader;
  if (!reader.Open(path).ok()) return kOpenFailed;

  lines = std::make_unique<StringList>();
  bool complete = true;
  try {
    // Each line goes from the read buffer straight into its node; a line
    // that is UTF-8 with characters beyond ASCII is shown decoded into CP437
    // (the 255 characters kept, the columns and the panning count the
    // characters shown), every other line byte for byte.
    static_assert(TextReader::kViewSlack >= StringList::kReadSlack);
    SavedStatusRow row;
    LoadProgress progress(row);
    // The count of lines to the next look stays out of the progress, so
    // that the loop keeps it in a register.
    constexpr int kLinesPerLook = 4096;
    int untilLook = kLinesPerLook;
    std::int64_t read = 0;
    char decoded[kMaxLine + StringList::kReadSlack] = {};
    complete = lines->AddStrings([&](std::string_view& line) {
      if (reader.AtEnd()) return false;
      line = LineToCp437(reader.ReadLineView(Utf8LineBytes(kMaxLine)), kMaxLine, decoded);
      if (--untilLook == 0) {
        untilLook = kLinesPerLook;
        read += kLinesPerLook;
        progress.Look(read, 0, 0);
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

int TextBrowser::FinishIndex() {
  if (!index) return kLoaded;
  try {
    while (!index->Complete()) index->IndexMore();
  } catch (const IoError& e) {
    RuntimeError(e.errorNumber, e.what);
  }
  TakeCounts();
  return index->Stopped() == LineIndex::Stop::kEnd ? kLoaded : kOutOfMemory;
}

int TextBrowser::LoadFile(std::string_view name) {
  const int status = OpenFile(name);
  if (status != kLoaded || !index) return status;
  return FinishIndex();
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
  if (index) {
    try {
      // A full redraw looks whether the file changed since it was indexed,
      // and shows the lines as the file holds them now.
      index->Changed();
      // The lines shown are indexed first, as far as a few reads go; the
      // run indexes on from there between its key reads.
      index->IndexTo(std::int64_t{topLine} + rows, kDrawPieces);
    } catch (const IoError& e) {
      RuntimeError(e.errorNumber, e.what);
    }
    TakeCounts();
    if (index->Complete() && topLine > std::max<std::int32_t>(1, lineCount))
      topLine = std::max<std::int32_t>(1, lineCount);
  }
  ScreenWriter& screen = MainScreen();
  const Attr body = window.GetBodyAttr();
  const Attr marked = static_cast<Attr>((body & 7) << 4 | (body >> 4 & 7));
  for (int i = 1; i <= rows; ++i) {
    const std::int32_t n = topLine + i - 1;
    std::string text;
    if (n <= lineCount) text = LineText(n, firstColumn, firstColumn + width - 1);
    // Once a match was marked, the rows are written in the body's colours,
    // which take the mark off the cells it left.
    if (searchText.empty())
      screen.WritePlain(1, i, PadRight(text, width, ' '));
    else
      screen.WriteText(1, i, body, PadRight(text, width, ' '));
    if (n != matchLine || searchText.empty()) continue;
    // The match, where it is in the columns shown.
    const int from = std::max(matchColumn, firstColumn);
    const int to = std::min<int>(matchColumn + static_cast<int>(searchText.size()) - 1,
                                 firstColumn + width - 1);
    if (from <= to)
      screen.WriteText(from - firstColumn + 1, i, marked,
                       LineText(n, from, to).substr(0, static_cast<std::size_t>(to - from + 1)));
  }
}

void TextBrowser::IndexUntilInput() {
  if (!index || index->Complete()) return;
  // What is drawn goes to the terminal before the index takes its time.
  PresentScreen(true);
  LoadProgress progress(*status_);
  // A resize between 24 and 25 rows stops the indexing as input does: the
  // window follows it first.
  const int rows = UsableRows();
  try {
    while (!index->Complete() && !InputWaiting() && UsableRows() == rows) {
      const auto until = std::chrono::steady_clock::now() + kIndexSlice;
      do {
        index->IndexMore();
      } while (!index->Complete() && std::chrono::steady_clock::now() < until);
      const std::int32_t count = lineCount, longest = longestLine;
      TakeCounts();
      if (count != lineCount || longest != longestLine) {
        window.DrawHorizBar(firstColumn, longestLine);
        window.DrawVertBar(topLine, lineCount);
        // The rows below the last line known may have a line now.
        if (count < std::int64_t{topLine} + rows) DrawRows();
        PresentScreen();
      }
      if (!index->Complete()) progress.Look(index->Lines(), index->BytesIndexed(), index->Size());
    }
  } catch (const IoError& e) {
    RuntimeError(e.errorNumber, e.what);
  }
  if (!index->Complete()) return;
  status_->PutBack();
  if (index->Stopped() != LineIndex::Stop::kEnd && !stopTold_) {
    // Where the lines end, said once.
    stopTold_ = true;
    FlashScreen();
    status_->Show(StopNote(index->Stopped(), index->Lines()));
  }
}

void TextBrowser::AskAndFind() {
  // The text is typed on the status row: characters, Backspace; Enter finds
  // it, Esc gives up.
  constexpr std::size_t kMost = 60;
  const std::string prompt = " Find: ";
  std::string text;
  for (;;) {
    status_->Show(prompt + text + "_");
    NextInput();
    const KeyCode code = LastKeyCode();
    if (code == key::kEsc) {
      status_->PutBack();
      return;
    }
    if (code == key::kEnter) break;
    if (code == key::kBackspace) {
      if (!text.empty()) text.pop_back();
    } else if (code >= 32 && code <= 255 && text.size() < kMost) {
      text += static_cast<char>(code);
    }
  }
  status_->PutBack();
  if (text.empty()) return;
  searchText = text;
  Find(true);
}

void TextBrowser::Find(bool forward) {
  if (searchText.empty()) {
    RingBell();
    return;
  }
  const std::int32_t step = forward ? 1 : -1;
  std::int32_t n = topLine + step;
  try {
    for (;; n += step) {
      if (n < 1) break;
      if (n > lineCount) {
        // Past the lines known, the index is taken on as far as needed.
        if (!index || index->Complete()) break;
        index->IndexMore();
        TakeCounts();
        --n;
        continue;
      }
      const std::size_t at = WholeLine(n).find(searchText);
      if (at == std::string_view::npos) continue;
      topLine = n;
      matchLine = n;
      matchColumn = static_cast<int>(at) + 1;
      // The first column moves so that the match is seen.
      const int last = matchColumn + static_cast<int>(searchText.size()) - 1;
      if (matchColumn < firstColumn)
        firstColumn = matchColumn;
      else if (last > firstColumn + width - 1)
        firstColumn = std::min(matchColumn, std::max(1, last - width + 1));
      DrawRows();
      return;
    }
  } catch (const IoError& e) {
    RuntimeError(e.errorNumber, e.what);
  }
  RingBell();
  status_->Show(" Not found: " + searchText);
}

bool TextBrowser::ActOn(const WindowEvent& event) {
  KeyCode code = event.code;
  const ColourSchemeValues& scheme = ColourScheme();
  if (code == scheme.endKey || code == scheme.cancelKey) return true;
  // The pager's keys do what their counterparts do.
  switch (code) {
    case 'q':
      return true;
    case ' ':
    case 'f':
      code = key::kPgDn;
      break;
    case 'b':
      code = key::kPgUp;
      break;
    case 'g':
      code = key::kCtrlPgUp;
      break;
    case 'G':
      code = key::kCtrlPgDn;
      break;
    case '/':
      AskAndFind();
      return false;
    case 'n':
      Find(true);
      return false;
    case 'N':
      Find(false);
      return false;
    default:
      break;
  }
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
  StatusLine statusLine;
  status_ = &statusLine;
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
  RunModal(
      &window,
      [&](WindowEvent& event) {
        // A note on the status row stays until the next key.
        if (index == nullptr || index->Complete()) status_->PutBack();
        if (ActOn(event)) return true;
        drawBars();
        return false;
      },
      ModalInput::kKeysAndPointer, [&] { IndexUntilInput(); });
  status_->PutBack();
  status_ = nullptr;
  saved.Restore();
}

}  // namespace refshift
