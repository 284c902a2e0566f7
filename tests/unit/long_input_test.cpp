// Every kind of download through refshift-convert with one line of a
// gigabyte, streamed from the test through a pipe while the tool runs under
// a limit on its address space: the tool keeps what the fields take, reads
// on past the line, and its memory stays flat. And broken input: a message,
// and no import file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "sanitizer_build.h"
#include "test_files.h"

namespace refshift {
namespace {

const std::string kTool = std::string(REFSHIFT_BINARY_DIR) + "/refshift-convert";

constexpr std::size_t kLongLine = std::size_t{1} << 30;
// What the tool may take of address space and of memory, whatever its input.
constexpr rlim_t kAddressSpace = rlim_t{512} << 20;
constexpr long kMaxResidentKib = 64 * 1024;

struct Kind {
  const char* word;    // for --from
  const char* before;  // up to the long line
  const char* after;   // from its end on
  // MEDLINE reads the first 255 characters of a line: its abstract takes a
  // few fields. The other kinds read a line whole.
  bool fillsAbstract = true;
};
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.word; }

// A download whose abstract is one line of a gigabyte, followed by the
// title.
const Kind kKinds[] = {
    {"medline", "PMID- 1\r\nAB  - ", "\r\nTI  - After the long line\r\n\r\n", false},
    {"ris", "TY  - JOUR\r\nAB  - ", "\r\nTI  - After the long line\r\nER  - \r\n"},
    {"wos", "FN Clarivate Analytics Web of Science\r\nVR 1.0\r\nPT J\r\nAB ",
     "\r\nTI After the long line\r\nER\r\n\r\nEF\r\n"},
    {"endnote", "%0 Journal Article\r\n%X ", "\r\n%T After the long line\r\n"},
    {"bibtex", "@article{k,\r\n  abstract = {", "},\r\n  title = {After the long line}\r\n}\r\n"},
    {"pubmed-xml",
     "<?xml version=\"1.0\"?>\n<PubmedArticleSet><PubmedArticle><MedlineCitation><Article>"
     "<Abstract><AbstractText>",
     "</AbstractText></Abstract><ArticleTitle>After the long line</ArticleTitle></Article>"
     "</MedlineCitation></PubmedArticle></PubmedArticleSet>\n"},
};

struct ToolRun {
  int status = -1;
  long maxResidentKib = 0;
};

// Runs the tool on what write(fd) puts into its standard input, with
// arguments args, under the address-space limit (but in a build under a
// sanitizer, whose shadow memory takes the address space).
template <typename Writer>
ToolRun RunTool(const std::vector<std::string>& args, Writer write) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[0], 0);
    close(fds[0]);
    close(fds[1]);
#ifndef REFSHIFT_SANITIZED
    const rlimit limit{kAddressSpace, kAddressSpace};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(120);
#endif
    std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kTool.c_str(), argv.data());
    _exit(121);
  }
  close(fds[0]);
  std::signal(SIGPIPE, SIG_IGN);
  write(fds[1]);
  close(fds[1]);
  ToolRun run;
  rusage usage{};
  if (wait4(pid, &run.status, 0, &usage) != pid) return {};
  run.maxResidentKib = usage.ru_maxrss;
  return run;
}

bool WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class LongLineTest : public ::testing::TestWithParam<Kind> {};

TEST_P(LongLineTest, IsReadWithFlatMemory) {
#ifdef REFSHIFT_SANITIZED
  GTEST_SKIP() << "sanitizers need the address space";
#endif
  const Kind& kind = GetParam();
  TempDir dir(std::string("long_line_") + kind.word);
  const std::string out = (dir / "OUT.TVA").string();
  const ToolRun run = RunTool({"-q", "--from", kind.word, "-o", out, "-"}, [&kind](int fd) {
    // Words and blanks, as an abstract has them, a megabyte at a time.
    std::string chunk;
    while (chunk.size() < (std::size_t{1} << 20)) chunk += "forest fire habitat ";
    chunk.resize(std::size_t{1} << 20);
    bool ok = WriteAllTo(fd, kind.before);
    for (std::size_t sent = 0; ok && sent < kLongLine; sent += chunk.size())
      ok = WriteAllTo(fd, chunk);
    if (ok) WriteAllTo(fd, kind.after);
  });
  ASSERT_TRUE(WIFEXITED(run.status)) << kind.word << ": status " << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << kind.word;
  EXPECT_LT(run.maxResidentKib, kMaxResidentKib) << kind.word;
  const std::string tva = ReadAll(out);
  EXPECT_NE(tva.find("\r\nT1: After the long line\r\n"), std::string::npos) << kind.word;
  EXPECT_NE(tva.find("\r\nN1: forest fire habitat forest"), std::string::npos) << kind.word;
  if (kind.fillsAbstract) {
    EXPECT_NE(tva.find("\r\nN0: "), std::string::npos) << kind.word;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, LongLineTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           std::string name = info.param.word;
                           std::erase(name, '-');
                           return name;
                         });

TEST(BrokenInputTest, GivesAMessageAndNoImportFile) {
  struct Case {
    const char* word;
    std::string input;
    const char* message;
  } cases[] = {
      {"pubmed-xml", "<PubmedArticleSet><PubmedArticle><MedlineCitation><Article>",
       "not well formed"},
      {"pubmed-xml", "<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]><PubmedArticleSet>&e;",
       "declares entities"},
      {"pubmed-xml", std::string("<PubmedArticleSet>\0</PubmedArticleSet>", 38), "not well formed"},
  };
  for (const Case& c : cases) {
    TempDir dir("broken_input");
    const std::string out = (dir / "OUT.TVA").string();
    const std::string err = (dir / "err").string();
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errFd, 0);
    const int saved = dup(2);
    dup2(errFd, 2);  // the child's standard error
    const ToolRun run = RunTool({"-q", "--from", c.word, "-o", out, "-"},
                                [&c](int fd) { WriteAllTo(fd, c.input); });
    dup2(saved, 2);
    close(saved);
    close(errFd);
    ASSERT_TRUE(WIFEXITED(run.status)) << c.message;
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << c.message;
    const std::string said = ReadAll(err);
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_NE(said.find("nothing was written"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
  }
}

}  // namespace
}  // namespace refshift
