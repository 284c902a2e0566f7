// Screen updates through the terminal backend into a pseudo-terminal: a
// reader thread drains the other side and counts the bytes. Reports frames
// per second and bytes per frame for full redraws and for a one-cell change.
//
//   bench_screen_bench [frames]
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/backend.h"
#include "platform/cell_display.h"
#include "platform/terminal_backend.h"

namespace {

using refshift::Attr;
using refshift::Cell;
using refshift::CellDisplay;

// Reads what the backend writes, because a pseudo-terminal buffers only a limited amount and a
// writer would block once it is full. The descriptor is borrowed: the caller closes it, and only
// after this object is gone.
class PtyDrain {
 public:
  explicit PtyDrain(int master) : master_(master), thread_([this] { Run(); }) {}
  ~PtyDrain() {
    stop_ = true;
    thread_.join();
  }
  std::uint64_t Bytes() const { return bytes_; }
  // Waits until nothing has arrived for a while.
  void WaitDrained() {
    // Two equal counts 30 ms apart pass for silence, so a call costs at least 30 ms and belongs
    // outside a timed stretch.
    std::uint64_t seen = bytes_;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      if (bytes_ == seen) return;
      seen = bytes_;
    }
  }

 private:
  void Run() {
    char buffer[1 << 16];
    pollfd pfd{master_, POLLIN, 0};
    while (!stop_) {
      // The timeout brings the loop back to stop_ when no output comes, so the destructor's join
      // waits about 20 ms at most.
      if (poll(&pfd, 1, 20) <= 0) continue;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) bytes_ += static_cast<std::uint64_t>(n);
    }
  }
  int master_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> bytes_{0};
  // Declared last, so that the flag and the counter are initialised before the thread starts to
  // use them.
  std::thread thread_;
};

struct Result {
  double fps;
  double bytesPerFrame;
};

// Needs at least one frame, as both results divide by the count. The first Present and drain clear
// what was pending, so those bytes are not counted. The clock stops before the last drain, but the
// bytes are read after it: 300 frames drawn in 0.5 s give 600 fps however long the drain takes.
Result Measure(refshift::Backend& b, PtyDrain& drain, int frames,
               const std::function<void(CellDisplay&, int)>& change) {
  b.Present(true);
  drain.WaitDrained();
  const std::uint64_t before = drain.Bytes();
  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) {
    change(b.Display(), f);
    b.Present(true);
  }
  const auto drawn = std::chrono::steady_clock::now();
  drain.WaitDrained();
  const double seconds = std::chrono::duration<double>(drawn - start).count();
  return {frames / seconds, static_cast<double>(drain.Bytes() - before) / frames};
}

// A screen as the program draws one: a background pattern with a framed
// box of text, in one of two looks so that every cell changes.
void TypicalScreen(CellDisplay& d, int f) {
  // At column 10 of row 5, frame 0 gives (35 + 10 + 0) % 26 = 19, a 't', and frame 1 a 'u'. The
  // box's border keeps its colour and changes only its character.
  const bool odd = (f & 1) != 0;
  for (int r = 1; r <= refshift::kDisplayRows; ++r)
    for (int c = 1; c <= refshift::kDisplayColumns; ++c) {
      const bool inBox = r >= 4 && r <= 20 && c >= 5 && c <= 75;
      if (!inBox)
        d.At(c, r) = Cell{static_cast<std::uint8_t>(odd ? 177 : 176), static_cast<Attr>(15)};
      else if (r == 4 || r == 20 || c == 5 || c == 75)
        d.At(c, r) = Cell{static_cast<std::uint8_t>(odd ? 205 : 196), static_cast<Attr>(0x4C)};
      else
        d.At(c, r) = Cell{static_cast<std::uint8_t>('a' + (r * 7 + c + f) % 26),
                          static_cast<Attr>(odd ? 0x4F : 0x1F)};
    }
}

// Every cell a new character in a new colour.
void WorstScreen(CellDisplay& d, int f) {
  // The foreground, 1 to 15, differs between neighbouring cells, so no two in a row share an
  // attribute; the background, 0 to 7, moves on every third cell. In frame 0, cell 16 is a 'Q'
  // with foreground 16 % 15 + 1 = 2 and background 16 / 3 = 5, attribute 0x52.
  for (int i = 0; i < CellDisplay::kCells; ++i)
    d.Data()[i] = Cell{static_cast<std::uint8_t>('A' + (i + f) % 26),
                       static_cast<Attr>(((i + f) % 15 + 1) | ((i / 3 + f) % 8) << 4)};
}

void OneCell(CellDisplay& d, int f) {
  d.At(40, 12) = Cell{static_cast<std::uint8_t>(f & 1 ? 'X' : 'Y'), 0x1F};
}

bool Run(const char* term, const char* locale, int frames) {
  if (std::setlocale(LC_ALL, locale) == nullptr) {
    std::fprintf(stderr, "locale %s is not available\n", locale);
    return false;
  }
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("openpty");
    return false;
  }
  bool ok = true;
  {
    // Made before the backend and so destroyed after it, which keeps a reader on the other side
    // until the backend is gone. The block ends before the descriptors are closed.
    PtyDrain drain(master);
    refshift::TerminalOptions options;
    options.inputFd = slave;
    options.outputFd = slave;
    options.term = term;
    auto started = refshift::MakeTerminalBackend(options);
    if (!started.ok()) {
      std::fprintf(stderr, "%s\n", started.error().message.c_str());
      ok = false;
    } else {
      refshift::Backend* backend = started.value().get();
      backend->Display().Fill(Cell{' ', 7});
      const Result typical = Measure(*backend, drain, frames, TypicalScreen);
      const Result worst = Measure(*backend, drain, frames, WorstScreen);
      const Result one = Measure(*backend, drain, frames * 10, OneCell);
      const Result none = Measure(*backend, drain, frames * 10, [](CellDisplay&, int) {});
      backend->Shutdown();
      std::printf("%-16s %-8s %-22s %10.0f fps %9.1f bytes/frame\n", term, locale,
                  "full redraw (typical)", typical.fps, typical.bytesPerFrame);
      std::printf("%-16s %-8s %-22s %10.0f fps %9.1f bytes/frame\n", term, locale,
                  "full redraw (worst)", worst.fps, worst.bytesPerFrame);
      std::printf("%-16s %-8s %-22s %10.0f fps %9.1f bytes/frame\n", term, locale,
                  "one-cell change", one.fps, one.bytesPerFrame);
      std::printf("%-16s %-8s %-22s %10.0f fps %9.1f bytes/frame\n", term, locale, "no change",
                  none.fps, none.bytesPerFrame);
    }
  }
  close(slave);
  close(master);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  if (frames < 1) {
    std::fprintf(stderr, "usage: %s [frames]\n", argv[0]);
    return 2;
  }
  bool ok = Run("xterm-256color", "C.UTF-8", frames);
  // Run stands before the &&, so the second terminal is measured even when the first failed.
  ok = Run("xterm", "C", frames) && ok;
  return ok ? 0 : 1;
}
