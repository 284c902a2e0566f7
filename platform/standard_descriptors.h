// The standard descriptors at start-up.
#pragma once

#include "platform/io_result.h"

namespace refshift {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed (for
// reading on 0, writing on 1 and 2), so that no file the program opens lands
// on one of them and is taken for the standard input, output or error, and
// marks it as closed at start. The error names the descriptor that could not
// be opened.
IoStatus OpenStandardDescriptors();

// Whether descriptor fd (0, 1 or 2) was closed when OpenStandardDescriptors
// ran: reading a closed standard input, or writing to a closed standard
// output, is then refused (EBADF) instead of reading or writing /dev/null.
bool WasClosedAtStart(int fd);

}  // namespace refshift
