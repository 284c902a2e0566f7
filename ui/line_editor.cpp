#include "ui/line_editor.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/context_state.h"
#include "textwin/screen_kit.h"
#include "ui/colour_scheme.h"
#include "ui/framed_window.h"

namespace refshift {

namespace {

using Field = EditorState::Field;

ContextState<EditorState>& Installed() {
  static constinit ContextState<EditorState> state;
  return state;
}

EditorState& Editor() { return Installed().Get(); }

// The cells of the field being edited, 1-based. Cells past W read as fill
// characters and take no writes, so shifting across the end behaves as if
// the field were followed by fill.
class FieldCells {
 public:
  FieldCells(int width, std::uint8_t fill) : width_(width), fill_(fill), cells_(width + 1, fill) {}
  std::uint8_t Get(int i) const { return i >= 1 && i <= width_ ? cells_[i] : fill_; }
  void Set(int i, std::uint8_t ch) {
    if (i >= 1 && i <= width_) cells_[i] = ch;
  }
  std::string_view Shown() const {
    return std::string_view(reinterpret_cast<const char*>(cells_.data()) + 1, width_);
  }
  // Cells 1..n, never more than W.
  std::string_view Text(int n) const { return Shown().substr(0, n < 0 ? 0 : n); }

 private:
  int width_;
  std::uint8_t fill_;
  std::vector<std::uint8_t> cells_;  // index 0 unused
};

bool ClassTakes(char fieldClass, std::uint8_t& ch) {
  switch (fieldClass) {
    case 'L':
      return true;
    case 'U':
      if (ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 'a' + 'A');
      return true;
    case 'N':
      return std::string_view("1234567890.").find(static_cast<char>(ch)) != std::string_view::npos;
    default:
      return false;
  }
}

}  // namespace

void LineEditorStartup(EditorState& state) {
  Installed().Install(state);
  SetFieldStyle({.editAttr = MakeAttr(0, 7), .afterAttr = 7, .fill = ' ', .escEndsEditing = true});
}

void LineEditorEnd(const EditorState& state) { Installed().Uninstall(state); }

void SetFieldStyle(const FieldStyle& style) {
  EditorState& e = Editor();
  e.style = style;
  e.fields.clear();
}

void AddField(int column, int row, int width, int kind, EditText& result, char fieldClass) {
  EditorState& e = Editor();
  if (static_cast<int>(e.fields.size()) >= kMaxFields) return;
  if (width < 1) width = 1;
  if (width > 255) width = 255;
  e.fields.push_back(Field{column, row, width, kind, &result, fieldClass});
  if (kind > 2) result.Clear();
}

void AddTextField(int column, int row, int width, EditText& result) {
  AddField(column, row, width, 3, result, 'L');
}

int FieldCount() { return static_cast<int>(Editor().fields.size()); }

void TrimBlanks(EditText& text) {
  std::string_view s = text.view();
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    text.Clear();
    return;
  }
  const std::size_t last = s.find_last_not_of(' ');
  text = std::string(s.substr(first, last - first + 1));
}

void EditField(int n, KeyCode& key) {
  EditorState& e = Editor();
  if (n < 1 || n > FieldCount()) return;
  const Field f = e.fields[n - 1];
  const FieldStyle st = e.style;
  const int w = f.width;

  bool insert = false;
  SetCurrentAttr(st.editAttr);
  int c = 1;
  SetTextWindow(1, 1, kDisplayColumns, kDisplayRows);

  FieldCells cells(w, st.fill);
  const std::string_view initial = f.result->view();
  for (int i = 1; i <= w && i <= static_cast<int>(initial.size()); ++i)
    cells.Set(i, static_cast<std::uint8_t>(initial[i - 1]));
  // The text cannot be longer than the field.
  int end = static_cast<int>(initial.size()) < w ? static_cast<int>(initial.size()) : w;

  const auto draw = [&] {
    MoveCursor(f.column, f.row);
    ScreenWrite(cells.Shown());
    if (end < c) end = c;
  };
  const auto placeCursor = [&] { MoveCursor(f.column + c - 1, f.row); };
  // Cells from..end take the contents of cells from+1..end+1.
  const auto shiftLeft = [&](int from) {
    for (int i = from; i <= end; ++i) cells.Set(i, cells.Get(i + 1));
  };

  // A typed character goes into cell C when the field takes it.
  const auto type = [&](std::uint8_t ch) {
    if (c > w || !ClassTakes(f.fieldClass, ch)) return;
    if (insert) {
      for (int i = w; i > c; --i) cells.Set(i, cells.Get(i - 1));
      if (end < w) ++end;
    }
    cells.Set(c, ch);
    draw();
    ++c;
  };

  draw();
  // The cursor shows in the field from the start (insert is off), not only
  // after the first key: a window closed before the form may have left it
  // hidden.
  CursorNormal();
  placeCursor();
  // One key of the field; true when the field is done.
  const auto onKey = [&](WindowEvent& event) {
    key = event.code;
    bool done = false;
    switch (key) {
      case key::kBackspace:
        if (c > 1) {
          shiftLeft(c - 1);
          --end;
          --c;
          draw();
        }
        break;
      case key::kDel:
        shiftLeft(c);
        draw();
        break;
      case key::kEnter:
      case key::kUp:
      case key::kPgUp:
      case key::kDown:
      case key::kPgDn:
      case key::kEsc:
        done = true;
        break;
      case key::kHome:
        c = 1;
        break;
      case key::kEnd:
        // The cursor cell is at most W + 1, even when a Del behind the last
        // cell has taken E there.
        c = end < w ? end + 1 : w + 1;
        break;
      case key::kLeft:
        if (c > 1) --c;
        break;
      case key::kRight:
        if (c < w) ++c;
        break;
      case key::kIns:
        insert = !insert;
        break;
      case key::kUntypable:
        // A typed character that CP437 text cannot hold, not even as a
        // plain form: refused, audibly.
        AlertTone();
        break;
      case key::kPlainFormStart: {
        // The plain form of one typed character goes in whole, or not at
        // all when it does not fit in front of the field's end.
        std::string plain;
        for (KeyCode k = ReadKeyCode(); k != key::kPlainFormEnd; k = ReadKeyCode()) {
          if (k >= 28 && k <= 255) plain.push_back(static_cast<char>(k));
        }
        if (c + static_cast<int>(plain.size()) - 1 > w) {
          AlertTone();
          break;
        }
        for (const char ch : plain) type(static_cast<std::uint8_t>(ch));
        break;
      }
      default:
        if (key >= 28 && key <= 255) type(static_cast<std::uint8_t>(key));
        break;
    }
    if (insert)
      CursorBlock();
    else
      CursorNormal();
    placeCursor();
    if (!st.escEndsEditing && key == key::kEsc) done = false;
    return done;
  };
  RunModal(nullptr, onKey, ModalInput::kKeysOnly);

  SetCurrentAttr(st.afterAttr);
  draw();
  *f.result = cells.Text(end);
  if (f.kind > 1) TrimBlanks(*f.result);
}

void RunFields(KeyCode& key) {
  const int count = FieldCount();
  if (count == 0) return;
  int n = 1;
  for (;;) {
    EditField(n, key);
    if ((key == key::kEnter && n == count) || key == key::kPgDn || key == key::kEsc) return;
    if (key == key::kEnter || key == key::kDown)
      n = n == count ? 1 : n + 1;
    else if (key == key::kUp)
      n = n == 1 ? count : n - 1;
    // PgUp edits the same field again.
  }
}

}  // namespace refshift
