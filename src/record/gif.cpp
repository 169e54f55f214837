// GIF files: the timeline sampled every 2/100 s (see video.h), each new
// picture one frame of what changed (gif_frame.h). Frames are coded on
// worker threads and written in order by the caller's thread, so the file
// is the same whatever the number of threads. It is written front to back
// and never sought in or read back, so a pipe or a device written in place
// (open_recording_file) takes it as it is.
#include "record/gif.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "display/display.h"
#include "driver/host.h"
#include "picture/atomic_file.h"
#include "record/gif_frame.h"
#include "record/gif_palette.h"
#include "record/memory.h"
#include "record/ordered_pool.h"

namespace ag {

namespace {

// A copy of `d` that observes nothing.
std::unique_ptr<Display> picture_of(const Display& d) {
  auto copy = std::make_unique<Display>(d);
  copy->set_observer(nullptr);
  return copy;
}

// `picture`'s scan lines in a buffer of the calling thread's, reused from
// frame to frame (`which` of two).
const ScanlineImage& lines_of(const Display& picture, int which = 0) {
  thread_local std::unique_ptr<ScanlineImage> lines[2];
  std::unique_ptr<ScanlineImage>& buffer = lines[which];
  if (!buffer) buffer = std::make_unique<ScanlineImage>();
  render_scanlines(picture, *buffer);
  return *buffer;
}

// A picture of the timeline and, once a worker needed it, its canvas. Each
// canvas is wanted by two frames (as the picture and as the one before);
// the display state it is drawn from (an eighth of its scan lines) goes
// once it is made. Not std::call_once: a std::bad_alloc thrown while
// making the canvas would unwind through pthread_once, which glibc can do
// only by loading libgcc_s, which it cannot do without memory, and then it
// aborts.
struct Source {
  Source(const Display& d, const GifColours& colours) : picture(picture_of(d)), dac(colours) {}
  std::unique_ptr<Display> picture;
  GifColours dac;
  std::mutex making;
  bool made = false;
  GifCanvas canvas;

  const GifCanvas& canvas_in(const PictureLayout& layout) {
    std::lock_guard lock(making);
    if (!made) {
      gif_canvas(layout, lines_of(*picture), dac, canvas);
      made = true;
      picture.reset();
    }
    return canvas;
  }
};

// The show played ahead on this thread and its frames surveyed on others,
// each frame beside the one before it: the survey's work on a frame
// (drawing it and comparing) takes about as long as playing it, and the
// recording waits for both. A worker takes a few frames in a row, each drawn once for itself
// and for the frame after it, and waking a worker costs about as much as
// surveying a frame. Without a thread to be had the survey is made here.
class SurveyPipe {
 public:
  // `workers` threads survey the frames; with none the survey is made here.
  SurveyPipe(GifColourSurvey& survey, unsigned workers) : survey_(survey) {
    if (workers == 0) return;
    try {
      pool_ = std::make_unique<OrderedPool>(workers, kPending * workers);
    } catch (const std::bad_alloc&) {
    }
  }

  void add(const Display& picture, bool same, u64 count) {
    if (!survey_.samples(same, count)) return;
    if (!pool_) return survey_.survey(lines_of(picture));
    std::shared_ptr<Display> copy = spare_picture();
    *copy = picture;
    copy->set_observer(nullptr);
    batch_.push_back(std::move(copy));
    if (batch_.size() == kBatch) submit();
  }

  // Waits for the frames handed in; what the survey threw comes out here.
  void finish() {
    if (!pool_) return;
    if (!batch_.empty()) submit();
    pool_->drain();
  }

 private:
  static constexpr unsigned kPending = 2;   // batches on their way per worker
  static constexpr std::size_t kBatch = 8;  // frames in a row a worker surveys

  struct Batch {
    std::shared_ptr<const Display> before;  // the frame before them (none for the first)
    std::vector<std::shared_ptr<const Display>> pictures;
    std::vector<GifFrameColours> colours;
    u64 fingerprint = 0;  // the first frame's, in the first batch
  };

  void submit() {
    auto batch = std::make_shared<Batch>();
    batch->before = last_;
    batch->pictures.assign(batch_.begin(), batch_.end());
    batch->colours.resize(batch_.size());
    last_ = batch_.back();
    batch_.clear();
    pool_->submit(
        [this, batch] {
          // The scan lines drawn from the pictures, which the survey
          // compares: drawing a picture costs less than handing its lines
          // on. Two buffers, the frame's and the one before it, in turn.
          thread_local GifColourSurvey::Scratch scratch;
          int which = 0;
          const ScanlineImage* before = batch->before ? &lines_of(*batch->before, 1) : nullptr;
          for (std::size_t k = 0; k < batch->pictures.size(); ++k) {
            const ScanlineImage& now = lines_of(*batch->pictures[k], which);
            batch->colours[k] = survey_.frame_colours(before, now, scratch);
            if (!before) batch->fingerprint = picture_fingerprint(now);
            before = &now;
            which ^= 1;
          }
        },
        [this, batch] {
          for (std::size_t k = 0; k < batch->colours.size(); ++k)
            survey_.add_frame(std::move(batch->colours[k]), k == 0 ? batch->fingerprint : 0);
        });
  }

  // A picture that goes back to the spares when the last job reading it is
  // done: fresh ones would be mapped and faulted in anew for every frame.
  std::shared_ptr<Display> spare_picture() {
    std::unique_ptr<Display> picture;
    {
      std::lock_guard lock(spares_mutex_);
      if (!spares_.empty()) {
        picture = std::move(spares_.back());
        spares_.pop_back();
      }
    }
    if (!picture) picture = std::make_unique<Display>();
    return {picture.release(), [this](Display* done) {
              std::unique_ptr<Display> owned(done);
              std::lock_guard lock(spares_mutex_);
              try {
                spares_.push_back(std::move(owned));
              } catch (const std::bad_alloc&) {
              }
            }};
  }

  GifColourSurvey& survey_;
  std::mutex spares_mutex_;
  std::vector<std::unique_ptr<Display>> spares_;
  std::vector<std::shared_ptr<const Display>> batch_;  // the frames not handed on yet
  std::shared_ptr<const Display> last_;  // the frame before them
  std::unique_ptr<OrderedPool> pool_;          // last: it stops before what it uses goes
};

class GifEncoder final : public VideoEncoder {
 public:
  GifEncoder(const FileKind& kind, std::string path, int w, int h, unsigned jobs)
      : kind_(kind), path_(std::move(path)), layout_(w, h), jobs_(jobs) {}

  bool start(const VideoEncoder::Replay& replay, std::string& error) {
    // As many threads as the processors and the memory allow: the file is
    // the same with any number.
    unsigned threads = 0;
    if (!fit_workers(path_, std::to_string(layout_.width()) + "x" + std::to_string(layout_.height()), "threads",
                     gif_memory(layout_.width(), layout_.height()), memory_room(), OrderedPool::cores(jobs_), threads,
                     error))
      return false;
    if (replay) {
      // The show once ahead: a colour table for all of it.
      GifColourSurvey survey(layout_);
      bool whole = false;
      {
        SurveyPipe pipe(survey, threads > 1 ? threads - 1 : 0);
        whole = replay([&](const Display& picture, bool same, u64 count) { pipe.add(picture, same, count); });
        pipe.finish();
      }
      if (whole && survey.first_picture() != 0) {
        planned_ = choose_global_colours(survey.frames());
        planned_for_ = survey.first_picture();
      }
    }
    if (!open_recording_file(file_, path_, error)) return false;
    // Enough frames in flight to keep every thread busy; each holds two
    // canvases at most.
    pool_ = std::make_unique<OrderedPool>(threads, 2 * threads + 2);
    return true;
  }

  void add(const Display& d, bool same, u64 count) override {
    if (count == 0) return;
    const GifSampling::Step step = sampling_.add(same, count);
    // A new picture is kept only once it is sampled: most pictures of
    // the show last less than a tick. Its palette is the one it came
    // with.
    if (step.new_picture) {
      picture_dac_ = rgb_palette(d);
      picture_.reset();
    }
    if (!step.sampled) return;
    if (!picture_) picture_ = std::make_shared<Source>(d, picture_dac_);
    // A repeat of the picture sent last lengthens its delay.
    if (step.new_frame) begin_frame(step.first_tick);
    end_ = step.end_tick;
    pool_->deliver_ready();
    written(sampling_.refreshes());
  }

  void finish() override {
    if (pending_) submit(end_);
    pool_->drain();
    write(gif_file_trailer());
    std::fflush(file_.stream());
    if (std::ferror(file_.stream())) fail_write(errno);
    std::string error;
    if (!file_.commit(error)) throw HostFailure{error};
  }

  u64 frames() const override { return sampling_.refreshes(); }
  u64 bytes() const override { return bytes_; }
  std::string_view codec() const override { return kind_.encoder; }

 private:
  // The picture shown from GIF tick `tick` on: the frame before it now
  // knows its delay and goes to a worker.
  void begin_frame(u64 tick) {
    if (pending_) {
      submit(tick);
    } else {
      // The table planned for the show, if this is the show planned for;
      // else the first frame's colours.
      const ScanlineImage& lines = lines_of(*picture_->picture);
      if (planned_for_ != 0 && picture_fingerprint(lines) == planned_for_)
        global_ = planned_;
      else
        global_ = gif_global_colours(layout_, lines, picture_->dac);
      write(gif_file_header(layout_.width(), layout_.height(), global_));
    }
    pending_ = picture_;
    pending_tick_ = tick;
  }

  void submit(u64 next_tick) {
    const int delay = static_cast<int>(std::min<u64>((next_tick - pending_tick_) * 2, 65535));
    auto coded = std::make_shared<std::vector<u8>>();
    pool_->submit(
        [this, coded, before = previous_, now = pending_, delay] {
          const GifCanvas* previous = before ? &before->canvas_in(layout_) : nullptr;
          *coded = gif_frame(previous, now->canvas_in(layout_), layout_.width(), layout_.height(), global_, delay);
        },
        [this, coded] { write(*coded); });
    previous_ = std::move(pending_);
    pending_.reset();
  }

  void write(const std::vector<u8>& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.stream()) != bytes.size()) fail_write(errno);
    bytes_ += bytes.size();
  }

  [[noreturn]] void fail_write(int code) const {
    throw HostFailure{"cannot record to '" + path_ + "': write failed: " + std::strerror(code ? code : EIO)};
  }

  const FileKind& kind_;
  std::string path_;
  PictureLayout layout_;
  unsigned jobs_;
  AtomicFile file_;
  GifColours global_{};
  GifColours planned_{};
  u64 planned_for_ = 0;  // the fingerprint of the first picture of the show planned for
  GifSampling sampling_;             // the refreshes added, the pictures sampled
  u64 bytes_ = 0;
  u64 end_ = 0;                      // the tick after the last one sampled
  GifColours picture_dac_{};         // the palette of the latest picture added
  std::shared_ptr<Source> picture_;  // it, once sampled
  std::shared_ptr<Source> pending_;  // the last GIF frame, waiting for its delay
  u64 pending_tick_ = 0;
  std::shared_ptr<Source> previous_;  // the GIF frame before it
  // Last, so that its threads stop before what they use goes away.
  std::unique_ptr<OrderedPool> pool_;
};

}  // namespace

// A GIF tick: 2/100 s of dot clock.
constexpr u64 kGifTickCycles = Display::kDotClock / 50;
static_assert(Display::kDotClock % 50 == 0);

u64 gif_tick_at(u64 r) { return (r * Display::kCyclesPerRefresh + kGifTickCycles - 1) / kGifTickCycles; }

MemoryNeed gif_memory(int width, int height) {
  // Measured on the whole show at 960 x 720 with 1, 4 and 15 threads:
  // each thread adds about 44 bytes per pixel (the two canvases of its
  // frames in flight, 0xRRGGBB each; a frame's colour numbers and its
  // ways' pixels; the coder's choices and run lengths and the look-ahead's
  // probes, 16 bytes a pixel kept from frame to frame) and its code table
  // of up to 2 MB; beside them, the canvases of the frames being handed on.
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  constexpr double kMB = 1024.0 * 1024.0;
  MemoryNeed need;
  need.per_worker = 44.0 * pixels + 2.5 * kMB;
  need.fixed = 12.0 * pixels + 8 * kMB;
  need.stack = default_thread_stack();
  return need;
}

std::unique_ptr<VideoEncoder> open_gif_encoder(const FileKind& kind, const std::string& path, int width, int height,
                                               unsigned jobs, const VideoEncoder::Replay& replay, std::string& error) {
  auto e = std::make_unique<GifEncoder>(kind, path, width, height, jobs);
  if (!e->start(replay, error)) return nullptr;
  return e;
}

}  // namespace ag
