// The text reader, the MEDLINE parser and the record writer on any input:
// nothing may crash, and the import file keeps its form (records of tagged
// lines of bounded length, CR LF line ends, a closing "**").
#include <cstdint>
#include <string>

#include "convert/conversion.h"
#include "fuzz/import_file_check.h"
#include "platform/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace refshift;
  using namespace refshift::fuzz;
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

  CheckImportFile(FileContent(outFd));
  close(inFd);
  close(outFd);
  return 0;
}
