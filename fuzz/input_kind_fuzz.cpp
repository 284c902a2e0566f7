// Detection of a download's kind on any start, and the conversion of the
// kind it finds: the kind a reader's first load tells is the one its bytes
// tell, detecting takes no line away from the conversion, and the import
// file of whatever kind keeps its form (or the reader gives up with a
// message).
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/citation_reader.h"
#include "convert/conversion.h"
#include "convert/input_kind.h"
#include "fuzz/import_file_check.h"
#include "platform/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace refshift;
  using namespace refshift::fuzz;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Detection whole = DetectInputKind(bytes, true);
  if (DetectInputKind(bytes, false).empty) std::abort();  // only a whole input is empty

  const int inFd = MemoryFile(data, size);
  const std::string path = "/proc/self/fd/" + std::to_string(inFd);
  TextReader first;  // its first load holds the whole of a short input
  if (!first.Open(path).ok()) std::abort();
  const Detection detected = DetectInputKind(first);
  if (size < kDetectBytes && (detected.kind != whole.kind || detected.empty != whole.empty))
    std::abort();

  first.Close();

  // The conversion of that kind, with small buffers so that lines straddle
  // loads and come in pieces, by a reader that has been detected on too.
  const std::size_t buffer = size > 0 ? 1 + data[0] % 64 : 16;
  TextReader reader(buffer);
  if (!reader.Open(path).ok()) std::abort();
  DetectInputKind(reader);
  const int outFd = memfd_create("out", 0);
  TextWriter writer(buffer);
  writer.Attach(outFd, "out", false);
  ConversionState state;
  state.inputType = InputKindName(detected.kind);
  state.subjectText = "Fuzz";
  state.input = &reader;
  state.output = &writer;
  bool refused = false;
  try {
    ConvertLines(state, [](std::int64_t) {});
  } catch (const InputFormatError& e) {
    refused = true;
    if (e.message.empty()) std::abort();
  }
  if (!refused) {
    FinishImportFile(state);
    writer.Close();
    CheckImportFile(FileContent(outFd));
  }
  reader.Close();
  close(inFd);
  close(outFd);
  return 0;
}
