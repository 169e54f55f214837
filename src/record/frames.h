#pragma once
// The --frames directory. When a recording ends, the directory holds the
// frames of that run and nothing else: frames left by an earlier, longer
// run would otherwise sit beside the new ones and read as part of them.
//
// So open() first refuses a directory that holds anything but frame files
// of an earlier run (and this program's own staging leftovers), before
// anything is written. The frames go to a hidden staging directory beside
// the target, .NAME.afterglow-PID-XXXXXX in its parent, and commit() swaps
// the two at once (renameat2 RENAME_EXCHANGE; a plain rename when the
// target did not exist) and then removes the old set. Where the swap is
// impossible (the target is a mount point, or its file system cannot swap)
// the staging directory is inside the target and the files replace the old
// ones one by one. A failed or interrupted recording leaves the target as
// it was and no staging directory; one that was killed leaves its staging
// directory, which the next run into the same place removes once no
// process of that PID is alive.
//
// A target given as a symbolic link: the directory it points to is
// written, and the link stays.
#include <string>
#include <vector>

namespace ag {

class FrameDirectory {
 public:
  FrameDirectory() = default;
  FrameDirectory(const FrameDirectory&) = delete;
  FrameDirectory& operator=(const FrameDirectory&) = delete;
  ~FrameDirectory();

  // Checks `dir` (its parent must exist) and creates the staging
  // directory; on failure returns false and sets `error` (one line).
  bool open(const std::string& dir, std::string& error);
  // Where the file `name` is to be written now; it is moved at commit().
  std::string stage(const std::string& name);
  // Puts the staged files in place of the directory's old ones.
  bool commit(std::string& error);
  // Removes the staged files and the staging directory.
  void discard();

  const std::string& path() const { return dir_; }
  std::size_t files() const { return names_.size(); }

  // Whether `name` is a name the recorder gives a frame file.
  static bool is_frame_name(const std::string& name);

 private:
  bool fail(const std::string& why, std::string& error);
  // Empty when `target_` holds only what a new set may replace, else the
  // message naming one entry that is in the way.
  std::string foreign_entry() const;
  void remove_dead_staging(const std::string& dir, const std::string& prefix) const;
  bool replace_one_by_one(std::string& error);

  std::string dir_;      // as given
  std::string target_;   // the directory written: `dir_` with links followed
  std::string staging_;  // the new set until commit()
  bool exists_ = false;  // the target existed at open()
  bool inside_ = false;  // the staging directory is inside the target
  std::vector<std::string> names_;
};

}  // namespace ag
