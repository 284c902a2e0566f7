// The text reader, the MEDLINE parser and the record writer on any input:
// nothing may crash, and the import file keeps its form (records of tagged
// lines of bounded length, CR LF line ends, a closing "**").
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/conversion.h"
#include "platform/text_file.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace refshift;
  // Small buffers, so that lines and line ends straddle refills.
  const std::size_t buffer = size > 0 ? 1 + data[0] % 64 : 16;
  const int inFd = MemoryFile(data, size);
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
  ConvertLines(state, [](std::int64_t) {});
  FinishImportFile(state);
  writer.Close();
  reader.Close();

  const off_t len = lseek(outFd, 0, SEEK_END);
  std::string out(static_cast<std::size_t>(len), '\0');
  if (pread(outFd, out.data(), out.size(), 0) != len) std::abort();
  CheckImportFile(out);
  close(inFd);
  close(outFd);
  return 0;
}
