// refshift in a real terminal: the whole Process command, from the menu
// through the picker, the output name and the subject to the import file,
// the final report and the exit code; and the ways it halts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "program_driver.h"

namespace refshift::testing {
namespace {

// Two citations; the second block ends with a blank line, so nothing is
// left to the end-of-input rule.
const std::vector<std::string> kKidney = {
    "PMID- 90000001",
    "AU  - Smith J",
    "AU  - Jones AB",
    "TI  - Blood flow in the",
    "      kidney of rats.",
    "AB  - We measured flow.",
    "      Flow rose.",
    "MH  - Blood Pressure",
    "MH  - Rats",
    "SO  - J Kidney Res 1990;12(3):45-9",
    "",
    "PMID- 90000002",
    "TI  - Second title.",
    "SO  - Src 2",
    "",
};

// The import file of kKidney, line by line, with or without a subject.
std::string KidneyImport(const std::string& subject) {
  std::vector<std::string> lines = {"**", "A1: Smith J; Jones AB", "T1: Blood flow in the",
                                    "T2: kidney of rats.", "PB: J Kidney Res 1990;12(3):45-9"};
  if (!subject.empty()) lines.push_back("SU: " + subject);
  for (const char* l : {"DE: Blood-Pressure Rats", "N1: We measured flow.", "N2: Flow rose.", "**",
                        "T1: Second title.", "PB: Src 2"})
    lines.push_back(l);
  if (!subject.empty()) lines.push_back("SU: " + subject);
  lines.push_back("**");
  return DosText(lines);
}

// A longer download with long titles, abstracts, many authors and headings.
std::string LongerDownload() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 12; ++i) {
    const std::string n = std::to_string(i);
    lines.push_back("PMID- 9100" + n);
    for (int a = 0; a < 9; ++a)
      lines.push_back("AU  - Author" + n + std::string(1, 'A' + a) + " QX");
    lines.push_back("TI  - A title of study " + n +
                    " that is long enough to need continuation lines in the");
    lines.push_back("      download, and which goes on for a second line of text");
    lines.push_back("      and a third.");
    lines.push_back("AB  - " +
                    (i % 4 == 0 ? std::string("No Abstract Available") : "Abstract " + n));
    for (int l = 0; l < 11; ++l) lines.push_back("      abstract line " + std::to_string(l));
    lines.push_back("MH  - Heading One");
    lines.push_back("MH  - Heading Two/*physiology");
    lines.push_back("SO  - Journal of Long Source Names and Other Things " + n +
                    " 1990 Jan;1(2):3-4 with more text past seventy");
    lines.push_back("");
  }
  return DosText(lines);
}

// The 18 lines of the final report.
std::vector<std::string> Report(int lines, const std::string& subject, const std::string& input,
                                const std::string& output, int records, int shortened = 0) {
  std::string rule;
  for (int i = 0; i < 78; ++i) rule += "═";
  return {rule,
          "REFSHIFT │ Final Report",
          rule,
          "",
          "           TVA file is now ready for import into a TAVI database.",
          "",
          "",
          "                 Input file type: MEDLINE",
          " Lines processed from input file: " + std::to_string(lines),
          "    Subject field in each record: " + (subject.empty() ? "None." : subject),
          "                   Original file: " + input,
          "            New TAVI import file: " + output,
          "  Records written to import file: " + std::to_string(records),
          shortened > 0 ? "        Records shortened to fit: " + std::to_string(shortened) : "",
          "",
          "Contents of TVA file may be added to TAVI via the ASCII Import option on",
          "the Maintenance sub-menu. ",
          ""};
}

// A session that has chosen Process and shows the input file picker.
class ProcessTest : public ::testing::Test {
 protected:
  void Start() {
    s_ = StartRefshift(dir_.Path());
    ASSERT_TRUE(WaitMenu(*s_)) << Dump(*s_);
    s_->Send("m");
    ASSERT_TRUE(PickerUp(*s_, " Select Input File ")) << Dump(*s_);
  }

  // The highlighted name in the picker's first column.
  bool Highlighted(const std::string& name, int row) {
    return TextIsAt(*s_, 5, row, name) && AttrOf(*s_, 5, row) == 0x4F;
  }

  // The prompt and its field, eight cells black on grey. (The cursor comes
  // back only with the first key: the picker's window puts back the hidden
  // cursor it saved when it was drawn.)
  bool NamePrompt() {
    return Settle(*s_, [&] {
      return TextIsAt(*s_, 5, 20, "Name for Output File (TVA extension automatic): ") &&
             AttrsAre(*s_, 20, 53, 60, 0x70);
    });
  }

  bool SubjectPrompt() {
    return Settle(
        *s_, [&] { return TextIsAt(*s_, 5, 21, "SUBJECT? ") && AttrsAre(*s_, 21, 14, 43, 0x70); });
  }

  ScratchDir dir_;
  std::unique_ptr<VtSession> s_;
};

TEST_F(ProcessTest, PickedWithTheArrowsNamedOutWithASubject) {
  dir_.Write("A.TXT", DosText({"TI  - Not this one.", ""}));
  dir_.Write("KIDNEY.TXT", DosText(kKidney));
  dir_.Write("Z.TXT", DosText({"TI  - Nor this one.", ""}));
  dir_.Write("OUT.TVA", "an older import file, overwritten without a question\r\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  // The intro box has gone; the picker lists the three in name order.
  EXPECT_TRUE(Highlighted("A.TXT", 5));
  EXPECT_TRUE(TextIsAt(*s_, 5, 6, "KIDNEY.TXT"));
  EXPECT_TRUE(TextIsAt(*s_, 5, 7, "Z.TXT"));
  EXPECT_TRUE(TextIsAt(*s_, 1, 25, " ←↑↓→ = move highlight bar     Esc = exit     "));
  EXPECT_TRUE(AttrsAre(*s_, 25, 1, 80, 48));
  s_->SendKey(Key::kDown);
  ASSERT_TRUE(s_->WaitUntil([&] { return Highlighted("KIDNEY.TXT", 6); })) << Dump(*s_);
  s_->SendKey(Key::kEnter);

  // The explanation box and the prompt box; row 25 shows the pattern again.
  ASSERT_TRUE(NamePrompt()) << Dump(*s_);
  EXPECT_TRUE(TextIsAt(*s_, 6, 4, " REFSHIFT "));
  EXPECT_TRUE(AttrsAre(*s_, 4, 6, 15, 49));
  EXPECT_TRUE(TextIsAt(*s_, 58, 4, " Orvante Software "));
  EXPECT_TRUE(TextIsAt(*s_, 8, 6, "You must now give a name to your output (TVA) file."));
  EXPECT_TRUE(TextIsAt(*s_, 5, 18, "[MEDLINE] File to be processed: " + dir_.Path("KIDNEY.TXT")));
  EXPECT_TRUE(AttrsAre(*s_, 18, 3, 77, 48));
  EXPECT_EQ(s_->Text(25), [] {
    std::string r;
    for (int i = 0; i < 80; ++i) r += "▒";
    return r;
  }());
  EXPECT_TRUE(AttrsAre(*s_, 25, 1, 80, 15));

  // An empty answer asks again.
  s_->SendKey(Key::kEnter);
  s_->Send("OUT");
  ASSERT_TRUE(s_->WaitUntil([&] { return TextIsAt(*s_, 53, 20, "OUT     "); })) << Dump(*s_);
  EXPECT_TRUE(s_->CursorVisible());
  EXPECT_EQ(s_->CursorColumn(), 56);
  EXPECT_EQ(s_->CursorRow(), 20);
  s_->SendKey(Key::kEnter);

  ASSERT_TRUE(SubjectPrompt()) << Dump(*s_);
  EXPECT_TRUE(
      TextIsAt(*s_, 5, 18, "You may enter a SUBJECT field in the box below. The text will appear"));
  EXPECT_TRUE(
      TextIsAt(*s_, 5, 19, "exactly as typed in ALL records. Press return now for no subject."));
  EXPECT_TRUE(TextIsAt(*s_, 5, 20, std::string(70, ' ')));
  s_->Send("Renal");
  ASSERT_TRUE(s_->WaitUntil([&] { return TextIsAt(*s_, 14, 21, "Renal "); })) << Dump(*s_);
  s_->SendKey(Key::kEnter);

  ExpectExit(*s_, 0);
  EXPECT_EQ(dir_.Read("OUT.TVA"), KidneyImport("Renal"));
  EXPECT_EQ(dir_.Read("OUT.TVA"), ConverterOutput(dir_.Path("KIDNEY.TXT"), "Renal"));
  EXPECT_EQ(FinalLines(*s_), Report(15, "Renal", dir_.Path("KIDNEY.TXT"), dir_.Path("OUT.TVA"), 2));
  // The report stands on the cleared normal screen from its top row.
  EXPECT_TRUE(TextIsAt(*s_, 1, 2, "REFSHIFT │ Final Report  "));
  EXPECT_EQ(s_->Text(9).substr(0, 37), " Lines processed from input file: 15 ");
}

TEST_F(ProcessTest, PickedWithADoubleClickNamedWithAnExtensionWithoutSubject) {
  dir_.Write("A.TXT", DosText({"TI  - Not this one.", ""}));
  dir_.Write("LONG.TXT", LongerDownload());
  ASSERT_NO_FATAL_FAILURE(Start());
  Click(*s_, 8, 6, 2);
  ASSERT_TRUE(NamePrompt()) << Dump(*s_);
  EXPECT_TRUE(TextIsAt(*s_, 5, 18, "[MEDLINE] File to be processed: " + dir_.Path("LONG.TXT")));
  s_->Send("OUT.TXT");
  ASSERT_TRUE(s_->WaitUntil([&] { return TextIsAt(*s_, 53, 20, "OUT.TXT "); })) << Dump(*s_);
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(SubjectPrompt()) << Dump(*s_);
  s_->Send("   ");  // blanks only: no subject
  s_->SendKey(Key::kEnter);
  ExpectExit(*s_, 0);
  EXPECT_FALSE(dir_.Exists("OUT.TXT"));
  const std::string tva = dir_.Read("OUT.TVA");
  EXPECT_EQ(tva, ConverterOutput(dir_.Path("LONG.TXT"), ""));
  EXPECT_EQ(tva.find("SU: "), std::string::npos);
  EXPECT_EQ(tva.substr(0, 4), "**\r\n");
  EXPECT_EQ(tva.substr(tva.size() - 4), "**\r\n");
  // The twelfth abstract line has no field left, but where the abstract is
  // not available.
  EXPECT_EQ(FinalLines(*s_),
            Report(12 * 29, "", dir_.Path("LONG.TXT"), dir_.Path("OUT.TVA"), 12, 9));
}

TEST_F(ProcessTest, IntoAFolderAndBackThenAFileFoundThereConverted) {
  ASSERT_EQ(mkdir(dir_.Path("search-2026").c_str(), 0700), 0);
  dir_.Write("search-2026/KIDNEY.TXT", DosText(kKidney));
  dir_.Write("TOP.TXT", DosText({"TI  - Not this one.", ""}));
  ASSERT_NO_FATAL_FAILURE(Start());
  // The parent and the folder before the file, which is highlighted.
  EXPECT_TRUE(TextIsAt(*s_, 5, 4, "../ "));
  EXPECT_TRUE(TextIsAt(*s_, 5, 5, "search-2026/ "));
  EXPECT_TRUE(Highlighted("TOP.TXT", 6));
  s_->SendKey(Key::kUp);
  ASSERT_TRUE(s_->WaitUntil([&] {
    return Highlighted("search-2026/", 5) && s_->Text(19).find("<DIR>") != std::string::npos;
  })) << Dump(*s_);
  // The title names the folder listed, after the caller's text.
  EXPECT_NE(s_->Text(3).find(" Select Input File " + dir_.Path() + "/ "), std::string::npos)
      << Dump(*s_);
  // In: the highlight on the first entry, the title follows. Back: on the
  // folder.
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(s_->WaitUntil([&] {
    return Highlighted("../", 4) && TextIsAt(*s_, 5, 5, "KIDNEY.TXT ") &&
           TextIsAt(*s_, 5, 6, std::string(15, ' ')) &&
           s_->Text(3).find("/search-2026/ ") != std::string::npos;
  })) << Dump(*s_);
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(s_->WaitUntil([&] {
    return Highlighted("search-2026/", 5) && TextIsAt(*s_, 5, 6, "TOP.TXT");
  })) << Dump(*s_);
  // In again with a double click, and the file there chosen.
  Click(*s_, 8, 5, 2);
  ASSERT_TRUE(s_->WaitUntil([&] { return Highlighted("../", 4); })) << Dump(*s_);
  s_->SendKey(Key::kDown);
  ASSERT_TRUE(s_->WaitUntil([&] { return Highlighted("KIDNEY.TXT", 5); })) << Dump(*s_);
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(NamePrompt()) << Dump(*s_);
  const std::string input = dir_.Path("search-2026/KIDNEY.TXT");
  // The path is longer than the line's room: its start gives way.
  EXPECT_TRUE(TextIsAt(*s_, 5, 18, "[MEDLINE] File to be processed: .../search-2026/KIDNEY.TXT "));
  s_->Send("OUT\r");
  ASSERT_TRUE(SubjectPrompt()) << Dump(*s_);
  s_->SendKey(Key::kEnter);
  ExpectExit(*s_, 0);
  // The import file is made in the program's current directory.
  EXPECT_EQ(dir_.Read("OUT.TVA"), ConverterOutput(input, ""));
  EXPECT_FALSE(dir_.Exists("search-2026/OUT.TVA"));
  EXPECT_EQ(FinalLines(*s_), Report(15, "", input, dir_.Path("OUT.TVA"), 2));
}

TEST_F(ProcessTest, AHundredCharacterPathEndsInsideThePromptBox) {
  // dir_ + "/" + folder + "/pubmed.txt": 100 characters.
  const std::string folder(100 - dir_.Path().size() - 1 - 11, 'f');
  ASSERT_EQ(mkdir(dir_.Path(folder).c_str(), 0700), 0);
  const std::string input = dir_.Path(folder + "/pubmed.txt");
  ASSERT_EQ(input.size(), 100u);
  dir_.Write(folder + "/pubmed.txt", DosText(kKidney));
  ASSERT_NO_FATAL_FAILURE(Start());
  // The folder's name is cut one cell early, with its marker.
  EXPECT_TRUE(TextIsAt(*s_, 5, 5, std::string(13, 'f') + "~ "));
  s_->SendKey(Key::kUp);
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(s_->WaitUntil([&] { return Highlighted("../", 4); })) << Dump(*s_);
  s_->SendKey(Key::kDown);
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(NamePrompt()) << Dump(*s_);
  // The line's start is elided so that it ends in the 70 columns the
  // prompts use; the frame and the shadow stay whole.
  EXPECT_TRUE(TextIsAt(
      *s_, 5, 18, "[MEDLINE] File to be processed: .../pubmed.txt" + std::string(26, ' ') + "│"));
  s_->Send("OUT\r");
  ASSERT_TRUE(SubjectPrompt()) << Dump(*s_);
  // Nothing of the path is left after the subject prompt.
  EXPECT_TRUE(TextIsAt(*s_, 73, 18, "    │"));
  s_->SendKey(Key::kEnter);
  ExpectExit(*s_, 0);
  EXPECT_EQ(dir_.Read("OUT.TVA"), ConverterOutput(input, ""));
}

TEST_F(ProcessTest, NoFilesChosenHaltsAsACancelDoes) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(s_->WaitUntil([&] { return Highlighted("No Files", 5); })) << Dump(*s_);
  s_->SendKey(Key::kEnter);
  ExpectExit(*s_, 0);
  EXPECT_EQ(FinalLines(*s_),
            std::vector<std::string>{"REFSHIFT  Execution halted. No input file selected."});
}

TEST_F(ProcessTest, EscInThePickerHalts) {
  dir_.Write("KIDNEY.TXT", DosText(kKidney));
  ASSERT_NO_FATAL_FAILURE(Start());
  s_->SendKey(Key::kEsc);
  ExpectExit(*s_, 0);
  EXPECT_EQ(FinalLines(*s_),
            std::vector<std::string>{"REFSHIFT  Execution halted. No input file selected."});
  EXPECT_EQ(s_->Text(1).substr(0, 52), "REFSHIFT  Execution halted. No input file selected. ");
}

TEST_F(ProcessTest, TheCloseIconOfThePickerHalts) {
  dir_.Write("KIDNEY.TXT", DosText(kKidney));
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_TRUE(TextIsAt(*s_, 6, 3, "[■]"));
  Click(*s_, 7, 3);
  ExpectExit(*s_, 0);
  EXPECT_EQ(FinalLines(*s_),
            std::vector<std::string>{"REFSHIFT  Execution halted. No input file selected."});
}

TEST_F(ProcessTest, AnInputThatCannotBeOpenedEndsWithARuntimeError) {
  dir_.Write("GONE.TXT", DosText(kKidney));
  ASSERT_NO_FATAL_FAILURE(Start());
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(NamePrompt()) << Dump(*s_);
  // The file goes while the name is asked for; it is opened after the subject.
  ASSERT_EQ(::remove(dir_.Path("GONE.TXT").c_str()), 0);
  s_->Send("OUT\r");
  ASSERT_TRUE(SubjectPrompt()) << Dump(*s_);
  s_->SendKey(Key::kEnter);
  ExpectExit(*s_, 2);  // ENOENT
  const std::vector<std::string> out = FinalLines(*s_);
  ASSERT_EQ(out.size(), 1u) << ::testing::PrintToString(out);
  EXPECT_EQ(out[0].substr(0, 15), "Runtime error 2") << out[0];
  EXPECT_FALSE(out[0].size() > 15 && std::isdigit(static_cast<unsigned char>(out[0][15])))
      << out[0];
  EXPECT_FALSE(dir_.Exists("OUT.TVA"));
}

}  // namespace
}  // namespace refshift::testing
