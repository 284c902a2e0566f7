// refshift in a real terminal: the cursor shapes of the answer fields (a
// block in insert mode, the normal underline in overwrite mode, through the
// terminal's Ss), and the user's own shape, as the terminal told it at the
// start, once the program has ended.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "program_driver.h"

namespace refshift::testing {
namespace {

// xterm's Ss with 2 and 4; the emulator's own shape is the blinking block,
// which it tells as 1.
constexpr std::string_view kBlockShape = "\x1b[2 q", kNormalShape = "\x1b[4 q",
                           kUsersShape = "\x1b[1 q";

// The cursor shown in that shape at the column of row 20 (the output name).
bool CursorAt(VtSession& s, int column, int shape) {
  return Settle(s, [&] {
    return s.CursorVisible() && s.CursorShape() == shape && s.CursorRow() == 20 &&
           s.CursorColumn() == column;
  });
}

TEST(CursorShapes, InsertIsABlockOverwriteTheNormalCursorAndTheEndPutsBackTheTerminals) {
  ScratchDir dir;
  dir.Write("KIDNEY.TXT", DosText({"TI  - A title.", "SO  - A source", ""}));
  auto s = StartRefshift(dir.Path());
  ASSERT_TRUE(WaitMenu(*s)) << Dump(*s);
  s->Send("m");
  ASSERT_TRUE(Settle(*s, [&] {
    return s->Text(3).find(" Select Input File ") != std::string::npos;
  })) << Dump(*s);
  s->SendKey(Key::kEnter);
  ASSERT_TRUE(Settle(*s, [&] {
    return TextIsAt(*s, 5, 20, "Name for Output File (TVA extension automatic): ");
  })) << Dump(*s);

  // Overwrite mode: the normal cursor, in the field.
  s->Send("o");
  ASSERT_TRUE(CursorAt(*s, 54, VTERM_PROP_CURSORSHAPE_UNDERLINE)) << Dump(*s);
  std::size_t mark = s->RawOutput().size();
  s->SendKey(Key::kIns);
  ASSERT_TRUE(CursorAt(*s, 54, VTERM_PROP_CURSORSHAPE_BLOCK)) << Dump(*s);
  EXPECT_NE(s->RawOutput().find(kBlockShape, mark), std::string::npos);
  s->Send("u");
  s->SendKey(Key::kHome);
  s->SendKey(Key::kIns);
  ASSERT_TRUE(CursorAt(*s, 53, VTERM_PROP_CURSORSHAPE_UNDERLINE)) << Dump(*s);
  s->Send("x");  // overwrites the o
  s->SendKey(Key::kEnter);

  // The next field starts in overwrite mode.
  ASSERT_TRUE(Settle(*s, [&] { return TextIsAt(*s, 5, 21, "SUBJECT? "); })) << Dump(*s);
  s->Send("s");
  ASSERT_TRUE(Settle(*s, [&] {
    return s->CursorRow() == 21 && s->CursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE;
  })) << Dump(*s);
  s->SendKey(Key::kEnter);

  ExpectExit(*s, 0);
  // The field held "xu": o typed, u inserted after it, the o overwritten.
  std::string report = FinalOutput(*s);
  for (char& c : report) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NE(report.find("/XU.TVA\r"), std::string::npos) << FinalOutput(*s);
  // The last shape the program set was the underline; the user's own
  // follows it.
  const std::string& raw = s->RawOutput();
  mark = raw.rfind(kNormalShape);
  ASSERT_NE(mark, std::string::npos);
  EXPECT_NE(raw.find(kUsersShape, mark), std::string::npos);
  EXPECT_EQ(s->CursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
}

}  // namespace
}  // namespace refshift::testing
