// Frames, lines, scroll bars and shadows: drawing operations of the screen
// writer, made of its text and area operations so that the WriteWindow,
// clipping and pointer protection apply to them.
#include "ui/frames.h"

#include <algorithm>
#include <string>

#include "ui/screen_writer.h"
#include "ui/text_utils.h"

namespace refshift {

// The table is built at the first call and shared by every later one, so the reference handed out
// stays valid to the end of the program.
const ScrollBarCharSet& ScrollBarChars() {
  static const ScrollBarCharSet chars{};
  return chars;
}

const ShadowStyleValues& ShadowStyle() {
  static const ShadowStyleValues style{};
  return style;
}

namespace {

std::string Char(std::uint8_t ch) { return std::string(1, static_cast<char>(ch)); }

std::string Repeat(int count, std::uint8_t ch) { return RepeatChar(count, static_cast<char>(ch)); }

// A title may open with one code from this set for its side and one from the next for its row; '+'
// and '^' name the defaults, centre and top.
bool IsHorizontalCode(char c) { return c == '<' || c == '+' || c == '>'; }
bool IsVerticalCode(char c) { return c == '^' || c == '|' || c == '_'; }

// Box drawing through a screen writer's text and area operations.
class WriterPainter : public CellPainter {
 public:
  // Holds a reference, not a copy, so the painter must not outlive the writer it draws through.
  explicit WriterPainter(ScreenWriter& s) : s_(s) {}
  void Text(int column, int row, Attr attr, std::string_view text) override {
    s_.WriteText(column, row, attr, text);
  }
  void Fill(Rect a, Attr attr, std::uint8_t ch) override {
    s_.FillBox(a.x1, a.y1, a.x2, a.y2, attr, ch);
  }
  void Paint(Rect a, Attr attr) override { s_.PaintAttr(a.x1, a.y1, a.x2, a.y2, attr); }

 private:
  ScreenWriter& s_;
};

}  // namespace

void ScreenWriter::FrameBox(int x1, int y1, int x2, int y2, int leftGap, int rightGap,
                            Attr borderAttr, Attr titleAttr, Attr bodyAttr, int style, bool clear,
                            std::string_view title) {
  if (static_cast<std::uint8_t>(style) == frame::kTitleBar) {
    // Title bar: a block row above, a double line below, the title centred
    // between them.
    FillBox(x1, y1, x2, y2, bodyAttr, ' ');
    // The two rows and the title are written over the cells just filled, so the fill has to come
    // first. The bar takes rows y1 to y1 + 2 whatever y2 is.
    WriteText(x1, y1, borderAttr, Repeat(x2 - x1 + 1, 223));
    WriteText(x1, y1 + 2, borderAttr, Repeat(x2 - x1 + 1, 205));
    WriteBetween(x1, x2, y1 + 1, titleAttr, title);
    return;
  }

  WriterPainter painter(*this);
  // The frame goes down before the title, which then overwrites part of the border row.
  DrawFrame(painter, Rect{x1, y1, x2, y2}, style, borderAttr, bodyAttr, clear);
  if (title.empty()) return;

  // Title codes: up to two leading characters, a horizontal one first.
  std::string t(title.substr(0, std::min<std::size_t>(title.size(), 255)));
  // Puts the horizontal code first so that one order of tests serves both spellings: "_<Files"
  // becomes "<_Files", and both place "Files" at the left of the bottom row.
  if (t.size() >= 2 && IsHorizontalCode(t[1]) && IsVerticalCode(t[0])) std::swap(t[0], t[1]);

  enum class Horiz { kLeft, kCentre, kRight } horiz = Horiz::kCentre;
  if (t[0] == '<') horiz = Horiz::kLeft;
  if (t[0] == '>') horiz = Horiz::kRight;
  // Only one code of each kind is removed, so "+<x" is centred and shown as "<x". A title that was
  // nothing but codes ends up empty and the method returns, since t[0] is read again below.
  if (IsHorizontalCode(t[0])) t.erase(0, 1);
  if (t.empty()) return;

  enum class Vert { kTop, kBar, kBottom } vert = Vert::kTop;
  // Without a row between top and bottom the '|' code is still removed, but the title goes on the
  // top border.
  if (t[0] == '|' && y2 - y1 > 1) vert = Vert::kBar;
  if (t[0] == '_') vert = Vert::kBottom;
  if (IsVerticalCode(t[0])) t.erase(0, 1);
  if (t.empty()) return;

  int room = 0;
  switch (vert) {
    case Vert::kBar:
      room = x2 - x1 - 1;
      break;
    case Vert::kTop:
      // Keeps a cell of border free at either end beside the gaps: for columns 10 to 70 and no
      // gaps, 57 of the 59 inner cells.
      room = x2 - x1 - 3 - leftGap - rightGap;
      break;
    case Vert::kBottom:
      room = x2 - x1 - 3;
      break;
  }
  // Tested before the resize because a narrow box or wide gaps make room negative. A title that is
  // too long loses its end, and its start stays.
  if (room <= 0)
    t.clear();
  else if (static_cast<int>(t.size()) > room)
    t.resize(room);

  switch (vert) {
    case Vert::kTop:
      if (horiz == Horiz::kLeft)
        WriteText(x1 + 1 + leftGap, y1, titleAttr, t);
      else if (horiz == Horiz::kCentre)
        WriteBetween(x1 + 1 + leftGap, x2 - 1 - rightGap, y1, titleAttr, t);
      else
        WriteRight(x2 - 1 - rightGap, y1, titleAttr, t);
      break;
    case Vert::kBar:
    case Vert::kBottom: {
      int row = y2;
      if (vert == Vert::kBar) {
        const FrameCharSet f = FrameChars(style);
        const auto* c = f.c;
        // Draws the line under the title from border to border, so its end characters replace the
        // side cells of the frame in that row.
        WriteText(x1, y1 + 2, borderAttr, Char(c[7]) + Repeat(x2 - x1 - 1, c[1]) + Char(c[4]));
        row = y1 + 1;
      }
      if (horiz == Horiz::kLeft)
        WriteText(x1 + 1, row, titleAttr, t);
      else if (horiz == Horiz::kCentre)
        WriteBetween(x1, x2, row, titleAttr, t);
      else
        WriteRight(x2 - 1, row, titleAttr, t);
      break;
    }
  }
}

// Passes an empty title and clear off, so for styles other than the title bar FrameBox returns
// right after the frame.
void ScreenWriter::OutlineBox(int x1, int y1, int x2, int y2, Attr attr, int style) {
  FrameBox(x1, y1, x2, y2, 0, 0, attr, attr, attr, style, false, {});
}

// Styles 0 to 4 pick a blank, single or double line; the low byte of any other value is itself the
// character, so 45 draws a row of '-'. Both end columns are included: 10 to 20 gives 11 cells.
void ScreenWriter::HorizLine(int x1, int x2, int row, Attr attr, int style) {
  std::uint8_t ch;
  switch (style) {
    case 0:
      ch = ' ';
      break;
    case 1:
    case 3:
      ch = 196;
      break;
    case 2:
    case 4:
      ch = 205;
      break;
    default:
      ch = static_cast<std::uint8_t>(style);
      break;
  }
  WriteText(x1, row, attr, Repeat(x2 - x1 + 1, ch));
}

namespace {

// Offset of the thumb in a track of span cells, or -1 for no thumb. The
// product is taken in 64 bits so that long lists cannot overflow it.
int ThumbOffset(int span, std::int32_t current, std::int32_t total) {
  // This test also keeps a total of zero out of the division below.
  if (current < 1 || total < current || span <= 0) return -1;
  std::int64_t pos = static_cast<std::int64_t>(span) * current / total;
  // The last item would land one cell past the track: 18 * 100 / 100 is 18, while offsets run from
  // 0 to 17. Item 50 of 100 gives 9. The first item is set to 0 afterwards, so a list of one item
  // shows the thumb at the start.
  if (current >= total) pos = span - 1;
  if (pos < 0 || current == 1) pos = 0;
  return static_cast<int>(pos);
}

}  // namespace

void ScreenWriter::HorizScrollBar(int x1, int x2, int row, Attr attr, std::int32_t current,
                                  std::int32_t total) {
  const ScrollBarCharSet& s = ScrollBarChars();
  WriteText(x1, row, attr, Char(s.left));
  WriteText(x2, row, attr, Char(s.right));
  WriteText(x1 + 1, row, attr, Repeat(x2 - x1 - 1, s.track));
  // The track excludes both arrow cells: for columns 10 to 70 it has 59 cells, and offsets 0 to 58
  // fall on columns 11 to 69. The thumb is written last, over the track.
  const int pos = ThumbOffset(x2 - x1 - 1, current, total);
  if (pos >= 0) WriteText(x1 + 1 + pos, row, attr, Char(s.thumb));
}

void ScreenWriter::VertScrollBar(int column, int y1, int y2, Attr attr, std::int32_t current,
                                 std::int32_t total) {
  const ScrollBarCharSet& s = ScrollBarChars();
  WriteText(column, y1, attr, Char(s.up));
  WriteText(column, y2, attr, Char(s.down));
  for (int row = y1 + 1; row <= y2 - 1; ++row) WriteText(column, row, attr, Char(s.track));
  const int pos = ThumbOffset(y2 - y1 - 1, current, total);
  if (pos >= 0) WriteText(column, y1 + 1 + pos, attr, Char(s.thumb));
}

Rect ScreenWriter::ShadowExtent(Rect box) {
  ScreenWriter& main = MainScreen();
  // The limits are MainScreen's size, whichever writer is asked. The qualified name reaches the
  // free function; the bare name would find this member.
  return refshift::ShadowExtent(box, ShadowStyle(), main.ScreenWidth(), main.ScreenDepth());
}

void ScreenWriter::DrawShadow(Rect box) {
  ScreenWriter& main = MainScreen();
  WriterPainter painter(*this);
  refshift::DrawShadow(painter, box, ShadowStyle(), main.ScreenWidth(), main.ScreenDepth());
}

}  // namespace refshift
