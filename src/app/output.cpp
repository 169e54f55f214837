#include "app/output.h"

#include <cerrno>
#include <cstring>

namespace ag {

bool OutputFile::open(const std::string& path, std::string& error) {
  standard_output_ = names_standard_output(path);
  return standard_output_ || file_.open(path, error);
}

std::FILE* OutputFile::stream() { return standard_output_ ? stdout : file_.stream(); }

bool OutputFile::commit(std::string& error) {
  if (!standard_output_) return file_.commit(error);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    error = std::string("cannot write standard output: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace ag
