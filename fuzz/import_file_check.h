// What the fuzz targets of a whole conversion share: the input as a file in
// memory, and the form every import file keeps (records of tagged lines of
// bounded length, CR LF line ends, a closing "**").
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace refshift::fuzz {

// A memory file holding the bytes; aborts when it cannot be made.
inline int MemoryFile(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("fuzz", 0);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

// The whole content of a memory file.
inline std::string FileContent(int fd) {
  const off_t len = lseek(fd, 0, SEEK_END);
  std::string out(static_cast<std::size_t>(len), '\0');
  if (pread(fd, out.data(), out.size(), 0) != len) std::abort();
  return out;
}

inline void CheckImportFile(std::string_view out) {
  std::size_t pos = 0;
  std::string_view last;
  while (pos < out.size()) {
    const std::size_t end = out.find("\r\n", pos);
    if (end == std::string_view::npos) std::abort();  // every line ends in CR LF
    const std::string_view line = out.substr(pos, end - pos);
    if (line != "**") {
      if (line.size() < 4 || line.size() > 4 + 255 || line[2] != ':' || line[3] != ' ')
        std::abort();
    }
    last = line;
    pos = end + 2;
  }
  if (last != "**") std::abort();
}

}  // namespace refshift::fuzz
