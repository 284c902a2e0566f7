/*
 * Probes descriptors 0 to 2 in rising order, plugs the closed ones and keeps a flag for each,
 * which later queries read.
 */
#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/io_result.h"

namespace refshift {

namespace {
bool closedAtStart[3] = {false, false, false};
}  // namespace

IoStatus OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Only EBADF counts as closed; after another error the descriptor is left alone.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closedAtStart[fd] = true;
    const auto failed = [fd] {
      return IoError{errno, "opening /dev/null on descriptor " + std::to_string(fd)};
    };
    // The lowest free descriptor: this one, as the ones below it are open.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return failed();
    if (opened != fd) {
      const bool moved = dup2(opened, fd) == fd;
      // Built before the close, which may overwrite the errno dup2 left.
      const IoError error = failed();
      CloseUnwritten(opened);
      if (!moved) return error;
    }
  }
  return {};
}

// An fd outside 0 to 2 gives false without indexing the array.
bool WasClosedAtStart(int fd) { return fd >= 0 && fd <= 2 && closedAtStart[fd]; }

}  // namespace refshift
