// Which encoder a recording's file gets. GIF files are coded here; H.264
// and VP9 come from the video module (afterglow-video), the only part of
// the recorder that needs the ffmpeg libraries: loading them takes about
// 50 ms and 25 MB, which a GIF or a directory of frames need not pay.
#include <memory>
#include <string>

#include "app/modules.h"
#include "record/file_kind.h"
#include "record/gif.h"
#include "record/video.h"

namespace ag {

std::string video_kind(const std::string& path) {
  const FileKind* k = file_kind_of(path);
  return k ? k->extension : "";
}

std::unique_ptr<VideoEncoder> VideoEncoder::open(const std::string& path, int width, int height, unsigned jobs,
                                                 std::string& error, Look look, bool constant_rate,
                                                 const Replay& replay) {
  const FileKind* kind = file_kind_of(path);
  if (!kind) {
    error = "cannot record to '" + path + "': unknown file type (use .mp4, .mkv, .webm or .gif)";
    return nullptr;
  }
  std::string why;
  auto fail = [&]() {
    error = why.rfind("cannot ", 0) == 0 ? why : "cannot record to '" + path + "': " + why;
    return nullptr;
  };
  std::unique_ptr<VideoEncoder> e;
  if (is_gif(*kind)) {
    e = open_gif_encoder(*kind, path, width, height, jobs, replay, why);
  } else if (const ModuleEntry entry = find_entry(kVideoEncodersEntry, "video", "video recorder", why)) {
    e = reinterpret_cast<VideoOpener>(entry)(*kind, path, width, height, jobs, look, constant_rate, why);
  }
  if (!e) return fail();
  return e;
}

}  // namespace ag
