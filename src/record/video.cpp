#include "record/video.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/host.h"
#include "record/gif.h"
#include "record/muxer.h"

namespace ag {

namespace {

// ---- H.264 and VP9: segments coded in parallel ----
//
// A single encoder keeps one core busy with its serial work (taking in the
// picture, rate control, writing out), whatever its thread count. So the
// timeline is cut into segments of kSegmentFrames refreshes (1.8 s), each
// coded by a fresh single-threaded encoder on a worker thread and beginning
// with a key frame; the caller's thread only queues pictures and writes the
// finished segments' packets in order. With identical settings (and x264's
// stitchable headers) the segments join into one valid stream. At most
// workers + 2 segments wait at a time, which bounds the memory held by
// queued pictures (a display state, 65 KB, per distinct picture).

constexpr u64 kSegmentFrames = 128;

struct Segment {
  struct Item {
    std::shared_ptr<const Display> picture;
    u64 count;
  };
  u64 first = 0;  // refresh index of the first frame
  u64 frames = 0;
  std::vector<Item> items;
  // Filled in by the worker.
  std::vector<AVPacket*> packets;
  std::string error;
  bool done = false;

  ~Segment() {
    for (AVPacket*& p : packets) av_packet_free(&p);
  }
};

class SegmentedEncoder final : public VideoEncoder {
 public:
  SegmentedEncoder(const FileKind& kind, const std::string& path, int w, int h, Look look)
      : kind_(kind), muxer_(path, kind), geometry_(w, h), look_(look), path_(path) {}
  ~SegmentedEncoder() override { stop(); }

  bool start(const AVCodec* codec, std::string& error) {
    codec_ = codec;
    // A first encoder gives the stream's parameters and headers; every
    // segment's encoder must give the same.
    EncoderContext reference;
    const int w = geometry_.width(), h = geometry_.height();
    if (!open_encoder(kind_, codec, w, h, 1, global_header(), reference, error)) return false;
    extradata_.assign(reference.context->extradata, reference.context->extradata + reference.context->extradata_size);
    time_base_ = reference.context->time_base;
    if (!muxer_.open(reference.context, error)) return false;
    // One worker per core, but within a memory budget: an encoder holds
    // about 50 bytes per output pixel (its reference and look-ahead
    // pictures), some 35 MB at 960 x 720.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    constexpr double kBudget = 1.5 * 1024 * 1024 * 1024;
    const double per_encoder = 50.0 * w * h;
    const unsigned affordable = static_cast<unsigned>(std::max(1.0, kBudget / per_encoder));
    const unsigned workers = std::clamp(std::min(cores, affordable), 1u, 16u);
    max_pending_ = workers + 2;
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
    current_ = std::make_unique<Segment>();
    return true;
  }

  void add(const Display& d, const ScanlineImage&, bool same, u64 count) override {
    if (!same || !last_picture_) {
      auto copy = std::make_shared<Display>(d);
      copy->set_observer(nullptr);
      last_picture_ = std::move(copy);
      new_picture_ = true;
    }
    while (count > 0) {
      const u64 take = std::min(count, kSegmentFrames - current_->frames);
      if (new_picture_ || current_->items.empty())
        current_->items.push_back({last_picture_, take});
      else
        current_->items.back().count += take;
      new_picture_ = false;
      current_->frames += take;
      frames_ += take;
      count -= take;
      if (current_->frames == kSegmentFrames) submit();
    }
    write_done(false);
  }

  void finish() override {
    if (current_->frames > 0) submit();
    while (!pending_.empty()) write_done(true);
    stop();
    muxer_.finish();
  }

  u64 frames() const override { return frames_; }
  std::string_view codec() const override { return kind_.encoder; }

 private:
  // Whether the container keeps the stream headers apart (mp4, Matroska).
  bool global_header() const {
    const AVOutputFormat* f = av_guess_format(kind_.muxer, nullptr, nullptr);
    return f && (f->flags & AVFMT_GLOBALHEADER);
  }

  void submit() {
    current_->first = frames_ - current_->frames;
    Segment* s = current_.get();
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(current_));
      jobs_.push_back(s);
    }
    work_ready_.notify_one();
    current_ = std::make_unique<Segment>();
    // Bounded memory: wait for the oldest segment before queueing more.
    while (pending_.size() >= max_pending_) write_done(true);
  }

  // Writes the finished segments at the head of the queue; with `wait`,
  // waits for the head segment first.
  void write_done(bool wait) {
    for (;;) {
      std::unique_ptr<Segment> head;
      {
        std::unique_lock lock(mutex_);
        if (pending_.empty()) return;
        if (wait) segment_done_.wait(lock, [&] { return pending_.front()->done; });
        if (!pending_.front()->done) return;
        head = std::move(pending_.front());
        pending_.pop_front();
      }
      wait = false;
      if (!head->error.empty()) throw HostFailure{head->error};
      for (AVPacket* p : head->packets) muxer_.write(p, time_base_);
      written_frames_ += head->frames;
      written(written_frames_);
    }
  }

  void work() {
    for (;;) {
      Segment* s = nullptr;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        s = jobs_.front();
        jobs_.pop_front();
      }
      encode(*s);
      {
        std::lock_guard lock(mutex_);
        s->done = true;
      }
      segment_done_.notify_all();
    }
  }

  void encode(Segment& s) {
    auto fail = [&](const std::string& what) {
      s.error = "cannot record to '" + path() + "': " + what;
    };
    EncoderContext codec;
    std::string error;
    const int w = geometry_.width(), h = geometry_.height();
    if (!open_encoder(kind_, codec_, w, h, 1, global_header(), codec, error)) return fail(error);
    const AVCodecContext* c = codec.context;
    if (std::vector<u8>(c->extradata, c->extradata + c->extradata_size) != extradata_)
      return fail("the encoder's stream headers changed between segments");
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    auto lines = std::make_unique<ScanlineImage>();
    YuvConverter yuv(geometry_, look_);
    frame->width = w;
    frame->height = h;
    frame->format = AV_PIX_FMT_YUV420P;
    int r = av_frame_get_buffer(frame, 0);
    auto take_packets = [&]() {
      for (;;) {
        const int got = avcodec_receive_packet(codec.context, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return 0;
        if (got < 0) return got;
        packet->duration = 1;
        s.packets.push_back(av_packet_clone(packet));
        av_packet_unref(packet);
      }
    };
    int64_t pts = static_cast<int64_t>(s.first);
    for (const auto& item : s.items) {
      if (r < 0 || stopping_) break;
      render_scanlines(*item.picture, *lines);
      if ((r = av_frame_make_writable(frame)) < 0) break;
      yuv.convert(*lines, frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                  frame->linesize[2]);
      for (u64 i = 0; i < item.count && r >= 0; ++i) {
        frame->pts = pts++;
        r = avcodec_send_frame(codec.context, frame);
        if (r >= 0) r = take_packets();
      }
    }
    if (r >= 0 && !stopping_) {
      r = avcodec_send_frame(codec.context, nullptr);
      if (r >= 0) r = take_packets();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (r < 0) fail("encoding failed: " + av_message(r));
    s.items.clear();  // the pictures are no longer needed
  }

  const std::string& path() const { return path_; }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
  }

  const FileKind& kind_;
  Muxer muxer_;
  PictureLayout geometry_;
  Look look_;
  std::string path_;
  const AVCodec* codec_ = nullptr;
  std::vector<u8> extradata_;
  AVRational time_base_{1, 1};

  u64 frames_ = 0;
  u64 written_frames_ = 0;
  std::shared_ptr<const Display> last_picture_;
  bool new_picture_ = false;
  std::unique_ptr<Segment> current_;
  std::deque<std::unique_ptr<Segment>> pending_;  // submitted, in order, until written

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable segment_done_;
  std::deque<Segment*> jobs_;
  std::atomic<bool> stopping_ = false;
  std::size_t max_pending_ = 1;
  std::vector<std::thread> workers_;
};

}  // namespace

std::string video_kind(const std::string& path) {
  const FileKind* k = file_kind_of(path);
  return k ? k->extension : "";
}

std::unique_ptr<VideoEncoder> VideoEncoder::open(const std::string& path, int width, int height,
                                                 std::string& error, Look look) {
  const FileKind* kind = file_kind_of(path);
  if (!kind) {
    error = "cannot record to '" + path + "': unknown file type (use .mp4, .mkv, .webm or .gif)";
    return nullptr;
  }
  const AVCodec* codec = avcodec_find_encoder_by_name(kind->encoder);
  if (!codec) {
    error = "cannot record to '" + path + "': this ffmpeg has no " + kind->encoder + " encoder";
    return nullptr;
  }
  // Problems come back as one line of our own; the libraries stay quiet.
  av_log_set_level(AV_LOG_QUIET);
  std::string why;
  auto fail = [&]() {
    error = why.rfind("cannot ", 0) == 0 ? why : "cannot record to '" + path + "': " + why;
    return nullptr;
  };
  if (is_gif(*kind)) {
    auto e = open_gif_encoder(*kind, codec, path, width, height, why);
    if (!e) return fail();
    return e;
  }
  auto e = std::make_unique<SegmentedEncoder>(*kind, path, width, height, look);
  if (!e->start(codec, why)) return fail();
  return e;
}

}  // namespace ag
