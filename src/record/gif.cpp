// GIF files: one encoder in the caller's thread, sampling the timeline
// every 2/100 s (see video.h).
#include "record/gif.h"

#include <map>

#include "display/display.h"
#include "record/muxer.h"

namespace ag {

namespace {

// A GIF tick: 2/100 s of dot clock.
constexpr u64 kGifTickCycles = Display::kDotClock / 50;
static_assert(Display::kDotClock % 50 == 0);

// The first GIF tick at or after the start of refresh `r`.
int64_t gif_tick_at(u64 r) {
  return static_cast<int64_t>((r * Display::kCyclesPerRefresh + kGifTickCycles - 1) / kGifTickCycles);
}

class GifEncoder final : public VideoEncoder {
 public:
  GifEncoder(const FileKind& kind, std::string path, int w, int h) : kind_(kind), muxer_(std::move(path), kind), geometry_(w, h) {}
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

  const FileKind& kind_;
  Muxer muxer_;
  EncoderContext codec_;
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

}  // namespace

std::unique_ptr<VideoEncoder> open_gif_encoder(const FileKind& kind, const AVCodec* codec, const std::string& path,
                                               int width, int height, std::string& error) {
  auto e = std::make_unique<GifEncoder>(kind, path, width, height);
  if (!e->start(codec, error)) return nullptr;
  return e;
}

}  // namespace ag
