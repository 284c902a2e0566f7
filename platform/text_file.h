// DOS text files, read and written line by line.
//
// Reading: a line ends at a carriage return (13), a line feed (10) right after
// it belongs to the line end, and a bare line feed ends a line as well (for
// files that came from systems with other line ends). Ctrl-Z (26) ends the
// input: reading stops in front of it and it is never consumed. Writing:
// every line gets carriage return and line feed. Bytes pass through unchanged
// in both directions.
//
// Every failure of the operating system (read, write, close) throws an
// IoError; the callers decide how to report it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/io_result.h"

namespace refshift {

// Owner of a buffer from AllocateIoBuffer.
struct FreeDeleter {
  void operator()(char* p) const;
};

// A byte pattern that the reader's line index looks for while it finds the
// line ends: the mark character right after two lead characters, except a
// mark that stands at the skipped column of its line (columns count from 1).
struct LineMark {
  char mark = 0;
  char lead = 0;
  int skippedColumn = 0;  // 3 to 8
};

// The line ends of buf[from, to) as the reader's index finds them: the
// positions of every carriage return, line feed and Ctrl-Z but the carriage
// returns right before a line feed, in order, written to out (room for
// (to - from) + 64 entries; each entry is a position, to be taken with
// TextReader::kStopAt), and their number. from is a multiple of 64, and so is
// to unless it is end, the end of the data. buf has 8 zeroed bytes before it
// and 128 readable bytes from end on, of which the first is no line feed.
std::size_t FindLineEnds(const char* buf, std::size_t from, std::size_t to, std::size_t end,
                         std::uint32_t* out);

class TextReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 256 * 1024;
  static constexpr char kEndOfFile = 26;  // Ctrl-Z

  explicit TextReader(std::size_t bufferSize = kDefaultBufferSize);
  ~TextReader();  // closes the file without reporting errors
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens a file for reading. On failure (the error says "opening" and the
  // path) nothing changes: a file that was open stays open. A file that was
  // open before a successful open is closed first.
  IoStatus Open(const std::string& path);
  // Reads the standard input (descriptor 0), which Close leaves open.
  void OpenStandardInput();
  // Whether a regular file is read ahead on a second thread: the next part of
  // the file is read while the lines before it are handled, so that the time
  // the kernel takes to copy it is not waited for. Lines, errors and their
  // order are the same. Off at first; set it before the first read of a
  // file (the thread, once started, reads until the file is closed).
  void ReadAhead(bool on) { readAhead_ = on; }
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }
  // The descriptor read from; -1 when no file is open.
  int Descriptor() const { return fd_; }
  // Whether the file that Open opened is a regular file (the standard input
  // never counts as one), whose bytes can be read at any offset.
  bool IsRegularFile() const { return regular_; }
  // How many bytes of the file are taken as lines so far (or, for a range,
  // where in the file the next unread byte is).
  std::uint64_t Offset() const { return loadOffset_ + pos_; }

  // Reads the bytes [from, to) of the regular file fd (which stays open and
  // is read at its offsets, not at the descriptor's position), to its end
  // when to is kNoRangeEnd, as the lines of an input of their own: the end
  // of the range is an end of the input (AtEnd), which RangeDone tells from
  // a Ctrl-Z or the file's end. Never read ahead. The reader's state is
  // that of a fresh open; name is what errors call the file. When *cancel
  // is set (by another thread), the next load fails with ECANCELED.
  static constexpr std::uint64_t kNoRangeEnd = ~std::uint64_t{0};
  void ReadRange(int fd, std::string name, std::uint64_t from, std::uint64_t to,
                 const std::atomic<bool>* cancel = nullptr);
  // Whether the input is at its end because every byte of the range is read
  // and taken as lines (not at a Ctrl-Z, nor at the file's end before it).
  bool RangeDone() const { return eof_ && rangeEnd_ != kNoRangeEnd && loadOffset_ >= rangeEnd_; }

  // The end-of-input test: no character left, or the next one is Ctrl-Z.
  bool AtEnd() {
    if (pos_ < end_) return buffer_[pos_] == kEndOfFile;
    return AtEndSlow();
  }

  // The bytes that are read but not yet taken as lines, up to the end of the
  // buffer's load: after a first AtEnd, the start of the input (for a look at
  // it before its lines are read). Valid until the next read.
  std::string_view Buffered() const { return std::string_view(buffer_ + pos_, end_ - pos_); }

  // Reads one line, handing each piece of it (without the line end) to
  // piece(context, data, size) as the buffer holds it, however long the line
  // is: nothing of it is kept.
  void ReadLineInPieces(void (*piece)(void*, const char*, std::size_t), void* context);

  // Reads one line into out (its capacity is reused) without the line end.
  // At most maxLen characters are kept; the rest of the line up to its end is
  // skipped. At the end of the input out becomes empty.
  void ReadLine(std::string& out, std::size_t maxLen = 255);

  // Readable bytes that follow every line that ReadLineView gives (their
  // values are unspecified), so that a scan may read whole blocks.
  static constexpr std::size_t kViewSlack = 128;

  // Reads one line like ReadLine, without copying it where it can: the result
  // views the read buffer, or a line buffer of the reader when the line had
  // to be put together. It stays valid until the next ReadLine,
  // ReadLineView or ReadLineScanned (AtEnd leaves it alone), and kViewSlack
  // readable bytes follow it.
  std::string_view ReadLineView(std::size_t maxLen = 255) {
    // The usual case: the line and its end lie well inside the buffer.
    if (next_ < count_) {
      const std::size_t stop = stops_[next_] & kStopAt;
      if (stop < fastEnd_) {
        const std::string_view line(buffer_ + pos_,
                                    std::min(stop - pos_ - EndsInPair(buffer_, stop), maxLen));
        pos_ = stop + 1;
        ++next_;
        return line;
      }
    }
    return ReadLineViewSlow(maxLen);
  }

  // A line as ReadLineScanned gives it.
  struct ScannedLine {
    std::string_view text;  // as ReadLineView gives it, valid as long as that
    // False when the line holds no LineMark of MarkLines (the one at the
    // skipped column aside) and no byte above 127. True when it may hold
    // either, and for a line that was not scanned. Over the whole line,
    // before the cut to maxLen.
    bool lookCloser;
    bool atEnd;  // the end-of-input test right after the line
  };

  // Has the index also look for the mark and for bytes above 127, for
  // ReadLineScanned. Off at first (the scan costs a little); it applies to
  // the part of the buffer that is indexed after the call.
  void MarkLines(const LineMark& mark) {
    // The line under way when the scan starts may have one in its part that
    // was not scanned.
    if (!scanMarks_) carry_ = 1;
    scanMarks_ = true;
    mark_ = mark;
  }

  // Reads one line like ReadLineView, runs the end-of-input test after it
  // (which leaves the view alone) and tells whether the line is to be looked
  // at closer.
  ScannedLine ReadLineScanned(std::size_t maxLen = 255) {
    if (next_ < count_) {
      const std::uint32_t entry = stops_[next_];
      const std::size_t stop = entry & kStopAt;
      if (stop < fastEnd_) {
        ScannedLine line;
        line.text = std::string_view(buffer_ + pos_,
                                     std::min(stop - pos_ - EndsInPair(buffer_, stop), maxLen));
        line.lookCloser = (entry & kLookCloser) != 0;
        pos_ = stop + 1;
        ++next_;
        line.atEnd = pos_ == endOfFile_;
        return line;
      }
    }
    return ReadLineScannedSlow(maxLen);
  }

  // For a loop that reads many lines without a call per line: BeginRun gives
  // the lines from the next one on that lie well inside the buffer,
  // NextOfRun takes them one by one like ReadLineScanned (and says false when
  // the run has none left), and EndRun tells the reader how far the loop got;
  // nothing else may read between BeginRun and EndRun.
  struct LineRun {
    const char* base;
    const std::uint32_t* stops;  // the entries from the next line on
    std::size_t left;            // how many of them
    std::size_t pos;             // where the next line starts
    std::size_t fastEnd;         // as the reader's
    std::size_t endOfFile;       // as the reader's
    std::size_t taken = 0;       // lines taken so far
  };
  LineRun BeginRun() const {
    return {buffer_, stops_.get() + next_, count_ - next_, pos_, fastEnd_, endOfFile_};
  }
  static bool NextOfRun(LineRun& run, std::size_t maxLen, ScannedLine& line) {
    if (run.left == 0) return false;
    const std::uint32_t entry = *run.stops;
    const std::size_t stop = entry & kStopAt;
    if (stop >= run.fastEnd) return false;
    line.text = std::string_view(run.base + run.pos,
                                 std::min(stop - run.pos - EndsInPair(run.base, stop), maxLen));
    line.lookCloser = (entry & kLookCloser) != 0;
    run.pos = stop + 1;
    ++run.stops;
    --run.left;
    ++run.taken;
    line.atEnd = run.pos == run.endOfFile;
    return true;
  }
  void EndRun(const LineRun& run) {
    next_ += run.taken;
    pos_ = run.pos;
  }

  void Close();

  // An entry of the index of stops (for the index code): the position, and a
  // flag: the line that ends there may hold the mark or a byte above 127
  // (ScannedLine::lookCloser).
  static constexpr std::uint32_t kStopAt = (std::uint32_t{1} << 31) - 1;
  static constexpr std::uint32_t kLookCloser = std::uint32_t{1} << 31;

 private:
  static constexpr std::size_t kBlock = 64;
  static constexpr std::size_t kMaxBuffer = std::size_t{1} << 30;
  // The index is built a piece of the buffer at a time, as the lines are
  // read, which keeps it small.
  static constexpr std::size_t kIndexPiece = 16 * 1024;
  static_assert(kIndexPiece % kBlock == 0);
  // The entries that the thread of ReadAhead indexes into at most.
  static constexpr std::size_t kAheadEntries = 64 * 1024;
  static_assert(kAheadEntries >= kIndexPiece);
  // Zeroed bytes after the read buffer: the index reads whole blocks and one
  // byte more, and a view gets its slack.
  static constexpr std::size_t kPadding = kViewSlack + kBlock;
  // Zeroed bytes before the read buffer, where the index looks at the bytes in
  // front of a block; a whole page, so that the buffer stays page-aligned.
  static constexpr std::size_t kFront = 4096;
  static_assert(kMaxBuffer - 1 <= kStopAt, "every position of the buffer fits an entry");

  // Whether the stop at is a line feed after a carriage return (the bytes
  // before the buffer are zeroes).
  static bool EndsInPair(const char* base, std::size_t at) {
    std::uint16_t end, pair;
    std::memcpy(&end, base + at - 1, sizeof end);
    std::memcpy(&pair, "\r\n", sizeof pair);
    return end == pair;
  }
  bool AtEndSlow();
  std::string_view ReadLineViewSlow(std::size_t maxLen);
  ScannedLine ReadLineScannedSlow(std::size_t maxLen);
  // Reads one line, handing its kept pieces to append(data, size).
  template <typename Append>
  void ReadLinePieces(std::size_t maxLen, Append&& append);
  // Refills the empty buffer and indexes its first piece; false at the end
  // of the input.
  bool Fill();
  // Fill for ReadRange.
  bool FillRange();
  // Indexes the next piece of the buffer; only when every entry is used.
  void IndexMore();
  // The first line end or Ctrl-Z at or after pos_ (indexing on as far as
  // needed), or end_.
  std::size_t NextStop();
  void CheckOpen();
  void Release();
  // Starts the thread of ReadAhead for the file when it is to be read ahead;
  // false when it is read here.
  bool StartAhead();
  // Fill with the load that the thread has read and indexed.
  bool FillAhead();

  // The reading thread of ReadAhead and the buffer it fills.
  struct Ahead;
  struct AheadDeleter {
    void operator()(Ahead* ahead) const;
  };
  std::unique_ptr<Ahead, AheadDeleter> ahead_;
  bool readAhead_ = false;
  bool aheadTried_ = false;  // for the file that is open

  int fd_ = -1;
  bool ownsFd_ = false;
  bool regular_ = false;
  bool eof_ = false;
  std::uint64_t loadOffset_ = 0;  // where in the file the buffer's load starts
  // For ReadRange: where the range ends (kNoRangeEnd when none is read), and
  // whether one is read.
  std::uint64_t rangeEnd_ = kNoRangeEnd;
  bool ranged_ = false;
  const std::atomic<bool>* cancel_ = nullptr;
  bool scanMarks_ = false;
  LineMark mark_;
  std::size_t pos_ = 0;  // next unread byte of the buffer
  std::size_t end_ = 0;  // end of the data in the buffer
  // The first Ctrl-Z of the buffer, where the input ends, once indexed.
  static constexpr std::size_t kNoEndOfFile = ~std::size_t{0};
  std::size_t endOfFile_ = kNoEndOfFile;
  // A line whose stop lies before fastEnd_ ends neither the buffer nor the
  // input: end_ - 1, endOfFile_ or the last indexed byte, whichever comes
  // first.
  std::size_t fastEnd_ = 0;
  std::size_t capacity_;
  // The read buffer: capacity_ bytes at buffer_, a page into storage_, with
  // zeroed bytes before and after it (kFront and kPadding).
  std::unique_ptr<char[], FreeDeleter> storage_;
  char* buffer_;
  // The entries of every carriage return, line feed and Ctrl-Z of the
  // indexed piece of the buffer but the carriage returns right before a line
  // feed (the line end is that line feed), in order; stops_[next_] is the
  // first one at or after pos_ unless next_ is count_.
  std::unique_ptr<std::uint32_t[]> stops_;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  std::size_t indexed_ = 0;  // the buffer is indexed up to here
  std::uint64_t carry_ = 0;  // 1 when a line to look closer at goes on
  // A line put together from two buffer loads, for ReadLineView.
  std::string joinedText_;
  std::unique_ptr<char[], FreeDeleter> joined_;
  std::size_t joinedCapacity_ = 0;
  std::string name_;
};

// Copies n bytes without a library call: the lines of an import file are
// short, and a call costs more than the copy.
inline void CopyShort(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

class TextWriter {
 public:
  static constexpr std::size_t kDefaultBufferSize = 256 * 1024;

  explicit TextWriter(std::size_t bufferSize = kDefaultBufferSize);
  ~TextWriter();  // closes the file without writing what is still buffered
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates the file, or truncates it when it exists. On failure (the error
  // says "creating" and the path) nothing changes.
  IoStatus Create(const std::string& path);
  // Writes to the standard output (descriptor 1), which Close leaves open.
  void OpenStandardOutput();
  // Writes to an open descriptor; name is what error reports call it. When
  // owned, Close closes the descriptor.
  void Attach(int fd, std::string name, bool owned);
  // Close then also puts the file's data on the disk (fsync) and fails when
  // that fails: for a file that is to replace another by a rename, so that
  // a crash soon after cannot leave the new name on an empty file.
  void SyncOnClose() { syncOnClose_ = true; }
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }

  // Writes into a text in memory instead of a file: what is buffered is
  // appended to *into at every Flush (and Close). No descriptor is used.
  void WriteToMemory(std::string* into);

  // Writes the text and a carriage return and line feed.
  void WriteLine(std::string_view text);
  // Writes bytes as they are.
  void Write(std::string_view bytes) {
    CheckOpen();
    Put(bytes);
  }
  // Writes tag and text as one line.
  void WriteLine(std::string_view tag, std::string_view text) {
    const std::size_t total = tag.size() + text.size() + 2;
    if (fd_ >= 0 && total <= capacity_ - used_) {
      char* p = buffer_.get() + used_;
      CopyShort(p, tag.data(), tag.size());
      p += tag.size();
      CopyShort(p, text.data(), text.size());
      p += text.size();
      p[0] = '\r';
      p[1] = '\n';
      used_ += total;
      return;
    }
    WriteLineSlow(tag, text);
  }

  // WriteLine(tag, text) for a text of at most kWide characters that is
  // followed by readable bytes up to text.data() + kWide: kWide bytes are
  // copied whatever the length, which takes no branch on it.
  static constexpr std::size_t kWide = 80;
  void WriteLineWide(std::string_view tag, std::string_view text) {
    if (fd_ >= 0 && tag.size() + kWide + 2 <= capacity_ - used_) {
      char* p = buffer_.get() + used_;
      CopyShort(p, tag.data(), tag.size());
      p += tag.size();
      std::memcpy(p, text.data(), kWide);
      p += text.size();
      p[0] = '\r';
      p[1] = '\n';
      used_ += tag.size() + text.size() + 2;
      return;
    }
    WriteLineSlow(tag, text);
  }

  // Hands what is buffered to the operating system.
  void Flush();
  // Flushes and closes; the descriptor is released even when that fails.
  void Close();
  // Closes without writing what is still buffered, for an output that is
  // given up: nothing is written that could wait or fail.
  void Abandon() { Release(); }

 private:
  void WriteLineSlow(std::string_view tag, std::string_view text);
  void Put(std::string_view bytes);
  void CheckOpen();
  void WriteAll(const char* data, std::size_t size);
  void Release();  // closes an owned descriptor, drops what is buffered

  // The descriptor of an output in memory: one that no file has, so that
  // every test of an open output holds.
  static constexpr int kMemoryDescriptor = 1 << 30;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool syncOnClose_ = false;
  std::string* memory_ = nullptr;  // of WriteToMemory
  std::size_t used_ = 0;
  std::size_t capacity_;
  std::unique_ptr<char[], FreeDeleter> buffer_;
  std::string name_;
};

}  // namespace refshift
