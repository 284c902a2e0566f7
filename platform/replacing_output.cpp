#include "platform/replacing_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace refshift {

namespace {

// The outputs in progress, in fixed storage that a signal handler may read:
// a slot is in use while active is 1, and its texts are only changed with
// every signal blocked.
struct PendingSlot {
  char tempPath[PATH_MAX + 32];
  char name[PATH_MAX + 1];
  volatile sig_atomic_t active;
};
constexpr int kSlots = 4;
PendingSlot pending[kSlots];

// What the temporary name adds to the output's own: "." before it and
// ".refshift-XXXXXX" after it.
constexpr const char* kTempMark = ".refshift-XXXXXX";
constexpr std::size_t kNameMax = 255;

// Holds back every signal while it lives.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

void CopyCut(char* to, std::size_t room, const std::string& from) {
  const std::size_t n = from.size() < room - 1 ? from.size() : room - 1;
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

// The slot's temporary file goes; called with signals blocked, or from a
// handler.
void DiscardSlot(PendingSlot& slot) noexcept {
  if (slot.active) {
    ::unlink(slot.tempPath);
    slot.active = 0;
  }
}

bool SameRegularFile(bool ok, const struct stat& a, const struct stat& b) {
  return ok && S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name that a chain of symbolic links ends in, the name itself when it
// is no link (a relative link is taken from the directory of the link).
std::string LinkedName(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    char to[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof to) break;
    const std::string link(to, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  return path;
}

int CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<int>(mask);
}

}  // namespace

ReplacingOutput::~ReplacingOutput() { Discard(); }

bool ReplacingOutput::Pending() const { return slot_ >= 0 && pending[slot_].active; }

void ReplacingOutput::Discard() noexcept {
  if (slot_ < 0) return;
  {
    SignalsBlocked blocked;
    DiscardSlot(pending[slot_]);
  }
  slot_ = -1;
}

std::optional<IoError> ReplacingOutput::Open(const std::string& name, TextWriter& writer) {
  Discard();
  name_ = name;
  const auto failed = [&name](int err) { return IoError{err, "creating " + name}; };

  struct stat info;
  const bool exists = ::stat(name.c_str(), &info) == 0;
  if (!exists && errno == ELOOP) return failed(ELOOP);
  if (exists && !S_ISREG(info.st_mode)) {
    // A terminal, a pipe, /dev/null: written in place.
    if (const int err = writer.Create(name)) return failed(err);
    return std::nullopt;
  }
  target_ = name;
  struct stat linkInfo;
  if (exists && ::lstat(name.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    // The file the link points to is replaced, not the link.
    if (char* real = ::realpath(name.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  } else if (!exists) {
    // A link to a name that does not exist yet: the file is created there.
    target_ = LinkedName(name);
  }
  if (exists) {
    // As the shell's ">": a file that may not be written is not replaced.
    const int probe = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (probe < 0) return failed(errno);
    ::close(probe);
  }

  const std::size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  if (exists && ::geteuid() != 0 && info.st_uid != ::geteuid()) {
    // In a directory with the sticky bit only the owner of a file, or of
    // the directory, may rename over it: found out now, not after the run.
    struct stat dirInfo;
    if (::stat(dir.empty() ? "." : dir.c_str(), &dirInfo) == 0 && (dirInfo.st_mode & S_ISVTX) &&
        dirInfo.st_uid != ::geteuid()) {
      return IoError{
          EPERM, "replacing " + name + ", another user's file in a directory with the sticky bit"};
    }
  }
  std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // The temporary name stays a name the file system takes: a long name is
  // cut (not inside a UTF-8 sequence).
  const std::size_t room = kNameMax - 1 - std::strlen(kTempMark);
  if (base.size() > room) {
    std::size_t n = room;
    while (n > 0 && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80) --n;
    base.resize(n);
  }
  const std::string pattern = dir + "." + base + kTempMark;
  if (pattern.size() >= sizeof pending[0].tempPath) return failed(ENAMETOOLONG);

  int fd = -1;
  int err = 0;
  {
    SignalsBlocked blocked;
    for (int i = 0; i < kSlots && slot_ < 0; ++i)
      if (!pending[i].active) slot_ = i;
    if (slot_ < 0) return failed(EMFILE);
    PendingSlot& slot = pending[slot_];
    CopyCut(slot.tempPath, sizeof slot.tempPath, pattern);
    CopyCut(slot.name, sizeof slot.name, name);
    fd = ::mkostemp(slot.tempPath, O_CLOEXEC);
    err = errno;
    if (fd >= 0) slot.active = 1;
  }
  if (fd < 0) {
    slot_ = -1;
    const std::string shown =
        dir.empty() ? std::string("the current directory")
                    : "the directory " + (dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir);
    return IoError{err, "creating a temporary file in " + shown + " for " + name};
  }

  // The new file gets the permission bits of the file it replaces, or the
  // usual ones; as root also its owner and group.
  bool ok = true;
  mode_t mode = static_cast<mode_t>(0666 & ~CurrentUmask());
  if (exists) {
    mode = info.st_mode & 0777;
    if (::geteuid() == 0) {
      ok = ::fchown(fd, info.st_uid, info.st_gid) == 0;
    } else if (info.st_gid != ::getegid()) {
      // A group the user belongs to can be kept.
      (void)!::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
    }
  }
  if (ok) ok = ::fchmod(fd, mode) == 0;
  if (!ok) {
    err = errno;
    ::close(fd);
    Discard();
    return failed(err);
  }
  writer.Attach(fd, name, true);
  writer.SyncOnClose();
  return std::nullopt;
}

void ReplacingOutput::Commit() {
  if (slot_ < 0) return;
  int err = 0;
  {
    SignalsBlocked blocked;
    PendingSlot& slot = pending[slot_];
    if (!slot.active) {
      err = ENOENT;  // removed by a signal handler
    } else if (::rename(slot.tempPath, target_.c_str()) != 0) {
      err = errno;
      ::unlink(slot.tempPath);
    }
    slot.active = 0;
  }
  slot_ = -1;
  if (err != 0) throw IoError{err, "renaming the temporary file to " + name_};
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

void DiscardPendingOutputs() noexcept {
  for (PendingSlot& slot : pending) DiscardSlot(slot);
}

const char* PendingOutputName() noexcept {
  for (const PendingSlot& slot : pending)
    if (slot.active) return slot.name;
  return nullptr;
}

}  // namespace refshift
