#include "record/frames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ag {

FrameDirectory::~FrameDirectory() { discard(); }

bool FrameDirectory::open(const std::string& dir, std::string& error) {
  discard();
  auto fail = [&](const std::string& why) {
    error = "cannot write frames to '" + dir + "': " + why;
    discard();
    return false;
  };
  dir_ = dir;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return fail("not a directory");
  } else if (errno != ENOENT) {
    return fail(std::strerror(errno));
  } else if (::mkdir(dir.c_str(), 0777) != 0) {
    return fail(std::strerror(errno));
  } else {
    created_ = true;
  }
  std::string templ = dir + "/.afterglow-frames-XXXXXX";
  if (!::mkdtemp(templ.data())) return fail(std::strerror(errno));
  staging_ = templ;
  return true;
}

std::string FrameDirectory::stage(const std::string& name) {
  names_.push_back(name);
  return staging_ + "/" + name;
}

bool FrameDirectory::commit(std::string& error) {
  for (const auto& name : names_) {
    const std::string from = staging_ + "/" + name;
    const std::string to = dir_ + "/" + name;
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      error = "cannot write '" + to + "': " + std::strerror(errno);
      return false;
    }
  }
  names_.clear();
  ::rmdir(staging_.c_str());
  staging_.clear();
  created_ = false;
  return true;
}

void FrameDirectory::discard() {
  if (!staging_.empty()) {
    for (const auto& name : names_) std::remove((staging_ + "/" + name).c_str());
    ::rmdir(staging_.c_str());
    staging_.clear();
  }
  names_.clear();
  if (created_) ::rmdir(dir_.c_str());
  created_ = false;
}

}  // namespace ag
