// The text reader, the MEDLINE parser and the record writer on any input:
// nothing may crash, the import file keeps its form (records of tagged lines
// of bounded length, CR LF line ends, a closing "**"), and the conversion
// loop, which parses most lines where the reader's index says they lie by
// their tag alone, writes what ReadLine and ParseLine write, which search
// every line for its markers, and so does the conversion in chunks on two
// threads: under both sets of rules, decoding UTF-8 or keeping the bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/chunked_conversion.h"
#include "convert/conversion.h"
#include "fuzz/import_file_check.h"
#include "platform/text_file.h"

namespace {

using namespace refshift;
using fuzz::CheckImportFile;
using fuzz::FileContent;
using fuzz::MemoryFile;

struct Run {
  std::string output;
  std::int64_t lines = 0;
  std::int64_t records = 0;
  std::int64_t shortened = 0;
};

bool AnyLine(std::string_view) { return true; }
const ChunkedKind kEveryLine{AnyLine, kMedlineChunks.makeRunner};

// How a conversion goes: the loop, line by line, or in chunks of chunkBytes
// (cut after empty lines, or at any line when anyLine is set).
struct Way {
  bool byLines = false;
  std::size_t chunkBytes = 0;  // 0: not in chunks
  bool anyLine = false;
};

// One conversion of the input in inFd.
Run Convert(int inFd, std::size_t buffer, Way way, bool lineFields, bool keepBytes) {
  const int outFd = memfd_create("out", 0);
  TextReader reader(buffer);
  TextWriter writer(buffer);
  if (!reader.Open("/proc/self/fd/" + std::to_string(inFd)).ok()) std::abort();
  writer.Attach(outFd, "out", false);
  ConversionState state;
  state.inputType = "MEDLINE";
  state.subjectText = "Fuzz";
  state.input = &reader;
  state.output = &writer;
  state.lineFields = lineFields;
  state.keepBytes = keepBytes;
  if (way.chunkBytes != 0) {
    const ChunkOptions options{.threads = 2, .chunkBytes = way.chunkBytes};
    ConvertInChunks(
        state, way.anyLine ? kEveryLine : kMedlineChunks, options, [](void*, std::int64_t) {},
        nullptr);
  } else if (way.byLines) {
    std::string line;
    while (!reader.AtEnd()) {
      ++state.lineCount;
      reader.ReadLine(line, kLineReadLimit);
      ParseLine(state, state.inputType.view(), line);
    }
  } else {
    ConvertLines(state, [](std::int64_t) {});
  }
  FinishImportFile(state);
  writer.Close();
  reader.Close();
  Run run{FileContent(outFd), state.lineCount, state.recordCount, state.shortenedCount};
  close(outFd);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks small buffers, so that lines and line ends straddle
  // refills, and the rules.
  const std::uint8_t pick = size > 0 ? data[0] : 0;
  const std::size_t buffer = 1 + pick % 64;
  const bool lineFields = (pick & 64) != 0;
  const bool keepBytes = (pick & 128) != 0;
  const int inFd = MemoryFile(data, size);
  const Run loop = Convert(inFd, buffer, {}, lineFields, keepBytes);
  CheckImportFile(loop.output);
  // The second byte picks the chunks' size and where they are cut.
  const std::uint8_t chunks = size > 1 ? data[1] : 0;
  const Way ways[] = {{.byLines = true},
                      {.chunkBytes = 1 + chunks % 64u, .anyLine = (chunks & 64) != 0}};
  for (const Way& way : ways) {
    const Run other = Convert(inFd, buffer, way, lineFields, keepBytes);
    if (loop.output != other.output || loop.lines != other.lines || loop.records != other.records ||
        loop.shortened != other.shortened)
      std::abort();
  }
  close(inFd);
  return 0;
}
