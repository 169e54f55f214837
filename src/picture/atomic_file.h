#pragma once
// Output files. A regular file (or a new name) is written beside its target
// under a temporary name and renamed into place only on commit() (or
// linked, never over an existing file, on commit_new()), so that a failed
// or interrupted run leaves no half-written file behind and the file the
// user had stays whole until the new one is complete. The file replaced
// keeps its mode (and, for root, its owner).
//
// What is not a regular file is never replaced: a symbolic link is
// followed and its target replaced (the link stays); a FIFO, a device or a
// socket is opened and written in place, as any other program would.
//
// The temporary name carries the writer's process ID; a run killed
// outright (SIGKILL, a power cut) leaves its temporary file behind, and the
// next run into the same place removes those of processes that are gone.
#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>

namespace ag {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Creates the temporary file, or opens a FIFO, device or socket; on
  // failure returns false and sets `error`. `clean_up` removes what killed
  // runs left beside the target (off for the thousands of frame files
  // written into a fresh directory).
  bool open(const std::string& path, std::string& error, bool clean_up = true);
  std::FILE* stream() { return file_; }
  // The file being written: the temporary file, or the target itself when
  // it is written in place.
  const std::string& temp_path() const { return in_place_ ? target_ : temp_; }
  // The path written at commit(): `path` with its symbolic links followed.
  const std::string& target() const { return target_; }
  // A FIFO, device or socket, written as it goes: no seeking back, and
  // nothing to take back on failure.
  bool in_place() const { return in_place_; }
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
  bool open_in_place(bool socket, std::string& error);
  bool open_descriptor(int fd, std::string& error);
  bool adopt(int fd, std::string& error);
  bool fail(std::string& error, const std::string& why);

  std::string path_;
  std::string target_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  bool in_place_ = false;
  // The file replaced, whose mode and owner the new one takes.
  bool replaces_ = false;
  mode_t mode_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// `path` with its symbolic links followed to the name they end in, which
// need not exist (a dangling link names the file to create); nullopt with
// `error` set on a loop or an unreadable link.
std::optional<std::string> resolve_links(const std::string& path, std::string& error);

// The directory of `path` ("." for a bare name) and its last part.
std::string directory_of(const std::string& path);
std::string name_of(const std::string& path);
// Whether no process `pid` is there any more (one we may not signal is).
bool process_gone(pid_t pid);

// The descriptor that `path` stands for (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N, or a link to one of them), if it is one.
std::optional<int> descriptor_named(const std::string& path);

// Whether an output at `path` would be written in place: a FIFO, a device,
// a socket or a descriptor (which cannot be sought in or read back). Asks
// before opening, which for a FIFO waits for its reader.
bool written_in_place(const std::string& path);

// Removes the temporary files that killed writers left for `target`.
void remove_stale_temporaries(const std::string& target);

// Writes `size` bytes to `path` atomically.
bool write_file_atomically(const std::string& path, const void* data, std::size_t size, std::string& error);
// The same, but only if no file of that name exists: returns false with
// `exists` set when the name is taken, or with `error` set when writing
// failed.
bool write_new_file(const std::string& path, const void* data, std::size_t size, bool& exists, std::string& error);

}  // namespace ag
