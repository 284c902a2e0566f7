// refshift in a real terminal with today's text: UTF-8 file names in the
// picker and the prompt, a UTF-8 download in the viewer, an output name typed
// with characters beyond ASCII, and the report for a name that holds control
// characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_driver.h"

namespace refshift::testing {
namespace {

class EncodingTest : public ::testing::Test {
 protected:
  void Start() {
    s_ = StartRefshift(dir_.Path());
    ASSERT_TRUE(WaitMenu(*s_)) << Dump(*s_);
  }

  bool PickerUp(const std::string& title) { return refshift::testing::PickerUp(*s_, title); }

  // Process: the picker, then the input chosen with Enter and the name
  // prompt up.
  void ChooseInput(const std::string& shown, int row) {
    s_->Send("m");
    ASSERT_TRUE(PickerUp(" Select Input File ")) << Dump(*s_);
    ASSERT_TRUE(Settle(*s_, [&] { return TextIsAt(*s_, 5, row, shown); })) << Dump(*s_);
    s_->SendKey(Key::kEnter);
    ASSERT_TRUE(Settle(*s_, [&] {
      return TextIsAt(*s_, 5, 20, "Name for Output File (TVA extension automatic): ");
    })) << Dump(*s_);
  }

  void AnswerPrompts(const std::string& name) {
    s_->Send(name + "\r");
    ASSERT_TRUE(Settle(*s_, [&] { return TextIsAt(*s_, 5, 21, "SUBJECT? "); })) << Dump(*s_);
    s_->SendKey(Key::kEnter);
    ExpectExit(*s_, 0);
  }

  // The report line that begins with the label.
  std::string ReportLine(const std::string& label) {
    for (const std::string& line : FinalLines(*s_))
      if (line.rfind(label, 0) == 0) return line;
    return "(no line " + label + ")";
  }

  ScratchDir dir_;
  std::unique_ptr<VtSession> s_;
};

const std::vector<std::string> kDownload = {"\xEF\xBB\xBFPMID- 1", "AU  - W\u00F6rmann B",
                                            "AU  - Kami\u0144ska M",
                                            "TI  - \u201CCare\u201D \u2013 \u00A92017", ""};

// The picker shows the UTF-8 name as it reads; the prompt names it so; an
// output name typed with an n and an e with marks creates the file under
// that name in UTF-8, and the report names both files as they are on disk.
TEST_F(EncodingTest, Utf8NamesInThePickerAndTypedForTheOutput) {
  dir_.Write("caf\u00E9.txt", DosText(kDownload));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ChooseInput("caf\u00E9.txt ", 5));
  EXPECT_TRUE(TextIsAt(*s_, 5, 18, "[MEDLINE] File to be processed: " + dir_.Path("caf\u00E9.txt")))
      << Dump(*s_);
  s_->Send("\u00F1\u00E9");
  ASSERT_TRUE(Settle(*s_, [&] { return TextIsAt(*s_, 53, 20, "\u00F1\u00E9      "); }))
      << Dump(*s_);
  ASSERT_NO_FATAL_FAILURE(AnswerPrompts(""));
  ASSERT_TRUE(dir_.Exists("\u00F1\u00E9.TVA"));
  EXPECT_EQ(dir_.Read("\u00F1\u00E9.TVA"),
            DosText({"**", "A1: W\x94rmann B; Kaminska M", "T1: \"Care\" - (C)2017", "**"}));
  EXPECT_EQ(ReportLine("                   Original file: "),
            "                   Original file: " + dir_.Path("caf\u00E9.txt"));
  EXPECT_EQ(ReportLine("            New TAVI import file: "),
            "            New TAVI import file: " + dir_.Path("\u00F1\u00E9.TVA"));
}

// A typed euro sign goes into the output name as EUR, whole: in the last
// two cells it is refused with a beep (never cut to EU), and the name goes on.
TEST_F(EncodingTest, ATypedPlainFormGoesInWholeOrNotAtAll) {
  dir_.Write("in.txt", DosText(kDownload));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ChooseInput("in.txt ", 5));
  s_->Send("a\u20AC");
  ASSERT_TRUE(Settle(*s_, [&] { return TextIsAt(*s_, 53, 20, "aEUR    "); })) << Dump(*s_);
  const int bells = s_->Bells();
  s_->Send("bc\u20ACd");
  ASSERT_TRUE(Settle(*s_, [&] { return TextIsAt(*s_, 53, 20, "aEURbcd "); })) << Dump(*s_);
  EXPECT_EQ(s_->Bells(), bells + 1);
  ASSERT_NO_FATAL_FAILURE(AnswerPrompts(""));
  EXPECT_TRUE(dir_.Exists("aEURbcd.TVA"));
}

// Types the subject's bytes at the SUBJECT? prompt of a run under lang,
// ended by Enter once row 21 shows shown; gives the import file and the
// bells the typing rang.
std::string TypedSubjectRun(const std::string& lang, const std::string& subject,
                            const std::string& shown, int* bells) {
  ScratchDir dir;
  dir.Write("in.txt", DosText(kDownload));
  auto s = StartRefshift(dir.Path(), "xterm-256color", lang);
  EXPECT_TRUE(WaitMenu(*s)) << Dump(*s);
  s->Send("m");
  EXPECT_TRUE(refshift::testing::PickerUp(*s, " Select Input File ")) << Dump(*s);
  s->SendKey(Key::kEnter);
  EXPECT_TRUE(Settle(*s, [&] {
    return s->Text(20).find("Name for Output File") != std::string::npos;
  })) << Dump(*s);
  s->Send("OUT\r");
  EXPECT_TRUE(Settle(*s, [&] { return TextIsAt(*s, 5, 21, "SUBJECT? "); })) << Dump(*s);
  const int before = s->Bells();
  s->Send(subject);
  EXPECT_TRUE(Settle(*s, [&] { return s->Text(21).find(shown) != std::string::npos; })) << Dump(*s);
  *bells = s->Bells() - before;
  s->SendKey(Key::kEnter);
  ExpectExit(*s, 0);
  return dir.Read("OUT.TVA");
}

// The subject typed in the line editor is decoded by the converter's rule
// under every locale, and both give the same SU line: UTF-8 keys are
// decoded under LANG=C too, a character that code page 437 cannot write is
// refused with a beep (the converter leaves it out of -s); key bytes that
// are no UTF-8 (a terminal in a Latin locale sends é as the one byte E9)
// are the code page 437 characters of those bytes (E9 the capital theta,
// 81 the u with diaeresis), as the converter takes a subject that is not
// UTF-8: nothing typed is lost.
TEST_F(EncodingTest, ATypedSubjectGivesTheConvertersSubjectLineUnderEveryLocale) {
  struct Case {
    std::string subject;
    const char* last;  // the end of what the field shows
    int bells;
    std::string line;
  };
  const Case cases[] = {
      {"Jos\u00E9 \u0418\u0432 x", " x", 2, "SU: Jos\x82  x\r\n"},
      {"Caf\xE9 \x81 end", " end", 0, "SU: Caf\xE9 \x81 end\r\n"},
  };
  dir_.Write("in.txt", DosText(kDownload));
  for (const Case& c : cases) {
    for (const char* lang : {"C", "C.UTF-8"}) {
      SCOPED_TRACE(::testing::PrintToString(c.subject) + " " + lang);
      int bells = 0;
      const std::string tva = TypedSubjectRun(lang, c.subject, c.last, &bells);
      EXPECT_EQ(bells, c.bells);
      EXPECT_NE(tva.find(c.line), std::string::npos) << tva;
      EXPECT_EQ(tva, ConverterOutput(dir_.Path("in.txt"), c.subject, lang));
    }
  }
}

// The viewer shows a UTF-8 line decoded, one column a character.
TEST_F(EncodingTest, TheViewerShowsUtf8Decoded) {
  dir_.Write("PUBMED.TXT", DosText(kDownload));
  ASSERT_NO_FATAL_FAILURE(Start());
  s_->Send("v");
  ASSERT_TRUE(PickerUp(" Select file to view ")) << Dump(*s_);
  s_->SendKey(Key::kEnter);
  ASSERT_TRUE(Settle(*s_, [&] { return TextIsAt(*s_, 4, 4, "AU  - W\u00F6rmann B "); }))
      << Dump(*s_);
  EXPECT_TRUE(TextIsAt(*s_, 4, 3, "PMID- 1 "));  // the byte-order mark is a character left out
  EXPECT_TRUE(TextIsAt(*s_, 4, 5, "AU  - Kaminska M "));
  EXPECT_TRUE(TextIsAt(*s_, 4, 6, "TI  - \"Care\" - (C)2017 "));
  // One column to the right: every line loses one character.
  s_->SendKey(Key::kRight);
  ASSERT_TRUE(Settle(*s_, [&] { return TextIsAt(*s_, 4, 4, "U  - W\u00F6rmann B "); }))
      << Dump(*s_);
}

// A name that holds ESC and a line feed is printed with both shown visibly:
// the report keeps its lines and nothing of it is wiped.
TEST_F(EncodingTest, TheReportShowsControlCharactersInANameVisibly) {
  const std::string name = "E\x1b[2Jx\nin.txt";
  dir_.Write(name, DosText({"TI  - A title", ""}));
  ASSERT_NO_FATAL_FAILURE(Start());
  // The picker shows the ESC and the line feed as their glyphs.
  ASSERT_NO_FATAL_FAILURE(ChooseInput("E\u2190[2Jx\u25D9in.txt", 5));
  ASSERT_NO_FATAL_FAILURE(AnswerPrompts("OUT"));
  EXPECT_EQ(dir_.Read("OUT.TVA"), DosText({"**", "T1: A title", "**"}));
  const std::vector<std::string> lines = FinalLines(*s_);
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[1].rfind("REFSHIFT \u2502 Final Report", 0), 0u);
  EXPECT_EQ(lines[10], "                   Original file: " + dir_.Path("E^[[2Jx^Jin.txt"));
  EXPECT_EQ(FinalOutput(*s_).find("\x1b[2J"), std::string::npos);
  // The screen shows the report from its top row, the rule intact.
  EXPECT_TRUE(TextIsAt(*s_, 1, 2, "REFSHIFT \u2502 Final Report"));
}

}  // namespace
}  // namespace refshift::testing
