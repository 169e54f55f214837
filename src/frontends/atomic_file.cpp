/*
 * Output goes into a temporary file beside the target, and commit() renames it over the target
 * once everything is flushed and closed. The order is open(), writes to the stream, then commit().
 * Without a successful commit the temporary is removed, at the latest by the destructor, and an
 * existing target keeps its old contents.
 */
#include "frontends/atomic_file.h"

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
  // The 5 is the length of ".part", which tells mkstemps that the six X's to replace stand just
  // before it.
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

bool AtomicFile::commit(std::string& error) {
  if (!file_) {
    error = "cannot write '" + path_ + "': not open";
    return false;
  }
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  // fclose stands first so that the stream is closed even when the flush failed.
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (!ok || std::rename(temp_.c_str(), path_.c_str()) != 0) {
    error = "cannot write '" + path_ + "': " + std::strerror(errno);
    std::remove(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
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

bool write_file_atomically(const std::string& path, const void* data, std::size_t size, std::string& error) {
  AtomicFile f;
  if (!f.open(path, error)) return false;
  // On a short write, f's destructor discards the temporary.
  if (std::fwrite(data, 1, size, f.stream()) != size) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  return f.commit(error);
}

}  // namespace ag
