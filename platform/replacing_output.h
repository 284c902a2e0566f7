// An output file that appears under its name only when it is whole.
//
// The name is opened first as the shell's ">" opens it: open(name,
// O_WRONLY | O_CREAT), without truncating, through the kernel, which follows
// symbolic links only as it allows (a link planted by another user in a
// sticky directory, another user's file there) and refuses what ">" is
// refused. Nothing is written when that open fails.
//
// A regular file that the open reached is then replaced: the file that the
// descriptor names (found from the descriptor, never by reading a link) is
// written under a temporary name in its own directory,
// ".NAME.refshift-XXXXXX", and renamed over it by Commit. Until then an
// earlier file stays as it was, and whatever ends the writing early removes
// the temporary file, and the file itself when the open created it. The
// temporary file can only be made in a directory that may be written, so a
// file in one that may not is refused, where ">" would write it in place.
// A device or a FIFO is written in place; a socket is refused (ENXIO), as
// ">" refuses it.
//
// The new file takes the permission bits of the one it replaces (without
// set-user-ID, set-group-ID and sticky) and, as root, its owner and group.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/text_file.h"

namespace refshift {

// What a FIFO without a reader does to Open.
enum class FifoReader {
  kRefuse,  // fails at once with ENXIO: "no process reads this FIFO"
  kWait,    // waits for a reader, as ">" does
};

class ReplacingOutput {
 public:
  ReplacingOutput() = default;
  ~ReplacingOutput();  // discards an output still in progress
  ReplacingOutput(const ReplacingOutput&) = delete;
  ReplacingOutput& operator=(const ReplacingOutput&) = delete;

  // Opens name for writing and attaches it to writer (which closes the
  // descriptor). Gives the failure, in which case nothing is left that was
  // not there before; name is what messages call the file. An output still
  // in progress is discarded first.
  IoStatus Open(const std::string& name, TextWriter& writer, FifoReader fifo = FifoReader::kRefuse);
  // Gives the temporary file the output's name; the writer must be closed.
  // On failure the temporary file (and a file the open created) stays for
  // Discard to remove.
  IoStatus Commit();
  // Removes the temporary file, and the file the open created, if an output
  // is in progress. Gives what could not be removed: its name and why (the
  // file is then emptied where it can be), or nothing.
  IoStatus Discard() noexcept;
  // Whether a temporary file is in progress.
  bool Pending() const;

 private:
  int slot_ = -1;       // in the table of outputs in progress
  std::string name_;    // as given
  std::string target_;  // the file that the temporary file replaces
};

// Why an output name cannot be written, before anything is opened: a name
// or path too long (ENAMETOOLONG), a name that is a directory (EISDIR), a
// directory part that does not exist (ENOENT), is no directory (ENOTDIR)
// or may not be written (EACCES, EROFS). Success when none of these holds;
// the kernel's open still decides. The message names what is wrong.
IoStatus OutputNameProblem(const std::string& name);

// The open that Open calls, as ::open; tests put one in its place that
// refuses as the kernel would. nullptr puts ::open back.
using OpenFunction = int (*)(const char* path, int flags, mode_t mode);
void SetOutputOpenFunction(OpenFunction open);

// Whether two files are one regular file (same device and inode, symbolic
// links followed): an open descriptor and a path, two descriptors or two
// paths. False when one cannot be looked at, and for devices, FIFOs and
// other special files, which are not emptied by being written.
bool IsSameFile(int fd, const std::string& path);
bool IsSameFile(int fd, int otherFd);
bool IsSameFile(const std::string& path, const std::string& otherPath);

// Whether the last part of a path names a file: not empty, "." or "..".
bool HasFileNamePart(const std::string& path);

// The path made absolute against the current directory, its "." parts and
// repeated slashes taken out (".." is left, as links may stand before it).
std::string AbsolutePath(const std::string& path);

// For signal handlers (async-signal-safe): removes every temporary file in
// progress (and every file that an open created), and the name (as given
// to Open) of the output in progress, or nullptr when there is none.
// DiscardPendingOutputs gives the temporary file that could not be
// removed (it is emptied where it can be), or nullptr.
const char* DiscardPendingOutputs() noexcept;
const char* PendingOutputName() noexcept;

}  // namespace refshift
