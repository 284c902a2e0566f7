// The line editor under the headless backend, with scripted keys.
#include "ui/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cell_display.h"
#include "platform/headless_backend.h"
#include "platform/program_exit.h"
#include "textwin/screen_kit.h"
#include "ui_test_support.h"

namespace refshift {
namespace {

using key::kBackspace, key::kCtrlA, key::kDel, key::kDown, key::kEnd, key::kEnter, key::kEsc,
    key::kF1, key::kHome, key::kIns, key::kLeft, key::kPgDn, key::kPgUp, key::kRight, key::kTab,
    key::kUp;

// The style of the set-up dialog's fields: black on light grey, redrawn in
// white on blue, blank fill, Esc does not end editing.
constexpr FieldStyle kFormStyle{
    .editAttr = 112, .afterAttr = 31, .fill = ' ', .escEndsEditing = false};

// A key script: characters of a text, or one key code.
struct Key {
  // Both constructors are implicit, so that one braced list can mix texts and key codes, as in
  // {"ab", kRight, "c", kEnter}.
  Key(const char* text) : text(text) {}  // NOLINT(google-explicit-constructor)
  Key(KeyCode code) : code(code) {}      // NOLINT(google-explicit-constructor)
  // Push tells the two forms apart by this string: when it is empty, code is used. An empty text
  // would therefore be sent as key code 0.
  std::string text;
  KeyCode code = 0;
};

// A test sets the field style, adds fields bound to its own EditText objects, pushes the whole key
// script and only then calls Run, which plays the script to its end. The style has to come first,
// because setting it empties the field list.
class LineEditorTest : public ::testing::Test {
 protected:
  // Starts without a mouse, so only scripted keys reach the form. Some tests call this again in
  // their body to begin anew on a fresh screen.
  void SetUp() override { backend_ = &StartHeadlessUi(true, false); }

  void Push(const std::vector<Key>& keys) {
    for (const Key& k : keys) {
      if (k.text.empty())
        backend_->PushKey(k.code);
      else
        backend_->PushText(k.text);
    }
  }

  // Runs the form; the code of ProgramEnd when it ends the program, else -1.
  int Run(KeyCode& key) {
    // RunFields returns only when a key ends the form. If the script runs out first, the backend
    // throws ProgramEnd with kScriptExhausted, and tests use that to look at the screen while a
    // field is still being edited.
    try {
      RunFields(key);
    } catch (const ProgramEnd& e) {
      return e.code;
    }
    return -1;
  }

  // Reads characters from the display as shown, not from the EditText. Columns and rows count from
  // 1, and width cells are taken starting with column itself.
  std::string Cells(int column, int row, int width) {
    std::string s;
    for (int c = column; c < column + width; ++c)
      s.push_back(static_cast<char>(ShownDisplay().At(c, row).ch));
    return s;
  }

  HeadlessBackend* backend_ = nullptr;
};

struct EditCase {
  const char* name;
  int width;
  // As the cases show, kind 1 keeps blanks at both ends of the result, kind 2 trims them, and kind
  // 3 trims them and also empties the result when the field is added.
  int kind;
  // 'L' takes characters as typed, 'U' turns letters to capitals, 'N' takes digits and the point,
  // and another letter such as 'X' takes nothing.
  char fieldClass;
  bool escEnds;
  const char* initial;
  std::vector<Key> keys;
  const char* expected;
  KeyCode endKey;
};

TEST_F(LineEditorTest, OneFieldResults) {
  // Cells count from 1, and the cursor may stand one cell behind the text. With "ab" typed it is
  // on cell 3; two Rights bring it to cell 5, so "c" gives "ab  c". In the width 8 case with ten
  // Rights it stops on cell 8, "x" fills that cell and "y" is refused, which leaves seven blanks
  // and "x". In the width 3 case "abc" puts it on cell 4, End keeps it there, and Backspace
  // removes the "c".
  const std::vector<EditCase> cases = {
      {"untouched field is empty", 8, 3, 'L', false, "old", {kEnter}, "", kEnter},
      {"untouched kind 1 keeps the single fill cell", 8, 1, 'L', false, "", {kEnter}, " ", kEnter},
      {"two blanks between b and c",
       8,
       3,
       'L',
       false,
       "",
       {"ab", kRight, kRight, "c", kEnter},
       "ab  c",
       kEnter},
      {"ninth character refused", 8, 3, 'L', false, "", {"abcdefghi", kEnter}, "abcdefgh", kEnter},
      {"Right stops on cell 8",
       8,
       1,
       'L',
       false,
       "",
       {kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, "xy",
        kEnter},
       "       x",
       kEnter},
      {"Left stops on cell 1",
       8,
       3,
       'L',
       false,
       "",
       {"ab", kLeft, kLeft, kLeft, "X", kEnter},
       "Xb",
       kEnter},
      {"insert in a full field loses the last",
       8,
       3,
       'L',
       false,
       "",
       {"abcdefgh", kHome, kIns, "x", kEnter},
       "xabcdefg",
       kEnter},
      {"insert in the middle",
       8,
       3,
       'L',
       false,
       "",
       {"abc", kLeft, kLeft, kIns, "XY", kEnter},
       "aXYbc",
       kEnter},
      {"Ins twice is overwrite again",
       8,
       3,
       'L',
       false,
       "",
       {"abc", kHome, kIns, kIns, "X", kEnter},
       "Xbc",
       kEnter},
      {"Del at the end adds blanks to the text",
       8,
       1,
       'L',
       false,
       "",
       {"ab", kDel, kDel, kEnter},
       "ab ",
       kEnter},
      {"Del at the end trimmed", 8, 3, 'L', false, "", {"ab", kDel, kDel, kEnter}, "ab", kEnter},
      {"Del in the middle",
       8,
       3,
       'L',
       false,
       "",
       {"abcd", kHome, kRight, kDel, kEnter},
       "acd",
       kEnter},
      {"Backspace", 8, 3, 'L', false, "", {"abcd", kLeft, kBackspace, kEnter}, "abd", kEnter},
      {"Backspace on cell 1 does nothing",
       8,
       3,
       'L',
       false,
       "",
       {"ab", kHome, kBackspace, kEnter},
       "ab",
       kEnter},
      {"End behind a full field stops on cell W + 1",
       3,
       3,
       'L',
       false,
       "",
       {"abc", kDel, kEnd, kBackspace, kEnter},
       "ab",
       kEnter},
      {"End goes behind the text",
       8,
       2,
       'L',
       false,
       "hello",
       {kEnd, "!", kEnter},
       "hello!",
       kEnter},
      {"kind 2 keeps the result and trims", 8, 2, 'L', false, " hi ", {kEnter}, "hi", kEnter},
      {"kind 1 keeps blanks", 8, 1, 'L', false, " hi ", {kEnter}, " hi ", kEnter},
      {"text longer than the field is cut", 4, 1, 'L', false, "abcdefg", {kEnter}, "abcd", kEnter},
      {"Esc ignored when it does not end editing",
       8,
       3,
       'L',
       false,
       "",
       {"a", kEsc, "b", kEnter},
       "ab",
       kEnter},
      {"Esc ends editing by default", 8, 3, 'L', true, "", {"a", kEsc}, "a", kEsc},
      {"PgDn ends the form", 8, 3, 'L', false, "", {"a", kPgDn}, "a", kPgDn},
      {"class U turns letters to capitals",
       8,
       3,
       'U',
       false,
       "",
       {"ab1z!", kEnter},
       "AB1Z!",
       kEnter},
      {"class N takes digits and the point",
       8,
       3,
       'N',
       false,
       "",
       {"a1.b2-x3", kEnter},
       "1.23",
       kEnter},
      {"other classes take nothing", 8, 3, 'X', false, "", {"abc", kEnter}, "", kEnter},
      {"control codes and other keys change nothing",
       8,
       3,
       'L',
       false,
       "",
       {"a", kCtrlA, kTab, kEsc, kF1, kEnter},
       "a",
       kEnter},
      {"characters from 28 to 255 are taken",
       8,
       3,
       'L',
       false,
       "",
       {28, 255, kEnter},
       "\x1c\xff",
       kEnter},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts the UI over, so that screen, cursor and script of the case before it cannot
    // affect this one. It has to precede Push, which feeds the backend set here.
    SetUp();
    SetFieldStyle({.editAttr = 112, .afterAttr = 31, .fill = ' ', .escEndsEditing = c.escEnds});
    // The field writes to this object during Run, so it must live at least until Run has returned.
    EditText result(c.initial);
    AddField(10, 5, c.width, c.kind, result, c.fieldClass);
    Push(c.keys);
    KeyCode key = 0;
    // -1 means that a key ended the form; a form that missed its end key would use up the script
    // and give the exhausted code instead.
    EXPECT_EQ(Run(key), -1);
    EXPECT_EQ(result.str(), c.expected);
    EXPECT_EQ(key, c.endKey);
    // No key may be left over: a form that ended too early could still have the right text, but
    // would leave part of the script unread.
    EXPECT_EQ(backend_->Pending(), 0u);
  }
}

TEST_F(LineEditorTest, KindAboveTwoEmptiesTheResultWhenAdded) {
  EditText a("keep"), b("gone");
  // No form is run here: the emptying happens in AddField itself, so a caller's default text
  // survives only with kind 1 or 2.
  AddField(1, 1, 8, 2, a, 'L');
  AddField(1, 2, 8, 3, b, 'L');
  EXPECT_EQ(a.str(), "keep");
  EXPECT_EQ(b.str(), "");
}

TEST_F(LineEditorTest, OneFieldDownAndUpEditItAgain) {
  SetFieldStyle(kFormStyle);
  EditText result;
  AddTextField(10, 5, 8, result);
  // With a single field, Down, Up and PgUp each lead back to it with its text kept. End is pressed
  // after each return so that the next letter is appended, not typed over the first one: "a",
  // "ab", "abc", "abcd".
  Push({"a", kDown, kEnd, "b", kUp, kEnd, "c", kPgUp, kEnd, "d", kEnter});
  KeyCode key = 0;
  EXPECT_EQ(Run(key), -1);
  EXPECT_EQ(result.str(), "abcd");
  EXPECT_EQ(key, kEnter);
}

TEST_F(LineEditorTest, FieldsAreVisitedInOrderAndWrapAround) {
  SetFieldStyle(kFormStyle);
  EditText a, b, c;
  AddTextField(10, 5, 8, a);
  AddTextField(10, 6, 8, b);
  AddTextField(10, 7, 8, c);
  // Up from the first goes to the last, Down from the last to the first,
  // Enter on a field that is not the last goes on.
  Push({"c", kUp, "3", kDown, "1", kEnter, "2", kEnter, kEnd, "!", kEnter});
  KeyCode key = 0;
  EXPECT_EQ(Run(key), -1);
  // The first field held "c" until Down wrapped back to it. Coming back puts the cursor on cell 1,
  // so "1" typed over the "c"; the last field got its "!" appended only because End came first.
  EXPECT_EQ(a.str(), "1");
  EXPECT_EQ(b.str(), "2");
  EXPECT_EQ(c.str(), "3!");
  EXPECT_EQ(key, kEnter);
}

TEST_F(LineEditorTest, PgDnOnAnyFieldEndsTheForm) {
  SetFieldStyle(kFormStyle);
  EditText a, b;
  AddTextField(10, 5, 8, a);
  AddTextField(10, 6, 8, b);
  Push({"x", kPgDn});
  KeyCode key = 0;
  EXPECT_EQ(Run(key), -1);
  EXPECT_EQ(a.str(), "x");
  EXPECT_EQ(key, kPgDn);
  // PgDn was pressed on the first of two fields, so the form ended without visiting the second.
  EXPECT_EQ(backend_->Pending(), 0u);
}

TEST_F(LineEditorTest, NoFieldsReadsNoKey) {
  SetFieldStyle(kFormStyle);
  Push({"a"});
  // An arbitrary start value, to show that a form without fields returns at once and leaves the
  // caller's key as it was.
  KeyCode key = 5;
  EXPECT_EQ(Run(key), -1);
  EXPECT_EQ(key, 5);
  EXPECT_EQ(backend_->Pending(), 1u);
}

TEST_F(LineEditorTest, SetFieldStyleEmptiesTheList) {
  EditText a;
  AddTextField(1, 1, 8, a);
  EXPECT_EQ(FieldCount(), 1);
  SetFieldStyle(kFormStyle);
  EXPECT_EQ(FieldCount(), 0);
  // More additions than the list holds: those past kMaxFields are dropped and the count stays at
  // the limit. One EditText can serve them all because the form is never run.
  for (int i = 0; i < 300; ++i) AddTextField(1, 1, 8, a);
  EXPECT_EQ(FieldCount(), kMaxFields);
}

TEST_F(LineEditorTest, FieldWhileEditingOnScreen) {
  // The program's output name field; a caller's smaller text window is
  // replaced by the whole screen.
  SetTextWindow(5, 5, 30, 10);
  SetFieldStyle(kFormStyle);
  EditText result;
  AddTextField(53, 20, 8, result);
  Push({"ab"});
  KeyCode key = 0;
  // The script ends without an end key on purpose, so the display is caught in the middle of
  // editing.
  EXPECT_EQ(Run(key), HeadlessBackend::kScriptExhausted);
  EXPECT_EQ(Cells(53, 20, 8), "ab      ");
  // The edit colour covers the whole width of 8, columns 53 to 60, not just the typed part; the
  // cells on either side must stay untouched.
  for (int c = 53; c <= 60; ++c) EXPECT_EQ(ShownDisplay().At(c, 20).attr, 112) << c;
  EXPECT_EQ(ShownDisplay().At(52, 20), Cell{});
  EXPECT_EQ(ShownDisplay().At(61, 20), Cell{});
  // Two characters typed from column 53 leave the cursor on 53 + 2 = 55.
  EXPECT_EQ(ShownDisplay().CursorColumn(), 55);
  EXPECT_EQ(ShownDisplay().CursorRow(), 20);
  EXPECT_TRUE(ShownDisplay().CursorVisible());
  EXPECT_FALSE(ShownDisplay().CursorBlock());
  const TextRect w = TextWindow();
  EXPECT_EQ(w.left, 1);
  EXPECT_EQ(w.top, 1);
  EXPECT_EQ(w.right, kDisplayColumns);
  EXPECT_EQ(w.bottom, kDisplayRows);
  EXPECT_EQ(CurrentAttr(), 112);
}

TEST_F(LineEditorTest, InsertModeShowsABlockCursor) {
  SetFieldStyle(kFormStyle);
  EditText result;
  AddTextField(53, 20, 8, result);
  Push({"a", kIns});
  KeyCode key = 0;
  EXPECT_EQ(Run(key), HeadlessBackend::kScriptExhausted);
  EXPECT_TRUE(ShownDisplay().CursorBlock());
  // Ins changes the cursor's shape but does not move it: one character typed puts it on column 54.
  EXPECT_EQ(ShownDisplay().CursorColumn(), 54);
}

TEST_F(LineEditorTest, CursorStopsOnCellEightAndTypingThereLeavesItOnNine) {
  SetFieldStyle(kFormStyle);
  EditText result;
  AddTextField(53, 20, 8, result);
  std::vector<Key> keys(10, Key(kRight));
  Push(keys);
  KeyCode key = 0;
  EXPECT_EQ(Run(key), HeadlessBackend::kScriptExhausted);
  // Ten Rights, but the cursor stops on the field's last cell, 53 + 7 = 60.
  EXPECT_EQ(ShownDisplay().CursorColumn(), 60);

  // The first run was cut off inside the form by the exception, so the UI is started again before
  // the second half.
  SetUp();
  SetFieldStyle(kFormStyle);
  AddTextField(53, 20, 8, result);
  Push({"abcdefgh"});
  EXPECT_EQ(Run(key), HeadlessBackend::kScriptExhausted);
  // Typing, unlike Right, can take the cursor behind the field: eight characters leave it on 53 +
  // 8 = 61. That cell belongs to the screen around the field and must not be drawn over.
  EXPECT_EQ(ShownDisplay().CursorColumn(), 61);
  EXPECT_EQ(Cells(53, 20, 9), "abcdefgh ");
  EXPECT_EQ(ShownDisplay().At(61, 20), Cell{});
}

TEST_F(LineEditorTest, FieldAfterEditingOnScreen) {
  SetFieldStyle({.editAttr = 112, .afterAttr = 31, .fill = '_', .escEndsEditing = false});
  EditText result;
  AddTextField(14, 21, 30, result);
  Push({"  subject ", kIns, kEnter});
  KeyCode key = 0;
  EXPECT_EQ(Run(key), -1);
  // The cells keep what was typed. The last drawing takes the cell under
  // the cursor into the text (a fill character here), then blanks are
  // trimmed.
  EXPECT_EQ(Cells(14, 21, 30), "  subject ____________________");
  for (int c = 14; c <= 43; ++c) EXPECT_EQ(ShownDisplay().At(c, 21).attr, 31) << c;
  // The ten typed characters put the cursor on cell 11, whose fill '_' joins the text. Trimming
  // then removes the two leading blanks, but the blank before '_' is now inside the text and
  // stays.
  EXPECT_EQ(result.str(), "subject _");
  EXPECT_EQ(CurrentAttr(), 31);
  // The shape last set stays; the cursor stands behind the field's cells.
  EXPECT_TRUE(ShownDisplay().CursorBlock());
  // The field covers columns 14 to 43, so the cell behind it is 14 + 30 = 44.
  EXPECT_EQ(ShownDisplay().CursorColumn(), 44);
  EXPECT_EQ(ShownDisplay().CursorRow(), 21);
  // Nothing is kept for the standard output at exit.
  EXPECT_EQ(ExitOutput(), "");
}

TEST_F(LineEditorTest, NonBlankFillIsPartOfAnUntouchedResult) {
  SetFieldStyle({.editAttr = 112, .afterAttr = 31, .fill = '.', .escEndsEditing = false});
  EditText result;
  AddTextField(1, 1, 5, result);
  Push({kEnter});
  KeyCode key = 0;
  EXPECT_EQ(Run(key), -1);
  // Even an untouched field takes in the one cell under the cursor. With a blank fill, trimming
  // would remove it again; '.' is not a blank and remains.
  EXPECT_EQ(result.str(), ".");
}

// Needs no backend, hence no fixture. The last case shows that a tab does not count as a blank.
TEST(TrimBlanks, RemovesLeadingAndTrailingBlanksOnly) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"", ""}, {"   ", ""}, {"  a b  ", "a b"}, {"ab", "ab"}, {"\tab ", "\tab"}};
  for (const auto& [in, out] : cases) {
    EditText t(in);
    TrimBlanks(t);
    EXPECT_EQ(t.str(), out) << '"' << in << '"';
  }
}

}  // namespace
}  // namespace refshift

namespace refshift {
namespace {

TEST_F(LineEditorTest, CursorShowsInTheFieldBeforeTheFirstKey) {
  // A window removed before the form may leave the cursor hidden.
  CursorHidden();
  SetFieldStyle(kFormStyle);
  EditText result;
  AddTextField(14, 21, 30, result);
  bool visibleAtFirstWait = false;
  bool seen = false;
  // Only the first presentation is judged; later ones, after the key has been handled, could show
  // another cursor. The flag also stays false if nothing is presented at all.
  backend_->onPresent = [&] {
    if (seen) return;
    seen = true;
    visibleAtFirstWait = ShownDisplay().CursorVisible() && !ShownDisplay().CursorBlock() &&
                         ShownDisplay().CursorColumn() == 14 && ShownDisplay().CursorRow() == 21;
  };
  // The virtual clock starts well before 5000 ms, so the form has to wait for this key and shows
  // the screen first.
  backend_->PushKey(key::kEnter, 5000);
  KeyCode key = 0;
  EXPECT_EQ(Run(key), -1);
  EXPECT_TRUE(visibleAtFirstWait);
}

// A typed character that CP437 text cannot hold is refused with the alert
// tone; the field goes on as if it had not been typed.
TEST_F(LineEditorTest, AnUntypableCharacterIsRefusedAudibly) {
  SetFieldStyle(kFormStyle);
  EditText result;
  AddTextField(53, 20, 8, result);
  Push({"a", key::kUntypable, "b", key::kEnter});
  KeyCode key = 0;
  EXPECT_EQ(Run(key), -1);
  EXPECT_EQ(result.view(), "ab");
  // One refused character gives exactly one tone; the accepted "a" and "b" give none.
  EXPECT_EQ(backend_->Bells(), 1);
}

// The plain form of one typed character (the euro sign's EUR) goes into the
// field whole, in insert mode too, or, when it does not fit in front of the
// field's end, not at all and audibly: never cut to EU.
TEST_F(LineEditorTest, APlainFormGoesInWholeOrNotAtAll) {
  // The two marker codes enclose the characters that came from one typed character, so the editor
  // can judge them as a unit.
  const Key start = key::kPlainFormStart, stop = key::kPlainFormEnd;
  struct Case {
    const char* name;
    std::vector<Key> keys;
    const char* text;
    int bells;
  };
  // The field has 8 cells. After "abcdef" the cursor is on cell 7, and EUR would need cells 7 to
  // 9, so it is refused with one tone and "g" then takes cell 7. In the last case Left puts the
  // cursor on the "g" in cell 7, where EUR again does not fit, and the old text stays whole.
  // Inserting "oe" before six characters fills the 8 cells exactly and is accepted.
  const Case cases[] = {
      {"fits", {"abcde", start, "EUR", stop, kEnter}, "abcdeEUR", 0},
      {"one cell short", {"abcdef", start, "EUR", stop, "g", kEnter}, "abcdefg", 1},
      {"insert before the end", {"abcdef", kHome, kIns, start, "oe", stop, kEnter}, "oeabcdef", 0},
      {"insert too late", {"abcdefg", kLeft, kIns, start, "EUR", stop, kEnter}, "abcdefg", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    SetFieldStyle(kFormStyle);
    EditText result;
    AddTextField(53, 20, 8, result);
    Push(c.keys);
    KeyCode key = 0;
    EXPECT_EQ(Run(key), -1);
    EXPECT_EQ(result.view(), c.text);
    EXPECT_EQ(backend_->Bells(), c.bells);
  }
}

}  // namespace
}  // namespace refshift
