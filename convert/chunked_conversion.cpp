#include "convert/chunked_conversion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/citation_conversion.h"
#include "platform/signals.h"

namespace refshift {

namespace {

using Hook = void (*)(void*, std::int64_t);

constexpr std::uint64_t kOpenEnd = TextReader::kNoRangeEnd;
constexpr std::size_t kChunkSearchWindow = 64 * 1024;

class MedlineRunner final : public ChunkRunner {
 public:
  RunEnd Run(ConversionState& state, bool) override {
    return ConvertMedlineRun(
        state, [](void*, std::int64_t) {}, nullptr);
  }
};

bool IsEmptyLine(std::string_view line) { return line.empty(); }

std::unique_ptr<ChunkRunner> MakeMedlineRunner(ConversionState&, InputKind) {
  return std::make_unique<MedlineRunner>();
}

// Where the chunk after one that holds the bytes up to at starts: after the
// first line from at on that ends a record (by endsRecord), or after the
// first line end at all when none comes within kSearchBytes; kOpenEnd when
// the input ends first (at the file's end, or at a Ctrl-Z), or no line ends
// within kGiveUpBytes, and the chunk is the last. The line ends are those
// of TextReader: a line feed, a carriage return that no line feed follows, and a line feed after a
// carriage return ends the line with it. A chunk never starts at the end of
// the file nor at a Ctrl-Z, so that the line before it is not the last.
std::uint64_t FindChunkStart(int fd, std::uint64_t at, bool (*endsRecord)(std::string_view),
                             std::vector<char>& window) {
  // The windows grow from 4 KiB (records are short) to kChunkSearchWindow.
  constexpr std::uint64_t kSearchBytes = std::uint64_t{1} << 20;  // then any line start
  constexpr std::uint64_t kGiveUpBytes = std::uint64_t{4} << 20;  // then no chunk more
  window.resize(kChunkSearchWindow);
  const char* const w = window.data();
  std::uint64_t plain = kOpenEnd;  // the first line start of all
  bool lineKnown = false;          // whether at is the start of a line
  std::size_t windowSize = 4096;
  for (std::uint64_t searched = 0;; windowSize = std::min(2 * windowSize, kChunkSearchWindow)) {
    if (searched >= kSearchBytes && plain != kOpenEnd) return plain;
    if (searched >= kGiveUpBytes || at > static_cast<std::uint64_t>(INT64_MAX)) return kOpenEnd;
    ssize_t n;
    do {
      n = ::pread(fd, window.data(), windowSize, static_cast<off_t>(at));
    } while (n < 0 && errno == EINTR);
    // An error shows when the chunk is read.
    if (n <= 1) return kOpenEnd;
    const auto size = static_cast<std::size_t>(n);
    searched += size;
    std::size_t lineStart = 0;
    // A byte is looked at with the one after it (the window's last byte is
    // the first of the next).
    for (std::size_t i = 0; i + 1 < size; ++i) {
      const char c = w[i];
      if (c == TextReader::kEndOfFile) return kOpenEnd;
      if (c != '\n' && (c != '\r' || w[i + 1] == '\n')) continue;
      const std::size_t next = i + 1;
      if (w[next] == TextReader::kEndOfFile) return kOpenEnd;
      if (lineKnown) {
        const std::size_t end = c == '\n' && i > lineStart && w[i - 1] == '\r' ? i - 1 : i;
        if (endsRecord(std::string_view(w + lineStart, end - lineStart))) return at + next;
      }
      if (plain == kOpenEnd) plain = at + next;
      lineStart = next;
      lineKnown = true;
    }
    if (size < windowSize) return kOpenEnd;
    // The next window starts with the line under way, or inside it when it
    // fills this one.
    if (lineKnown && lineStart > 0) {
      at += lineStart;
    } else {
      at += size - 1;
      lineKnown = false;
    }
  }
}

// One chunk: its bytes, and once converted what came of it.
struct Chunk {
  std::uint64_t from = 0;
  std::uint64_t to = 0;  // kOpenEnd for the last
  bool taken = false;    // by a thread of the engine (or else by the committer)
  bool ready = false;
  std::string text;  // the import file's bytes of it
  std::int64_t lines = 0;
  std::int64_t records = 0;
  std::int64_t shortened = 0;
  RunEnd end = RunEnd::kInput;
  std::exception_ptr error;
};

// The threads and the order of the chunks. The thread that runs it writes
// the chunks in order; the others convert chunks ahead, at most
// 2 x threads of them converted or under way and not yet written.
class ChunkEngine {
 public:
  ChunkEngine(ConversionState& state, const ChunkedKind& kind, const ChunkOptions& options)
      : state_(state),
        kind_(kind),
        chunkBytes_(std::max<std::size_t>(options.chunkBytes, 1)),
        // A chunk is read in one load as a rule.
        loadSize_(std::min(chunkBytes_, ConversionInput::kLoadSize) + kChunkSearchWindow),
        fd_(state.input->Descriptor()),
        name_(state.input->Name()),
        nextFrom_(state.input->Offset()),
        initial_(state),
        fresh_(state),
        chunks_(2 * std::max(options.threads, 1u)) {
    initial_.recordCount = initial_.shortenedCount = 0;
    fresh_.recordCount = fresh_.shortenedCount = 0;
    StartNextRecord(fresh_);
    window_.reserve(kChunkSearchWindow);
    {
      // The threads take no signals: they stay with the program's own thread.
      const AllSignalsBlocked blocked;
      try {
        for (unsigned i = 0; i < options.threads; ++i)
          workers_.emplace_back(&ChunkEngine::Work, this);
      } catch (const std::exception&) {
        // Fewer threads, or none: the committer converts what they do not.
      }
    }
    if (workers_.empty()) speculate_ = false;
  }

  ~ChunkEngine() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cancel_.store(true, std::memory_order_relaxed);  // a chunk under way ends at its next load
    forWorkers_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  ChunkEngine(const ChunkEngine&) = delete;
  ChunkEngine& operator=(const ChunkEngine&) = delete;

  void Run(Hook hook, void* context);

 private:
  Chunk& At(std::size_t index) { return chunks_[index % chunks_.size()]; }

  // Hands out the next chunk (under the lock), for a thread of the engine
  // (worker) or for the committer; false when there is none (or the thread
  // is to stop).
  bool Take(std::unique_lock<std::mutex>& lock, bool worker, std::size_t& index) {
    if (worker) {
      forWorkers_.wait(lock, [this] {
        return stop_ || noMore_ || !speculate_ || handedOut_ < written_ + chunks_.size();
      });
      if (stop_ || !speculate_) return false;
    }
    if (noMore_) return false;
    index = handedOut_++;
    Chunk& c = At(index);
    c.from = nextFrom_;
    c.to = FindChunkStart(fd_, c.from + chunkBytes_, kind_.endsRecord, window_);
    c.taken = worker;
    c.ready = false;
    c.error = nullptr;
    nextFrom_ = c.to;
    if (c.to == kOpenEnd) noMore_ = true;
    if (index == written_ || noMore_) forCommitter_.notify_one();
    return true;
  }

  void Work();

  // Waits (under the lock) until done(), acting on signals meanwhile as a
  // reader does while it waits for a load: a chunk may take long (one line
  // of the whole file).
  template <typename Done>
  void WaitActingOnSignals(std::unique_lock<std::mutex>& lock, Done done) {
    while (!forCommitter_.wait_for(lock, std::chrono::milliseconds(20), done)) {
      lock.unlock();
      ActOnSignals();
      lock.lock();
    }
  }

  // Converts chunk c (number index) with s, its reader and runner: its lines,
  // records and shortened records into c, and how the run ended.
  void Convert(ConversionState& s, TextReader& reader, ChunkRunner& runner, Chunk& c,
               std::size_t index) {
    const std::int64_t base = index == 0 ? 0 : 1;  // the input's first line is line 1
    const std::int64_t records = s.recordCount, shortened = s.shortenedCount;
    s.lineCount = base;
    try {
      reader.ReadRange(fd_, name_, c.from, c.to, &cancel_);
      c.end = runner.Run(s, index == 0);
    } catch (...) {
      c.lines = s.lineCount - base;
      throw;
    }
    c.lines = s.lineCount - base;
    c.records = s.recordCount - records;
    c.shortened = s.shortenedCount - shortened;
  }

  ConversionState& state_;
  const ChunkedKind& kind_;
  const std::size_t chunkBytes_;
  const std::size_t loadSize_;  // of the readers of the chunks
  const int fd_;
  const std::string name_;

  std::mutex mutex_;
  std::condition_variable forCommitter_;  // a chunk is handed out or converted
  std::condition_variable forWorkers_;    // room for a chunk, or the end
  std::uint64_t nextFrom_;                // where the next chunk starts
  std::size_t handedOut_ = 0;             // chunks handed out so far
  std::size_t written_ = 0;               // of them, written
  bool noMore_ = false;                   // the last chunk is handed out
  bool speculate_ = true;                 // the threads convert chunks ahead
  bool stop_ = false;
  std::vector<char> window_;  // for FindChunkStart
  std::atomic<bool> cancel_{false};

  // The state a run of the first chunk starts with, and that of any other.
  ConversionState initial_;
  ConversionState fresh_;
  std::vector<Chunk> chunks_;
  std::vector<std::thread> workers_;
};

void ChunkEngine::Work() {
  // The buffers are made for the first chunk: a thread that gets none
  // takes no memory.
  std::optional<TextReader> reader;
  std::optional<TextWriter> writer;
  std::string text;
  std::unique_lock<std::mutex> lock(mutex_);
  std::size_t index;
  while (Take(lock, true, index)) {
    Chunk& c = At(index);
    Chunk done;
    done.from = c.from;
    done.to = c.to;
    lock.unlock();
    text.clear();
    try {
      if (!reader) {
        reader.emplace(loadSize_);
        writer.emplace();
      }
      ConversionState s = index == 0 ? initial_ : fresh_;
      s.input = &*reader;
      s.output = &*writer;
      writer->WriteToMemory(&text);
      const std::unique_ptr<ChunkRunner> runner = kind_.makeRunner(s, kind_.kind);
      Convert(s, *reader, *runner, done, index);
      writer->Flush();
    } catch (...) {
      done.error = std::current_exception();
    }
    lock.lock();
    c.lines = done.lines;
    c.records = done.records;
    c.shortened = done.shortened;
    c.end = done.end;
    c.error = done.error;
    std::swap(c.text, text);  // the text back is that of a chunk written
    c.ready = true;
    if (index == written_) forCommitter_.notify_one();  // the one it waits for
  }
}

void ChunkEngine::Run(Hook hook, void* context) {
  ConversionState& s = state_;
  TextReader* const input = s.input;
  // The committer's own runs read by a reader of their own (made when one
  // is needed).
  std::optional<TextReader> reader;
  const std::unique_ptr<ChunkRunner> runner = kind_.makeRunner(s, kind_.kind);
  struct Restore {
    ConversionState& s;
    TextReader* input;
    ~Restore() { s.input = input; }
  } restore{s, input};

  std::int64_t lines = 0;  // written so far
  std::int64_t hooked = 1;
  s.lineCount = 1;
  hook(context, 1);
  bool inRecord = false;    // the last chunk ended in a record, which s holds
  std::size_t ownRuns = 0;  // chunks converted here after one ended in a record
  for (std::size_t index = 0;; ++index) {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitActingOnSignals(lock, [&] { return index < handedOut_ || noMore_ || !speculate_; });
    if (index >= handedOut_) {
      std::size_t taken;
      if (!Take(lock, false, taken)) break;
    }
    Chunk& c = At(index);
    bool own = !c.taken || inRecord;
    if (!own) {
      WaitActingOnSignals(lock, [&c] { return c.ready; });
      if (c.error) {
        s.lineCount = lines + c.lines;
        std::rethrow_exception(c.error);
      }
      // A chunk that ends in a record is converted again here, so that s
      // holds that record for the next.
      own = c.end == RunEnd::kInRecord;
    }
    lock.unlock();
    RunEnd end;
    std::int64_t chunkLines;
    if (own) {
      Chunk mine;
      mine.from = c.from;
      mine.to = c.to;
      try {
        if (!reader) reader.emplace(loadSize_);
        s.input = &*reader;
        Convert(s, *reader, *runner, mine, index);
      } catch (...) {
        s.lineCount = lines + mine.lines;
        throw;
      }
      end = mine.end;
      chunkLines = mine.lines;
      if (inRecord && ++ownRuns >= 4 && ownRuns * 2 > index) {
        // Chunks seldom start between records here: the threads stop
        // converting ahead, and the rest is converted here.
        lock.lock();
        speculate_ = false;
        lock.unlock();
        forWorkers_.notify_all();
      }
    } else {
      s.output->Write(c.text);
      s.recordCount += c.records;
      s.shortenedCount += c.shortened;
      end = c.end;
      chunkLines = c.lines;
      if (end == RunEnd::kBetweenRecords) StartNextRecord(s);
    }
    inRecord = end == RunEnd::kInRecord;
    lines += chunkLines;
    lock.lock();
    // A thread that converts the chunk still has it until it is done.
    if (c.taken) WaitActingOnSignals(lock, [&c] { return c.ready; });
    ++written_;
    lock.unlock();
    forWorkers_.notify_one();  // room for one more chunk
    if (end == RunEnd::kInput) break;
    // The next line; or the last multiple of kHookEvery passed, for a hook
    // that does more at those.
    std::int64_t n = lines + 1;
    if (const std::int64_t every = n / kHookEvery * kHookEvery; every > hooked) n = every;
    if (n > hooked) {
      s.lineCount = lines + 1;
      hooked = n;
      hook(context, n);
    }
  }
  s.lineCount = lines;
}

}  // namespace

const ChunkedKind kMedlineChunks{IsEmptyLine, MakeMedlineRunner, InputKind::kMedline};

ChunkOptions DefaultChunkOptions(const ConversionState& state) {
  ChunkOptions options;
  const TextReader& input = *state.input;
  const auto kind = InputKindOfName(state.inputType.view());
  if (!input.IsRegularFile() || !kind || ChunkedKindOf(*kind) == nullptr) return options;
  // Threads help only on processors that are free: on a machine busy with
  // other work (the load of the last minute) they wait for one another, and
  // the conversion goes slower than on one thread.
  const unsigned processors = std::thread::hardware_concurrency();
  unsigned free = processors;
  if (double load = 0; ::getloadavg(&load, 1) == 1) {
    free = load >= processors ? 0 : static_cast<unsigned>(processors - load);
  }
  unsigned threads = std::min(free, kDefaultChunkThreads);
  if (const char* wanted = std::getenv("REFSHIFT_THREADS"); wanted != nullptr && *wanted != 0) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(wanted, &end, 10);
    if (*end == 0) threads = static_cast<unsigned>(std::min<unsigned long>(n, kMaxChunkThreads));
  }
  struct stat info;
  if (threads < 2 || ::fstat(input.Descriptor(), &info) != 0 ||
      static_cast<std::uint64_t>(info.st_size) < input.Offset() + 2 * options.chunkBytes) {
    return options;
  }
  options.threads = threads;
  return options;
}

void ConvertInChunks(ConversionState& state, const ChunkedKind& kind, const ChunkOptions& options,
                     void (*hook)(void*, std::int64_t), void* context) {
  state.lineCount = 0;
  state.currentTag = TagKind::kNone;
  ChunkEngine engine(state, kind, options);
  engine.Run(hook, context);
}

void ConvertInChunks(ConversionState& state, const ChunkOptions& options,
                     void (*hook)(void*, std::int64_t), void* context) {
  ConvertInChunks(state, kMedlineChunks, options, hook, context);
}

}  // namespace refshift
