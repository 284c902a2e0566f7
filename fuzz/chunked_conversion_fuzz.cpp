// The conversion in chunks on two threads of a download of each kind that is
// converted so (MEDLINE, RIS, Web of Science, EndNote) on any input: the
// import file and the counts are those of the conversion one line after
// another, for chunks of 1 to 64 bytes cut where the kind cuts them or at any
// line start.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/chunked_conversion.h"
#include "convert/citation_conversion.h"
#include "convert/conversion.h"
#include "fuzz/import_file_check.h"
#include "platform/text_file.h"

namespace {

using namespace refshift;

struct Run {
  std::string output;
  std::int64_t lines = 0;
  std::int64_t records = 0;
  std::int64_t shortened = 0;
  bool operator==(const Run&) const = default;
};

bool AnyLine(std::string_view) { return true; }

// One conversion of the input in inFd as kind, in chunks when chunks is
// given.
Run Convert(int inFd, const ChunkedKind& kind, const ChunkedKind* chunks, std::size_t chunkBytes) {
  TextReader reader(4096);
  std::string text;
  TextWriter writer;
  if (!reader.Open("/proc/self/fd/" + std::to_string(inFd)).ok()) std::abort();
  writer.WriteToMemory(&text);
  ConversionState state;
  state.inputType = InputKindName(kind.kind);
  state.subjectText = "Fuzz";
  state.input = &reader;
  state.output = &writer;
  if (chunks != nullptr) {
    const ChunkOptions options{.threads = 2, .chunkBytes = chunkBytes};
    ConvertInChunks(
        state, *chunks, options, [](void*, std::int64_t) {}, nullptr);
  } else {
    ConvertLinesHooked(
        state, [](void*, std::int64_t) {}, nullptr);
  }
  FinishImportFile(state);
  writer.Close();
  reader.Close();
  return {text, state.lineCount, state.recordCount, state.shortenedCount};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One thread for the conversion one line after another, whatever the size.
  setenv("REFSHIFT_THREADS", "1", 1);
  // The first byte picks the kind, the chunks' size and where they are cut.
  const std::uint8_t pick = size > 0 ? data[0] : 0;
  static constexpr InputKind kKinds[] = {InputKind::kMedline, InputKind::kRis,
                                         InputKind::kWebOfScience, InputKind::kEndnote};
  const ChunkedKind& kind = *ChunkedKindOf(kKinds[pick % 4]);
  const ChunkedKind everyLine{AnyLine, kind.makeRunner, kind.kind};
  const std::size_t chunkBytes = 1 + (pick >> 2) % 32 * 2;
  const int inFd = fuzz::MemoryFile(data, size);
  try {
    const Run lines = Convert(inFd, kind, nullptr, 0);
    fuzz::CheckImportFile(lines.output);
    for (const ChunkedKind* cut : {&kind, &everyLine}) {
      if (!(Convert(inFd, kind, cut, chunkBytes) == lines)) std::abort();
    }
  } catch (const InputFormatError&) {
    // None of these kinds gives up on an input.
    std::abort();
  }
  close(inFd);
  return 0;
}
