#pragma once
// Output written beside its target under a temporary name and renamed into
// place only on commit(), so a failed or interrupted run leaves no
// half-written file behind.
#include <cstdio>
#include <string>

namespace ag {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Creates the temporary file; on failure returns false and sets `error`.
  bool open(const std::string& path, std::string& error);
  std::FILE* stream() { return file_; }
  const std::string& temp_path() const { return temp_; }
  // Flushes, closes and renames into place.
  bool commit(std::string& error);
  // Closes and removes the temporary file.
  void discard();

 private:
  std::string path_;
  std::string temp_;
  std::FILE* file_ = nullptr;
};

// Writes `size` bytes to `path` atomically.
bool write_file_atomically(const std::string& path, const void* data, std::size_t size, std::string& error);

}  // namespace ag
