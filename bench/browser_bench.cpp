// Loads a text file into a TextBrowser under the headless backend, draws the
// first screen and scrolls it, and reports the load time, the peak resident
// memory and the mean time of one scroll step.
//
// Usage: bench_browser_bench FILE [STEPS]
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program.h"
#include "platform/cell_display.h"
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

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void StartUi() {
  UseHeadlessBackend(true, true);
  Display() = CellDisplay{};
  StartUnits();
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
    StartUi();
    HeadlessBackend& backend = static_cast<HeadlessBackend&>(CurrentBackend());
    const long rssBefore = PeakRssKb();

    TextBrowser browser;
    const auto t0 = Clock::now();
    const int status = browser.LoadFile(path);
    const auto t1 = Clock::now();
    const long rssLoaded = PeakRssKb();
    if (status != TextBrowser::kLoaded) {
      std::fprintf(stderr, "LoadFile gave %d\n", status);
      return 1;
    }

    browser.BrowserWindow().SetColours(0x17, 0x17, 0x1F, 0x1F);
    browser.BrowserWindow().SetCoords(3, 2, 77, 22, 3);

    // The first screen: the run draws the window and every row, then reads
    // Esc.
    backend.PushKey(key::kEsc);
    const auto t2 = Clock::now();
    browser.RunBrowser();
    const auto t3 = Clock::now();

    // Scroll steps through the run loop: Down keys, each a full redraw of
    // the rows and both scroll bars.
    for (int i = 0; i < steps; ++i) backend.PushKey(key::kDown);
    backend.PushKey(key::kEsc);
    const auto t4 = Clock::now();
    browser.RunBrowser();
    const auto t5 = Clock::now();

    // The redraw of one step alone, without input and scroll bars.
    const auto t6 = Clock::now();
    for (int i = 0; i < steps; ++i) {
      if (browser.topLine < browser.lineCount) ++browser.topLine;
      browser.DrawRows();
    }
    const auto t7 = Clock::now();

    // A jump to the middle of the file (a walk from the nearest anchor).
    const auto t8 = Clock::now();
    browser.topLine = browser.lineCount / 2;
    browser.DrawRows();
    const auto t9 = Clock::now();

    const double mb = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
    const double peakMb = static_cast<double>(PeakRssKb()) / 1024.0;
    const double listMb = static_cast<double>(browser.lines->ReservedBytes()) / (1024.0 * 1024.0);
    std::printf("file               %s\n", path.c_str());
    std::printf("size               %.1f MiB, %d lines, longest %d\n", mb, browser.lineCount,
                browser.longestLine);
    std::printf("load               %.3f s (%.0f MiB/s)\n", Seconds(t0, t1), mb / Seconds(t0, t1));
    std::printf("list memory        %.1f MiB (%.2f x file, %.1f bytes per line)\n", listMb,
                listMb / mb,
                static_cast<double>(browser.lines->ReservedBytes()) / browser.lineCount);
    std::printf(
        "peak RSS           %.1f MiB (%.2f x file; %.1f MiB before loading, %.1f "
        "after)\n",
        peakMb, peakMb / mb, rssBefore / 1024.0, rssLoaded / 1024.0);
    std::printf("first screen       %.3f ms\n", Seconds(t2, t3) * 1e3);
    std::printf("scroll step (run)  %.3f us mean over %d Down keys\n",
                Seconds(t4, t5) * 1e6 / steps, steps);
    std::printf("scroll step (draw) %.3f us mean over %d redraws\n", Seconds(t6, t7) * 1e6 / steps,
                steps);
    std::printf("jump to middle     %.3f ms\n", Seconds(t8, t9) * 1e3);
  } catch (const ProgramEnd& end) {
    std::fprintf(stderr, "program ended with %d: %s\n", end.code, ExitOutput().c_str());
    return 1;
  }
  return 0;
}
