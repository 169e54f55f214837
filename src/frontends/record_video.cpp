#include "frontends/record_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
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

// A GIF tick: 2/100 s of dot clock.
constexpr u64 kGifTickCycles = Display::kDotClock / 50;
static_assert(Display::kDotClock % 50 == 0);

// The first GIF tick at or after the start of refresh `r`.
int64_t gif_tick_at(u64 r) {
  return static_cast<int64_t>((r * Display::kCyclesPerRefresh + kGifTickCycles - 1) / kGifTickCycles);
}

int encoder_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 16u));
}

class FfmpegEncoder final : public VideoEncoder {
 public:
  FfmpegEncoder(const Kind& kind, std::string path, int width, int height)
      : kind_(kind), path_(std::move(path)), geometry_(width, height), gif_(std::string_view(kind.encoder) == "gif") {}
  ~FfmpegEncoder() override;

  bool start(const AVCodec* codec, std::string& error);
  void add(const Display& d, const ScanlineImage& lines, bool same, u64 count) override;
  void finish() override;
  u64 frames() const override { return frames_; }
  std::string_view codec() const override { return kind_.encoder; }

 private:
  [[noreturn]] void fail(const std::string& what, int code);
  void convert(const Display& d, const ScanlineImage& lines);
  void send(const AVFrame* frame);
  void drain();

  static int write_io(void* opaque, uint8_t* buf, int size);
  static int64_t seek_io(void* opaque, int64_t offset, int whence);

  const Kind& kind_;
  std::string path_;
  OutputGeometry geometry_;
  bool gif_;
  AtomicFile file_;
  int io_errno_ = 0;

  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  std::vector<u32> rgb_;
  PaletteImage palette_;

  u64 frames_ = 0;
  bool have_picture_ = false;
  bool picture_sent_ = false;  // frame_ holds what the file shows last
  // GIF: delays by tick, and where the last frame sent ends.
  std::map<int64_t, int64_t> gif_durations_;
  int64_t gif_last_pts_ = 0;
  int64_t gif_end_ = 0;
  bool committed_ = false;
};

FfmpegEncoder::~FfmpegEncoder() {
  sws_freeContext(sws_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&encoder_);
  avformat_free_context(format_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  // An unfinished file is removed by file_.
}

void FfmpegEncoder::fail(const std::string& what, int code) {
  std::string why = io_errno_ ? std::strerror(io_errno_) : av_message(code);
  throw HostFailure{"cannot record to '" + path_ + "': " + what + ": " + why};
}

int FfmpegEncoder::write_io(void* opaque, uint8_t* buf, int size) {
  auto* self = static_cast<FfmpegEncoder*>(opaque);
  if (std::fwrite(buf, 1, static_cast<std::size_t>(size), self->file_.stream()) != static_cast<std::size_t>(size)) {
    self->io_errno_ = errno ? errno : EIO;
    return AVERROR(self->io_errno_);
  }
  return size;
}

int64_t FfmpegEncoder::seek_io(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<FfmpegEncoder*>(opaque);
  std::FILE* f = self->file_.stream();
  if (whence == AVSEEK_SIZE) {
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0) return AVERROR(errno);
    return st.st_size;
  }
  if (fseeko(f, offset, whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
  return ftello(f);
}

bool FfmpegEncoder::start(const AVCodec* codec, std::string& error) {
  auto failed = [&](const std::string& what, int code) {
    error = "cannot record to '" + path_ + "': " + what + (code ? ": " + av_message(code) : std::string());
    return false;
  };
  if (!file_.open(path_, error)) return false;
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
  encoder_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!stream_ || !encoder_ || !frame_ || !packet_ || !format_->url) return failed("out of memory", 0);

  const int w = geometry_.width(), h = geometry_.height();
  encoder_->width = w;
  encoder_->height = h;
  encoder_->sample_aspect_ratio = {1, 1};
  if (gif_) {
    encoder_->pix_fmt = AV_PIX_FMT_PAL8;
    encoder_->time_base = {1, 50};
  } else {
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->time_base = {kRateDen, kRateNum};
    encoder_->framerate = {kRateNum, kRateDen};
    encoder_->color_range = AVCOL_RANGE_MPEG;
    encoder_->colorspace = AVCOL_SPC_BT709;
    encoder_->color_primaries = AVCOL_PRI_BT709;
    encoder_->color_trc = AVCOL_TRC_BT709;
    encoder_->thread_count = 0;
  }
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  AVDictionary* codec_options = nullptr;
  if (std::string_view(kind_.encoder) == "libx264") {
    av_dict_set(&codec_options, "preset", "veryfast", 0);
    av_dict_set(&codec_options, "crf", "18", 0);
  } else if (std::string_view(kind_.encoder) == "libvpx-vp9") {
    encoder_->bit_rate = 0;
    encoder_->thread_count = encoder_threads();
    av_dict_set(&codec_options, "deadline", "realtime", 0);
    av_dict_set(&codec_options, "cpu-used", "8", 0);
    av_dict_set(&codec_options, "row-mt", "1", 0);
    av_dict_set(&codec_options, "tile-columns", "2", 0);
    av_dict_set(&codec_options, "crf", "30", 0);
  }
  r = avcodec_open2(encoder_, codec, &codec_options);
  av_dict_free(&codec_options);
  if (r < 0) return failed("cannot start the " + std::string(kind_.encoder) + " encoder", r);

  r = avcodec_parameters_from_context(stream_->codecpar, encoder_);
  if (r < 0) return failed("cannot set up the stream", r);
  stream_->time_base = encoder_->time_base;
  if (!gif_) stream_->avg_frame_rate = stream_->r_frame_rate = encoder_->framerate;

  AVDictionary* muxer_options = nullptr;
  if (std::string_view(kind_.muxer) == "mp4") av_dict_set(&muxer_options, "movflags", "+faststart", 0);
  r = avformat_write_header(format_, &muxer_options);
  av_dict_free(&muxer_options);
  if (r < 0) return failed("cannot write the header", r);

  frame_->width = w;
  frame_->height = h;
  frame_->format = encoder_->pix_fmt;
  r = av_frame_get_buffer(frame_, 0);
  if (r < 0) return failed("out of memory", r);

  if (!gif_) {
    rgb_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    sws_ = sws_getContext(w, h, AV_PIX_FMT_0RGB32, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND,
                          nullptr, nullptr, nullptr);
    if (!sws_) return failed("cannot convert to yuv420p", 0);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }
  return true;
}

void FfmpegEncoder::convert(const Display& d, const ScanlineImage& lines) {
  int r = av_frame_make_writable(frame_);
  if (r < 0) fail("out of memory", r);
  const int w = geometry_.width(), h = geometry_.height();
  if (gif_) {
    const bool bars = geometry_.picture_width() != w || geometry_.picture_height() != h;
    palette_image(d, lines, bars, palette_);
    geometry_.scale<u8>(palette_.indices, frame_->data[0], frame_->linesize[0], palette_.black);
    auto* pal = reinterpret_cast<uint32_t*>(frame_->data[1]);
    for (std::size_t i = 0; i < 256; ++i) pal[i] = 0xFF000000u | palette_.colours[i];
  } else {
    geometry_.scale<u32>(lines, rgb_.data(), w, 0);
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(rgb_.data())};
    const int stride[1] = {w * 4};
    sws_scale(sws_, src, stride, 0, h, frame_->data, frame_->linesize);
  }
  picture_sent_ = false;
}

void FfmpegEncoder::add(const Display& d, const ScanlineImage& lines, bool same, u64 count) {
  if (count == 0) return;
  if (!same || !have_picture_) convert(d, lines);
  have_picture_ = true;
  if (gif_) {
    const int64_t first = gif_tick_at(frames_);
    frames_ += count;
    const int64_t end = gif_tick_at(frames_);
    if (end <= first) return;  // shorter than a tick: never sampled
    if (!picture_sent_) {
      frame_->pts = first;
      gif_durations_[first] = end - first;
      gif_last_pts_ = first;
      send(frame_);
      picture_sent_ = true;
    }
    // A repeat of the picture sent last lengthens its delay.
    gif_end_ = end;
    return;
  }
  for (u64 i = 0; i < count; ++i) {
    frame_->pts = static_cast<int64_t>(frames_++);
    send(frame_);
  }
  picture_sent_ = true;
}

void FfmpegEncoder::send(const AVFrame* frame) {
  int r = avcodec_send_frame(encoder_, frame);
  if (r < 0) fail("encoding failed", r);
  drain();
}

void FfmpegEncoder::drain() {
  for (;;) {
    int r = avcodec_receive_packet(encoder_, packet_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) fail("encoding failed", r);
    if (gif_) {
      auto it = gif_durations_.find(packet_->pts);
      packet_->duration = it == gif_durations_.end() ? 1 : it->second;
      if (it != gif_durations_.end()) gif_durations_.erase(it);
    } else {
      packet_->duration = 1;
    }
    av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    r = av_interleaved_write_frame(format_, packet_);
    if (r < 0) fail("write failed", r);
  }
}

void FfmpegEncoder::finish() {
  if (gif_ && gif_end_ > gif_last_pts_) {
    // The muxer times a frame by the next one's start; the last one's delay
    // is given outright, in 1/100 s.
    av_opt_set_int(format_->priv_data, "final_delay", (gif_end_ - gif_last_pts_) * 2, 0);
  }
  send(nullptr);
  int r = av_write_trailer(format_);
  if (r < 0) fail("cannot complete the file", r);
  avio_flush(io_);
  if (io_->error < 0) fail("write failed", io_->error);
  std::string error;
  if (!file_.commit(error)) throw HostFailure{error};
  committed_ = true;
}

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
  auto encoder = std::make_unique<FfmpegEncoder>(*kind, path, width, height);
  if (!encoder->start(codec, error)) return nullptr;
  return encoder;
}

}  // namespace ag
