#pragma once
// The kinds of file the recorder writes, and the file a recording goes to.
#include <string>

#include "picture/atomic_file.h"

namespace ag {

struct FileKind {
  const char* extension;
  const char* muxer;
  const char* encoder;
};

// The kind of file for a path's extension (any case), or null.
const FileKind* file_kind_of(const std::string& path);
bool is_gif(const FileKind& k);

// Creates the temporary file of a recording, readable as any other file
// (not only by its owner); false with `error` set. A pipe or a device
// written in place keeps its mode.
bool open_recording_file(AtomicFile& file, const std::string& path, std::string& error);

}  // namespace ag
