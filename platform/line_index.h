// The lines of a text file for a viewer, without holding the file: where
// each line starts, found by reading the file a piece at a time with the
// text reader's line-end scan, and the text of a line read back from the
// file when it is shown. The index takes four bytes a line.
//
// Lines end as the text reader ends them: at a carriage return, a line feed,
// or both in that order; a Ctrl-Z ends the text. A line is shown as its first
// 255 characters, decoded into CP437 when it is UTF-8 beyond ASCII.
//
// The file may change while it is viewed: a line is read from where the
// index says it is, from what the file holds there now, and never from past
// the file's current end. Changed tells whether the file was truncated,
// rewritten, replaced or grown since it was indexed, and starts the index
// again (or, for a file that only grew, goes on with it).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_file.h"

namespace refshift {

class LineIndex {
 public:
  // Why the index is complete.
  enum class Stop {
    kNotYet,     // more of the file to index
    kEnd,        // the end of the file, or a Ctrl-Z
    kNoMemory,   // no memory for more line starts: the lines before stay
    kLineLimit,  // mostLines lines: the lines before stay
  };
  // The characters of a line that are shown.
  static constexpr std::size_t kShownChars = 255;

  LineIndex();
  ~LineIndex();
  LineIndex(const LineIndex&) = delete;
  LineIndex& operator=(const LineIndex&) = delete;

  // Opens a regular file and starts its index. On failure nothing changes:
  // the error has the errno of the failed open, or ESPIPE for anything but a
  // regular file.
  IoStatus Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }

  // Indexes the next piece of the file (one read). A read error throws an
  // IoError.
  void IndexMore();
  // Indexes until at least lines lines are known, the index is complete or
  // at most pieces reads were made.
  void IndexTo(std::int64_t lines, int pieces = 1 << 30);
  bool Complete() const { return stop_ != Stop::kNotYet; }
  Stop Stopped() const { return stop_; }

  // Lines known so far: those whose end was found, and the line after them
  // once a byte of it is indexed (shown as far as it is).
  std::int64_t Lines() const;
  // The longest known line in characters shown (at most 255).
  std::int32_t Longest() const { return longest_; }
  // How far the file is indexed, and its size when the index began.
  std::int64_t BytesIndexed() const { return offset_; }
  std::int64_t Size() const { return size_; }

  // Line n (from 1) as shown; empty for a line that is not known. The view
  // stays valid until the next call of Line. A read error throws an IoError.
  // The bytes are read from the file, a few lines at a time, and taken
  // from that read until the next IndexMore or Changed.
  std::string_view Line(std::int64_t n);

  // Whether the file is another, or changed its size or modification time,
  // since it was indexed. When it did, the index starts again, from the file
  // that the name now names (or goes on from where it ended when the file
  // only grew); the lines read back are read afresh in any case.
  bool Changed();

  // Lines at most; past them the index stops with kLineLimit.
  std::int64_t mostLines = 2147483647;

  // For tests: from then on, the index runs out of memory after that many
  // line starts in all (0: never).
  static void SimulateNoMemory(std::int64_t afterStarts);

 private:
  // The starts of the lines: for each block of lines a base, and for each
  // line its distance from the base; a block whose lines lie further apart
  // than 32 bits reach keeps whole offsets.
  static constexpr int kBlockShift = 12;
  static constexpr std::size_t kBlockLines = std::size_t{1} << kBlockShift;
  struct Block {
    std::uint64_t base = 0;
    std::unique_ptr<std::uint32_t[]> near;
    std::unique_ptr<std::uint64_t[]> far;
  };
  // Bytes read and indexed at a time.
  static constexpr std::size_t kPiece = 256 * 1024;
  // Bytes scanned for line ends at a time.
  static constexpr std::size_t kScanPiece = 16 * 1024;
  // Zeroed bytes before and after the read buffer, as the scan needs them.
  static constexpr std::size_t kFront = 64, kBack = 192;
  // Bytes of a line read back for its shown characters, and the line end.
  static constexpr std::size_t kLineBytes = 4 * (kShownChars + 1);
  // Bytes read back at a time for the lines shown.
  static constexpr std::size_t kCacheBytes = 64 * 1024;
  // The bytes before the end of what was indexed that tell a file that
  // grew from one that was rewritten.
  static constexpr std::size_t kTailBytes = 64;

  void Start();
  // Where the text known so far ends.
  std::uint64_t TextEnd() const;
  void AddStart(std::uint64_t start);
  std::uint64_t StartOf(std::size_t i) const;
  // Ends the index for that reason with the text ending at dataEnd.
  void Finish(Stop why, std::uint64_t dataEnd);
  // Counts the line that ends before next, of length bytes, in the longest.
  void CountLine(std::int64_t n, std::uint64_t length);
  // Up to size bytes of the file at offset, through the read-back buffer.
  std::string_view ReadBack(std::uint64_t offset, std::size_t size, bool backward);
  // pread until size bytes, the file's end or an error (thrown).
  std::size_t ReadAt(char* to, std::size_t size, std::uint64_t offset);
  void Remember();  // the size, time and identity of the file indexed
  // The last bytes of the text, read into tailRead_.
  std::string_view Tail();

  int fd_ = -1;
  std::string name_;
  std::vector<Block> blocks_;
  std::size_t starts_ = 0;
  std::int64_t complete_ = 0;  // lines whose end was found
  std::uint64_t lastStart_ = 0;
  std::uint64_t dataEnd_ = 0;  // where the text ends, once complete
  std::int32_t longest_ = 0;
  std::int64_t offset_ = 0;  // indexed up to here
  Stop stop_ = Stop::kNotYet;
  bool atFileEnd_ = false;  // the text ended where the file did
  std::unique_ptr<char[]> storage_;
  char* buffer_ = nullptr;
  std::unique_ptr<std::uint32_t[]> ends_;
  // The file as indexed.
  std::int64_t size_ = 0;
  std::int64_t mtimeNs_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string tail_;  // its bytes before dataEnd_ when complete
  // Bytes read back for the lines: cache_ holds the file's bytes from
  // cacheAt_ on.
  std::string cache_;
  std::uint64_t cacheAt_ = 0;
  bool cacheValid_ = false;
  char decoded_[kShownChars + 32] = {};
  char tailRead_[kTailBytes] = {};
  // Memory given back when the index runs out of it.
  static constexpr std::size_t kReserve = 256 * 1024;
  std::unique_ptr<char[]> reserve_;
};

}  // namespace refshift
