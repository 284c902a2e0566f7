// The conversion of a file in chunks on several threads against the one that
// reads the lines one after another: the same import file and the same
// counts for every place the chunks can be cut at, and a hook that stops the
// run leaves no thread behind.

#include "convert/chunked_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "convert/citation_conversion.h"
#include "convert/conversion.h"
#include "convert/input_kind.h"
#include "convert/medline_parser.h"
#include "test_files.h"

namespace refshift {
namespace {

struct Config {
  const char* name;
  const char* subject;
  bool keepBytes;
  bool lineFields;
};

constexpr Config kConfigs[] = {
    {"today's rules", "", false, false},
    {"a subject", "Cardiology", false, false},
    {"the bytes kept", "", true, false},
    {"the older rules", "", false, true},
};

struct Converted {
  std::string text;
  std::int64_t lines = -1;
  std::int64_t records = -1;
  std::int64_t shortened = -1;
  bool operator==(const Converted&) const = default;
};

void PrintTo(const Converted& c, std::ostream* os) {
  *os << c.text.size() << " bytes, " << c.lines << " lines, " << c.records << " records, "
      << c.shortened << " shortened";
}

// Converts the file as the programs do (its start looked at first), in
// chunks when chunks is given, else one line after another.
Converted Convert(
    const std::string& path, const Config& config, const ChunkOptions* chunks,
    const ChunkedKind& kind = kMedlineChunks,
    void (*hook)(void*, std::int64_t) = [](void*, std::int64_t) {}, void* context = nullptr) {
  // The line-by-line loop, whatever the file's size.
  setenv("REFSHIFT_THREADS", "1", 1);
  Converted out;
  // Small loads, so that lines straddle them too.
  TextReader reader(4096);
  TextWriter writer;
  EXPECT_TRUE(reader.Open(path).ok()) << path;
  writer.WriteToMemory(&out.text);
  ConversionState state;
  state.inputType = InputKindName(kind.kind);
  state.subjectText = std::string_view(config.subject);
  state.keepBytes = config.keepBytes;
  state.lineFields = config.lineFields;
  state.input = &reader;
  state.output = &writer;
  state.inputHasText = !DetectConversionKind(reader).empty;
  try {
    if (chunks != nullptr) {
      ConvertInChunks(state, kind, *chunks, hook, context);
    } else {
      ConvertLinesHooked(state, hook, context);
    }
    FinishImportFile(state);
  } catch (...) {
    out.lines = state.lineCount;
    writer.Flush();
    throw;
  }
  writer.Close();
  out.lines = state.lineCount;
  out.records = state.recordCount;
  out.shortened = state.shortenedCount;
  return out;
}

// Chunks may start at every line start here: the run of a chunk after one
// that ended in a record is converted again, which the cuts after empty
// lines seldom need.
bool AnyLine(std::string_view) { return true; }

// Chunks of 1 to 64 bytes and a few larger ones, cut where the conversion of
// the kind cuts them and at any line start, on 2 or 3 threads, give what the
// lines one after another give.
void ExpectSameInChunks(const std::string& path, std::string_view label,
                        std::vector<std::size_t> sizes = {1, 2, 3, 5, 8, 13, 21, 34, 55, 64, 1000,
                                                          100000},
                        const ChunkedKind& kind = kMedlineChunks) {
  const ChunkedKind everyLine{AnyLine, kind.makeRunner, kind.kind};
  for (const Config& config : kConfigs) {
    const Converted expected = Convert(path, config, nullptr, kind);
    for (const std::size_t size : sizes) {
      for (const ChunkedKind* cut : {&kind, &everyLine}) {
        const unsigned threads = 2 + size % 2;
        const ChunkOptions options{.threads = threads, .chunkBytes = size};
        const Converted got = Convert(path, config, &options, *cut);
        ASSERT_EQ(got, expected) << label << ", " << config.name << ", chunks of " << size
                                 << " bytes" << (cut == &everyLine ? " at any line" : "") << ", "
                                 << threads << " threads";
      }
    }
  }
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string WithLineEnds(std::string_view lf, std::string_view end) {
  std::string out;
  for (const char c : lf) {
    if (c == '\n') {
      out += end;
    } else {
      out += c;
    }
  }
  return out;
}

TEST(ChunkedConversion, EverySampleGivesTheSameImportFile) {
  const std::filesystem::path samples = std::filesystem::path(REFSHIFT_SOURCE_DIR) / "samples";
  int files = 0;
  // Every sample as a MEDLINE download, the other kinds too: odd input.
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    const std::string path = entry.path().string();
    const std::string name = entry.path().filename().string();
    ExpectSameInChunks(path, name);
    // And as the kind it is, where that kind is converted in chunks.
    if (const ChunkedKind* kind = ChunkedKindOf(DetectFileKind(path).kind);
        kind != nullptr && kind->kind != InputKind::kMedline) {
      ExpectSameInChunks(path, name + " as its kind", {1, 2, 3, 5, 8, 13, 21, 34, 55, 64, 1000},
                         *kind);
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

// Random records of the kinds of whole lines read in chunks: records that
// lose their end line, blank lines inside and between records, fields that
// go on over lines, and lines outside records.
TEST(ChunkedConversion, RandomCitationsGiveTheSameImportFile) {
  TempDir dir("chunked_citations");
  struct Kind {
    InputKind kind;
    std::vector<const char*> lines;
  };
  const std::vector<Kind> kinds = {
      {InputKind::kRis,
       {"TY  - JOUR", "T1  - A title", "A1  - Smith, J.", "AU  - Doe, A.; Roe, B.",
        "AB  - An abstract", "that goes on", "KW  - heart", "JF  - J Test", "SP  - 4", "EP  - 9",
        "ER  - ", "ER  - ", "", "", "2. ", "N2  - Notes", "PY  - 2001"}},
      {InputKind::kWebOfScience,
       {"FN Clarivate Analytics Web of Science", "VR 1.0", "PT J", "AU Smith, J", "   Doe, A",
        "AF Smith, John", "TI A title", "   going on", "SO J TEST", "DE heart; lung",
        "AB An abstract", "BP 4", "EP 9", "AR 12", "ER", "ER", "", "EF", "xx odd"}},
      {InputKind::kEndnote,
       {"%0 Journal Article", "%A Smith, J.", "%T A title", "that goes on", "%J J Test", "%D 2001",
        "%K heart", "%X An abstract", "%P 4-9", "%U http://x", "%M 123", "", "", "", "odd text"}},
      // Entries that go on over blank lines and closing braces, nested
      // braces, quotes, bodies skipped, text between entries.
      {InputKind::kBibtex,
       {"@ARTICLE{Smith2001,",
        "author = {Smith, J. and M{\\\"u}ller, A. and others},",
        "title = {A {Nested {T}itle} of {\\'e}t{\\'e}}",
        "going on, }",
        "}",
        "}",
        ")",
        "",
        "",
        "journal = \"J {T}est\",",
        "year = 2001,",
        "month = mar,",
        "pages = {4--9},",
        "abstract = {An abstract",
        "that goes on},",
        "keywords = {heart; lung}}",
        "@comment{a } b}",
        "@preamble{\"x\" # \"y\"}",
        "text between entries",
        "@book(key, title = {T}, year = {2002})",
        "  } ",
        "@misc{k, title={x}}",
        "@"}},
      // The same with @string macros, which hold from where they are defined.
      {InputKind::kBibtex,
       {"@ARTICLE{Smith2001,", "author = {Smith, J.},", "title = {A {T}itle}", "}", "",
        "@string{jt = {J Macro}}", "journal = jt,", "year = 2001 # jt,", "@string(yr = \"2003\")",
        "@misc{k, year = yr, title = {x}}", "text between entries"}},
  };
  std::mt19937 random(18);
  for (const Kind& k : kinds) {
    for (int file = 0; file < 4; ++file) {
      std::string bytes;
      const int count = 30 + static_cast<int>(random() % 60);
      const char* const end = file % 2 == 0 ? "\n" : "\r\n";
      for (int i = 0; i < count; ++i) {
        bytes += k.lines[random() % k.lines.size()];
        bytes += end;
      }
      const auto path = dir / "in.txt";
      WriteFile(path, bytes);
      ExpectSameInChunks(path.string(),
                         std::string(InputKindName(k.kind)) + " file " + std::to_string(file),
                         {1, 2, 3, 5, 8, 13, 21, 34, 64}, *ChunkedKindOf(k.kind));
    }
  }
}

// BibTeX where its reader gets a line in pieces or meets the end: a value
// of one line longer than a load, a byte-order mark, an entry never closed,
// a file that ends inside a value, with no line end, or at a Ctrl-Z.
TEST(ChunkedConversion, TheHardBibtexCasesGiveTheSameImportFile) {
  TempDir dir("chunked_bibtex");
  const std::string entries =
      "@article{a,\n  title = {One},\n  author = {Smith, J.},\n  abstract = {" +
      std::string(9000, 'w') + " " + std::string(kLineReadLimit, 'x') +
      "},\n  year = 2001\n}\n\n@article{b,\n  title = {Two {\\\"o}},\n\n  abstract = "
      "{Across\n\n}\n}\n@article{c, title = {Never closed},\n@article{d, title={Four}}\n";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"line feeds", entries},
      {"carriage returns and line feeds", WithLineEnds(entries, "\r\n")},
      {"a byte-order mark", "\xEF\xBB\xBF" + entries},
      {"an end inside a value", entries + "@article{e, title = {Open"},
      {"no final line end", entries + "@article{e, title = {Five}}"},
      {"a Ctrl-Z", entries + "\x1A" + entries},
  };
  for (const auto& [name, bytes] : cases) {
    const auto path = dir / "in.bib";
    WriteFile(path, bytes);
    ExpectSameInChunks(path.string(), name, {1, 5, 21, 64, 1000, 5000},
                       *ChunkedKindOf(InputKind::kBibtex));
  }
}

// The places where a run one line after another differs from a fresh start:
// a record that an empty line does not end, the line ends of every kind, the
// first line, Ctrl-Z, and lines longer than the reader reads.
TEST(ChunkedConversion, TheHardCasesGiveTheSameImportFile) {
  TempDir dir("chunked");
  const std::string records =
      "PMID- 1\nTI  - A title\n      that goes on\nAU  - Smith J\nSO  - J Test 2001\n\n"
      "PMID- 2\nAB  - An abstract alone is no key field\n      and goes on\n\n\n"
      "AB  - A second abstract line\nTI  - The title comes after two empty lines\n\n"
      "   \nMH  - Heart\nMH  - Lung Diseases\nAU  - Doe A\n\n"
      "PMID- 3\nXX  - a tag dash AU  - elsewhere in the line\nTI  - Caf\xC3\xA9 \xE9t\xE9\n"
      "AB  - No Abstract Available\n      more\n\nSO  - Short\nx\nAU  - Roe B\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string longLine(kLineReadLimit + 100, 'w');
  const std::vector<Case> cases = {
      {"line feeds", records},
      {"carriage returns and line feeds", WithLineEnds(records, "\r\n")},
      {"carriage returns", WithLineEnds(records, "\r")},
      {"line feeds after carriage returns", WithLineEnds(records, "\n\r")},
      {"a byte-order mark", "\xEF\xBB\xBF" + records},
      {"a byte-order mark alone", "\xEF\xBB\xBF"},
      {"byte-order marks after empty lines",
       "TI  - One\n\n\xEF\xBB\xBFTI  - Two\n\n\xEF\xBB\xBF\n\nTI  - Three\n\n\xEF\xBB\xBF"},
      {"Ctrl-Z in the middle", records + "\x1A" + records},
      {"Ctrl-Z after an empty line", "TI  - One\n\n\x1A\nTI  - Two\n\n"},
      {"no line end at the end", records + "TI  - The last line"},
      {"an empty file", ""},
      {"empty lines only", "\n\n\r\n\r\r\n\n"},
      {"a long line at an empty line",
       "TI  - Before\n\n" + longLine + "\n\nTI  - After\n\n" + longLine + "\r\n\r\nTI  - End"},
      {"a long tagged line", "AU  - " + longLine + "\n\nTI  - Next\n\n"},
  };
  for (const Case& c : cases) {
    const auto path = dir / "in.txt";
    WriteFile(path, c.bytes);
    if (c.bytes.size() > 100000) {
      ExpectSameInChunks(path.string(), c.name, {1, 64, 1000000});
    } else {
      ExpectSameInChunks(path.string(), c.name);
    }
  }
}

// Random records of the lines that matter, with every kind of line end.
TEST(ChunkedConversion, RandomRecordsGiveTheSameImportFile) {
  TempDir dir("chunked_random");
  const char* const lines[] = {
      "PMID- 12345",
      "TI  - A title of some length that may wrap into the next field when it is long",
      "      continued title",
      "AU  - Smith J",
      "FAU - Smith, John",
      "AB  - An abstract text that is long enough to be carried on into the next field "
      "of the record",
      "      more abstract text follows here and goes on",
      "MH  - Heart Failure/therapy",
      "SO  - J Test. 2001;1(2):3-4.",
      "      source continued",
      "",
      "",
      "",
      " ",
      "ab",
      "XX  - a dash AB  - elsewhere",
      "TI  - \xC3\xA9t\xC3\xA9",
      "\xFF\xFE odd bytes",
  };
  const char* const ends[] = {"\n", "\r\n", "\r"};
  std::mt19937 random(21);
  for (int file = 0; file < 12; ++file) {
    std::string bytes;
    const int count = 20 + static_cast<int>(random() % 80);
    const bool mixed = file % 4 == 3;
    const char* const end = ends[file % 3];
    for (int i = 0; i < count; ++i) {
      bytes += lines[random() % std::size(lines)];
      bytes += mixed ? ends[random() % 3] : end;
    }
    const auto path = dir / "in.txt";
    WriteFile(path, bytes);
    ExpectSameInChunks(path.string(), "random file " + std::to_string(file));
  }
}

std::size_t ThreadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

// The threads of the process once those that were joined are gone: a joined
// thread may still be listed for a moment while the kernel ends it, so the
// count is read again for up to five seconds until it is no more than want.
std::size_t ThreadCountAfterJoins(std::size_t want) {
  std::size_t n = ThreadCount();
  for (int i = 0; i < 500 && n > want; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = ThreadCount();
  }
  return n;
}

std::string ManyRecords(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += "PMID- " + std::to_string(i) + "\nTI  - Title " + std::to_string(i) +
             "\nAU  - Author A\nSO  - Source\n\n";
  }
  return bytes;
}

TEST(ChunkedConversion, TheHookSeesTheLinesWrittenSoFar) {
  TempDir dir("chunked_hook");
  const auto path = dir / "in.txt";
  WriteFile(path, ManyRecords(3000));
  const Converted expected = Convert(path.string(), kConfigs[0], nullptr);
  std::vector<std::int64_t> calls;
  const ChunkOptions options{.threads = 4, .chunkBytes = 1000};
  const Converted got = Convert(
      path.string(), kConfigs[0], &options, kMedlineChunks,
      [](void* c, std::int64_t n) { static_cast<std::vector<std::int64_t>*>(c)->push_back(n); },
      &calls);
  EXPECT_EQ(got, expected);
  ASSERT_GT(calls.size(), 10u);
  EXPECT_EQ(calls.front(), 1);
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_GT(calls[i], calls[i - 1]);
  EXPECT_LE(calls.back(), expected.lines + 1);
  // The multiples of kHookEvery are not skipped by much: each chunk passes
  // at most one of them here.
  EXPECT_NE(std::find(calls.begin(), calls.end(), kHookEvery), calls.end());
}

struct Stop {};

TEST(ChunkedConversion, AHookThatThrowsStopsEveryThread) {
  TempDir dir("chunked_stop");
  const auto path = dir / "in.txt";
  WriteFile(path, ManyRecords(3000));
  // Counted after a thread has been made and joined, as a sanitizer starts a
  // thread of its own with the first one; the fewest in a fifth of a second,
  // as a joined thread may still be listed while it ends.
  const Converted whole = Convert(path.string(), kConfigs[0], nullptr);
  std::thread([] {}).join();
  std::size_t threadsBefore = ThreadCount();
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    threadsBefore = std::min(threadsBefore, ThreadCount());
  }
  for (const int stopAt : {1, 2, 5}) {
    struct Count {
      int calls = 0;
      int stopAt;
    } count{0, stopAt};
    const ChunkOptions options{.threads = 4, .chunkBytes = 500};
    std::string written;
    bool stopped = false;
    try {
      Convert(
          path.string(), kConfigs[0], &options, kMedlineChunks,
          [](void* c, std::int64_t) {
            auto& k = *static_cast<Count*>(c);
            if (++k.calls == k.stopAt) throw Stop{};
          },
          &count);
    } catch (const Stop&) {
      stopped = true;
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(ThreadCountAfterJoins(threadsBefore), threadsBefore) << "stopped at call " << stopAt;
  }
  // What was written before the stop is the start of the import file.
  ConversionInput reader;
  TextWriter writer;
  std::string text;
  ASSERT_TRUE(reader.Open(path.string()).ok());
  writer.WriteToMemory(&text);
  ConversionState state;
  state.inputType = kMedlineInputType;
  state.input = &reader;
  state.output = &writer;
  const ChunkOptions options{.threads = 4, .chunkBytes = 500};
  int calls = 0;
  EXPECT_THROW(ConvertInChunks(
                   state, options,
                   [](void* c, std::int64_t) {
                     if (++*static_cast<int*>(c) == 4) throw Stop{};
                   },
                   &calls),
               Stop);
  writer.Flush();
  EXPECT_FALSE(text.empty());
  EXPECT_LT(text.size(), whole.text.size());
  EXPECT_EQ(whole.text.substr(0, text.size()), text);
  EXPECT_LT(state.lineCount, whole.lines);
  EXPECT_EQ(ThreadCountAfterJoins(threadsBefore), threadsBefore);
}

// A file that is cut short under the run is read as far as it goes.
TEST(ChunkedConversion, AFileCutShortWhileConvertedIsNoCrash) {
  TempDir dir("chunked_cut");
  const auto path = dir / "in.txt";
  const std::string bytes = ManyRecords(3000);
  WriteFile(path, bytes);
  struct Cut {
    std::string path;
    std::size_t size;
  } cut{path.string(), bytes.size() / 3};
  const ChunkOptions options{.threads = 3, .chunkBytes = 2000};
  const Converted got = Convert(
      path.string(), kConfigs[0], &options, kMedlineChunks,
      [](void* c, std::int64_t) {
        auto& k = *static_cast<Cut*>(c);
        std::filesystem::resize_file(k.path, k.size);
      },
      &cut);
  EXPECT_GT(got.lines, 0);
  EXPECT_LE(got.records, 3000);
}

// The programs' loop takes chunks for a file of two chunks or more unless
// REFSHIFT_THREADS says 1, and writes the same either way.
TEST(ChunkedConversion, TheLoopOfTheProgramsConvertsLargeFilesInChunks) {
  TempDir dir("chunked_loop");
  const auto path = dir / "in.txt";
  const std::string bytes = ManyRecords(60000);
  ASSERT_GT(bytes.size(), 2 * ChunkOptions{}.chunkBytes);
  WriteFile(path, bytes);
  auto run = [&path](const char* threads) {
    setenv("REFSHIFT_THREADS", threads, 1);
    ConversionInput reader;
    TextWriter writer;
    Converted out;
    EXPECT_TRUE(reader.Open(path.string()).ok());
    writer.WriteToMemory(&out.text);
    ConversionState state;
    state.inputType = kMedlineInputType;
    state.input = &reader;
    state.output = &writer;
    EXPECT_EQ(DefaultChunkOptions(state).threads, std::string_view(threads) == "1" ? 0u : 4u);
    ConvertLines(state);
    writer.Close();
    out.lines = state.lineCount;
    out.records = state.recordCount;
    out.shortened = state.shortenedCount;
    unsetenv("REFSHIFT_THREADS");
    return out;
  };
  const Converted one = run("1");
  EXPECT_EQ(one.records, 60000);
  EXPECT_EQ(run("4"), one);
}

}  // namespace
}  // namespace refshift
