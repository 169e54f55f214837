#include "record/frames.h"

#include "picture/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "driver/host.h"

namespace ag {

namespace {

// A staging directory: beside the target, "." NAME kStaging PID "-XXXXXX";
// inside it (where no swap can be made), kStaging PID "-XXXXXX".
constexpr std::string_view kStaging = ".afterglow-";
// The staging directory of earlier versions, always inside the target.
constexpr std::string_view kOldStaging = ".afterglow-frames-";

std::size_t digit_run(std::string_view s, std::size_t at) {
  std::size_t n = 0;
  while (at + n < s.size() && s[at + n] >= '0' && s[at + n] <= '9') ++n;
  return n;
}

bool is_scene(std::string_view s) {
  for (int i = 0; i <= static_cast<int>(SceneId::NoiseReveal); ++i)
    if (s == scene_name(static_cast<SceneId>(i))) return true;
  return false;
}

// The PID in `name` = `prefix` PID "-" XXXXXX, or 0.
pid_t staging_pid(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return 0;
  const std::size_t n = digit_run(name, prefix.size());
  if (n == 0 || n > 9 || name.size() != prefix.size() + n + 7 || name[prefix.size() + n] != '-') return 0;
  return static_cast<pid_t>(std::atol(std::string(name.substr(prefix.size(), n)).c_str()));
}

// The entries of a directory other than . and ..; false when it cannot be
// read.
bool list(const std::string& dir, std::vector<std::string>& out) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return false;
  while (const dirent* e = ::readdir(d.get())) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") out.emplace_back(name);
  }
  return true;
}

void remove_tree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace

bool FrameDirectory::is_frame_name(const std::string& name) {
  // PPPPP-scene.png or PPPPP.SSSSSS-scene-kind.png (host.cpp), the numbers
  // at least that many digits.
  const std::string_view s = name;
  constexpr std::string_view kPng = ".png";
  if (s.size() < kPng.size() || s.substr(s.size() - kPng.size()) != kPng) return false;
  const std::string_view stem = s.substr(0, s.size() - kPng.size());
  const std::size_t present = digit_run(stem, 0);
  if (present < 5 || present >= stem.size()) return false;
  if (stem[present] == '-') return is_scene(stem.substr(present + 1));
  if (stem[present] != '.' || digit_run(stem, present + 1) < 6) return false;
  const std::size_t step_end = present + 1 + digit_run(stem, present + 1);
  if (step_end >= stem.size() || stem[step_end] != '-') return false;
  const std::string_view rest = stem.substr(step_end + 1);
  const auto dash = rest.rfind('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view kind = rest.substr(dash + 1);
  return is_scene(rest.substr(0, dash)) && (kind == "palette" || kind == "stretch" || kind == "screen");
}

FrameDirectory::~FrameDirectory() { discard(); }

bool FrameDirectory::fail(const std::string& why, std::string& error) {
  error = "cannot write frames to '" + dir_ + "': " + why;
  discard();
  return false;
}

std::string FrameDirectory::foreign_entry() const {
  std::vector<std::string> names;
  if (!list(target_, names)) return "cannot write frames to '" + dir_ + "': " + std::strerror(errno);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    struct stat st {};
    const std::string path = target_ + "/" + name;
    if (::lstat(path.c_str(), &st) != 0) continue;  // gone meanwhile
    const bool staging = staging_pid(name, kStaging) != 0 || name.rfind(kOldStaging, 0) == 0;
    if (S_ISDIR(st.st_mode) && staging) continue;
    if (S_ISREG(st.st_mode) && is_frame_name(name)) continue;
    const std::string what = S_ISDIR(st.st_mode) ? "which is a directory, not a frame of an earlier run"
                                                 : "which is not a frame of an earlier run";
    return "'" + dir_ + "' holds '" + name + "', " + what + "; give an empty or new directory";
  }
  return "";
}

void FrameDirectory::remove_dead_staging(const std::string& dir, const std::string& prefix) const {
  std::vector<std::string> names;
  if (!list(dir, names)) return;
  for (const auto& name : names) {
    const pid_t pid = staging_pid(name, prefix);
    if (pid <= 0 || pid == ::getpid() || !process_gone(pid)) continue;
    struct stat st {};
    const std::string path = dir + "/" + name;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) remove_tree(path);
  }
}

bool FrameDirectory::open(const std::string& dir, std::string& error) {
  discard();
  dir_ = dir;
  exists_ = inside_ = false;

  // The directory to write: the path without trailing slashes, links
  // followed to their end (which need not exist yet).
  std::string path = dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return fail(std::strerror(ENOENT), error);
  std::string link_error;
  auto resolved = resolve_links(path, link_error);
  if (!resolved) return fail(link_error, error);
  path = std::move(*resolved);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0)
    exists_ = true;
  else if (errno != ENOENT)
    return fail(std::strerror(errno), error);
  if (exists_) {
    if (!S_ISDIR(st.st_mode)) return fail("not a directory", error);
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) return fail(std::strerror(errno), error);
    target_ = real;
  } else {
    char real[PATH_MAX];
    if (!::realpath(directory_of(path).c_str(), real)) return fail(std::strerror(errno), error);
    const std::string parent = real;
    target_ = (parent == "/" ? "" : parent) + "/" + name_of(path);
  }

  // Nothing may be lost: only an earlier run's frames are replaced.
  if (exists_) {
    if (const std::string why = foreign_entry(); !why.empty()) {
      error = why;
      discard();
      return false;
    }
  }

  const std::string parent = directory_of(target_);
  const std::string name = name_of(target_);
  struct stat parent_st {};
  if (::stat(parent.c_str(), &parent_st) != 0) return fail(std::strerror(errno), error);
  // A mount point cannot be swapped with a directory beside it.
  if (exists_ && (name.empty() || st.st_dev != parent_st.st_dev || st.st_ino == parent_st.st_ino)) inside_ = true;

  const std::string beside_prefix = "." + name + std::string(kStaging);
  remove_dead_staging(parent, beside_prefix);
  if (exists_) remove_dead_staging(target_, std::string(kStaging));

  const std::string pid = std::to_string(::getpid());
  auto make_staging = [&](const std::string& templ_path) {
    std::string templ = templ_path;
    if (!::mkdtemp(templ.data())) return false;
    staging_ = templ;
    return true;
  };
  if (!inside_ && !make_staging(parent + "/" + beside_prefix + pid + "-XXXXXX")) {
    // A directory we may write but whose parent we may not: the files go
    // in one by one.
    if (!exists_ || (errno != EACCES && errno != EPERM && errno != EROFS)) return fail(std::strerror(errno), error);
    inside_ = true;
  }
  if (inside_ && !make_staging(target_ + "/" + std::string(kStaging) + pid + "-XXXXXX"))
    return fail(std::strerror(errno), error);

  if (!inside_) {
    // The swapped-in directory looks as the old one did (or as a plain
    // mkdir would make a new one).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(staging_.c_str(), exists_ ? (st.st_mode & 07777) : (0777 & ~mask));
    if (exists_ && ::geteuid() == 0 && ::chown(staging_.c_str(), st.st_uid, st.st_gid) != 0) {
      // Not worth failing the recording for: the frames are there, owned
      // by whoever recorded them.
    }
  }
  return true;
}

std::string FrameDirectory::stage(const std::string& name) {
  names_.push_back(name);
  return staging_ + "/" + name;
}

bool FrameDirectory::replace_one_by_one(std::string& error) {
  for (const auto& name : names_) {
    const std::string from = staging_ + "/" + name;
    const std::string to = target_ + "/" + name;
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      error = "cannot write '" + to + "': " + std::strerror(errno);
      return false;
    }
  }
  // What the new set does not hold goes: the earlier run's frames, and
  // staging directories of earlier versions or of runs no longer alive.
  const std::set<std::string> fresh(names_.begin(), names_.end());
  std::vector<std::string> names;
  list(target_, names);
  for (const auto& name : names) {
    const std::string path = target_ + "/" + name;
    if (path == staging_) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) && is_frame_name(name) && !fresh.count(name)) {
      ::unlink(path.c_str());
    } else if (S_ISDIR(st.st_mode)) {
      const pid_t pid = staging_pid(name, kStaging);
      if (name.rfind(kOldStaging, 0) == 0 || (pid > 0 && process_gone(pid))) remove_tree(path);
    }
  }
  ::rmdir(staging_.c_str());
  staging_.clear();
  return true;
}

bool FrameDirectory::commit(std::string& error) {
  if (staging_.empty()) {
    error = "cannot write frames to '" + dir_ + "': not open";
    return false;
  }
  if (!exists_) {
    if (std::rename(staging_.c_str(), target_.c_str()) != 0) {
      error = "cannot write frames to '" + dir_ + "': " + std::strerror(errno);
      discard();
      return false;
    }
    staging_.clear();
    return true;
  }
  // What arrived in the directory while the show played is no more ours to
  // remove than what was there before.
  if (const std::string why = foreign_entry(); !why.empty()) {
    error = why;
    discard();
    return false;
  }
  if (!inside_) {
    if (::renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
      remove_tree(staging_);  // the old set, now under the staging name
      staging_.clear();
      return true;
    }
    // A file system that cannot swap directories.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EXDEV && errno != EBUSY) {
      error = "cannot write frames to '" + dir_ + "': " + std::strerror(errno);
      discard();
      return false;
    }
  }
  if (!replace_one_by_one(error)) {
    discard();
    return false;
  }
  return true;
}

void FrameDirectory::discard() {
  if (!staging_.empty()) {
    remove_tree(staging_);
    staging_.clear();
  }
  names_.clear();
}

}  // namespace ag
