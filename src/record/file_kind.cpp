#include "record/file_kind.h"

#include <array>
#include <string_view>

namespace ag {

namespace {

constexpr std::array<FileKind, 4> kFileKinds = {{
    {"mp4", "mp4", "libx264"},
    {"mkv", "matroska", "libx264"},
    {"webm", "webm", "libvpx-vp9"},
    {"gif", "gif", "gif"},
}};

}  // namespace

const FileKind* file_kind_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const auto& k : kFileKinds)
    if (ext == k.extension) return &k;
  return nullptr;
}

bool is_gif(const FileKind& k) { return std::string_view(k.encoder) == "gif"; }

bool open_recording_file(AtomicFile& file, const std::string& path, std::string& error) {
  // A recording is a file like any other, not a private one: the file
  // gets the mode a plain create would, or keeps the one it had.
  return file.open(path, error);
}

}  // namespace ag
