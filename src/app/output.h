#pragma once
// An output file named on the command line: written under a temporary name
// and renamed into place at the end (AtomicFile), or, for the name "-",
// standard output, so that `--trace - | grep escape` works as with other
// tools.
#include <cstdio>
#include <optional>
#include <string>

#include "picture/atomic_file.h"

namespace ag {

struct Options;

inline bool names_standard_output(const std::string& path) { return path == "-"; }

class OutputFile {
 public:
  // Creates the temporary file (nothing for "-"); on failure returns false
  // and sets `error`.
  bool open(const std::string& path, std::string& error);
  std::FILE* stream();
  // Renames the file into place, or flushes standard output; a write that
  // failed on the way (a full disk, a closed pipe) is reported here.
  bool commit(std::string& error);
  // Closes and removes the temporary file.
  void discard() { file_.discard(); }

 private:
  AtomicFile file_;
  bool standard_output_ = false;
};

// Two outputs of the command line that would end in the same file (the
// same name, a link to it, /dev/stdout and "-"), or a file inside the
// --frames directory, which is replaced as a whole: one of them would be
// lost. The message naming both, or nothing. Terminals and other character
// devices (/dev/null) may take several.
std::optional<std::string> conflicting_outputs(const Options& options);

}  // namespace ag
