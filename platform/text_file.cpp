#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/io_result.h"
#include "platform/signals.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// REFSHIFT_PORTABLE_INDEX builds the index without SSE2 and AVX2 (to test the
// portable code on any machine); REFSHIFT_NO_AVX2_INDEX without AVX2.
#if defined(__SSE2__) && !defined(REFSHIFT_PORTABLE_INDEX)
#define REFSHIFT_SSE2_INDEX 1
#endif

namespace refshift {

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;

// The index of a buffer load is built 64 bytes at a time from bit masks, one
// bit per byte. A byte is looked at together with the bytes around it (the
// read buffer has zeroed bytes before its start, and a zero after its data):
// a carriage return right before a line feed is no stop, the line feed ends
// that line; a LineMark is its mark after two leads, unless it stands
// skippedColumn bytes after a carriage return or line feed (at that column of
// a line, or at a column before it where no mark can follow two leads).
// Bytes above 127 matter as much: a line that holds one is looked at closer
// as well (it may be UTF-8).
struct BlockMasks {
  std::uint64_t stops;   // line ends and Ctrl-Z, but carriage returns before a line feed
  std::uint64_t others;  // the marks, and the bytes above 127
  bool endOfFile;        // the block holds a Ctrl-Z (perhaps past the data)
};

// The bits of the block at block that hold data.
inline std::uint64_t ValidBits(std::size_t block, std::size_t end) {
  return end - block < 64 ? (std::uint64_t{1} << (end - block)) - 1 : ~std::uint64_t{0};
}

// The stops of a block whose lines hold one of the others: adding one to the
// ones between two stops carries into the stop that ends its line, or out of
// the top of the block into the next (carry).
inline std::uint64_t StopsWithOthers(std::uint64_t stops, std::uint64_t others,
                                     std::uint64_t& carry) {
  const std::uint64_t between = ~stops;
  const std::uint64_t sum = between + others;
  const std::uint64_t total = sum + carry;
  carry = static_cast<std::uint64_t>(sum < between) | static_cast<std::uint64_t>(total < sum);
  return total & stops;
}

// The entries of the stops of a block at out, each with its flag from
// elsewhere.
inline void FlaggedEntries(std::uint64_t stops, std::uint64_t elsewhere, std::uint32_t base,
                           std::uint32_t* out) {
  for (std::size_t n = 0; stops != 0; stops &= stops - 1) {
    const auto bit = static_cast<unsigned>(std::countr_zero(stops));
    out[n++] = (base + bit) | static_cast<std::uint32_t>(elsewhere >> bit & 1) << 31;
  }
}

// The masks of the 64 bytes at p (scalar, or SSE2 where there is SSE2); the
// others only with a mark.
BlockMasks MasksOf(const char* p, const LineMark* mark) {
  BlockMasks m{0, 0, false};
  const bool scan = mark != nullptr;
#if defined(REFSHIFT_SSE2_INDEX)
  const __m128i cr = _mm_set1_epi8(kCarriageReturn);
  const __m128i lf = _mm_set1_epi8(kLineFeed);
  const __m128i ez = _mm_set1_epi8(TextReader::kEndOfFile);
  const __m128i marks = _mm_set1_epi8(scan ? mark->mark : 0);
  const __m128i leads = _mm_set1_epi8(scan ? mark->lead : 0);
  const int skip = scan ? mark->skippedColumn : 0;
  for (int i = 0; i < 64; i += 16) {
    auto at = [p, i](int offset) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + offset));
    };
    auto bits = [i](__m128i x) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x))) << i;
    };
    const __m128i v = at(0);
    const __m128i returns = _mm_andnot_si128(_mm_cmpeq_epi8(at(1), lf), _mm_cmpeq_epi8(v, cr));
    const __m128i ends = _mm_cmpeq_epi8(v, ez);
    m.endOfFile |= _mm_movemask_epi8(ends) != 0;
    m.stops |= bits(_mm_or_si128(_mm_or_si128(returns, _mm_cmpeq_epi8(v, lf)), ends));
    if (scan) {
      const __m128i v1 = at(-1), v2 = at(-2), vs = at(-skip);
      const __m128i found =
          _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(v, marks), _mm_cmpeq_epi8(v1, leads)),
                        _mm_cmpeq_epi8(v2, leads));
      const __m128i skipped = _mm_or_si128(_mm_cmpeq_epi8(vs, cr), _mm_cmpeq_epi8(vs, lf));
      m.others |= bits(_mm_or_si128(_mm_andnot_si128(skipped, found), v));
    }
  }
#else
  for (int i = 0; i < 64; ++i) {
    const char c = p[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (c == kLineFeed || c == TextReader::kEndOfFile ||
        (c == kCarriageReturn && p[i + 1] != kLineFeed)) {
      m.stops |= bit;
    }
    if (c == TextReader::kEndOfFile) m.endOfFile = true;
    if (scan && c == mark->mark && p[i - 1] == mark->lead && p[i - 2] == mark->lead &&
        p[i - mark->skippedColumn] != kCarriageReturn && p[i - mark->skippedColumn] != kLineFeed) {
      m.others |= bit;
    }
    if (scan && (static_cast<unsigned char>(c) & 0x80) != 0) m.others |= bit;
  }
#endif
  return m;
}

// Writes the entries of the stops of buf[from, to) to out, which has room for
// (to - from) + 64 entries, and gives their number; from is a multiple of 64,
// and so is to unless it is end, the end of the data. buf has readable bytes
// for whole 64-byte blocks past end and one more, a byte at end that is no
// line feed, and 8 zeroed bytes before its start. With a mark, every entry
// whose line holds one or a byte above 127 gets kLookCloser (carry takes a
// line with one on from piece to piece); without (nullptr), every entry.
// endOfFile becomes true when the piece may hold a Ctrl-Z.
std::size_t IndexStopsGeneric(const char* buf, std::size_t from, std::size_t to, std::size_t end,
                              std::uint32_t* out, std::uint64_t& carry, const LineMark* mark,
                              bool& endOfFile) {
  const bool scan = mark != nullptr;
  std::size_t count = 0;
  for (std::size_t block = from; block < to; block += 64) {
    const BlockMasks m = MasksOf(buf + block, mark);
    endOfFile |= m.endOfFile;
    const std::uint64_t valid = ValidBits(block, end);
    const std::uint64_t stops = m.stops & valid;
    const std::uint64_t elsewhere =
        scan ? StopsWithOthers(stops, m.others & valid, carry) : ~std::uint64_t{0};
    FlaggedEntries(stops, elsewhere, static_cast<std::uint32_t>(block), out + count);
    count += static_cast<std::size_t>(std::popcount(stops));
  }
  return count;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(REFSHIFT_PORTABLE_INDEX) && \
    !defined(REFSHIFT_NO_AVX2_INDEX)
#define REFSHIFT_HAVE_AVX2_INDEX 1
#define REFSHIFT_AVX2 __attribute__((target("avx2,popcnt,bmi")))

REFSHIFT_AVX2 inline std::uint64_t Bits(__m256i lo, __m256i hi) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(lo)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32;
}

REFSHIFT_AVX2 inline __m256i LoadAt(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The same with AVX2 (and POPCNT and BMI for the bit work), and without a
// branch per stop: four entries are written whatever the number (the usual
// block holds one or two). Marks and bytes above 127 are rare: the blocks
// that neither hold one nor go on with a line that has one take the short
// way.
template <bool kScan>
REFSHIFT_AVX2 std::size_t IndexStopsAvx2(const char* buf, std::size_t from, std::size_t to,
                                         std::size_t end, std::uint32_t* out, std::uint64_t& carry,
                                         const LineMark& mark, bool& endOfFile) {
  const __m256i cr = _mm256_set1_epi8(kCarriageReturn);
  const __m256i lf = _mm256_set1_epi8(kLineFeed);
  const __m256i ez = _mm256_set1_epi8(TextReader::kEndOfFile);
  const __m256i marks = _mm256_set1_epi8(mark.mark);
  const __m256i leads = _mm256_set1_epi8(mark.lead);
  const std::ptrdiff_t skip = mark.skippedColumn;
  std::size_t count = 0;
  __m256i ends = _mm256_setzero_si256();
  for (std::size_t block = from; block < to; block += 64) {
    const char* const p = buf + block;
    const __m256i a = LoadAt(p), b = LoadAt(p + 32);
    const __m256i ra =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(LoadAt(p + 1), lf), _mm256_cmpeq_epi8(a, cr));
    const __m256i rb =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(LoadAt(p + 33), lf), _mm256_cmpeq_epi8(b, cr));
    const __m256i za = _mm256_cmpeq_epi8(a, ez), zb = _mm256_cmpeq_epi8(b, ez);
    ends = _mm256_or_si256(ends, _mm256_or_si256(za, zb));
    const std::uint64_t valid = ValidBits(block, end);
    std::uint64_t stops = Bits(_mm256_or_si256(_mm256_or_si256(ra, _mm256_cmpeq_epi8(a, lf)), za),
                               _mm256_or_si256(_mm256_or_si256(rb, _mm256_cmpeq_epi8(b, lf)), zb)) &
                          valid;
    std::uint32_t* const o = out + count;
    const auto n = static_cast<std::size_t>(_mm_popcnt_u64(stops));
    count += n;
    auto base = static_cast<std::uint32_t>(block);
    if constexpr (kScan) {
      const __m256i a1 = LoadAt(p - 1), b1 = LoadAt(p + 31);
      const __m256i a2 = LoadAt(p - 2), b2 = LoadAt(p + 30);
      const __m256i a5 = LoadAt(p - skip), b5 = LoadAt(p + 32 - skip);
      const __m256i ta = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpeq_epi8(a, marks), _mm256_cmpeq_epi8(a1, leads)),
          _mm256_cmpeq_epi8(a2, leads));
      const __m256i tb = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpeq_epi8(b, marks), _mm256_cmpeq_epi8(b1, leads)),
          _mm256_cmpeq_epi8(b2, leads));
      // The marks that count; the bytes above 127 count by their top bit,
      // which is all that the test and the masks look at.
      const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
      const __m256i oa = _mm256_or_si256(
          _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a5, cr), _mm256_cmpeq_epi8(a5, lf)),
                              ta),
          a);
      const __m256i ob = _mm256_or_si256(
          _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b5, cr), _mm256_cmpeq_epi8(b5, lf)),
                              tb),
          b);
      const __m256i any = _mm256_or_si256(oa, ob);
      if (!_mm256_testz_si256(any, top) || carry != 0) [[unlikely]] {
        FlaggedEntries(stops, StopsWithOthers(stops, Bits(oa, ob) & valid, carry), base, o);
        continue;
      }
    } else {
      base |= TextReader::kLookCloser;
    }
    for (std::size_t i = 0; i < 4; ++i) {
      o[i] = base + static_cast<std::uint32_t>(_tzcnt_u64(stops));
      stops = _blsr_u64(stops);
    }
    for (std::size_t i = 4; i < n; ++i) {
      o[i] = base + static_cast<std::uint32_t>(_tzcnt_u64(stops));
      stops = _blsr_u64(stops);
    }
  }
  endOfFile |= !_mm256_testz_si256(ends, ends);
  return count;
}
#endif

// mark: nullptr for no mark.
std::size_t IndexStopsOf(const char* buf, std::size_t from, std::size_t to, std::size_t end,
                         std::uint32_t* out, std::uint64_t& carry, const LineMark* mark,
                         bool& endOfFile) {
#if defined(REFSHIFT_HAVE_AVX2_INDEX)
  static const bool fast = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                           __builtin_cpu_supports("bmi");
  if (fast) {
    return mark != nullptr
               ? IndexStopsAvx2<true>(buf, from, to, end, out, carry, *mark, endOfFile)
               : IndexStopsAvx2<false>(buf, from, to, end, out, carry, LineMark{}, endOfFile);
  }
#endif
  return IndexStopsGeneric(buf, from, to, end, out, carry, mark, endOfFile);
}

// Page-aligned: the kernel copies into an aligned buffer several times faster
// than into one that starts a few bytes into a page.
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

// An open that a signal interrupts (a FIFO without a writer waits in it) is
// tried again once the signal has been acted on.
int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
    ActOnSignals();
  }
}

}  // namespace

std::size_t FindLineEnds(const char* buf, std::size_t from, std::size_t to, std::size_t end,
                         std::uint32_t* out) {
  std::uint64_t carry = 0;
  bool endOfFile = false;
  return IndexStopsOf(buf, from, to, end, out, carry, nullptr, endOfFile);
}

void FreeDeleter::operator()(char* p) const { std::free(p); }

// ---------------------------------------------------------------------------
// TextReader

TextReader::TextReader(std::size_t bufferSize)
    : capacity_(std::clamp<std::size_t>(bufferSize, 1, kMaxBuffer)),
      storage_(AllocateIoBuffer(kFront + capacity_, kPadding)),
      buffer_(storage_.get() + kFront),
      stops_(new std::uint32_t[std::min(capacity_, kIndexPiece) + kBlock]) {}

TextReader::~TextReader() { Release(); }

// The thread of ReadAhead: when asked (wanted) it reads into buffer and
// indexes what it read into stops (scanning for the mark with scan), leaves
// the results and says done; the reader takes the buffer and its index in
// exchange for the ones it has finished with and asks for the next part.
struct TextReader::Ahead {
  std::unique_ptr<char[], FreeDeleter> storage;  // laid out as the reader's
  char* buffer = nullptr;
  std::unique_ptr<std::uint32_t[]> stops;  // room for kAheadEntries and a block
  std::mutex mutex;
  std::condition_variable changed;
  bool wanted = false;
  bool scan = false;
  LineMark mark;
  bool done = false;
  bool stop = false;
  ssize_t got = 0;
  int error = 0;
  std::size_t count = 0;                 // entries in stops
  std::size_t indexed = 0;               // the load is indexed up to here
  std::uint64_t carry = 0;               // as the reader's carry_ there
  std::size_t endOfFile = kNoEndOfFile;  // the first Ctrl-Z up to there
  std::thread thread;

  void Run(int fd, std::size_t capacity) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return wanted || stop; });
      if (stop) return;
      wanted = false;
      char* const into = buffer;
      std::uint32_t* const entries = stops.get();
      const bool scanning = scan;
      const LineMark scanned = mark;
      lock.unlock();
      ssize_t n;
      do {
        n = ::read(fd, into, capacity);
      } while (n < 0 && errno == EINTR);
      const int err = n < 0 ? errno : 0;
      // The index, a piece at a time as long as the entries have room (the
      // reader indexes the rest of a load of very many lines itself).
      std::size_t entryCount = 0, at = 0;
      std::uint64_t carried = 0;
      bool sawEnd = false;
      if (n > 0) {
        const auto size = static_cast<std::size_t>(n);
        into[size] = 0;  // as Fill does
        while (at < size && entryCount + kIndexPiece <= kAheadEntries) {
          const std::size_t to = std::min(at + kIndexPiece, size);
          entryCount += IndexStopsOf(into, at, to, size, entries + entryCount, carried,
                                     scanning ? &scanned : nullptr, sawEnd);
          at = to;
        }
      }
      std::size_t firstEnd = kNoEndOfFile;
      if (sawEnd) {
        const void* const found = std::memchr(into, kEndOfFile, at);
        if (found != nullptr) {
          firstEnd = static_cast<std::size_t>(static_cast<const char*>(found) - into);
        }
      }
      lock.lock();
      got = n;
      error = err;
      count = entryCount;
      indexed = at;
      carry = carried;
      endOfFile = firstEnd;
      done = true;
      changed.notify_all();
    }
  }
};

void TextReader::AheadDeleter::operator()(Ahead* ahead) const {
  {
    const std::lock_guard<std::mutex> lock(ahead->mutex);
    ahead->stop = true;
  }
  ahead->changed.notify_all();
  if (ahead->thread.joinable()) ahead->thread.join();
  delete ahead;
}

bool TextReader::StartAhead() {
  if (ahead_) return true;
  if (!readAhead_ || aheadTried_) return false;
  aheadTried_ = true;
  struct stat info;
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // The thread takes no signals: they stay with the program's own thread.
  const AllSignalsBlocked blocked;
  try {
    std::unique_ptr<Ahead, AheadDeleter> ahead(new Ahead);
    ahead->storage.reset(AllocateIoBuffer(kFront + capacity_, kPadding));
    ahead->buffer = ahead->storage.get() + kFront;
    // Both sides take entries of the thread's index.
    ahead->stops.reset(new std::uint32_t[kAheadEntries + kBlock]);
    std::unique_ptr<std::uint32_t[]> stops(new std::uint32_t[kAheadEntries + kBlock]);
    ahead->wanted = true;  // the first part
    ahead->scan = scanMarks_;
    ahead->mark = mark_;
    ahead->thread = std::thread(&Ahead::Run, ahead.get(), fd_, capacity_);
    stops_ = std::move(stops);
    ahead_ = std::move(ahead);
  } catch (const std::exception&) {
    // No memory or no thread to be had: the file is read here.
  }
  return ahead_ != nullptr;
}

bool TextReader::FillAhead() {
  ActOnSignals();
  Ahead& a = *ahead_;
  std::unique_lock<std::mutex> lock(a.mutex);
  a.changed.wait(lock, [&a] { return a.done; });
  a.done = false;
  std::swap(storage_, a.storage);
  std::swap(buffer_, a.buffer);
  std::swap(stops_, a.stops);
  // Everything the thread left is taken before it is asked again.
  const ssize_t got = a.got;
  const int error = a.error;
  count_ = a.count;
  endOfFile_ = a.endOfFile;
  const std::size_t indexed = a.indexed;
  const std::uint64_t carry = a.carry;
  // The buffer just handled takes the next part (after an error too: the
  // next load reads again, as without the thread).
  if (got != 0) {
    a.wanted = true;
    a.scan = scanMarks_;
    a.mark = mark_;
    a.changed.notify_all();
  }
  lock.unlock();
  if (got < 0) {
    count_ = 0;
    throw IoError{error, "reading " + name_};
  }
  if (got == 0) {
    count_ = 0;
    eof_ = true;
    return false;
  }
  end_ = static_cast<std::size_t>(got);
  indexed_ = indexed;
  carry_ = carry;
  fastEnd_ = std::min({end_ - 1, endOfFile_, indexed_ - 1});
  return true;
}

void TextReader::Release() {
  ahead_.reset();  // before the descriptor is closed
  aheadTried_ = false;
  if (fd_ >= 0 && ownsFd_) CloseUnwritten(fd_);
  fd_ = -1;
  ownsFd_ = false;
  regular_ = false;
  eof_ = false;
  loadOffset_ = 0;
  rangeEnd_ = kNoRangeEnd;
  ranged_ = false;
  cancel_ = nullptr;
  pos_ = end_ = fastEnd_ = 0;
  count_ = next_ = indexed_ = 0;
  endOfFile_ = kNoEndOfFile;
}

IoStatus TextReader::Open(const std::string& path) {
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return IoError{errno, "opening " + path};
  Release();
  fd_ = fd;
  ownsFd_ = true;
  struct stat info;
  regular_ = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  name_ = path;
  return {};
}

void TextReader::ReadRange(int fd, std::string name, std::uint64_t from, std::uint64_t to,
                           const std::atomic<bool>* cancel) {
  Release();
  cancel_ = cancel;
  fd_ = fd;
  ownsFd_ = false;
  regular_ = true;
  ranged_ = true;
  loadOffset_ = from;
  rangeEnd_ = to;
  name_ = std::move(name);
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
  loadOffset_ += end_;
  pos_ = end_ = fastEnd_ = 0;
  count_ = next_ = indexed_ = 0;
  endOfFile_ = kNoEndOfFile;
  carry_ = 0;
  if (eof_) return false;
  if (ranged_) return FillRange();
  if (StartAhead()) return FillAhead();
  // A signal is acted on before every load, and while a read waits.
  const ssize_t got = ReadActingOnSignals(fd_, buffer_, capacity_);
  if (got < 0) throw IoError{errno, "reading " + name_};
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ = static_cast<std::size_t>(got);
  buffer_[end_] = 0;  // no line feed: a carriage return at the end is a stop
  IndexMore();
  return true;
}

bool TextReader::FillRange() {
  if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed))
    throw IoError{ECANCELED, "reading " + name_};
  const std::uint64_t left = rangeEnd_ - loadOffset_;  // kNoRangeEnd: the file's rest
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, left));
  ssize_t got = 0;
  if (want > 0 && loadOffset_ <= static_cast<std::uint64_t>(INT64_MAX)) {
    do {
      got = ::pread(fd_, buffer_, want, static_cast<off_t>(loadOffset_));
    } while (got < 0 && errno == EINTR);
  }
  if (got < 0) throw IoError{errno, "reading " + name_};
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ = static_cast<std::size_t>(got);
  buffer_[end_] = 0;
  IndexMore();
  return true;
}

bool TextReader::AtEndSlow() {
  if (!Fill()) return true;
  return buffer_[0] == kEndOfFile;
}

void TextReader::IndexMore() {
  const std::size_t to = std::min(indexed_ + kIndexPiece, end_);
  bool endOfFile = false;
  count_ = IndexStopsOf(buffer_, indexed_, to, end_, stops_.get(), carry_,
                        scanMarks_ ? &mark_ : nullptr, endOfFile);
  if (endOfFile && endOfFile_ == kNoEndOfFile) {
    const void* const at = std::memchr(buffer_ + indexed_, kEndOfFile, to - indexed_);
    if (at != nullptr)
      endOfFile_ = static_cast<std::size_t>(static_cast<const char*>(at) - buffer_);
  }
  next_ = 0;
  indexed_ = to;
  // A Ctrl-Z right after the last stop of the piece would lie in the next
  // one, not yet looked at: that line is read the slow way.
  fastEnd_ = std::min({end_ - 1, endOfFile_, indexed_ - 1});
}

std::size_t TextReader::NextStop() {
  while (next_ == count_ && indexed_ < end_) IndexMore();
  return next_ < count_ ? stops_[next_] & kStopAt : end_;
}

template <typename Append>
void TextReader::ReadLinePieces(std::size_t maxLen, Append&& append) {
  std::size_t kept = 0;
  for (;;) {
    if (pos_ == end_ && !Fill()) return;
    const std::size_t stop = NextStop();
    const char c = stop < end_ ? buffer_[stop] : 0;
    // A line feed after a carriage return: both are the line end.
    const bool pair = c == kLineFeed && stop > pos_ && buffer_[stop - 1] == kCarriageReturn;
    const std::size_t length = stop - pos_ - pair;
    if (kept < maxLen) {
      const std::size_t take = std::min(length, maxLen - kept);
      append(buffer_ + pos_, take);
      kept += take;
    }
    pos_ = stop;
    if (stop == end_) continue;   // the line goes on in the next buffer load
    if (c == kEndOfFile) return;  // stays unread: the input is at its end
    ++pos_;
    ++next_;
    // A carriage return at the end of the load: a line feed that may follow
    // is the first byte of the next load.
    if (c == kCarriageReturn && pos_ == end_) {
      if (!Fill()) return;
      if (buffer_[0] == kLineFeed) {
        ++pos_;
        ++next_;
      }
    }
    return;
  }
}

void TextReader::ReadLineInPieces(void (*piece)(void*, const char*, std::size_t), void* context) {
  ReadLinePieces(~std::size_t{0}, [piece, context](const char* data, std::size_t size) {
    if (size != 0) piece(context, data, size);
  });
}

void TextReader::ReadLine(std::string& out, std::size_t maxLen) {
  out.clear();
  ReadLinePieces(maxLen, [&out](const char* data, std::size_t size) { out.append(data, size); });
}

std::string_view TextReader::ReadLineViewSlow(std::size_t maxLen) {
  if (pos_ < end_) {
    const char* const base = buffer_;
    const std::size_t stop = NextStop();
    // A line can be viewed in the buffer only when its end lies inside and
    // something is left after it: otherwise the next end-of-input test would
    // refill the buffer under the view.
    if (stop < end_) {
      const char c = base[stop];
      if (c == kEndOfFile) {
        const std::string_view line(base + pos_, std::min(stop - pos_, maxLen));
        pos_ = stop;
        return line;
      }
      // A carriage return at the end of the load may have its line feed in
      // the next one: that line end is taken by ReadLine below.
      if (stop + 1 < end_) {
        const bool pair = c == kLineFeed && stop > pos_ && base[stop - 1] == kCarriageReturn;
        const std::string_view line(base + pos_, std::min(stop - pos_ - pair, maxLen));
        pos_ = stop + 1;
        ++next_;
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

TextReader::ScannedLine TextReader::ReadLineScannedSlow(std::size_t maxLen) {
  if (pos_ < end_) {
    // The index may only have to go on to the next piece.
    if (NextStop() < fastEnd_) return ReadLineScanned(maxLen);
  }
  ScannedLine line;
  line.text = ReadLineViewSlow(maxLen);
  line.lookCloser = true;  // not worth scanning for
  line.atEnd = AtEnd();
  return line;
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
  if (fd_ >= 0 && ownsFd_)
    IgnoreResult(::close(fd_),
                 "Close reports the close of a finished file; released without it, the "
                 "writer was given up after a failure or for another file");
  fd_ = -1;
  ownsFd_ = false;
  memory_ = nullptr;
  syncOnClose_ = false;
  used_ = 0;
}

IoStatus TextWriter::Create(const std::string& path) {
  const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return IoError{errno, "creating " + path};
  Attach(fd, path, true);
  return {};
}

void TextWriter::OpenStandardOutput() { Attach(1, "standard output", false); }

void TextWriter::Attach(int fd, std::string name, bool owned) {
  Release();
  fd_ = fd;
  ownsFd_ = owned;
  name_ = std::move(name);
}

void TextWriter::WriteToMemory(std::string* into) {
  Release();
  fd_ = kMemoryDescriptor;
  memory_ = into;
  name_ = "memory";
}

void TextWriter::CheckOpen() {
  if (fd_ < 0) throw IoError{EBADF, "writing a file that is not open"};
}

void TextWriter::WriteAll(const char* data, std::size_t size) {
  if (memory_ != nullptr) {
    memory_->append(data, size);
    return;
  }
  while (size > 0) {
    const ssize_t done = WriteActingOnSignals(fd_, data, size);
    if (done > 0) {
      data += done;
      size -= static_cast<std::size_t>(done);
    } else {
      throw IoError{done == 0 ? EIO : errno, "writing " + name_};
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
  if (syncOnClose_ && ::fsync(fd) != 0) {
    const int err = errno;
    Release();
    throw IoError{err, "writing " + name_};
  }
  ownsFd_ = false;
  Release();
  if (owned && ::close(fd) != 0 && errno != EINTR) throw IoError{errno, "closing " + name_};
}

}  // namespace refshift
