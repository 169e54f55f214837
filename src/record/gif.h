#pragma once
// The GIF encoder behind VideoEncoder::open for .gif paths.
#include <memory>
#include <string>

#include "record/file_kind.h"
#include "record/video.h"

namespace ag {

struct MemoryNeed;
// What coding a GIF of width x height takes: per thread, and beside them.
MemoryNeed gif_memory(int width, int height);

// Starts a GIF file of width x height at `path`, coded on at most `jobs`
// threads (0: one per core), its colour table chosen from `replay`'s
// frames when given (gif_palette.h); null with `error` set.
std::unique_ptr<VideoEncoder> open_gif_encoder(const FileKind& kind, const std::string& path, int width, int height,
                                               unsigned jobs, const VideoEncoder::Replay& replay, std::string& error);

}  // namespace ag
