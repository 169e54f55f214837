#include "frontends/record_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/host.h"
#include "frontends/atomic_file.h"

namespace ag {

namespace {

struct Kind {
  const char* extension;
  const char* muxer;
  const char* encoder;
};

constexpr std::array<Kind, 4> kKinds = {{
    {"mp4", "mp4", "libx264"},
    {"mkv", "matroska", "libx264"},
    {"webm", "webm", "libvpx-vp9"},
    {"gif", "gif", "gif"},
}};

const Kind* kind_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const auto& k : kKinds)
    if (ext == k.extension) return &k;
  return nullptr;
}

std::string av_message(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

bool is_gif(const Kind& k) { return std::string_view(k.encoder) == "gif"; }

// ---- The file: a muxer writing through the temporary file ----

class Muxer {
 public:
  Muxer(std::string path, const Kind& kind) : path_(std::move(path)), kind_(kind) {}
  Muxer(const Muxer&) = delete;
  Muxer& operator=(const Muxer&) = delete;
  ~Muxer() {
    // The GIF muxer lets go of the packet it holds back only in its
    // trailer; an abandoned file gets one too before it is removed.
    if (header_written_ && !finished_ && is_gif(kind_)) av_write_trailer(format_);
    avformat_free_context(format_);
    if (io_) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
    // An unfinished file is removed by file_.
  }

  // Creates the temporary file and the muxer for a stream coded as `codec`
  // says, and writes the header.
  bool open(const AVCodecContext* codec, std::string& error);
  // Writes one packet, timed in `time_base`.
  void write(AVPacket* packet, AVRational time_base);
  void set_option(const char* name, int64_t value) { av_opt_set_int(format_->priv_data, name, value, 0); }
  void finish();

  [[noreturn]] void fail(const std::string& what, int code) const {
    std::string why = io_errno_ ? std::strerror(io_errno_) : av_message(code);
    throw HostFailure{"cannot record to '" + path_ + "': " + what + ": " + why};
  }

 private:
  static int write_io(void* opaque, uint8_t* buf, int size);
  static int64_t seek_io(void* opaque, int64_t offset, int whence);

  std::string path_;
  const Kind& kind_;
  AtomicFile file_;
  int io_errno_ = 0;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVStream* stream_ = nullptr;
  bool header_written_ = false;
  bool finished_ = false;
};

int Muxer::write_io(void* opaque, uint8_t* buf, int size) {
  auto* self = static_cast<Muxer*>(opaque);
  if (std::fwrite(buf, 1, static_cast<std::size_t>(size), self->file_.stream()) != static_cast<std::size_t>(size)) {
    self->io_errno_ = errno ? errno : EIO;
    return AVERROR(self->io_errno_);
  }
  return size;
}

int64_t Muxer::seek_io(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<Muxer*>(opaque);
  std::FILE* f = self->file_.stream();
  if (whence == AVSEEK_SIZE) {
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0) return AVERROR(errno);
    return st.st_size;
  }
  if (fseeko(f, offset, whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
  return ftello(f);
}

bool Muxer::open(const AVCodecContext* codec, std::string& error) {
  auto failed = [&](const std::string& what, int code) {
    error = "cannot record to '" + path_ + "': " + what + (code ? ": " + av_message(code) : std::string());
    return false;
  };
  if (!file_.open(path_, error)) return false;
  // A recording is a file like any other, not a private one.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fileno(file_.stream()), 0666 & ~mask);
  // ffmpeg buffers itself, and the mp4 muxer reads the file back by name
  // to move its index to the front: nothing may wait in a stdio buffer.
  std::setvbuf(file_.stream(), nullptr, _IONBF, 0);

  int r = avformat_alloc_output_context2(&format_, nullptr, kind_.muxer, nullptr);
  if (r < 0 || !format_) return failed("no " + std::string(kind_.muxer) + " muxer", r);
  constexpr int kIoBuffer = 1 << 20;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
  if (!buffer) return failed("out of memory", 0);
  io_ = avio_alloc_context(buffer, kIoBuffer, 1, this, nullptr, &write_io, &seek_io);
  if (!io_) {
    av_free(buffer);
    return failed("out of memory", 0);
  }
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  av_freep(&format_->url);
  format_->url = av_strdup(file_.temp_path().c_str());
  stream_ = avformat_new_stream(format_, nullptr);
  if (!stream_ || !format_->url) return failed("out of memory", 0);
  r = avcodec_parameters_from_context(stream_->codecpar, codec);
  if (r < 0) return failed("cannot set up the stream", r);
  stream_->time_base = codec->time_base;
  if (codec->framerate.num > 0) stream_->avg_frame_rate = stream_->r_frame_rate = codec->framerate;

  AVDictionary* options = nullptr;
  if (std::string_view(kind_.muxer) == "mp4") av_dict_set(&options, "movflags", "+faststart", 0);
  r = avformat_write_header(format_, &options);
  av_dict_free(&options);
  if (r < 0) return failed("cannot write the header", r);
  header_written_ = true;
  return true;
}

void Muxer::write(AVPacket* packet, AVRational time_base) {
  av_packet_rescale_ts(packet, time_base, stream_->time_base);
  packet->stream_index = stream_->index;
  const int r = av_interleaved_write_frame(format_, packet);
  if (r < 0) fail("write failed", r);
}

void Muxer::finish() {
  finished_ = true;
  int r = av_write_trailer(format_);
  if (r < 0) fail("cannot complete the file", r);
  avio_flush(io_);
  if (io_->error < 0) fail("write failed", io_->error);
  std::string error;
  if (!file_.commit(error)) throw HostFailure{error};
}

// ---- Encoders ----

struct Codec {
  AVCodecContext* context = nullptr;
  ~Codec() { avcodec_free_context(&context); }
};

// Opens the encoder of `kind` for a w x h picture; `threads` is the
// encoder's own thread count.
bool open_encoder(const Kind& kind, const AVCodec* codec, int w, int h, int threads, bool global_header, Codec& out,
                  std::string& error) {
  AVCodecContext* c = out.context = avcodec_alloc_context3(codec);
  if (!c) {
    error = "out of memory";
    return false;
  }
  c->width = w;
  c->height = h;
  c->sample_aspect_ratio = {1, 1};
  c->thread_count = threads;
  if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (is_gif(kind)) {
    c->pix_fmt = AV_PIX_FMT_PAL8;
    c->time_base = {1, 50};
  } else {
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {VideoEncoder::kRateDen, VideoEncoder::kRateNum};
    c->framerate = {VideoEncoder::kRateNum, VideoEncoder::kRateDen};
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
  }
  if (std::string_view(kind.encoder) == "libx264") {
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "crf", "18", 0);
    // Segments are coded apart and joined: same headers whatever the
    // content, and no frame reordering across a joint. The cheapest motion
    // search costs the show's flat, blocky pictures a few percent in size
    // and saves a fifth of the time.
    av_dict_set(&options, "x264-params", "stitchable=1:bframes=0:me=dia:subme=1", 0);
  } else if (std::string_view(kind.encoder) == "libvpx-vp9") {
    c->bit_rate = 0;
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "cpu-used", "8", 0);
    av_dict_set(&options, "crf", "30", 0);
    av_dict_set(&options, "lag-in-frames", "0", 0);
  }
  const int r = avcodec_open2(c, codec, &options);
  av_dict_free(&options);
  if (r < 0) {
    error = "cannot start the " + std::string(kind.encoder) + " encoder: " + av_message(r);
    return false;
  }
  return true;
}

// ---- GIF: one encoder, in the caller's thread ----

// A GIF tick: 2/100 s of dot clock.
constexpr u64 kGifTickCycles = Display::kDotClock / 50;
static_assert(Display::kDotClock % 50 == 0);

// The first GIF tick at or after the start of refresh `r`.
int64_t gif_tick_at(u64 r) {
  return static_cast<int64_t>((r * Display::kCyclesPerRefresh + kGifTickCycles - 1) / kGifTickCycles);
}

class GifEncoder final : public VideoEncoder {
 public:
  GifEncoder(const Kind& kind, std::string path, int w, int h) : kind_(kind), muxer_(std::move(path), kind), geometry_(w, h) {}
  ~GifEncoder() override {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
  }

  bool start(const AVCodec* codec, std::string& error) {
    const int w = geometry_.width(), h = geometry_.height();
    if (!open_encoder(kind_, codec, w, h, 1, false, codec_, error)) return false;
    if (!muxer_.open(codec_.context, error)) return false;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) {
      error = "out of memory";
      return false;
    }
    frame_->width = w;
    frame_->height = h;
    frame_->format = AV_PIX_FMT_PAL8;
    if (av_frame_get_buffer(frame_, 0) < 0) {
      error = "out of memory";
      return false;
    }
    return true;
  }

  void add(const Display& d, const ScanlineImage& lines, bool same, u64 count) override {
    if (count == 0) return;
    if (!same || !have_picture_) convert(d, lines);
    have_picture_ = true;
    const int64_t first = gif_tick_at(frames_);
    frames_ += count;
    const int64_t end = gif_tick_at(frames_);
    if (end <= first) return;  // shorter than a tick: never sampled
    if (!picture_sent_) {
      frame_->pts = first;
      durations_[first] = end - first;
      last_pts_ = first;
      send(frame_);
      picture_sent_ = true;
    }
    // A repeat of the picture sent last lengthens its delay.
    end_ = end;
    written(frames_);
  }

  void finish() override {
    // The muxer times a frame by the next one's start; the last one's delay
    // is given outright, in 1/100 s.
    if (end_ > last_pts_) muxer_.set_option("final_delay", (end_ - last_pts_) * 2);
    send(nullptr);
    muxer_.finish();
  }

  u64 frames() const override { return frames_; }
  std::string_view codec() const override { return kind_.encoder; }

 private:
  void convert(const Display& d, const ScanlineImage& lines) {
    const int r = av_frame_make_writable(frame_);
    if (r < 0) muxer_.fail("out of memory", r);
    const bool bars = geometry_.picture() != PictureRect{0, 0, geometry_.width(), geometry_.height()};
    palette_image(d, lines, bars, palette_);
    geometry_.scale<u8>(palette_.indices, frame_->data[0], frame_->linesize[0], palette_.black);
    auto* pal = reinterpret_cast<uint32_t*>(frame_->data[1]);
    for (std::size_t i = 0; i < 256; ++i) pal[i] = 0xFF000000u | palette_.colours[i];
    picture_sent_ = false;
  }

  void send(const AVFrame* frame) {
    int r = avcodec_send_frame(codec_.context, frame);
    if (r < 0) muxer_.fail("encoding failed", r);
    for (;;) {
      r = avcodec_receive_packet(codec_.context, packet_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) muxer_.fail("encoding failed", r);
      auto it = durations_.find(packet_->pts);
      packet_->duration = it == durations_.end() ? 1 : it->second;
      if (it != durations_.end()) durations_.erase(it);
      muxer_.write(packet_, codec_.context->time_base);
    }
  }

  const Kind& kind_;
  Muxer muxer_;
  Codec codec_;
  PictureLayout geometry_;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  PaletteImage palette_;
  u64 frames_ = 0;
  bool have_picture_ = false;
  bool picture_sent_ = false;  // frame_ holds what the file shows last
  std::map<int64_t, int64_t> durations_;
  int64_t last_pts_ = 0;
  int64_t end_ = 0;
};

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
  SegmentedEncoder(const Kind& kind, const std::string& path, int w, int h)
      : kind_(kind), muxer_(path, kind), geometry_(w, h), path_(path) {}
  ~SegmentedEncoder() override { stop(); }

  bool start(const AVCodec* codec, std::string& error) {
    codec_ = codec;
    // A first encoder gives the stream's parameters and headers; every
    // segment's encoder must give the same.
    Codec reference;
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
    Codec codec;
    std::string error;
    const int w = geometry_.width(), h = geometry_.height();
    if (!open_encoder(kind_, codec_, w, h, 1, global_header(), codec, error)) return fail(error);
    const AVCodecContext* c = codec.context;
    if (std::vector<u8>(c->extradata, c->extradata + c->extradata_size) != extradata_)
      return fail("the encoder's stream headers changed between segments");
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    auto lines = std::make_unique<ScanlineImage>();
    YuvConverter yuv(geometry_);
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

  const Kind& kind_;
  Muxer muxer_;
  PictureLayout geometry_;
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
  const Kind* k = kind_of(path);
  return k ? k->extension : "";
}

std::unique_ptr<VideoEncoder> VideoEncoder::open(const std::string& path, int width, int height,
                                                 std::string& error) {
  const Kind* kind = kind_of(path);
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
    auto e = std::make_unique<GifEncoder>(*kind, path, width, height);
    if (!e->start(codec, why)) return fail();
    return e;
  }
  auto e = std::make_unique<SegmentedEncoder>(*kind, path, width, height);
  if (!e->start(codec, why)) return fail();
  return e;
}

}  // namespace ag
