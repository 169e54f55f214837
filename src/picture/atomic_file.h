#pragma once
// Output written beside its target under a temporary name and renamed into
// place only on commit() (or linked, never over an existing file, on
// commit_new()), so a failed or interrupted run leaves no half-written file
// behind.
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
  // Flushes, closes and links into place only if no file of that name
  // exists; returns false with `exists` set when the name is taken.
  bool commit_new(bool& exists, std::string& error);
  // Closes and removes the temporary file.
  void discard();

 private:
  // Flushes and closes; on failure removes the temporary file.
  bool flush_and_close(std::string& error);

  std::string path_;
  std::string temp_;
  std::FILE* file_ = nullptr;
};

// Writes `size` bytes to `path` atomically.
bool write_file_atomically(const std::string& path, const void* data, std::size_t size, std::string& error);
// The same, but only if no file of that name exists: returns false with
// `exists` set when the name is taken, or with `error` set when writing
// failed.
bool write_new_file(const std::string& path, const void* data, std::size_t size, bool& exists, std::string& error);

}  // namespace ag
