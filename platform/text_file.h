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

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace refshift {

struct IoError {
  int errorNumber;   // the errno of the failed call
  std::string what;  // the operation and the file, e.g. "reading /path/x.txt"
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

  void Close();

 private:
  bool AtEndSlow();
  // Refills the empty buffer; false at the end of the input.
  bool Fill();
  void CheckOpen();
  void Release();

  int fd_ = -1;
  bool ownsFd_ = false;
  bool eof_ = false;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::string name_;
};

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
  void WriteLine(std::string_view tag, std::string_view text);

  // Hands what is buffered to the operating system.
  void Flush();
  // Flushes and closes; the descriptor is released even when that fails.
  void Close();

 private:
  void Put(std::string_view bytes);
  void CheckOpen();
  void WriteAll(const char* data, std::size_t size);
  void Release();

  int fd_ = -1;
  bool ownsFd_ = false;
  std::size_t used_ = 0;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::string name_;
};

}  // namespace refshift
