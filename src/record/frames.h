#pragma once
// The --frames directory. Files are written into a hidden staging directory
// inside it and moved into place only on commit(), so a failed or
// interrupted recording leaves no frame behind (and a directory it had to
// create is removed again).
#include <string>
#include <vector>

namespace ag {

class FrameDirectory {
 public:
  FrameDirectory() = default;
  FrameDirectory(const FrameDirectory&) = delete;
  FrameDirectory& operator=(const FrameDirectory&) = delete;
  ~FrameDirectory();

  // Creates `dir` if it does not exist (its parent must) and the staging
  // directory in it; on failure returns false and sets `error`.
  bool open(const std::string& dir, std::string& error);
  // Where the file `name` is to be written now; it is moved at commit().
  std::string stage(const std::string& name);
  // Moves every staged file into the directory.
  bool commit(std::string& error);
  // Removes the staged files (and the directory, if open() made it).
  void discard();

  const std::string& path() const { return dir_; }
  std::size_t files() const { return names_.size(); }

 private:
  std::string dir_;
  std::string staging_;
  bool created_ = false;
  std::vector<std::string> names_;
};

}  // namespace ag
