// An output file that appears under its name only when it is whole. A regular
// file (or a name that does not exist yet) is written under a temporary name
// beside it, ".NAME.refshift-XXXXXX", and renamed over it by Commit; until
// then an earlier file of that name stays as it was, and whatever ends the
// writing early removes the temporary file. A device, a FIFO or another
// special file is written in place.
//
// Replacing follows the shell's ">": an existing file that may not be
// written is refused with EACCES; the new file takes the permission bits of
// the one it replaces (without set-user-ID, set-group-ID and sticky) and, as
// root, its owner and group. A symbolic link is kept: the file it points to
// is replaced, or created when it does not exist yet; a link that leads
// round to itself is refused (ELOOP).
#pragma once

#include <optional>
#include <string>

#include "platform/text_file.h"

namespace refshift {

class ReplacingOutput {
 public:
  ReplacingOutput() = default;
  ~ReplacingOutput();  // discards a temporary file still in progress
  ReplacingOutput(const ReplacingOutput&) = delete;
  ReplacingOutput& operator=(const ReplacingOutput&) = delete;

  // Opens name for writing and attaches it to writer (which closes the
  // descriptor). Gives the failure, in which case nothing was created; name
  // is what messages call the file. An output still in progress is
  // discarded first.
  std::optional<IoError> Open(const std::string& name, TextWriter& writer);
  // Gives the temporary file the output's name; the writer must be closed.
  // Throws IoError; the temporary file is removed then.
  void Commit();
  // Removes the temporary file, if one is in progress.
  void Discard() noexcept;
  // Whether a temporary file is in progress.
  bool Pending() const;

 private:
  int slot_ = -1;       // in the table of outputs in progress
  std::string name_;    // as given
  std::string target_;  // the file that the temporary file replaces
};

// Whether two files are one regular file (same device and inode, symbolic
// links followed): an open descriptor and a path, two descriptors or two
// paths. False when one cannot be looked at, and for devices, FIFOs and
// other special files, which are not emptied by being written.
bool IsSameFile(int fd, const std::string& path);
bool IsSameFile(int fd, int otherFd);
bool IsSameFile(const std::string& path, const std::string& otherPath);

// Whether the last part of a path names a file: not empty, "." or "..".
bool HasFileNamePart(const std::string& path);

// For signal handlers (async-signal-safe): removes every temporary file in
// progress, and the name (as given to Open) of the output in progress, or
// nullptr when there is none.
void DiscardPendingOutputs() noexcept;
const char* PendingOutputName() noexcept;

}  // namespace refshift
