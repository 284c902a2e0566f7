#include "platform/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace refshift {

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;

// One bit for each of the 64 bytes at p: set where the byte is a carriage
// return, a line feed or Ctrl-Z.
std::uint64_t StopMask(const char* p) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCarriageReturn);
  const __m128i lf = _mm_set1_epi8(kLineFeed);
  const __m128i ez = _mm_set1_epi8(TextReader::kEndOfFile);
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                     _mm_cmpeq_epi8(v, ez));
    mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * i);
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) {
    const char c = p[i];
    if (c == kCarriageReturn || c == kLineFeed || c == TextReader::kEndOfFile) {
      mask |= std::uint64_t{1} << i;
    }
  }
  return mask;
#endif
}

// Page-aligned: the kernel copies into an aligned buffer several times faster
// than into one that starts a few bytes into a page.
// Writes the positions of the stops of buf[0, end) to out, which has room
// for end + 64 entries, and gives their number. buf has room for whole 64-byte
// blocks past end.
std::size_t IndexStopsGeneric(const char* buf, std::size_t end, std::uint32_t* out) {
  std::size_t count = 0;
  for (std::size_t block = 0; block < end; block += 64) {
    std::uint64_t mask = StopMask(buf + block);
    if (end - block < 64) mask &= (std::uint64_t{1} << (end - block)) - 1;
    for (; mask != 0; mask &= mask - 1) {
      out[count++] =
          static_cast<std::uint32_t>(block + static_cast<unsigned>(std::countr_zero(mask)));
    }
  }
  return count;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define REFSHIFT_HAVE_AVX2_INDEX 1
// The same with AVX2, POPCNT and BMI, and without a branch per stop: four
// positions are written whatever the count (the usual block holds one or two).
__attribute__((target("avx2,popcnt,bmi"))) std::size_t IndexStopsAvx2(const char* buf,
                                                                      std::size_t end,
                                                                      std::uint32_t* out) {
  const __m256i cr = _mm256_set1_epi8(kCarriageReturn);
  const __m256i lf = _mm256_set1_epi8(kLineFeed);
  const __m256i ez = _mm256_set1_epi8(TextReader::kEndOfFile);
  std::size_t count = 0;
  for (std::size_t block = 0; block < end; block += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + block));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + block + 32));
    const __m256i ha =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, cr), _mm256_cmpeq_epi8(a, lf)),
                        _mm256_cmpeq_epi8(a, ez));
    const __m256i hb =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, cr), _mm256_cmpeq_epi8(b, lf)),
                        _mm256_cmpeq_epi8(b, ez));
    std::uint64_t mask =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(ha)) |
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hb))) << 32;
    if (end - block < 64) mask &= (std::uint64_t{1} << (end - block)) - 1;
    const auto bits = static_cast<std::size_t>(_mm_popcnt_u64(mask));
    const auto base = static_cast<std::uint32_t>(block);
    std::uint32_t* o = out + count;
    for (int i = 0; i < 4; ++i) {
      o[i] = base + static_cast<std::uint32_t>(_tzcnt_u64(mask));
      mask = _blsr_u64(mask);
    }
    for (std::size_t i = 4; i < bits; ++i) {
      o[i] = base + static_cast<std::uint32_t>(_tzcnt_u64(mask));
      mask = _blsr_u64(mask);
    }
    count += bits;
  }
  return count;
}
#endif

std::size_t IndexStopsOf(const char* buf, std::size_t end, std::uint32_t* out) {
#if defined(REFSHIFT_HAVE_AVX2_INDEX)
  static const bool fast = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                           __builtin_cpu_supports("bmi");
  if (fast) return IndexStopsAvx2(buf, end, out);
#endif
  return IndexStopsGeneric(buf, end, out);
}

// Room for padding bytes after the buffer proper, zeroed so that a scan may
// read whole blocks past the data.
char* AllocateIoBuffer(std::size_t size, std::size_t padding = 0) {
  constexpr std::size_t kPage = 4096;
  const std::size_t rounded = (size + padding + kPage - 1) / kPage * kPage;
  void* p = std::aligned_alloc(kPage, rounded);
  if (p == nullptr) throw std::bad_alloc();
  std::memset(p, 0, rounded);
  return static_cast<char*>(p);
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

}  // namespace

void FreeDeleter::operator()(char* p) const { std::free(p); }

// ---------------------------------------------------------------------------
// TextReader

TextReader::TextReader(std::size_t bufferSize)
    : capacity_(std::clamp<std::size_t>(bufferSize, 1, std::size_t{1} << 30)),
      buffer_(AllocateIoBuffer(capacity_, kBlock)),
      stops_(new std::uint32_t[capacity_ + kBlock]) {}

TextReader::~TextReader() { Release(); }

void TextReader::Release() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  eof_ = false;
  pos_ = end_ = 0;
  count_ = next_ = 0;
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
  count_ = next_ = 0;
  if (eof_) return false;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.get(), capacity_);
    if (got > 0) {
      end_ = static_cast<std::size_t>(got);
      IndexStops();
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

void TextReader::IndexStops() {
  count_ = IndexStopsOf(buffer_.get(), end_, stops_.get());
  next_ = 0;
}

template <typename Append>
void TextReader::ReadLinePieces(std::size_t maxLen, Append&& append) {
  std::size_t kept = 0;
  for (;;) {
    if (pos_ == end_ && !Fill()) return;
    const std::size_t stop = NextStop();
    const std::size_t length = stop - pos_;
    if (kept < maxLen) {
      const std::size_t take = std::min(length, maxLen - kept);
      append(buffer_.get() + pos_, take);
      kept += take;
    }
    pos_ = stop;
    if (stop == end_) continue;  // the line goes on in the next buffer load
    const char c = buffer_[stop];
    if (c == kEndOfFile) return;  // stays unread: the input is at its end
    ++pos_;
    ++next_;
    if (c == kCarriageReturn) {
      if (pos_ == end_ && !Fill()) return;
      if (buffer_[pos_] == kLineFeed) {
        ++pos_;
        ++next_;
      }
    }
    return;
  }
}

void TextReader::ReadLine(std::string& out, std::size_t maxLen) {
  out.clear();
  ReadLinePieces(maxLen, [&out](const char* data, std::size_t size) { out.append(data, size); });
}

std::string_view TextReader::ReadLineViewSlow(std::size_t maxLen) {
  if (pos_ < end_) {
    const char* const base = buffer_.get();
    const std::size_t stop = NextStop();
    // A line can be viewed in the buffer only when its end lies inside and
    // something is left after it: otherwise the next end-of-input test would
    // refill the buffer under the view.
    if (stop < end_) {
      const std::string_view line(base + pos_, std::min(stop - pos_, maxLen));
      const char c = base[stop];
      if (c == kEndOfFile) {
        pos_ = stop;
        return line;
      }
      std::size_t after = stop + 1;
      std::size_t stops = 1;
      if (c == kCarriageReturn && after < end_ && base[after] == kLineFeed) {
        ++after;
        ++stops;
      }
      if (after < end_) {
        pos_ = after;
        next_ += stops;
        return line;
      }
    }
  }
  // Put together in a text, then copied to where the slack follows it.
  ReadLine(joinedText_, maxLen);
  const std::size_t size = joinedText_.size();
  if (joinedCapacity_ < size || !joined_) {
    joined_.reset(AllocateIoBuffer(std::max<std::size_t>(size, 256), kViewSlack));
    joinedCapacity_ = std::max<std::size_t>(size, 256);
  }
  std::memcpy(joined_.get(), joinedText_.data(), size);
  return std::string_view(joined_.get(), size);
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
    : capacity_(std::max<std::size_t>(bufferSize, 2)), buffer_(AllocateIoBuffer(capacity_)) {}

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
  if (!bytes.empty()) std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void TextWriter::WriteLine(std::string_view text) { WriteLine(std::string_view(), text); }

void TextWriter::WriteLineSlow(std::string_view tag, std::string_view text) {
  CheckOpen();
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
