#include "picture/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ag {

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(const std::string& path, std::string& error) {
  discard();
  path_ = path;
  std::string templ = path + ".XXXXXX.part";
  int fd = mkstemps(templ.data(), 5);
  if (fd < 0) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  // mkstemps creates the file 0600; give it the mode a plain create would.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    ::close(fd);
    std::remove(templ.c_str());
    return false;
  }
  temp_ = templ;
  return true;
}

bool AtomicFile::flush_and_close(std::string& error) {
  if (!file_) {
    error = "cannot write '" + path_ + "': not open";
    return false;
  }
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (!ok) {
    error = "cannot write '" + path_ + "': " + std::strerror(errno);
    std::remove(temp_.c_str());
    temp_.clear();
  }
  return ok;
}

bool AtomicFile::commit(std::string& error) {
  if (!flush_and_close(error)) return false;
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    error = "cannot write '" + path_ + "': " + std::strerror(errno);
    std::remove(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

bool AtomicFile::commit_new(bool& exists, std::string& error) {
  exists = false;
  if (!flush_and_close(error)) return false;
  // link() fails rather than replace a file that is already there.
  const bool ok = ::link(temp_.c_str(), path_.c_str()) == 0;
  const int link_errno = errno;
  std::remove(temp_.c_str());
  temp_.clear();
  if (!ok) {
    exists = link_errno == EEXIST;
    error = "cannot write '" + path_ + "': " + std::strerror(link_errno);
  }
  return ok;
}

void AtomicFile::discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    std::remove(temp_.c_str());
    temp_.clear();
  }
}

namespace {

bool write_all(AtomicFile& f, const std::string& path, const void* data, std::size_t size, std::string& error) {
  if (!f.open(path, error)) return false;
  if (std::fwrite(data, 1, size, f.stream()) != size) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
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
