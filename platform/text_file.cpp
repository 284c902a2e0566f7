#include "platform/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace refshift {

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;

bool IsStop(char c) {
  return c == kCarriageReturn || c == kLineFeed || c == TextReader::kEndOfFile;
}

// The first carriage return, line feed or Ctrl-Z in [p, end), or end.
const char* FindStop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCarriageReturn);
  const __m128i lf = _mm_set1_epi8(kLineFeed);
  const __m128i ez = _mm_set1_epi8(TextReader::kEndOfFile);
  while (end - p >= 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i ma = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(a, lf)),
                                    _mm_cmpeq_epi8(a, ez));
    const __m128i mb = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)),
                                    _mm_cmpeq_epi8(b, ez));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ma)) |
                          (static_cast<unsigned>(_mm_movemask_epi8(mb)) << 16);
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 32;
  }
  while (end - p >= 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(a, lf)),
                                   _mm_cmpeq_epi8(a, ez));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p < end && !IsStop(*p)) ++p;
  return p;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TextReader

TextReader::TextReader(std::size_t bufferSize)
    : capacity_(std::max<std::size_t>(bufferSize, 1)), buffer_(new char[capacity_]) {}

TextReader::~TextReader() { Release(); }

void TextReader::Release() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  eof_ = false;
  pos_ = end_ = 0;
}

int TextReader::Open(const std::string& path) {
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  Release();
  fd_ = fd;
  ownsFd_ = true;
  name_ = path;
  return 0;
}

void TextReader::OpenStandardInput() {
  Release();
  fd_ = 0;
  ownsFd_ = false;
  name_ = "standard input";
}

void TextReader::CheckOpen() {
  if (fd_ < 0) throw IoError{EBADF, "reading a file that is not open"};
}

bool TextReader::Fill() {
  CheckOpen();
  pos_ = end_ = 0;
  if (eof_) return false;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.get(), capacity_);
    if (got > 0) {
      end_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      eof_ = true;
      return false;
    }
    if (errno != EINTR) throw IoError{errno, "reading " + name_};
  }
}

bool TextReader::AtEndSlow() {
  if (!Fill()) return true;
  return buffer_[0] == kEndOfFile;
}

void TextReader::ReadLine(std::string& out, std::size_t maxLen) {
  out.clear();
  for (;;) {
    if (pos_ == end_ && !Fill()) return;
    const char* start = buffer_.get() + pos_;
    const char* limit = buffer_.get() + end_;
    const char* stop = FindStop(start, limit);
    const std::size_t length = static_cast<std::size_t>(stop - start);
    if (out.size() < maxLen) out.append(start, std::min(length, maxLen - out.size()));
    pos_ += length;
    if (stop == limit) continue;  // the line goes on in the next buffer load
    const char c = *stop;
    if (c == kEndOfFile) return;  // stays unread: the input is at its end
    ++pos_;
    if (c == kCarriageReturn) {
      if (pos_ == end_ && !Fill()) return;
      if (buffer_[pos_] == kLineFeed) ++pos_;
    }
    return;
  }
}

void TextReader::Close() {
  if (fd_ < 0) throw IoError{EBADF, "closing a file that is not open"};
  const int fd = fd_;
  const bool owned = ownsFd_;
  ownsFd_ = false;
  Release();
  if (owned && ::close(fd) != 0 && errno != EINTR) throw IoError{errno, "closing " + name_};
}

// ---------------------------------------------------------------------------
// TextWriter

TextWriter::TextWriter(std::size_t bufferSize)
    : capacity_(std::max<std::size_t>(bufferSize, 2)), buffer_(new char[capacity_]) {}

TextWriter::~TextWriter() { Release(); }

void TextWriter::Release() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  used_ = 0;
}

int TextWriter::Create(const std::string& path) {
  const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  Attach(fd, path, true);
  return 0;
}

void TextWriter::OpenStandardOutput() { Attach(1, "standard output", false); }

void TextWriter::Attach(int fd, std::string name, bool owned) {
  Release();
  fd_ = fd;
  ownsFd_ = owned;
  name_ = std::move(name);
}

void TextWriter::CheckOpen() {
  if (fd_ < 0) throw IoError{EBADF, "writing a file that is not open"};
}

void TextWriter::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd_, data, size);
    if (done > 0) {
      data += done;
      size -= static_cast<std::size_t>(done);
    } else if (done == 0) {
      throw IoError{EIO, "writing " + name_};
    } else if (errno != EINTR) {
      throw IoError{errno, "writing " + name_};
    }
  }
}

void TextWriter::Put(std::string_view bytes) {
  if (bytes.size() > capacity_ - used_) {
    Flush();
    if (bytes.size() > capacity_) {
      WriteAll(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void TextWriter::WriteLine(std::string_view text) { WriteLine(std::string_view(), text); }

void TextWriter::WriteLine(std::string_view tag, std::string_view text) {
  CheckOpen();
  const std::size_t total = tag.size() + text.size() + 2;
  if (total <= capacity_ - used_) {
    char* p = buffer_.get() + used_;
    if (!tag.empty()) std::memcpy(p, tag.data(), tag.size());
    p += tag.size();
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p += text.size();
    p[0] = kCarriageReturn;
    p[1] = kLineFeed;
    used_ += total;
    return;
  }
  Put(tag);
  Put(text);
  Put("\r\n");
}

void TextWriter::Flush() {
  CheckOpen();
  const std::size_t pending = used_;
  used_ = 0;  // what failed to go out is not offered again
  if (pending > 0) WriteAll(buffer_.get(), pending);
}

void TextWriter::Close() {
  if (fd_ < 0) throw IoError{EBADF, "closing a file that is not open"};
  try {
    Flush();
  } catch (...) {
    Release();
    throw;
  }
  const int fd = fd_;
  const bool owned = ownsFd_;
  ownsFd_ = false;
  Release();
  if (owned && ::close(fd) != 0 && errno != EINTR) throw IoError{errno, "closing " + name_};
}

}  // namespace refshift
