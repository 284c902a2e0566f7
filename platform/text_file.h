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
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace refshift {

struct IoError {
  int errorNumber;   // the errno of the failed call
  std::string what;  // the operation and the file, e.g. "reading /path/x.txt"
};

// Owner of a buffer from AllocateIoBuffer.
struct FreeDeleter {
  void operator()(char* p) const;
};

class TextReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 256 * 1024;
  static constexpr char kEndOfFile = 26;  // Ctrl-Z

  explicit TextReader(std::size_t bufferSize = kDefaultBufferSize);
  ~TextReader();  // closes the file without reporting errors
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens a file for reading. Gives 0, or the errno of the failed open, in
  // which case nothing changes (a file that was open stays open). A file that
  // was open before a successful open is closed first.
  int Open(const std::string& path);
  // Reads the standard input (descriptor 0), which Close leaves open.
  void OpenStandardInput();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }

  // The end-of-input test: no character left, or the next one is Ctrl-Z.
  bool AtEnd() {
    if (pos_ < end_) return buffer_[pos_] == kEndOfFile;
    return AtEndSlow();
  }

  // Reads one line into out (its capacity is reused) without the line end.
  // At most maxLen characters are kept; the rest of the line up to its end is
  // skipped. At the end of the input out becomes empty.
  void ReadLine(std::string& out, std::size_t maxLen = 255);

  // Readable bytes that follow every line that ReadLineView gives (their
  // values are unspecified), so that a scan may read whole blocks.
  static constexpr std::size_t kViewSlack = 64;

  // Reads one line like ReadLine, without copying it where it can: the result
  // views the read buffer, or a line buffer of the reader when the line had
  // to be put together. It stays valid until the next ReadLine or
  // ReadLineView (AtEnd leaves it alone), and kViewSlack readable bytes follow
  // it.
  std::string_view ReadLineView(std::size_t maxLen = 255) {
    // The usual case: the line and its end lie well inside the buffer.
    if (next_ < count_) {
      const std::size_t stop = stops_[next_];
      if (stop + 2 < end_) {
        const char* const base = buffer_.get();
        const char c = base[stop];
        if (c != kEndOfFile) {
          const std::string_view line(base + pos_, std::min(stop - pos_, maxLen));
          const bool pair = c == '\r' && base[stop + 1] == '\n';
          pos_ = stop + 1 + pair;
          next_ += 1 + pair;
          return line;
        }
      }
    }
    return ReadLineViewSlow(maxLen);
  }

  void Close();

 private:
  static constexpr std::size_t kBlock = 64;
  static_assert(kViewSlack <= kBlock, "the read buffer's padding covers the slack");

  bool AtEndSlow();
  std::string_view ReadLineViewSlow(std::size_t maxLen);
  // Reads one line, handing its kept pieces to append(data, size).
  template <typename Append>
  void ReadLinePieces(std::size_t maxLen, Append&& append);
  // Refills the empty buffer and indexes its stops; false at the end of the
  // input.
  bool Fill();
  void IndexStops();
  // The first line end or Ctrl-Z at or after pos_, or end_.
  std::size_t NextStop() const { return next_ < count_ ? stops_[next_] : end_; }
  void CheckOpen();
  void Release();

  int fd_ = -1;
  bool ownsFd_ = false;
  bool eof_ = false;
  std::size_t pos_ = 0;  // next unread byte of the buffer
  std::size_t end_ = 0;  // end of the data in the buffer
  std::size_t capacity_;
  std::unique_ptr<char[], FreeDeleter> buffer_;
  // The positions of every carriage return, line feed and Ctrl-Z of the
  // buffer, in order; stops_[next_] is the first one at or after pos_.
  std::unique_ptr<std::uint32_t[]> stops_;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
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

  // Creates the file, or truncates it when it exists. Gives 0, or the errno
  // of the failed open, in which case nothing changes.
  int Create(const std::string& path);
  // Writes to the standard output (descriptor 1), which Close leaves open.
  void OpenStandardOutput();
  // Writes to an open descriptor; name is what error reports call it. When
  // owned, Close closes the descriptor.
  void Attach(int fd, std::string name, bool owned);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }

  // Writes the text and a carriage return and line feed.
  void WriteLine(std::string_view text);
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

  // Hands what is buffered to the operating system.
  void Flush();
  // Flushes and closes; the descriptor is released even when that fails.
  void Close();

 private:
  void WriteLineSlow(std::string_view tag, std::string_view text);
  void Put(std::string_view bytes);
  void CheckOpen();
  void WriteAll(const char* data, std::size_t size);
  void Release();

  int fd_ = -1;
  bool ownsFd_ = false;
  std::size_t used_ = 0;
  std::size_t capacity_;
  std::unique_ptr<char[], FreeDeleter> buffer_;
  std::string name_;
};

}  // namespace refshift
