// The text reader, the MEDLINE parser and the record writer on any input:
// nothing may crash, the import file keeps its form (records of tagged lines
// of bounded length, CR LF line ends, a closing "**"), and the conversion
// loop, which parses most lines where the reader's index says they lie by
// their tag alone, writes what ReadLine and ParseLine write, which search
// every line for its markers: under both sets of rules, decoding UTF-8 or
// keeping the bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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

// One conversion of the input in inFd, by the loop or line by line.
Run Convert(int inFd, std::size_t buffer, bool byLines, bool lineFields, bool keepBytes) {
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
  if (byLines) {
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
  const Run loop = Convert(inFd, buffer, false, lineFields, keepBytes);
  CheckImportFile(loop.output);
  const Run lines = Convert(inFd, buffer, true, lineFields, keepBytes);
  if (loop.output != lines.output || loop.lines != lines.lines || loop.records != lines.records ||
      loop.shortened != lines.shortened)
    std::abort();
  close(inFd);
  return 0;
}
