#include "picture/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "picture/message.h"

namespace ag {

namespace {

// Symbolic links followed before giving up, as the kernel does.
constexpr int kMaxLinks = 40;

// The start of the temporary names for `target`: its name, cut so that
// the whole temporary name stays within the directory's name limit.
std::string temporary_stem(const std::string& dir, const std::string& name) {
  long name_max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = 255;
  // "." PID "." XXXXXX ".part": a PID has at most 7 digits on Linux.
  constexpr std::size_t kSuffix = 1 + 7 + 1 + 6 + 5;
  std::size_t keep = static_cast<std::size_t>(name_max) > kSuffix ? static_cast<std::size_t>(name_max) - kSuffix : 1;
  if (name.size() <= keep) return name;
  // Cut at the start of a UTF-8 sequence, for a readable name.
  while (keep > 1 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep);
}

std::string temporary_prefix(const std::string& target) {
  const std::string dir = directory_of(target);
  return (dir == "/" ? "" : dir) + "/" + temporary_stem(dir, name_of(target)) + ".";
}

// The PID in a temporary name "STEM.PID.XXXXXX.part" after its stem, or 0.
pid_t writer_of(std::string_view rest) {
  constexpr std::string_view kPart = ".part";
  if (rest.size() < kPart.size() + 8 || rest.substr(rest.size() - kPart.size()) != kPart) return 0;
  rest.remove_suffix(kPart.size());
  if (rest[rest.size() - 7] != '.') return 0;
  rest.remove_suffix(7);
  if (rest.empty() || rest.size() > 7) return 0;
  pid_t pid = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

}  // namespace

std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

namespace {

// Where the symbolic link `link` points, joined to its directory when
// relative; empty with `err` set when it cannot be read.
std::string link_target(const std::string& link, int& err) {
  std::string to(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), to.data(), to.size());
  if (n <= 0) {
    err = n < 0 ? errno : ENOENT;
    return "";
  }
  to.resize(static_cast<std::size_t>(n));
  if (to.front() == '/') return to;
  const std::string dir = directory_of(link);
  return (dir == "/" ? "" : dir) + "/" + to;
}

}  // namespace

std::optional<int> descriptor_named(const std::string& path) {
  static const std::string_view kStandard[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  std::string p = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    for (int fd = 0; fd < 3; ++fd)
      if (p == kStandard[fd]) return fd;
    for (const std::string_view dir : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                       std::string_view(own)}) {
      if (p.size() <= dir.size() || p.compare(0, dir.size(), dir) != 0 || p.size() - dir.size() > 9) continue;
      int fd = 0;
      bool digits = true;
      for (std::size_t i = dir.size(); i < p.size(); ++i) {
        digits = digits && p[i] >= '0' && p[i] <= '9';
        fd = fd * 10 + (p[i] - '0');
      }
      if (digits) return fd;
    }
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    int err = 0;
    p = link_target(p, err);
    if (p.empty()) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> resolve_links(const std::string& path, std::string& error) {
  std::string target = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    int err = 0;
    target = link_target(target, err);
    if (target.empty()) {
      error = std::strerror(err);
      return std::nullopt;
    }
  }
  error = std::strerror(ELOOP);
  return std::nullopt;
}

void remove_stale_temporaries(const std::string& target) {
  const std::string dir = directory_of(target);
  const std::string stem = temporary_stem(dir, name_of(target)) + ".";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const pid_t self = ::getpid();
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() <= stem.size() || name.substr(0, stem.size()) != stem) continue;
    const pid_t pid = writer_of(name.substr(stem.size()));
    if (pid <= 0 || pid == self) continue;
    // Only a writer that is gone: a live one (even one we may not signal)
    // is still at work.
    if (!process_gone(pid)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

bool written_in_place(const std::string& path) {
  if (descriptor_named(path)) return true;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::fail(std::string& error, const std::string& why) {
  error = "cannot write " + in_quotes(path_) + ": " + why;
  return false;
}

bool AtomicFile::open(const std::string& path, std::string& error, bool clean_up) {
  discard();
  path_ = path;
  target_ = path;
  replaces_ = false;
  // /dev/stdout and its kin mean the descriptor the program was given,
  // which may be a pipe, a terminal or a file opened for appending.
  if (const auto fd = descriptor_named(path)) return open_descriptor(*fd, error);

  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return fail(error, std::strerror(errno));
  if (exists && S_ISDIR(st.st_mode)) return fail(error, std::strerror(EISDIR));
  if (exists && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
    return open_in_place(S_ISSOCK(st.st_mode), error);
  std::string why;
  auto resolved = resolve_links(path, why);
  if (!resolved) return fail(error, why);
  target_ = std::move(*resolved);
  if (exists) {
    replaces_ = true;
    mode_ = st.st_mode & 07777;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
  }

  if (clean_up) remove_stale_temporaries(target_);
  std::string templ = temporary_prefix(target_) + std::to_string(::getpid()) + ".XXXXXX.part";
  const int fd = ::mkstemps(templ.data(), 5);
  if (fd < 0) return fail(error, std::strerror(errno));
  // mkstemps creates the file 0600; give it the mode a plain create would
  // (the replaced file's own mode is set at commit).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int err = errno;
    ::close(fd);
    ::unlink(templ.c_str());
    return fail(error, std::strerror(err));
  }
  temp_ = templ;
  return true;
}

bool AtomicFile::open_descriptor(int fd, std::string& error) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return fail(error, std::strerror(errno));
  return adopt(copy, error);
}

bool AtomicFile::adopt(int fd, std::string& error) {
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int err = errno;
    ::close(fd);
    return fail(error, std::strerror(err));
  }
  in_place_ = true;
  return true;
}

bool AtomicFile::open_in_place(bool socket, std::string& error) {
  int fd = -1;
  if (socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path) return fail(error, std::strerror(ENAMETOOLONG));
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(error, std::strerror(errno));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      const int err = errno;
      ::close(fd);
      return fail(error, std::strerror(err));
    }
  } else {
    // A FIFO waits here for its reader, as for any writer.
    fd = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(error, std::strerror(errno));
  }
  return adopt(fd, error);
}

bool AtomicFile::flush_and_close(std::string& error) {
  if (!file_) return fail(error, "not open");
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  int err = ok ? 0 : (errno ? errno : EIO);
  if (ok && replaces_) {
    // The file replaced keeps its mode, and for root its owner and group.
    const int fd = ::fileno(file_);
    if (::geteuid() == 0 && ::fchown(fd, uid_, gid_) != 0) {
      // Not ours to give away (a file system without owners): keep ours.
    }
    ::fchmod(fd, mode_);
  }
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    err = errno;
  }
  file_ = nullptr;
  if (!ok) {
    if (!in_place_ && !temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    return fail(error, std::strerror(err));
  }
  return true;
}

bool AtomicFile::commit(std::string& error) {
  if (!flush_and_close(error)) return false;
  if (in_place_) {
    in_place_ = false;
    return true;
  }
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    temp_.clear();
    return fail(error, std::strerror(err));
  }
  temp_.clear();
  return true;
}

bool AtomicFile::commit_new(bool& exists, std::string& error) {
  exists = false;
  // A name that is a link (even a dangling one) is taken.
  if (in_place_ || target_ != path_) {
    discard();
    exists = true;
    return fail(error, std::strerror(EEXIST));
  }
  if (!flush_and_close(error)) return false;
  // link() fails rather than replace a file that is already there.
  const bool ok = ::link(temp_.c_str(), target_.c_str()) == 0;
  const int link_errno = errno;
  ::unlink(temp_.c_str());
  temp_.clear();
  if (!ok) {
    exists = link_errno == EEXIST;
    return fail(error, std::strerror(link_errno));
  }
  return true;
}

void AtomicFile::discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  in_place_ = false;
}

namespace {

bool write_all(AtomicFile& f, const std::string& path, const void* data, std::size_t size, std::string& error) {
  if (!f.open(path, error, false)) return false;
  if (std::fwrite(data, 1, size, f.stream()) != size) {
    error = "cannot write " + in_quotes(path) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool write_file_atomically(const std::string& path, const void* data, std::size_t size, std::string& error) {
  AtomicFile f;
  return write_all(f, path, data, size, error) && f.commit(error);
}

bool write_new_file(const std::string& path, const void* data, std::size_t size, bool& exists, std::string& error) {
  exists = false;
  AtomicFile f;
  return write_all(f, path, data, size, error) && f.commit_new(exists, error);
}

}  // namespace ag
