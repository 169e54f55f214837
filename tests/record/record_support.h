#pragma once
// Helpers for the recorder's tests: a witness that keeps every picture the
// display showed with its virtual time, a small synthetic show that drives a
// Display through presents, a palette morph, a stretch, a mode set and an
// unaligned pause, and a reader that decodes the recorder's videos with
// ffmpeg, the libraries it writes them with (png_support.h reads its frames).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/modules.h"
#include "display/display.h"
#include "driver/host.h"

namespace ag::testing {

constexpr u64 kC = Display::kCyclesPerRefresh;
using Image = std::vector<u32>;  // 0xRRGGBB, rows packed

// Every picture the display showed, with its virtual time, kept as display
// states (one per instant: changes at one instant count together), and the
// screen and palette of every present.
class Witness final : public Host {
 public:
  using Change = DisplayObserver::Change;
  struct Moment {
    u64 cycles;
    Display state;               // after the last change at this instant
    std::vector<Change> changes;
    SceneId scene;               // at the last change
  };
  struct Presented {
    std::vector<u8> screen;  // 320 x 200 indices
    std::array<u32, 256> palette;
    SceneId scene;
    u64 cycles;
    Display state;
  };

  void scene_begins(SceneId s) override { scene = s; }
  void shown(const Display& d, Change c) override {
    if (c == Change::Present)
      presents.push_back({std::vector<u8>(d.screen().begin(), d.screen().end()), rgb_palette(d), scene, d.cycles(), d});
    if (c == Change::TextMode) return;
    if (moments.empty() || moments.back().cycles != d.cycles()) moments.push_back({d.cycles(), Display(), {}, scene});
    moments.back().state = d;
    moments.back().state.set_observer(nullptr);
    moments.back().changes.push_back(c);
    moments.back().scene = scene;
  }
  void show_ended(const Display& d) override { end_cycles = d.cycles(); }

  // Frames the recording must have: every refresh begun before the show's
  // end, and at least one showing the last picture.
  u64 frames() const {
    const u64 last = moments.empty() ? 0 : (moments.back().cycles + kC - 1) / kC;
    return std::max((end_cycles + kC - 1) / kC, last + 1);
  }
  // The display state of refresh k: after every change at a time up to the
  // start of refresh k (null before the first).
  const Display* state_at(u64 k) const {
    const Display* last = nullptr;
    for (const auto& m : moments)
      if (m.cycles <= k * kC) last = &m.state;
    return last;
  }
  // Its 320 x 400 scan-line image.
  Image at_refresh(u64 k) const {
    Image out(320 * 400, 0);
    if (const Display* d = state_at(k)) render_scanlines(*d, std::span<u32, 320 * 400>(out.data(), out.size()));
    return out;
  }
  // The changes made after the start of refresh k - 1, up to that of k.
  std::vector<Change> changes_into(u64 k) const {
    std::vector<Change> out;
    for (const auto& m : moments)
      if (m.cycles <= k * kC && (k == 0 || m.cycles > (k - 1) * kC)) out.insert(out.end(), m.changes.begin(), m.changes.end());
    return out;
  }

  std::vector<Moment> moments;
  std::vector<Presented> presents;
  SceneId scene = SceneId::Bolts;
  u64 end_cycles = 0;
};

// Nearest-neighbour scaling of a 320 x 400 image to a 4:3 w x h.
inline Image scaled(const Image& lines, int w, int h) {
  Image out(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out[static_cast<std::size_t>(y * w + x)] = lines[static_cast<std::size_t>((y * 400 / h) * 320 + x * 320 / w)];
  return out;
}

// Root mean square difference over the three components.
inline double rms(const Image& a, const Image& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int shift : {16, 8, 0}) {
      const double d = static_cast<double>((a[i] >> shift) & 255) - static_cast<double>((b[i] >> shift) & 255);
      sum += d * d;
    }
  return std::sqrt(sum / (3.0 * static_cast<double>(a.size())));
}

// Forwards the display's changes to every host, as the show driver does.
class Forwarder final : public DisplayObserver {
 public:
  Forwarder(Display& d, std::vector<Host*> hosts) : d_(d), hosts_(std::move(hosts)) { d_.set_observer(this); }
  ~Forwarder() override { d_.set_observer(nullptr); }
  void display_changed(Change c) override {
    for (Host* h : hosts_) h->shown(d_, c);
  }
  void scene(SceneId s) {
    for (Host* h : hosts_) h->scene_begins(s);
  }
  void end() {
    d_.set_text_mode();
    for (Host* h : hosts_) h->show_ended(d_);
  }

 private:
  Display& d_;
  std::vector<Host*> hosts_;
};

inline std::array<u8, 768> test_palette(int seed) {
  std::array<u8, 768> p{};
  for (int i = 0; i < 768; ++i) p[static_cast<std::size_t>(i)] = static_cast<u8>((i * (seed + 3) + seed * 17 + i / 3) & 63);
  p[0] = p[1] = p[2] = 0;  // entry 0 black, as the show keeps it
  return p;
}

// A picture that differs strongly from its neighbours in the sequence: a
// wide bar that moves, over blocks of many colours. The blocks are large
// enough for video's halved colour resolution.
inline void test_picture(Page& page, int n) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool bar = ((x / 40 + n) % 4) == 0;
      const int block = (x / 32) + 10 * (y / 20);
      page[static_cast<u16>(y * kWidth + x)] = static_cast<u8>(bar ? 200 + (n % 50) : 1 + (block * 7 + n) % 190);
    }
}

struct SyntheticShow {
  unsigned presents = 0;
  // Pictures shown without a present: the morph steps of entries 1..254
  // (entry 0 is black before and after; entry 255 changes at the instant of
  // the next present). A palette switch after a held present waits out the
  // hold and so comes at the instant of the next present: never shown alone.
  unsigned palette_pictures = 254;
  // Register values shown before the mode set (the last is replaced at once).
  unsigned stretch_steps = 30;
};

// A short show with everything the recorder meets in the real one. `hold`
// is the present hold in cycles (0: unpaced).
inline SyntheticShow play_synthetic(std::vector<Host*> hosts, u64 hold, int presents_per_part = 6) {
  Display d;
  d.set_present_hold(hold);
  Forwarder f(d, hosts);
  Page page;
  SyntheticShow info;
  auto present = [&](int n) {
    test_picture(page, n);
    d.present(page);
    ++info.presents;
  };
  f.scene(SceneId::Bolts);
  d.set_graphics_mode();
  const auto p0 = test_palette(1);
  d.set_palette(p0);
  for (int i = 0; i < presents_per_part; ++i) present(i);
  // A palette morph: one component per refresh.
  f.scene(SceneId::Terrain);
  const auto p1 = test_palette(2);
  d.morph_palette(p1);
  for (int i = 0; i < presents_per_part; ++i) present(10 + i);
  // Palette switch at the same instant as the previous present.
  f.scene(SceneId::Globe);
  const auto p2 = test_palette(3);
  d.set_palette(p2);
  for (int i = 0; i < presents_per_part; ++i) present(20 + i);
  // A pause that ends part-way through a refresh.
  f.scene(SceneId::CardFlip);
  d.advance(7 * kC + kC / 3);
  for (int i = 0; i < presents_per_part; ++i) present(30 + i);
  // Rows cleared, the stretch, then a new mode at the instant of its last step.
  f.scene(SceneId::Spiral);
  d.clear_screen_rows(13);
  const u8 b7 = d.read_crtc9() & 0x80;
  for (int v = 2; v <= 32; ++v) {
    d.wait_retrace();
    d.write_crtc9(static_cast<u8>(b7 + v));
  }
  d.set_graphics_mode();
  d.set_palette(p0);
  for (int i = 0; i < presents_per_part; ++i) present(40 + i);
  f.end();
  return info;
}

// ---- Recording it ----

// A recording of w x h into `path` on at most `jobs` threads (0: all).
inline Options record_options(const std::string& path, unsigned w, unsigned h, unsigned jobs = 0) {
  Options o;
  o.mode = RunMode::Record;
  o.record_path = path;
  o.width = w;
  o.height = h;
  o.jobs = jobs;
  return o;
}

// Records the synthetic show as `o` says; returns the witness of it.
inline std::unique_ptr<Witness> record_synthetic(const Options& o) {
  std::string error;
  auto host = make_record_host(o, error);
  EXPECT_TRUE(host) << error;
  auto witness = std::make_unique<Witness>();
  if (host) play_synthetic({host.get(), witness.get()}, present_hold_cycles(o.fps));
  return witness;
}

// ---- Video files ----

struct DecodedFrame {
  int64_t pts;       // in the stream's time base
  int64_t duration;  // in the stream's time base (0 when unknown)
  Image rgb;
  bool key = false;  // decodable on its own
};

struct DecodedVideo {
  bool ok = false;
  std::string error;
  std::string codec;
  std::string format;
  int width = 0, height = 0;
  AVRational time_base{0, 1};
  AVRational frame_rate{0, 1};  // r_frame_rate
  AVRational average_rate{0, 1};  // avg_frame_rate
  double duration = 0;          // seconds, from the container
  std::vector<DecodedFrame> frames;
};

inline DecodedVideo decode_video(const std::string& path) {
  DecodedVideo v;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
    v.error = "cannot open " + path;
    return v;
  }
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> fmt_guard(fmt, [](AVFormatContext* f) {
    avformat_close_input(&f);
  });
  if (avformat_find_stream_info(fmt, nullptr) < 0 || fmt->nb_streams != 1) {
    v.error = "no single stream";
    return v;
  }
  AVStream* st = fmt->streams[0];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> dec_guard(dec, [](AVCodecContext* c) {
    avcodec_free_context(&c);
  });
  avcodec_parameters_to_context(dec, st->codecpar);
  if (avcodec_open2(dec, codec, nullptr) < 0) {
    v.error = "cannot open decoder";
    return v;
  }
  v.codec = avcodec_get_name(st->codecpar->codec_id);
  v.format = fmt->iformat->name;
  v.width = st->codecpar->width;
  v.height = st->codecpar->height;
  v.time_base = st->time_base;
  v.frame_rate = st->r_frame_rate;
  v.average_rate = st->avg_frame_rate;
  v.duration = fmt->duration == AV_NOPTS_VALUE ? 0 : static_cast<double>(fmt->duration) / AV_TIME_BASE;

  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  auto take = [&]() {
    while (avcodec_receive_frame(dec, frame) == 0) {
      sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_0RGB32, SWS_POINT | SWS_ACCURATE_RND,
                                 nullptr, nullptr, nullptr);
      const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
      if (frame->format == AV_PIX_FMT_YUV420P) sws_setColorspaceDetails(sws, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
      DecodedFrame out{frame->best_effort_timestamp, frame->pkt_duration,
                       Image(static_cast<std::size_t>(frame->width * frame->height)), frame->key_frame != 0};
      uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.rgb.data())};
      int stride[1] = {frame->width * 4};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
      for (u32& p : out.rgb) p &= 0xFFFFFF;
      v.frames.push_back(std::move(out));
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    avcodec_send_packet(dec, pkt);
    av_packet_unref(pkt);
    take();
  }
  avcodec_send_packet(dec, nullptr);
  take();
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  v.ok = true;
  return v;
}

// Where decoded frame `f` starts, in refreshes from the start.
inline double start_refresh(const DecodedVideo& v, const DecodedFrame& f) {
  return static_cast<double>(f.pts) * av_q2d(v.time_base) * static_cast<double>(Display::kDotClock) /
         static_cast<double>(kC);
}

// Segments are coded apart and joined: each, from every kSegmentFrames-th
// refresh up to the last frame, begins with a frame of its own that
// decodes without the frames before it.
inline ::testing::AssertionResult segments_begin_with_key_frames(const DecodedVideo& v, u64 segment_frames) {
  if (v.frames.empty()) return ::testing::AssertionFailure() << "no frames";
  const double last = start_refresh(v, v.frames.back());
  std::size_t f = 0;
  for (u64 first = 0; static_cast<double>(first) <= last + 0.5; first += segment_frames) {
    while (f < v.frames.size() && start_refresh(v, v.frames[f]) < static_cast<double>(first) - 0.5) ++f;
    if (f == v.frames.size() || std::abs(start_refresh(v, v.frames[f]) - static_cast<double>(first)) > 0.5)
      return ::testing::AssertionFailure() << "no frame starts at refresh " << first;
    if (!v.frames[f].key) return ::testing::AssertionFailure() << "the frame at refresh " << first << " is not a key frame";
  }
  return ::testing::AssertionSuccess();
}

// The index of the frame on screen during refresh k: the last one to start
// before its middle (container timestamps may be rounded to a millisecond).
inline std::size_t frame_in_refresh(const DecodedVideo& v, u64 k) {
  std::size_t f = 0;
  while (f + 1 < v.frames.size() && start_refresh(v, v.frames[f + 1]) < static_cast<double>(k) + 0.5) ++f;
  return f;
}

}  // namespace ag::testing
