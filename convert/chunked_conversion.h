// The conversion of a regular file in chunks on several threads: the file is
// cut at places where a record may start, each chunk is converted on a
// thread of its own from the state between two records into a text in
// memory, and the texts are written in order. A chunk counts only when the
// run before it ended exactly between two records; any other is converted
// again, on from the real state, so that the import file and the counts are
// those of a run over the lines one after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "convert/conversion.h"
#include "convert/conversion_state.h"
#include "convert/input_kind.h"

namespace refshift {

// Converts the lines of state.Input from the state it holds, the first line
// being the first of the input when first is set (a run of a chunk after it
// starts between two records). A kind of input has one for all its chunks;
// one object serves run after run, on from where the last one ended.
class ChunkRunner {
 public:
  virtual ~ChunkRunner() = default;
  virtual RunEnd Run(ConversionState& state, bool first) = 0;
};

// What the chunked conversion needs of a kind of input.
struct ChunkedKind {
  // Whether a line (without its line end) is one after which a record
  // usually starts: a chunk starts after such a line where there is one.
  bool (*endsRecord)(std::string_view line);
  // A runner whose records go to state.
  std::unique_ptr<ChunkRunner> (*makeRunner)(ConversionState& state, InputKind kind);
  InputKind kind;
};

// The MEDLINE lines of ConvertMedlineRun, chunks starting after an empty line.
extern const ChunkedKind kMedlineChunks;

struct ChunkOptions {
  // Threads that convert chunks; 0 or 1: the input is converted one line
  // after another.
  unsigned threads = 0;
  // The bytes a chunk holds at least (unless the input ends first).
  std::size_t chunkBytes = std::size_t{1} << 19;
};

// How many threads convert chunks by default at most (more add little but
// memory and page faults), and at most at all.
inline constexpr unsigned kDefaultChunkThreads = 8;
inline constexpr unsigned kMaxChunkThreads = 16;

// The options for the conversion of state.Input: chunks on up to one thread
// a free processor (those that the load average leaves, kDefaultChunkThreads
// at most; REFSHIFT_THREADS in the environment sets the number, up to
// kMaxChunkThreads, 1 for none) when the
// input is a regular file that the reader opened, of a kind that is
// converted in chunks, and holds two chunks or more; otherwise none.
ChunkOptions DefaultChunkOptions(const ConversionState& state);

// ConvertLinesHooked for a MEDLINE input, in chunks (the input a regular
// file; at least two threads). State.Input is read by ranges of its own, at
// the file's offsets from its Offset on: the reader itself is left where it
// was. The hook is called with 1 before the first line, then after each
// chunk is written with the number of the next line (or with the last
// multiple of kHookEvery passed since the call before). Whatever the hook
// or the writing throws, and an error of a chunk when its turn comes, passes
// through with no thread left running and nothing written after the chunk
// before.
void ConvertInChunks(ConversionState& state, const ChunkOptions& options,
                     void (*hook)(void*, std::int64_t), void* context);
// The same for any kind.
void ConvertInChunks(ConversionState& state, const ChunkedKind& kind, const ChunkOptions& options,
                     void (*hook)(void*, std::int64_t), void* context);

}  // namespace refshift
