// Opens a text file in a TextBrowser under the headless backend as the view
// command does, draws the first screen, indexes the rest, scrolls at the end
// of the file, and reports the times, the private memory against the file's
// size and the mean time of one scroll step.
//
// Usage: bench_browser_bench FILE [STEPS]
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/program.h"
#include "platform/headless_backend.h"
#include "platform/program_exit.h"
#include "ui/key_input.h"
#include "ui/text_browser.h"

using namespace refshift;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Private memory of the process in KiB (what it alone holds: its heap and
// its own pages; the page cache of the file it reads is not counted).
long PrivateKb() {
  std::ifstream in("/proc/self/smaps_rollup");
  long total = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
      total += std::atol(line.c_str() + line.find(':') + 1);
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [STEPS]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const int steps = argc > 2 ? std::atoi(argv[2]) : 100000;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    std::perror(path.c_str());
    return 2;
  }

  try {
    // Made before the units, so that it outlives them.
    static HeadlessBackend backend(true, true);
    StartUnits(backend);
    const long privateBefore = PrivateKb();

    TextBrowser browser;
    browser.BrowserWindow().SetColours(0x17, 0x17, 0x1F, 0x1F);
    browser.BrowserWindow().SetCoords(3, 2, 77, 22, 3);

    // The first screen, as the view command shows it: open, draw the window
    // and its rows; the run would index the rest between its key reads.
    const auto t0 = Clock::now();
    if (browser.OpenFile(path) != TextBrowser::kLoaded) {
      std::fprintf(stderr, "OpenFile failed\n");
      return 1;
    }
    browser.BrowserWindow().DrawWindow();
    browser.Measure();
    browser.DrawRows();
    browser.drawn = true;
    const auto t1 = Clock::now();

    // The rest of the index.
    const int status = browser.FinishIndex();
    const auto t2 = Clock::now();
    if (status != TextBrowser::kLoaded) {
      std::fprintf(stderr, "the index stopped short (%d)\n", status);
      return 1;
    }
    const long privateIndexed = PrivateKb();

    // Scroll steps at the end of the file through the run loop: Ctrl-PgDn,
    // then Up and Down in turn, each a full redraw of the rows (read back
    // from the file) and both scroll bars.
    backend.PushKey(key::kCtrlPgDn);
    for (int i = 0; i < steps; ++i) backend.PushKey(i % 2 == 0 ? key::kUp : key::kDown);
    backend.PushKey(key::kEsc);
    const auto t3 = Clock::now();
    browser.RunBrowser();
    const auto t4 = Clock::now();

    // A jump to the middle of the file.
    const auto t5 = Clock::now();
    browser.topLine = browser.lineCount / 2;
    browser.DrawRows();
    const auto t6 = Clock::now();

    const double mb = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
    const double privateMb = static_cast<double>(privateIndexed - privateBefore) / 1024.0;
    std::printf("file               %s\n", path.c_str());
    std::printf("size               %.1f MiB, %d lines, longest %d\n", mb, browser.lineCount,
                browser.longestLine);
    std::printf("first screen       %.3f ms\n", Seconds(t0, t1) * 1e3);
    std::printf("whole index        %.3f s (%.0f MiB/s)\n", Seconds(t0, t2), mb / Seconds(t0, t2));
    std::printf("private memory     %.1f MiB (%.3f x file; %.1f MiB before opening)\n", privateMb,
                privateMb / mb, privateBefore / 1024.0);
    std::printf("scroll step (end)  %.3f us mean over %d Up and Down keys\n",
                Seconds(t3, t4) * 1e6 / steps, steps);
    std::printf("jump to middle     %.3f ms\n", Seconds(t5, t6) * 1e3);
  } catch (const ProgramEnd& end) {
    std::fprintf(stderr, "program ended with %d: %s\n", end.code, ExitOutput().c_str());
    return 1;
  }
  return 0;
}
