#include "platform/line_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/io_result.h"
#include "platform/signals.h"
#include "platform/text_encoding.h"

namespace refshift {

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;

std::int64_t& NoMemoryAfter() {
  static std::int64_t after = 0;
  return after;
}

std::int64_t TimeNs(const struct stat& st) {
  return std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

void LineIndex::SimulateNoMemory(std::int64_t afterStarts) { NoMemoryAfter() = afterStarts; }

LineIndex::LineIndex()
    : storage_(new char[kFront + kPiece + kBack]()),
      buffer_(storage_.get() + kFront),
      ends_(new std::uint32_t[kScanPiece + 64]) {
  // Line reads and the tail never allocate, so that the lines indexed can
  // still be shown when memory ran out.
  cache_.reserve(kCacheBytes + kLineBytes + 2);
  tail_.reserve(kTailBytes);
}

LineIndex::~LineIndex() {
  if (fd_ >= 0) CloseUnwritten(fd_);
}

IoStatus LineIndex::Open(const std::string& path) {
  const std::string opening = "opening " + path;
  // Anything but a regular file is not opened here: opening a pipe would
  // take a writer's data from whoever reads it next.
  struct stat named;
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) return IoError{ESPIPE, opening};
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return IoError{errno, opening};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    CloseUnwritten(fd);
    return IoError{ESPIPE, opening};
  }
  if (fd_ >= 0) CloseUnwritten(fd_);
  fd_ = fd;
  name_ = path;
  Start();
  return {};
}

void LineIndex::Remember() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return;
  size_ = st.st_size;
  mtimeNs_ = TimeNs(st);
  device_ = st.st_dev;
  inode_ = st.st_ino;
}

void LineIndex::Start() {
  blocks_.clear();
  starts_ = 0;
  complete_ = 0;
  lastStart_ = 0;
  dataEnd_ = 0;
  longest_ = 0;
  offset_ = 0;
  stop_ = Stop::kNotYet;
  atFileEnd_ = false;
  tail_.clear();
  cacheValid_ = false;
  Remember();
  if (!reserve_) reserve_.reset(new (std::nothrow) char[kReserve]);
  try {
    AddStart(0);
  } catch (const std::bad_alloc&) {
    Finish(Stop::kNoMemory, 0);
  }
}

void LineIndex::AddStart(std::uint64_t start) {
  if (NoMemoryAfter() > 0 && static_cast<std::int64_t>(starts_) >= NoMemoryAfter())
    throw std::bad_alloc();
  const std::size_t j = starts_ & (kBlockLines - 1);
  if (j == 0) {
    Block b;
    b.base = start;
    b.near.reset(new std::uint32_t[kBlockLines]);
    blocks_.push_back(std::move(b));
  }
  Block& b = blocks_.back();
  const std::uint64_t distance = start - b.base;
  if (!b.far && distance > UINT32_MAX) {
    b.far.reset(new std::uint64_t[kBlockLines]);
    for (std::size_t i = 0; i < j; ++i) b.far[i] = b.base + b.near[i];
    b.near.reset();
  }
  if (b.far)
    b.far[j] = start;
  else
    b.near[j] = static_cast<std::uint32_t>(distance);
  ++starts_;
}

std::uint64_t LineIndex::StartOf(std::size_t i) const {
  const Block& b = blocks_[i >> kBlockShift];
  const std::size_t j = i & (kBlockLines - 1);
  return b.far ? b.far[j] : b.base + b.near[j];
}

std::int64_t LineIndex::Lines() const {
  // The line after the last line end counts once a byte of it is known:
  // while the index goes on, as far as it is indexed.
  const bool tail = starts_ > static_cast<std::size_t>(complete_) && lastStart_ < TextEnd();
  return complete_ + (tail ? 1 : 0);
}

std::uint64_t LineIndex::TextEnd() const {
  if (stop_ == Stop::kNotYet) return static_cast<std::uint64_t>(offset_);
  return stop_ == Stop::kEnd ? dataEnd_ : lastStart_;
}

void LineIndex::Finish(Stop why, std::uint64_t dataEnd) {
  stop_ = why;
  dataEnd_ = dataEnd;
  atFileEnd_ = false;
  if (Lines() > complete_) CountLine(complete_ + 1, dataEnd - lastStart_);
  tail_.assign(Tail());
}

std::string_view LineIndex::Tail() {
  const std::uint64_t from = dataEnd_ > kTailBytes ? dataEnd_ - kTailBytes : 0;
  return std::string_view(tailRead_, ReadAt(tailRead_, dataEnd_ - from, from));
}

void LineIndex::CountLine(std::int64_t n, std::uint64_t length) {
  // Only a line that may be longer than the longest so far is read back:
  // its shown length is its bytes where it is ASCII, fewer where it is UTF-8.
  if (std::min<std::uint64_t>(length, kShownChars) <= static_cast<std::uint64_t>(longest_)) return;
  const auto shown = static_cast<std::int32_t>(Line(n).size());
  longest_ = std::max(longest_, shown);
}

std::size_t LineIndex::ReadAt(char* to, std::size_t size, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd_, to + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw IoError{errno, "reading " + name_};
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

void LineIndex::IndexMore() {
  ActOnSignals();
  if (Complete()) return;
  // What was read back for the lines may be out of date by now.
  cacheValid_ = false;
  std::uint64_t at = static_cast<std::uint64_t>(offset_);
  // A hole of a sparse file holds zeroes, no line end: it is skipped.
  const off_t data = ::lseek(fd_, static_cast<off_t>(at), SEEK_DATA);
  if (data > static_cast<off_t>(at)) {
    at = static_cast<std::uint64_t>(data);
  } else if (data < 0 && errno == ENXIO) {
    // Nothing but a hole up to the end.
    struct stat st;
    if (::fstat(fd_, &st) == 0 && st.st_size > static_cast<off_t>(at))
      at = static_cast<std::uint64_t>(st.st_size);
  }
  offset_ = static_cast<std::int64_t>(at);
  std::size_t got = ReadAt(buffer_, kPiece, at);
  if (got == 0) {
    Finish(Stop::kEnd, at);
    atFileEnd_ = true;
    return;
  }
  // A carriage return at the end of the piece may be the first half of a
  // line end: it is read again with the next piece.
  std::size_t end = got;
  if (got > 1 && buffer_[got - 1] == kCarriageReturn) end = got - 1;
  std::memset(buffer_ + end, 0, kBack);
  for (std::size_t from = 0; from < end; from += kScanPiece) {
    const std::size_t to = std::min(end, from + kScanPiece);
    const std::size_t count = FindLineEnds(buffer_, from, to, end, ends_.get());
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t p = ends_[k] & TextReader::kStopAt;
      const char c = buffer_[p];
      if (c == TextReader::kEndOfFile) {
        Finish(Stop::kEnd, at + p);
        return;
      }
      const std::size_t textEnd = p - (c == kLineFeed && buffer_[p - 1] == kCarriageReturn);
      const std::uint64_t next = at + p + 1;
      try {
        AddStart(next);
      } catch (const std::bad_alloc&) {
        // What the reserve held is left for the rest of the program.
        reserve_.reset();
        Finish(Stop::kNoMemory, lastStart_);
        return;
      }
      ++complete_;
      const std::uint64_t length = at + textEnd - lastStart_;
      lastStart_ = next;
      CountLine(complete_, length);
      if (complete_ >= mostLines) {
        Finish(Stop::kLineLimit, lastStart_);
        return;
      }
    }
  }
  offset_ = static_cast<std::int64_t>(at + end);
  cacheValid_ = false;
}

void LineIndex::IndexTo(std::int64_t lines, int pieces) {
  for (; pieces > 0 && !Complete() && Lines() < lines; --pieces) IndexMore();
}

std::string_view LineIndex::ReadBack(std::uint64_t offset, std::size_t size, bool backward) {
  if (!cacheValid_ || offset < cacheAt_ || offset + size > cacheAt_ + cache_.size()) {
    // Read on in the direction the lines are wanted in, so that the next
    // lines come from the same read.
    const std::size_t room = kCacheBytes;
    std::uint64_t from = offset;
    if (backward) from = offset + size > room ? offset + size - room : 0;
    cache_.resize(room);
    cache_.resize(ReadAt(cache_.data(), room, from));
    cacheAt_ = from;
    cacheValid_ = true;
  }
  if (offset >= cacheAt_ + cache_.size()) return {};
  const std::size_t skip = offset - cacheAt_;
  return std::string_view(cache_).substr(skip, size);
}

std::string_view LineIndex::Line(std::int64_t n) {
  if (n < 1 || n > Lines()) return {};
  const auto i = static_cast<std::size_t>(n - 1);
  const std::uint64_t start = StartOf(i);
  const bool ended = n <= complete_;
  const std::uint64_t stop = ended ? StartOf(i + 1) : TextEnd();
  const std::uint64_t span = stop - start;
  const bool backward = cacheValid_ && start < cacheAt_;
  std::string_view bytes = ReadBack(
      start, static_cast<std::size_t>(std::min<std::uint64_t>(span, kLineBytes + 2)), backward);
  if (ended && bytes.size() == span) {
    // The line end: a line feed, a carriage return, or both.
    if (!bytes.empty() && bytes.back() == kLineFeed) {
      bytes.remove_suffix(1);
      if (!bytes.empty() && bytes.back() == kCarriageReturn) bytes.remove_suffix(1);
    } else if (!bytes.empty() && bytes.back() == kCarriageReturn) {
      bytes.remove_suffix(1);
    }
  }
  if (bytes.size() > kLineBytes) bytes = bytes.substr(0, kLineBytes);
  return LineToCp437(bytes, kShownChars, decoded_);
}

bool LineIndex::Changed() {
  cacheValid_ = false;
  if (fd_ < 0) return false;
  struct stat now;
  if (::fstat(fd_, &now) != 0) return false;
  struct stat named;
  if (::stat(name_.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
      (named.st_dev != device_ || named.st_ino != inode_)) {
    // Another file has the name now: it is the one shown from now on.
    int fd;
    do {
      fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      CloseUnwritten(fd_);
      fd_ = fd;
      Start();
      return true;
    }
  }
  if (now.st_size == size_ && TimeNs(now) == mtimeNs_) return false;
  if (now.st_size > size_) {
    if (!Complete()) {
      // Indexing goes on to the new end by itself.
      Remember();
      return true;
    }
    // A file that only grew: its bytes before the end that was indexed are
    // as they were, and the index goes on from there.
    if (atFileEnd_ && Tail() == tail_) {
      stop_ = Stop::kNotYet;
      Remember();
      return true;
    }
  }
  Start();
  return true;
}

}  // namespace refshift
