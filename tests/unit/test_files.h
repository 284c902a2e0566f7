// Files for tests: a temporary directory of the test's own, and whole files
// read and written as bytes.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace refshift {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  explicit TempDir(std::string_view name)
      : path_(std::filesystem::temp_directory_path() /
              ("refshift_" + std::string(name) + "_" + std::to_string(getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// In a child process of a test that runs as root, whom permissions do not
// stop: becomes the user nobody. True when it did, or was not root.
inline bool BecomeNobodyIfRoot() {
  if (geteuid() != 0) return true;
  const passwd* nobody = getpwnam("nobody");
  return nobody != nullptr && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
         setuid(nobody->pw_uid) == 0;
}

// The path of a copy of a program or file that a child process running as
// another user (nobody, see above) can reach: the checkout may lie in a
// folder that only its owner may enter, such as root's home. The copy is made once a process,
// in a directory of its own under the temporary directory that every user
// may enter, keeps the original's permission bits with read (and, for a
// program, execute) for everyone, and goes with the directory when the
// process ends. Without root no child changes users, and the path comes
// back as it is; so it does when no copy could be made, and the child then
// says why it failed.
inline std::string ReachableByOtherUsers(const std::string& path) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) return path;
  struct Shared {
    fs::path dir;
    pid_t owner = getpid();
    Shared() {
      std::string pattern = (fs::temp_directory_path() / "refshift_shared_XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) return;
      dir = pattern;
      std::error_code ignored;
      fs::permissions(dir,
                      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec,
                      ignored);
    }
    ~Shared() {
      std::error_code ignored;
      if (!dir.empty() && getpid() == owner) fs::remove_all(dir, ignored);
    }
  };
  static Shared shared;
  if (shared.dir.empty()) return path;
  // One folder for each original, so that the copy keeps its file name.
  const fs::path folder = shared.dir / std::to_string(std::hash<std::string>{}(path));
  const fs::path copy = folder / fs::path(path).filename();
  std::error_code error;
  if (!fs::exists(copy, error)) {
    fs::create_directory(folder, error);
    fs::permissions(folder,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
    if (!fs::copy_file(path, copy, error)) return path;
    const fs::perms original = fs::status(path, error).permissions();
    fs::perms mode =
        original | fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    if ((original & fs::perms::owner_exec) != fs::perms::none)
      mode |= fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(copy, mode, error);
  }
  return copy.string();
}

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteAll(const std::filesystem::path& p, std::string_view data) {
  std::ofstream out(p, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace refshift
