#pragma once
// The video file of a recording, through the ffmpeg libraries. The kind of
// file follows the extension:
//   .mp4   H.264 (libx264), yuv420p, BT.709 limited range, moov up front
//   .mkv   H.264 (libx264) in Matroska
//   .webm  VP9 (libvpx-vp9)
//   .gif   palette GIF with the exact colours of every frame, each frame
//          only what changed (gif_frame.h)
// Video files are timed in virtual refreshes (25175000 / 359200 Hz): each
// picture is one frame from the refresh in which it appeared, lasting as
// many refreshes as it stays on screen. GIF cannot time frames
// finer than 1/100 s (and players slow down frames under 2/100 s), so a GIF
// samples the timeline every 2/100 s instead: GIF tick j shows the refresh
// in force at j / 50 s, and a run of equal ticks is one GIF frame with their
// summed delay.
//
// The file is written to a temporary name beside the target and renamed in
// finish(); destroying the encoder before that removes it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "record/image.h"

namespace ag {

class VideoEncoder {
 public:
  // Refresh rate as a rational: 25175000 / 359200 reduced.
  static constexpr int kRateNum = 125875;
  static constexpr int kRateDen = 1796;

  // Checks the extension and the encoder and creates the temporary file;
  // returns null with `error` set (one line) when that fails.
  // At most `jobs` threads code it (0: one per core). `look`: how the
  // picture is drawn into the frames (not for GIF, which keeps the
  // display's colours).
  // `constant_rate`: every refresh a frame of its own (for editors that
  // want a constant frame rate), not one frame per picture.
  // `replay`, when given, plays the show once more before it is recorded,
  // handing a sink every run of frames as add() will get them (false: it
  // was stopped part-way by a signal): the GIF encoder chooses its colour
  // table from them.
  using FrameSink = std::function<void(const Display& picture, bool same, u64 count)>;
  using Replay = std::function<bool(const FrameSink&)>;
  static std::unique_ptr<VideoEncoder> open(const std::string& path, int width, int height, unsigned jobs,
                                            std::string& error, Look look = Look::Sharp, bool constant_rate = false,
                                            const Replay& replay = {});
  virtual ~VideoEncoder() = default;

  // Appends `count` frames that show `d` (its scan lines: render_scanlines);
  // `same` says the picture is the one of the previous call. Throws
  // HostFailure when encoding or writing fails.
  virtual void add(const Display& d, bool same, u64 count) = 0;
  // Flushes the encoder, completes the file and renames it into place.
  // Throws HostFailure.
  virtual void finish() = 0;

  // Refresh frames added so far.
  virtual u64 frames() const = 0;
  // Refresh frames coded so far (some may not be in the file yet); the
  // share of the work done.
  virtual u64 coded() const { return frames(); }
  // Bytes of the file written so far.
  virtual u64 bytes() const = 0;
  virtual std::string_view codec() const = 0;

  // Called with the number of refresh frames in the file so far, each time
  // it grows (encoding may run behind add()), and about ten times a second
  // while the caller waits for the encoders.
  void on_written(std::function<void(u64)> hook) { written_hook_ = std::move(hook); }

 protected:
  void written(u64 frames) {
    if (written_hook_) written_hook_(frames);
  }

 private:
  std::function<void(u64)> written_hook_;
};

// How H.264 and VP9 are coded at width x height: how many threads each
// encoder has, and how many encoders the memory budget allows at once. An
// encoder's output depends on its thread count (x264's frame threads also
// name it in the stream), so the plan depends on the kind and the size
// alone, never on this machine's processors or --jobs: it is made for
// kPlanCores processors everywhere, and the processors there are only
// decide how many segments are coded at once (encoders_at_once). The
// budget grows with the picture. For H.264 it is about 260 MB at 960 x 720
// and 515 MB at 2880 x 2160 for the encoders, which keeps the whole
// program below 300 and 600 MB; for VP9 about 260 MB at 960 x 720 and
// 745 MB at 1920 x 1440.
struct FileKind;
struct EncoderPlan {
  unsigned encoders = 1;  // at most at once
  unsigned threads = 1;   // each encoder's
  bool sliced = false;    // H.264: its threads share each picture (x264's sliced threads), not one each
  double bytes = 0;       // the encoders' memory, estimated, all of them at once
  double budget = 0;
};
inline constexpr unsigned kPlanCores = 16;
// Refreshes in a segment, coded on its own and beginning with a key frame.
inline constexpr u64 kSegmentFrames = 128;
inline constexpr double kEncoderBudgetBase = 93.0 * 1024 * 1024;  // VP9
inline constexpr double kEncoderBudgetPerPixel = 234.0;
inline constexpr double kH264BudgetBase = 218.0 * 1024 * 1024;
inline constexpr double kH264BudgetPerPixel = 46.0;
EncoderPlan plan_encoders(const FileKind& kind, int width, int height);
// How many of the plan's encoders run at once on `cores` processors: as
// many as their threads fill (the last one may be short of processors), at
// least one, at most the plan's.
unsigned encoders_at_once(const EncoderPlan& plan, unsigned cores);

// What coding video at width x height takes: per encoder coding at once,
// of `threads` threads, and beside them (memory.h).
struct MemoryNeed;
MemoryNeed video_memory(const FileKind& kind, int width, int height, unsigned threads, Look look = Look::Sharp,
                        bool sliced = false);

// "mp4", "mkv", "webm" or "gif" for a path whose extension the recorder
// knows (any case), else empty.
std::string video_kind(const std::string& path);

// The H.264 and VP9 encoders, which VideoEncoder::open finds under this
// entry of the video module (app/modules.h): `error` set where it fails.
using VideoOpener = std::unique_ptr<VideoEncoder> (*)(const FileKind& kind, const std::string& path, int width,
                                                      int height, unsigned jobs, Look look, bool constant_rate,
                                                      std::string& error);
inline constexpr const char* kVideoEncodersEntry = "video encoders";

}  // namespace ag
