// The line editor: short texts typed into highlighted fields on the screen,
// run as a small form. It reads the keyboard and draws through the screen
// kit directly (ReadKeyCode, MoveCursor, ScreenWrite), so the mouse plays no
// part here.
//
// A field is W cells wide; the text is cells 1..E; the cursor stands on cell
// C (1..W+1). Drawing a field raises E to at least C, so cells after E always
// hold fill characters and an untouched field is a single fill character
// before the trimming.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bounded_string.h"
#include "platform/cell_display.h"
#include "ui/key_input.h"

namespace refshift {

using EditText = BoundedString<255>;

constexpr int kMaxFields = 255;

// How every field looks and ends.
struct FieldStyle {
  Attr editAttr = MakeAttr(0, 7);  // CurrentAttr while a field is edited
  Attr afterAttr = 7;              // a field is redrawn in it when its editing ends
  std::uint8_t fill = ' ';         // shows the empty cells
  bool escEndsEditing = true;      // Esc ends the form as Enter on the last field does
};

// The form being built: the style and the fields; the running context owns
// it.
struct EditorState {
  struct Field {
    int column, row, width, kind;
    EditText* result;
    char fieldClass;
  };
  FieldStyle style;
  std::vector<Field> fields;
};

// Start-up: state becomes the editor's, with the style black on light grey,
// redrawn in light grey, blank fill, Esc ends editing, and no fields;
// LineEditorEnd when state goes.
void LineEditorStartup(EditorState& state);
void LineEditorEnd(const EditorState& state);

// Sets the style of every field and empties the field list.
void SetFieldStyle(const FieldStyle& style);

// Appends a field (first cell at column, row; width 1-255). kind above 2
// empties result at once; above 1 the result is trimmed after editing.
// fieldClass decides which typed characters are taken: 'L' all as typed, 'U'
// all with a-z turned to capitals, 'N' only "1234567890.", any other none.
// result is the caller's text and must outlive the form. Fields beyond 255
// are not added.
void AddField(int column, int row, int width, int kind, EditText& result, char fieldClass);
// AddField with kind 3 and class 'L'.
void AddTextField(int column, int row, int width, EditText& result);
int FieldCount();

// Edits the fields until Enter on the last field, PgDn or (when Esc ends
// editing) Esc; key holds the code that ended the form. Enter and Down go to
// the next field (from the last to the first), Up to the previous one, PgUp
// edits the same field again. With no fields it returns at once.
void RunFields(KeyCode& key);
// Edits field n (1-based) once; key holds the code that ended the editing.
void EditField(int n, KeyCode& key);

// Removes leading and then trailing blanks.
void TrimBlanks(EditText& text);

}  // namespace refshift
