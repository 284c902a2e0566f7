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
#include "platform/text_file.h"

namespace {

using namespace refshift;

int MemoryFile(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("fuzz", 0);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

void CheckImportFile(std::string_view out) {
  std::size_t pos = 0;
  std::string_view last;
  while (pos < out.size()) {
    const std::size_t end = out.find("\r\n", pos);
    if (end == std::string_view::npos) std::abort();  // every line ends in CR LF
    const std::string_view line = out.substr(pos, end - pos);
    if (line != "**") {
      if (line.size() < 4 || line.size() > 4 + 255 || line[2] != ':' || line[3] != ' ')
        std::abort();
    }
    last = line;
    pos = end + 2;
  }
  if (last != "**") std::abort();
}

struct Run {
  std::string output;
  std::int64_t lines = 0;
  std::int64_t records = 0;
  std::int64_t shortened = 0;
};

std::string ReadBack(int fd) {
  const off_t len = lseek(fd, 0, SEEK_END);
  std::string out(static_cast<std::size_t>(len), '\0');
  if (pread(fd, out.data(), out.size(), 0) != len) std::abort();
  return out;
}

// One conversion of the input in inFd, by the loop or line by line.
Run Convert(int inFd, std::size_t buffer, bool byLines, bool lineFields, bool keepBytes) {
  const int outFd = memfd_create("out", 0);
  TextReader reader(buffer);
  TextWriter writer(buffer);
  if (reader.Open("/proc/self/fd/" + std::to_string(inFd)) != 0) std::abort();
  writer.Attach(outFd, "out", false);
  ConversionState state;
  state.InputType = "MEDLINE";
  state.SubjectText = "Fuzz";
  state.Input = &reader;
  state.Output = &writer;
  state.LineFields = lineFields;
  state.KeepBytes = keepBytes;
  if (byLines) {
    std::string line;
    while (!reader.AtEnd()) {
      ++state.LineCount;
      reader.ReadLine(line, kLineReadLimit);
      ParseLine(state, state.InputType.view(), line);
    }
  } else {
    ConvertLines(state, [](std::int64_t) {});
  }
  FinishImportFile(state);
  writer.Close();
  reader.Close();
  Run run{ReadBack(outFd), state.LineCount, state.RecordCount, state.ShortenedCount};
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
