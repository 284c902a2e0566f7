#include "platform/replacing_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/io_result.h"
#include "platform/signals.h"

namespace refshift {

namespace {

// The outputs in progress, in fixed storage that a signal handler may read:
// a slot is in use while active is 1, and its texts are only changed with
// every signal blocked. A slot holds the temporary file while temporary is
// 1, and the file that the open created (to be removed unless the output
// is committed) while created is 1, known by its device and inode so that
// no other file of that name is removed.
struct PendingSlot {
  char tempPath[PATH_MAX + 32];
  char name[PATH_MAX + 1];
  char createdPath[PATH_MAX + 1];
  dev_t createdDev;
  ino_t createdIno;
  int leftBehindError;       // why the temporary file could not be removed
  sig_atomic_t createdLeft;  // the file the open created could not be removed
  volatile sig_atomic_t active;
  volatile sig_atomic_t temporary;
  volatile sig_atomic_t created;
};
constexpr int kSlots = 4;
PendingSlot pending[kSlots];

OpenFunction openOutput = nullptr;

// What the temporary name adds to the output's own: "." before it and
// ".refshift-XXXXXX" after it.
constexpr const char* kTempMark = ".refshift-XXXXXX";

void CopyCut(char* to, std::size_t room, const std::string& from) {
  const std::size_t n = from.size() < room - 1 ? from.size() : room - 1;
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

// The slot's files go; called with signals blocked, or from a handler.
// Gives the temporary file when it could not be removed (then emptied
// where that can be done, so that its data takes no room), or nullptr.
const char* DiscardSlot(PendingSlot& slot) noexcept {
  const char* left = nullptr;
  if (!slot.active) return left;
  if (slot.temporary) {
    if (::unlink(slot.tempPath) != 0 && errno != ENOENT) {
      slot.leftBehindError = errno;
      const int fd = ::open(slot.tempPath, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) CloseUnwritten(fd);
      left = slot.tempPath;
    }
    slot.temporary = 0;
  }
  if (slot.created) {
    struct stat info;
    if (::lstat(slot.createdPath, &info) == 0 && info.st_dev == slot.createdDev &&
        info.st_ino == slot.createdIno && S_ISREG(info.st_mode) && info.st_size == 0 &&
        ::unlink(slot.createdPath) != 0 && errno != ENOENT) {
      slot.createdLeft = 1;
      if (left == nullptr) {
        slot.leftBehindError = errno;
        left = slot.createdPath;
      }
    }
    slot.created = 0;
  }
  slot.active = 0;
  return left;
}

bool SameRegularFile(bool ok, const struct stat& a, const struct stat& b) {
  return ok && S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<int>(mask);
}

// The directory part of a path with its "/" ("" for none) and the rest.
std::string DirectoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string BasePart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// How long a name the directory takes.
std::size_t NameMax(const std::string& dir) {
  const long n = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return n > 0 ? static_cast<std::size_t>(n) : NAME_MAX;
}

std::string DirectoryShown(const std::string& dir) {
  return dir.empty() ? std::string("the current directory")
                     : "the directory " + (dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir);
}

int OpenRetrying(const char* path, int flags) {
  for (;;) {
    const int fd =
        openOutput != nullptr ? openOutput(path, flags, 0666) : ::open(path, flags, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
    ActOnSignals();
  }
}

// The path of the regular file that fd is open on, found from the
// descriptor: through /proc, or else the directory of a name that is no
// link made absolute. Checked against the descriptor's device and inode.
std::string PathOfDescriptor(int fd, const struct stat& info, const std::string& name) {
  const auto names = [&info](const std::string& path) {
    struct stat now;
    return !path.empty() && ::lstat(path.c_str(), &now) == 0 && SameRegularFile(true, now, info);
  };
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char to[PATH_MAX];
  const ssize_t n = ::readlink(link, to, sizeof to);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof to) {
    const std::string path(to, static_cast<std::size_t>(n));
    if (path[0] == '/' && names(path)) return path;
  }
  struct stat linkInfo;
  if (::lstat(name.c_str(), &linkInfo) != 0 || S_ISLNK(linkInfo.st_mode)) return {};
  const std::string dir = DirectoryPart(name);
  char* real = ::realpath(dir.empty() ? "." : dir.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string path = real;
  std::free(real);
  if (path.back() != '/') path += '/';
  path += BasePart(name);
  return names(path) ? path : std::string();
}

}  // namespace

ReplacingOutput::~ReplacingOutput() {
  IgnoreResult(Discard(), "a destructor has no one to tell; a caller that reports calls Discard");
}

bool ReplacingOutput::Pending() const { return slot_ >= 0 && pending[slot_].temporary; }

IoStatus ReplacingOutput::Discard() noexcept {
  if (slot_ < 0) return IoStatus();
  const char* left = nullptr;
  int err = 0;
  std::string what;
  {
    const AllSignalsBlocked blocked;
    PendingSlot& slot = pending[slot_];
    slot.createdLeft = 0;
    left = DiscardSlot(slot);
    if (left != nullptr) {
      err = slot.leftBehindError;
      what = left == slot.createdPath
                 ? std::string()
                 : "removing the temporary file " + std::string(left) + " (left behind, emptied)";
      if (slot.createdLeft) {
        what += (what.empty() ? "removing " : " and ") + std::string(slot.createdPath) +
                " (left behind, empty)";
      }
    }
  }
  slot_ = -1;
  if (left == nullptr) return IoStatus();
  return IoError{err, what};
}

void SetOutputOpenFunction(OpenFunction open) { openOutput = open; }

IoStatus OutputNameProblem(const std::string& name) {
  const auto problem = [](int err, const std::string& what) {
    return IoStatus(IoError{err, what});
  };
  if (name.empty()) return problem(ENOENT, "creating an output without a name");
  const std::string creating = "creating " + name;
  if (name.size() >= PATH_MAX) return problem(ENAMETOOLONG, creating);
  const std::string dir = DirectoryPart(name);
  const std::string inDir = creating + " in " + DirectoryShown(dir);
  struct stat dirInfo;
  if (::stat(dir.empty() ? "." : dir.c_str(), &dirInfo) != 0) return problem(errno, inDir);
  if (!S_ISDIR(dirInfo.st_mode)) return problem(ENOTDIR, inDir);
  if (BasePart(name).size() > NameMax(dir)) return problem(ENAMETOOLONG, creating);
  struct stat info;
  const bool exists = ::stat(name.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return problem(EISDIR, creating);
  // A link leads elsewhere, and a device or FIFO is written in place: the
  // directory of the name is then not the one that is written.
  struct stat linkInfo;
  const bool link = ::lstat(name.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode);
  if (!link && (!exists || S_ISREG(info.st_mode)) &&
      ::faccessat(AT_FDCWD, dir.empty() ? "." : dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return problem(errno, inDir);
  }
  return {};
}

IoStatus ReplacingOutput::Open(const std::string& name, TextWriter& writer, FifoReader fifo) {
  IgnoreResult(Discard(), "an output given up for a new one is emptied where it stays");
  name_ = name;
  const auto failed = [&name](int err) { return IoError{err, "creating " + name}; };
  // What can be told from the name alone is refused before the open.
  if (IoStatus problem = OutputNameProblem(name); !problem.ok()) return problem;

  // As ">" opens it; O_EXCL first tells whether this open made the file.
  // A FIFO is opened without waiting first.
  const int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  bool created = true;
  int fd = OpenRetrying(name.c_str(), flags | O_EXCL);
  if (fd < 0 && errno == EEXIST) {
    // An existing name, or a link: the link may lead to a name that does
    // not exist yet, which this open creates.
    struct stat before;
    created = ::stat(name.c_str(), &before) != 0 && errno == ENOENT;
    fd = OpenRetrying(name.c_str(), flags);
    if (fd < 0 && errno == ENXIO) {
      struct stat special;
      if (::stat(name.c_str(), &special) == 0 && S_ISFIFO(special.st_mode)) {
        if (fifo == FifoReader::kRefuse)
          return IoError{ENXIO, "opening " + name + ": no process reads this FIFO"};
        fd = OpenRetrying(name.c_str(), flags & ~O_NONBLOCK);
      } else {
        errno = ENXIO;
      }
    }
  }
  if (fd < 0) return failed(errno);
  // Opened without waiting; written with waits, or a pipe or terminal that
  // is slow to take the output would fail its writes.
  const int openFlags = ::fcntl(fd, F_GETFL);
  struct stat info;
  if (openFlags == -1 || ::fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK) == -1 ||
      ::fstat(fd, &info) != 0) {
    const int err = errno;
    CloseUnwritten(fd);
    return failed(err);
  }
  if (!S_ISREG(info.st_mode)) {
    // A terminal, a pipe, /dev/null: written in place.
    writer.Attach(fd, name, true);
    return IoStatus();
  }
  created = created && info.st_size == 0;
  target_ = PathOfDescriptor(fd, info, name);
  CloseUnwritten(fd);

  // From here on a file the open created goes again on every failure.
  {
    const AllSignalsBlocked blocked;
    for (int i = 0; i < kSlots && slot_ < 0; ++i)
      if (!pending[i].active) slot_ = i;
    if (slot_ < 0) return failed(EMFILE);
    PendingSlot& slot = pending[slot_];
    CopyCut(slot.name, sizeof slot.name, name);
    slot.tempPath[0] = 0;
    slot.temporary = 0;
    slot.created = 0;
    const std::string& made = target_.empty() ? name : target_;
    if (created && made.size() < sizeof slot.createdPath) {
      CopyCut(slot.createdPath, sizeof slot.createdPath, made);
      slot.createdDev = info.st_dev;
      slot.createdIno = info.st_ino;
      slot.created = 1;
    }
    slot.active = 1;
  }
  const auto fail = [this](IoError error) {
    IgnoreResult(Discard(), "the failure to open is what the caller reports");
    return IoStatus(std::move(error));
  };
  if (target_.empty()) return fail(IoError{ENOENT, "finding the file that " + name + " names"});

  const std::string dir = DirectoryPart(target_);
  if (!created && ::geteuid() != 0 && info.st_uid != ::geteuid()) {
    // In a directory with the sticky bit only the owner of a file, or of
    // the directory, may rename over it: found out now, not after the run.
    struct stat dirInfo;
    if (::stat(dir.c_str(), &dirInfo) == 0 && (dirInfo.st_mode & S_ISVTX) &&
        dirInfo.st_uid != ::geteuid()) {
      return fail(IoError{
          EPERM, "replacing " + name + ", another user's file in a directory with the sticky bit"});
    }
  }
  std::string base = BasePart(target_);
  // The temporary name stays a name the directory takes: a long name is
  // cut (not inside a UTF-8 sequence).
  const std::size_t limit = NameMax(dir);
  const std::size_t mark = 1 + std::strlen(kTempMark);
  const std::size_t room = limit > mark ? limit - mark : 0;
  if (base.size() > room) {
    std::size_t n = room;
    while (n > 0 && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80) --n;
    base.resize(n);
  }
  const std::string pattern = dir + "." + base + kTempMark;
  if (pattern.size() >= sizeof pending[0].tempPath) return fail(failed(ENAMETOOLONG));

  int err = 0;
  {
    const AllSignalsBlocked blocked;
    PendingSlot& slot = pending[slot_];
    CopyCut(slot.tempPath, sizeof slot.tempPath, pattern);
    fd = ::mkostemp(slot.tempPath, O_CLOEXEC);
    err = errno;
    if (fd >= 0) slot.temporary = 1;
  }
  if (fd < 0) {
    return fail(
        IoError{err, "creating a temporary file in " + DirectoryShown(dir) + " for " + name});
  }

  // The new file gets the permission bits of the file it replaces, or the
  // usual ones; as root also its owner and group.
  bool ok = true;
  mode_t mode = static_cast<mode_t>(0666 & ~CurrentUmask());
  if (!created) {
    mode = info.st_mode & 0777;
    if (::geteuid() == 0) {
      ok = ::fchown(fd, info.st_uid, info.st_gid) == 0;
    } else if (info.st_gid != ::getegid()) {
      // A group the user belongs to can be kept.
      IgnoreResult(::fchown(fd, static_cast<uid_t>(-1), info.st_gid),
                   "a group the user does not belong to cannot be kept: the new file has the "
                   "user's group, as a file the user creates");
    }
  }
  if (ok) ok = ::fchmod(fd, mode) == 0;
  if (!ok) {
    err = errno;
    CloseUnwritten(fd);
    return fail(failed(err));
  }
  writer.Attach(fd, name, true);
  writer.SyncOnClose();
  return IoStatus();
}

IoStatus ReplacingOutput::Commit() {
  if (slot_ < 0) return {};
  int err = 0;
  {
    const AllSignalsBlocked blocked;
    PendingSlot& slot = pending[slot_];
    if (!slot.active || !slot.temporary) {
      err = ENOENT;  // removed by a signal handler
      slot_ = -1;
    } else if (::rename(slot.tempPath, target_.c_str()) != 0) {
      err = errno;
    } else {
      slot.temporary = 0;
      slot.created = 0;
      slot.active = 0;
    }
  }
  // On a failure the temporary file (and a file the open created) stays
  // for Discard, which tells when it cannot be removed.
  if (err != 0) return IoError{err, "renaming the temporary file to " + name_};
  slot_ = -1;
  return {};
}

bool IsSameFile(int fd, const std::string& path) {
  struct stat a, b;
  return SameRegularFile(::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0, a, b);
}

bool IsSameFile(int fd, int otherFd) {
  struct stat a, b;
  return SameRegularFile(::fstat(fd, &a) == 0 && ::fstat(otherFd, &b) == 0, a, b);
}

bool IsSameFile(const std::string& path, const std::string& otherPath) {
  struct stat a, b;
  return SameRegularFile(::stat(path.c_str(), &a) == 0 && ::stat(otherPath.c_str(), &b) == 0, a, b);
}

bool HasFileNamePart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return !base.empty() && base != "." && base != "..";
}

std::string AbsolutePath(const std::string& path) {
  std::string whole = path;
  if (whole.empty() || whole[0] != '/') {
    std::string cwd(PATH_MAX, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) return path;
      cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    whole = cwd + "/" + path;
  }
  std::string out;
  std::size_t at = 0;
  while (at < whole.size()) {
    std::size_t end = whole.find('/', at);
    if (end == std::string::npos) end = whole.size();
    const std::string part = whole.substr(at, end - at);
    if (!part.empty() && part != ".") out += "/" + part;
    at = end + 1;
  }
  return out.empty() ? std::string("/") : out;
}

const char* DiscardPendingOutputs() noexcept {
  const char* left = nullptr;
  for (PendingSlot& slot : pending)
    if (const char* one = DiscardSlot(slot)) left = one;
  return left;
}

const char* PendingOutputName() noexcept {
  for (const PendingSlot& slot : pending)
    if (slot.active && slot.temporary) return slot.name;
  return nullptr;
}

}  // namespace refshift
