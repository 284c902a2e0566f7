// The batch converter as a program: its output bytes, the standard streams,
// the report, the command line and what is left behind when a run fails.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion.h"
#include "convert/string_helpers.h"
#include "platform/signals.h"
#include "test_files.h"

namespace refshift {
namespace {

const std::string kTool = std::string(REFSHIFT_BINARY_DIR) + "/refshift-convert";
const std::string kSamples = std::string(REFSHIFT_SOURCE_DIR) + "/samples";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RunResult {
  int exitCode = -1;  // the exit status, or -1 when a signal ended it
  int signal = 0;
  std::string out;
  std::string err;
};

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/refshift_convert_test.XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Starts the tool with its standard input from stdinFd (or stdinPath);
  // its standard output and error go to files.
  pid_t Start(const std::vector<std::string>& args, const std::string& stdinPath, int stdinFd) {
    const std::string tool = asNobody_ ? ReachableByOtherUsers(kTool) : kTool;
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int in = stdinFd >= 0 ? stdinFd : ::open(stdinPath.c_str(), O_RDONLY);
      const int out = ::open(Path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(Path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      if (closed_ >= 0) ::close(closed_);
      if (limitFileSize_ >= 0) {
        const rlimit limit{static_cast<rlim_t>(limitFileSize_),
                           static_cast<rlim_t>(limitFileSize_)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (umask_ >= 0) ::umask(static_cast<mode_t>(umask_));
      if (asNobody_ && !BecomeNobodyIfRoot()) ::_exit(125);
      for (const auto& [name, value] : env_) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(tool.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(tool.c_str(), argv.data());
      ::_exit(127);
    }
    return pid;
  }

  RunResult Finish(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    RunResult r;
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = ReadAll(Path("stdout"));
    r.err = ReadAll(Path("stderr"));
    std::filesystem::remove(Path("stdout"));
    std::filesystem::remove(Path("stderr"));
    return r;
  }

  // Waits (at most 5 s) until the temporary file beside OUT.TVA is there.
  bool TemporaryFileAppears() const {
    for (int i = 0; i < 500; ++i) {
      for (const std::string& name : Entries())
        if (name.rfind(".OUT.TVA.", 0) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  RunResult Run(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null") {
    return Finish(Start(args, stdinPath, -1));
  }

  std::string dir_;
  std::vector<std::pair<std::string, std::string>> env_;  // set in the child
  // The child runs as a user that permissions apply to: nobody when the
  // tests run as root.
  bool asNobody_ = false;
  int closed_ = -1;          // a standard descriptor closed in the child
  long limitFileSize_ = -1;  // RLIMIT_FSIZE in the child, in bytes
  int umask_ = -1;           // the child's umask, when set
};

// What the conversion loop writes for a file, in this process.
std::string ConvertInProcess(const std::string& input, const std::string& subject,
                             const std::string& output) {
  TextReader reader;
  TextWriter writer;
  EXPECT_TRUE(reader.Open(input).ok());
  EXPECT_TRUE(writer.Create(output).ok());
  ConversionState state;
  state.inputType = "MEDLINE";
  state.subjectText = subject;
  state.input = &reader;
  state.output = &writer;
  ConvertLines(state);
  FinishImportFile(state);
  reader.Close();
  writer.Close();
  return ReadAll(output);
}

// UTF8 is a download of today: UTF-8 with a byte-order mark and CR LF.
// PUBMED is in today's layout: lines of up to 88 columns, the abstract before
// the authors and their affiliations, a copyright line, a two-line source.
const char* const kSampleNames[] = {"CARDIO", "RENAL", "MIXED", "UTF8", "PUBMED"};

TEST_F(ToolTest, SamplesGiveTheSameBytesAsTheConversionLoop) {
  for (const char* name : kSampleNames) {
    const std::string input = kSamples + "/" + name + ".TXT";
    const std::string expected = ReadAll(kSamples + "/" + name + ".TVA");
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(ConvertInProcess(input, "Sample subject", Path("lib.tva")), expected) << name;

    const RunResult r = Run({"-q", "-s", "Sample subject", "-o", Path("OUT.TVA"), input});
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    EXPECT_EQ(r.err, "") << name;
    EXPECT_EQ(ReadAll(Path("OUT.TVA")), expected) << name;
  }
}

// --line-fields keeps the rules of the older downloads: the samples give the
// import files those rules made, byte for byte, and it combines with
// --keep-bytes.
TEST_F(ToolTest, LineFieldsGiveTheImportFilesOfTheOlderRules) {
  for (const char* name : kSampleNames) {
    const std::string input = kSamples + "/" + name + ".TXT";
    const std::string expected =
        ReadAll(std::string(REFSHIFT_SOURCE_DIR) + "/tests/data/line-fields/" + name + ".TVA");
    ASSERT_FALSE(expected.empty()) << name;
    const RunResult r =
        Run({"-q", "--line-fields", "-s", "Sample subject", "-o", Path("OLD.TVA"), input});
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    EXPECT_EQ(ReadAll(Path("OLD.TVA")), expected) << name;
  }
  // With the bytes kept, a UTF-8 title stays UTF-8 and its continuation a
  // field of its own, cut at 70 bytes.
  std::ofstream(Path("in.txt"), std::ios::binary)
      << "TI  - W\xC3\xB6rmann\r\nAB  - " << std::string(68, 'a') << "\xC3\xB6 rest\r\n"
      << "      " << std::string(75, 'c') << "\r\n";
  const RunResult r =
      Run({"-q", "--line-fields", "--keep-bytes", "-o", Path("both.tva"), Path("in.txt")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("both.tva")), "**\r\nT1: W\xC3\xB6rmann\r\nN1: " + std::string(68, 'a') +
                                           "\xC3\xB6\r\nN2: " + std::string(70, 'c') +
                                           "\r\n**\r\n");
}

TEST_F(ToolTest, StandardInputToStandardOutput) {
  const std::string input = kSamples + "/MIXED.TXT";
  const std::string expected = ReadAll(kSamples + "/MIXED.TVA");
  RunResult r = Run({"-q", "--subject=Sample subject"}, input);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  r = Run({"-q", "-s", "Sample subject", "-o", "-", "-"}, input);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_F(ToolTest, ReportOnStandardError) {
  const std::string input = Path("in.txt");
  std::ofstream(input, std::ios::binary) << "TI  - One\r\n\r\nTI  - Two\r\n";
  RunResult r = Run({"-s", "  Kidney  ", "-o", Path("out.tva"), input});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err,
            "                 Input file type: MEDLINE\n"
            " Lines processed from input file: 3\n"
            "    Subject field in each record: Kidney\n"
            "                   Original file: " +
                input +
                "\n"
                "            New TAVI import file: " +
                Path("out.tva") +
                "\n"
                "  Records written to import file: 2\n");
  EXPECT_EQ(ReadAll(Path("out.tva")),
            "**\r\nT1: One\r\nSU: Kidney\r\n**\r\nT1: Two\r\nSU: Kidney\r\n**\r\n");

  // A record whose authors did not all fit is counted in one more line.
  std::string authors;
  for (int i = 0; i < 12; ++i) authors += "AU  - Author" + std::to_string(i) + " AB\r\n";
  std::ofstream(Path("many.txt"), std::ios::binary) << authors << "TI  - Many\r\n";
  r = Run({"-o", Path("many.tva"), Path("many.txt")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find("  Records written to import file: 1\n"
                       "        Records shortened to fit: 1\n"),
            std::string::npos)
      << r.err;

  r = Run({}, input);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find("Subject field in each record: None.\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Original file: -\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("New TAVI import file: -\n"), std::string::npos) << r.err;
}

// Names are printed as they are on disk, their control characters shown
// visibly: the report, and every message about a file.
TEST_F(ToolTest, NamesWithControlCharactersArePrintedVisibly) {
  const std::string name = Path("E\x1b[2Jx\nin.txt");
  std::ofstream(name, std::ios::binary) << "TI  - One\r\n";
  RunResult r = Run({"-o", Path("Out\x07.tva"), name});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Original file: " + Path("E^[[2Jx^Jin.txt") + "\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("New TAVI import file: " + Path("Out^G.tva") + "\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  r = Run({"-q", "-o", Path("x.tva"), Path("no\x1bsuch")});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("no^[such"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
}

// A legacy download in code page 437 (not UTF-8) passes byte for byte, as
// with --keep-bytes; a UTF-8 one is decoded unless --keep-bytes is given.
TEST_F(ToolTest, KeepBytesAndLegacyInput) {
  const std::string legacy = Path("legacy.txt");
  std::ofstream(legacy, std::ios::binary) << "AU  - W\x94rmann B\r\nTI  - \x9A"
                                             "bersicht \xAB\x82t\x82\xBB\r\n\r\n";
  const std::string legacyRecord =
      "**\r\nA1: W\x94rmann B\r\nT1: \x9A"
      "bersicht \xAB\x82t\x82\xBB\r\n**\r\n";
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-q"}, std::vector<std::string>{"-q", "--keep-bytes"}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-o", Path("legacy.tva"), legacy});
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadAll(Path("legacy.tva")), legacyRecord) << options.back();
  }
  const std::string utf8 = kSamples + "/UTF8.TXT";
  RunResult r = Run({"-q", "--keep-bytes", "-o", Path("kept.tva"), utf8});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string kept = ReadAll(Path("kept.tva"));
  EXPECT_NE(kept.find("W\xC3\xB6rmann B"), std::string::npos);
  EXPECT_NE(kept, ReadAll(kSamples + "/UTF8.TVA"));
  // The subject keeps its bytes too: no code page 437 line in a UTF-8 file.
  env_ = {{"LC_ALL", "C.UTF-8"}};
  r = Run({"-q", "--keep-bytes", "-s",
           "\xC3\x9C"
           "bersicht",
           "-o", Path("kept.tva"), utf8});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadAll(Path("kept.tva"))
                .find("SU: \xC3\x9C"
                      "bersicht\r\n"),
            std::string::npos);
  r = Run({"-q", "--keep-bytes", "-s", "\xC3\x9C" + std::string(29, 'x'), "-o", Path("long.tva"),
           utf8});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("30 bytes"), std::string::npos) << r.err;
}

TEST_F(ToolTest, SubjectOfAtMostThirtyCharacters) {
  const std::string input = kSamples + "/MIXED.TXT";
  RunResult r = Run({"-q", "-s", " " + std::string(30, 's') + " ", "-o", Path("ok.tva"), input});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadAll(Path("ok.tva")).find("SU: " + std::string(30, 's') + "\r\n"),
            std::string::npos);

  r = Run({"-q", "-s", std::string(31, 's'), "-o", Path("long.tva"), input});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.rfind("refshift-convert: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("30"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(Path("long.tva")));
}

TEST_F(ToolTest, SubjectTypedInUtf8IsWrittenInCodePage437) {
  const std::string input = kSamples + "/MIXED.TXT";
  const std::string umlauts = "\xc3\x84rzte \xc3\xbc" + std::string(22, 'x');  // 30 characters
  env_ = {{"LC_ALL", "C.UTF-8"}};
  RunResult r = Run({"-s", umlauts, "-o", Path("u.tva"), input});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadAll(Path("u.tva")).find("SU: \x8erzte \x81" + std::string(22, 'x') + "\r\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("Subject field in each record: " + umlauts + "\n"), std::string::npos);
}

// The subject is decoded by one rule under every locale, the rule of the
// line editor: valid UTF-8 is decoded (composed, plain forms for what code
// page 437 lacks, a character it cannot write left out with a word), other
// bytes are code page 437. The limit counts the characters written.
TEST_F(ToolTest, TheSubjectIsDecodedByOneRuleUnderEveryLocale) {
  const std::string input = kSamples + "/MIXED.TXT";
  std::string oe15, oe16;
  for (int i = 0; i < 15; ++i) oe15 += "\u0153";
  oe16 = oe15 + "\u0153";
  struct Case {
    const char* name;
    std::string subject;
    std::string written;  // empty: refused
    bool leftOut;
  };
  const Case cases[] = {
      {"UTF-8", "\xc3\x84rzte", "\x8erzte", false},
      {"decomposed", "Jose\u0301", "Jos\x82", false},
      {"letters code page 437 cannot write", "\u0418\u0432\u0430\u043D\u043E\u0432 x", "x", true},
      {"plain forms count as the characters written", oe15, std::string(15, 'o'), false},
      {"thirty-two characters written are too many", oe16, "", false},
      {"not UTF-8: code page 437", "Caf\xE9 \x81", "Caf\xE9 \x81", false},
  };
  for (const char* locale : {"C", "C.UTF-8"}) {
    env_ = {{"LC_ALL", locale}};
    for (const Case& c : cases) {
      const RunResult r = Run({"-q", "-s", c.subject, "-o", Path("s.tva"), input});
      if (c.written.empty()) {
        EXPECT_EQ(r.exitCode, 2) << c.name << " " << locale;
        EXPECT_NE(r.err.find("makes 32 characters in the import file"), std::string::npos) << r.err;
        continue;
      }
      ASSERT_EQ(r.exitCode, 0) << c.name << " " << locale << ": " << r.err;
      std::string expected = c.written;
      if (std::string(c.name).rfind("plain", 0) == 0) {
        expected.clear();
        for (int i = 0; i < 15; ++i) expected += "oe";
      }
      EXPECT_NE(ReadAll(Path("s.tva")).find("SU: " + expected + "\r\n"), std::string::npos)
          << c.name << " " << locale;
      EXPECT_EQ(r.err.find("cannot write") != std::string::npos, c.leftOut)
          << c.name << " " << locale << ": " << r.err;
    }
  }
}

// The report shows the subject as the records hold it, as the interactive
// program's report does: without what code page 437 could not write, with
// the plain form of a character it lacks, composed; a subject that is not
// UTF-8 in the locale's encoding (its code page 437 characters); with
// --keep-bytes the bytes given.
TEST_F(ToolTest, TheReportShowsTheSubjectAsWritten) {
  const std::string input = kSamples + "/MIXED.TXT";
  struct Case {
    const char* name;
    const char* locale;
    std::string subject;
    bool keepBytes;
    std::string shown;
  };
  const Case cases[] = {
      {"letters left out", "C.UTF-8", "\u0418\u0432\u0430\u043D\u043E\u0432 x", false, "x"},
      {"nothing left", "C.UTF-8", "\u0418\u0432\u0430\u043D\u043E\u0432", false, "None."},
      {"a plain form", "C.UTF-8", "M\u00fcller \u20ac", false, "M\u00fcller EUR"},
      {"composed", "C.UTF-8", "Jose\u0301", false, "Jos\u00e9"},
      {"UTF-8 under C", "C", "M\u00fcller \u20ac", false, "M\u00fcller EUR"},
      {"not UTF-8", "C.UTF-8", "Caf\xE9", false, "Caf\u0398"},
      {"not UTF-8 under C", "C", "Caf\xE9", false, "Caf\xE9"},
      {"kept bytes", "C.UTF-8", "M\u00fcller \u20ac", true, "M\u00fcller \u20ac"},
  };
  for (const Case& c : cases) {
    env_ = {{"LC_ALL", c.locale}};
    std::vector<std::string> args{"-s", c.subject, "-o", Path("s.tva"), input};
    if (c.keepBytes) args.insert(args.begin(), "--keep-bytes");
    const RunResult r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("    Subject field in each record: " + c.shown + "\n"), std::string::npos)
        << c.name << ": " << r.err;
  }
}

TEST_F(ToolTest, CommandLine) {
  RunResult r = Run({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "refshift-convert 1.1\n");
  r = Run({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("Usage: refshift-convert", 0), 0u);
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"a.txt", "b.txt"}, {"-x"}, {"--nonsense"}, {"-s"}, {"-o"}}) {
    r = Run(bad);
    EXPECT_EQ(r.exitCode, 2) << bad[0];
    EXPECT_EQ(r.err.rfind("refshift-convert: ", 0), 0u) << r.err;
  }
}

// A control character in the subject would break the record's lines (a CR
// LF and "**" make a record of their own): refused with exit code 2,
// named, before anything is written. In code page 437 the bytes 128 to 159
// are letters; in UTF-8, U+0080 to U+009F are controls.
TEST_F(ToolTest, SubjectWithAControlCharacterIsRefused) {
  const std::string input = kSamples + "/MIXED.TXT";
  struct Case {
    std::string subject;
    const char* named;  // "" when it is taken
  };
  const Case cases[] = {
      {"x\r\n**\r\nA1: Injected", "^M"},
      {"line\nfeed", "^J"},
      {"bell\a", "^G"},
      {"esc\x1b[2J", "^["},
      {"tab\there", "^I"},
      {"del\x7f", "^?"},
      {"next \xC2\x85 line", "U+0085"},
      {"csi \xC2\x9B", "U+009B"},
      {"\xC3\x84rzte", ""},     // UTF-8 letters
      {"\x80\x85\x9A ok", ""},  // code page 437 letters
  };
  for (const bool keepBytes : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.subject) + (keepBytes ? " --keep-bytes" : ""));
      env_ = {{"LC_ALL", "C.UTF-8"}};
      std::vector<std::string> args{"-q", "-s", c.subject, "-o", Path("OUT.TVA"), input};
      if (keepBytes) args.insert(args.begin(), "--keep-bytes");
      const RunResult r = Run(args);
      if (*c.named == 0) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string out = ReadAll(Path("OUT.TVA"));
        // Every line of the import file is "**" or a tagged field, and each
        // record has one subject line.
        std::size_t records = 0, subjects = 0;
        for (std::size_t at = 0, end; (end = out.find("\r\n", at)) != std::string::npos;
             at = end + 2) {
          const std::string line = out.substr(at, end - at);
          if (line == "**") {
            ++records;
          } else {
            EXPECT_TRUE(line.size() >= 4 && line[2] == ':' && line[3] == ' ') << line;
            subjects += line.rfind("SU: ", 0) == 0;
          }
        }
        EXPECT_EQ(subjects + 1, records);
        std::filesystem::remove(Path("OUT.TVA"));
        continue;
      }
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_EQ(r.err.rfind("refshift-convert: the subject holds the control character " +
                                std::string(c.named) + "\n",
                            0),
                0u)
          << r.err;
      EXPECT_EQ(Entries(), std::vector<std::string>{});
    }
  }
}

// Option errors name the option as it was typed; an empty output name is
// a wrong command line, not the standard output.
TEST_F(ToolTest, OptionErrorsNameTheOptionAsTyped) {
  const std::string input = kSamples + "/MIXED.TXT";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--keep-bytes=1", input}, "option '--keep-bytes=1' doesn't allow an argument"},
      {{"--help=x"}, "option '--help=x' doesn't allow an argument"},
      {{"--quiet=yes", input}, "option '--quiet=yes' doesn't allow an argument"},
      {{"--nonsense", input}, "unrecognized option '--nonsense'"},
      {{input, "--output"}, "option '--output' requires an argument"},
      {{"-x", input}, "invalid option -- 'x'"},
      {{input, "-o"}, "option requires an argument -- 'o'"},
      {{"-o", "", input}, "the output name is empty (\"-\" is the standard output)"},
      {{"--output=", input}, "the output name is empty (\"-\" is the standard output)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "refshift-convert: " + c.message +
                         "\nTry 'refshift-convert --help' for more information.\n");
    EXPECT_EQ(r.out, "");
  }
}

// Every real-time signal ends the tool as any terminating signal, also
// while its standard error is a terminal and the progress line is shown:
// the progress is timed by the loop's clock, not by a signal of its own.
TEST_F(ToolTest, RealTimeSignalsEndItWhenTheStandardErrorIsATerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  for (const int sig : {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) {
    SCOPED_TRACE(SignalName(sig));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[0], 0);
      ::close(fds[1]);
      const int err = ::open(slave.c_str(), O_WRONLY | O_NOCTTY);
      ::dup2(err, 2);
      ::execl(kTool.c_str(), kTool.c_str(), "-o", Path("OUT.TVA").c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[0]);
    const std::string lines = "TI  - A title\r\n\r\n";
    ASSERT_EQ(::write(fds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    EXPECT_TRUE(TemporaryFileAppears());
    // Longer than the progress line's tenth of a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ::kill(pid, sig);
    // At most 5 s: a signal taken for the progress timer ends nothing.
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 500 && done == 0; ++i) {
      done = ::waitpid(pid, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the signal did not end the tool";
    }
    ::close(fds[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << status;
    EXPECT_EQ(Entries(), std::vector<std::string>{});
  }
  ::close(master);
}

// A folder that becomes read-only during the run: the rename fails, and so
// does the removal of the temporary file, which is emptied and named, and
// of the empty file that the open made.
TEST_F(ToolTest, TemporaryFileThatCannotBeRemovedIsEmptiedAndNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
  ::chmod(dir_.c_str(), 0755);
  const std::string folder = Path("out");
  ::mkdir(folder.c_str(), 0755);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  const std::string out = folder + "/OUT.TVA";
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);  // the tool holds no write end
  asNobody_ = true;
  const pid_t pid = Start({"-q", "-o", out}, "", fds[0]);
  asNobody_ = false;
  ::close(fds[0]);
  const std::string lines = "TI  - A title\r\n\r\n";
  ASSERT_EQ(::write(fds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  std::string temporary;
  for (int i = 0; i < 500 && temporary.empty(); ++i) {
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().filename().string().rfind(".OUT.TVA.", 0) == 0) temporary = e.path().string();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(temporary.empty());
  ::chmod(folder.c_str(), 0555);
  ::close(fds[1]);
  const RunResult r = Finish(pid);
  EXPECT_EQ(r.exitCode, EACCES) << r.err;
  EXPECT_NE(r.err.find("removing the temporary file " + temporary + " (left behind, emptied)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(std::filesystem::file_size(temporary), 0u);
  // The open made OUT.TVA, which cannot go either: said too.
  EXPECT_NE(r.err.find(" and " + out + " (left behind, empty)"), std::string::npos) << r.err;
  EXPECT_EQ(std::filesystem::file_size(out), 0u);
  ::chmod(folder.c_str(), 0755);
}

// A name that the open created is not left behind, empty, when the run
// fails; through a link to a new name neither.
TEST_F(ToolTest, FailedRunLeavesNoNewName) {
  ::mkdir(Path("indir").c_str(), 0755);
  std::filesystem::create_symlink("NEW2.TVA", Path("link.tva"));
  for (const char* name : {"NEW.TVA", "link.tva"}) {
    SCOPED_TRACE(name);
    const RunResult r = Run({"-q", "-o", Path(name), Path("indir")});
    EXPECT_EQ(r.exitCode, EISDIR);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"indir", "link.tva"}));
  }
}

// Refused before the input is read: a name too long for its folder, a
// path too long, and a name that is a folder.
TEST_F(ToolTest, NamesRefusedBeforeTheInputIsRead) {
  ::mkdir(Path("D.TVA").c_str(), 0755);
  struct Case {
    std::string output;
    int error;
  };
  const Case cases[] = {
      {Path(std::string(256, 'n')), ENAMETOOLONG},
      {dir_ + std::string(PATH_MAX, '/') + "x.tva", ENAMETOOLONG},
      {Path("D.TVA"), EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output.substr(0, 60));
    // The input is a pipe that nobody writes: a refusal that waited for
    // the conversion would never come.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = Start({"-q", "-o", c.output}, "", fds[0]);
    ::close(fds[0]);
    const RunResult r = Finish(pid);
    ::close(fds[1]);
    EXPECT_EQ(r.exitCode, c.error) << r.err;
    EXPECT_NE(r.err.find(std::strerror(c.error)), std::string::npos) << r.err;
    EXPECT_EQ(Entries(), std::vector<std::string>{"D.TVA"});
  }
}

TEST_F(ToolTest, MissingInputCreatesNoOutput) {
  const RunResult r = Run({"-q", "-o", Path("out.tva"), Path("missing.txt")});
  EXPECT_EQ(r.exitCode, ENOENT);
  EXPECT_EQ(r.err,
            "refshift-convert: opening " + Path("missing.txt") + ": No such file or directory\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_F(ToolTest, OutputThatCannotBeCreated) {
  std::ofstream(Path("file")) << "x";
  const std::string out = Path("file") + "/out.tva";
  const RunResult r = Run({"-q", "-o", out, kSamples + "/MIXED.TXT"});
  EXPECT_EQ(r.exitCode, ENOTDIR);
  EXPECT_EQ(r.err, "refshift-convert: creating " + out + " in the directory " + Path("file") +
                       ": Not a directory\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"file"});
}

TEST_F(ToolTest, UnwritableDirectory) {
  ::chmod(dir_.c_str(), 0755);
  const std::string dir = Path("ro");
  ::mkdir(dir.c_str(), 0555);
  const std::string out = dir + "/refshift_convert_test.tva";
  asNobody_ = true;
  const RunResult r = Run({"-q", "-o", out, ReachableByOtherUsers(kSamples + "/MIXED.TXT")});
  EXPECT_EQ(r.exitCode, EACCES);
  EXPECT_EQ(r.err, "refshift-convert: creating " + out + " in the directory " + dir +
                       ": Permission denied\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"ro"});
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// Another user's file that may be written, in a directory with the sticky
// bit (as in /tmp): the rename at the end could not replace it, so it is
// refused before anything is converted, and left as it was.
TEST_F(ToolTest, AnotherUsersFileInAStickyDirectoryIsRefusedAtOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  ::chmod(dir_.c_str(), 0755);
  const std::string dir = Path("sticky");
  ::mkdir(dir.c_str(), 0777);
  ::chmod(dir.c_str(), 01777);
  const std::string out = dir + "/OUT.TVA";
  std::ofstream(out) << "old";
  ::chmod(out.c_str(), 0666);
  asNobody_ = true;
  const RunResult r = Run({"-q", "-o", out, ReachableByOtherUsers(kSamples + "/MIXED.TXT")});
  EXPECT_EQ(r.exitCode, EPERM);
  EXPECT_EQ(r.err, "refshift-convert: replacing " + out +
                       ", another user's file in a directory with the sticky bit: Operation not "
                       "permitted\n");
  EXPECT_EQ(ReadAll(out), "old");
  // No temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(ToolTest, FullDevice) {
  const RunResult r = Run({"-q", "-o", "/dev/full", kSamples + "/CARDIO.TXT"});
  EXPECT_EQ(r.exitCode, ENOSPC);
  EXPECT_EQ(r.err, "refshift-convert: writing /dev/full: No space left on device\n");
}

TEST_F(ToolTest, FailedRunKeepsTheOldOutputAndLeavesNoTemporaryFile) {
  std::ofstream(Path("OUT.TVA")) << "old";
  ::mkdir(Path("indir").c_str(), 0755);
  const RunResult r = Run({"-q", "-o", Path("OUT.TVA"), Path("indir")});
  EXPECT_EQ(r.exitCode, EISDIR);
  EXPECT_EQ(r.err, "refshift-convert: reading " + Path("indir") + ": Is a directory\n");
  EXPECT_EQ(ReadAll(Path("OUT.TVA")), "old");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"OUT.TVA", "indir"}));
}

TEST_F(ToolTest, SuccessfulRunReplacesTheOldOutput) {
  std::ofstream(Path("OUT.TVA")) << "old";
  ::chmod(Path("OUT.TVA").c_str(), 0640);
  const RunResult r = Run({"-q", "-o", Path("OUT.TVA"), kSamples + "/MIXED.TXT"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadAll(Path("OUT.TVA")), ConvertInProcess(kSamples + "/MIXED.TXT", "", Path("x")));
  struct stat info;
  ASSERT_EQ(::stat(Path("OUT.TVA").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// The import file the tool creates has the usual permission bits less the
// user's umask, and a replaced one keeps its own.
TEST_F(ToolTest, NewImportFileModeFollowsTheUmask) {
  for (const auto& [mask, expected] : {std::pair{022, 0644u}, std::pair{077, 0600u}}) {
    std::filesystem::remove(Path("NEW.TVA"));
    umask_ = mask;
    const RunResult r = Run({"-q", "-o", Path("NEW.TVA"), kSamples + "/MIXED.TXT"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat info;
    ASSERT_EQ(::stat(Path("NEW.TVA").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, expected) << "umask " << std::oct << mask;
  }
  std::ofstream(Path("OLD.TVA")) << "old";
  ::chmod(Path("OLD.TVA").c_str(), 0644);
  umask_ = 077;
  EXPECT_EQ(Run({"-q", "-o", Path("OLD.TVA"), kSamples + "/MIXED.TXT"}).exitCode, 0);
  struct stat info;
  ASSERT_EQ(::stat(Path("OLD.TVA").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// Every terminating signal, while the tool waits in a read of its input:
// the temporary file goes, the earlier output stays, one line tells what
// happened and the exit code is 128 + the signal. A crash signal takes its
// default action after the same clean-up.
TEST_F(ToolTest, EverySignalEndsCleanly) {
  std::vector<int> signals(TerminatingSignals().begin(), TerminatingSignals().end());
  for (int sig : {SIGSEGV, SIGABRT}) signals.push_back(sig);
  const std::string earlier = "**\r\nT1: earlier\r\n**\r\n";
  for (int sig : signals) {
    SCOPED_TRACE(SignalName(sig));
    { std::ofstream(Path("OUT.TVA"), std::ios::binary) << earlier; }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = Start({"-q", "-o", Path("OUT.TVA")}, "", fds[0]);
    ::close(fds[0]);
    const std::string lines = "TI  - A title\r\n\r\n";
    ASSERT_EQ(::write(fds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    EXPECT_TRUE(TemporaryFileAppears());
    ::kill(pid, sig);
    const RunResult r = Finish(pid);
    ::close(fds[1]);
    const bool crash = sig == SIGSEGV || sig == SIGABRT;
    EXPECT_EQ(r.exitCode, crash ? -1 : 128 + sig);
    EXPECT_EQ(r.signal, crash ? sig : 0);
    EXPECT_EQ(r.err, std::string("refshift-convert: ended by ") + SignalName(sig) + "; " +
                         Path("OUT.TVA") + " was not written\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"OUT.TVA"});
    EXPECT_EQ(ReadAll(Path("OUT.TVA")), earlier);
  }
}

// SIGPIPE and SIGXFSZ do not end the tool; the writes they stand for fail
// with EPIPE and EFBIG and are reported as write errors.
TEST_F(ToolTest, PipeAndFileSizeAreWriteErrors) {
  {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);  // the tool holds no write end
    const pid_t pid = Start({"-q", "-o", Path("OUT.TVA")}, "", fds[0]);
    ::close(fds[0]);
    EXPECT_TRUE(TemporaryFileAppears());
    ::kill(pid, SIGPIPE);
    ::kill(pid, SIGXFSZ);
    ::close(fds[1]);
    const RunResult r = Finish(pid);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadAll(Path("OUT.TVA")), "**\r\n");
    std::filesystem::remove(Path("OUT.TVA"));
  }
  {
    // The standard output a pipe whose reader has gone.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::close(out[0]);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      const int err = ::open(Path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      const std::string input = kSamples + "/MIXED.TXT";
      ::execl(kTool.c_str(), kTool.c_str(), "-q", input.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    const RunResult r = Finish(pid);
    EXPECT_EQ(r.exitCode, EPIPE);
    EXPECT_NE(r.err.find("Broken pipe"), std::string::npos) << r.err;
  }
  {
    // A file-size limit that the import file would pass.
    limitFileSize_ = 100;
    const RunResult r = Run({"-q", "-o", Path("OUT.TVA"), kSamples + "/MIXED.TXT"});
    limitFileSize_ = -1;
    EXPECT_EQ(r.exitCode, EFBIG);
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(Entries(), std::vector<std::string>{});
  }
}

// Closed standard descriptors are opened on /dev/null first: the temporary
// file never becomes the standard input, output or error. A closed standard
// input is never read, nor a closed standard output written, as if they
// were /dev/null: that is refused with EBADF, and an earlier import file
// stays as it was.
TEST_F(ToolTest, ClosedStandardDescriptors) {
  struct Case {
    int closed;
    std::vector<std::string> args;
    int exitCode;
    std::string message;  // on the standard error, when it fails
    std::string output;   // what OUT.TVA holds then
  };
  const std::string mixed = kSamples + "/MIXED.TXT";
  const std::string converted = ConvertInProcess(mixed, "", Path("x"));
  std::filesystem::remove(Path("x"));
  const std::string earlier = "earlier";
  const Case cases[] = {
      {0, {"-q", "-o", Path("OUT.TVA")}, EBADF, "reading the standard input", earlier},
      {0, {"-q", "-o", Path("OUT.TVA"), mixed}, 0, "", converted},
      {1, {"-o", Path("OUT.TVA"), mixed}, 0, "", converted},
      {1, {"-q", mixed}, EBADF, "writing the standard output", earlier},
      {1, {"-q", "-o", "-", mixed}, EBADF, "writing the standard output", earlier},
      {2, {"-o", Path("OUT.TVA"), mixed}, 0, "", converted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " with " + std::to_string(c.closed) +
                 " closed");
    std::ofstream(Path("OUT.TVA"), std::ios::binary) << earlier;
    closed_ = c.closed;
    const RunResult r = Run(c.args);
    closed_ = -1;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode != 0) {
      EXPECT_EQ(r.err, "refshift-convert: " + c.message + ": " + std::strerror(EBADF) + "\n");
    }
    EXPECT_EQ(ReadAll(Path("OUT.TVA")), c.output);
    EXPECT_EQ(Entries(), std::vector<std::string>{"OUT.TVA"});
    std::filesystem::remove(Path("OUT.TVA"));
  }
}

}  // namespace
}  // namespace refshift
