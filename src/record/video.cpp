#include "record/video.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "driver/host.h"
#include "app/modules.h"
#include "record/memory.h"
#include "record/muxer.h"
#include "record/ordered_pool.h"

namespace ag {

namespace {

// ---- H.264 and VP9: segments coded in parallel ----
//
// A single encoder keeps one core busy with its serial work (taking in the
// picture, rate control, writing out), whatever its thread count; the
// pictures it codes are converted on a thread beside it. So the
// timeline is cut into segments of kSegmentFrames refreshes (1.8 s), each
// coded by a fresh encoder on a worker thread and beginning with a key
// frame; the caller's thread only queues pictures and writes the finished
// segments' packets in order. With identical settings (and x264's
// stitchable headers) the segments join into one valid stream. At most
// one segment waits for an encoder, which bounds the memory held by
// queued pictures (a display state, 65 KB, per distinct picture): one
// segment made ahead keeps the encoders fed, since making it is quick. A
// segment's pictures go as they are drawn, so one that is coded and waits
// for an earlier one to be written holds only its packets: up to one per
// encoder may, so that a long segment at the head does not leave the other
// encoders idle (the show's first segment takes more than twice as long as
// most).
//
// A picture held for several refreshes is one frame lasting that long: the
// encoder codes about half the frames it would for every refresh, and the
// file shows each picture from the refresh it began in, as before.
//
// A VP9 encoder gives each frame's packet as it takes the frame (no
// look-ahead), so it is kept from one segment to a later one: opening one
// (mapping and zeroing its 70 MB) and closing it took a seventh of the
// show's coding. A kept encoder's output depends on what it coded before,
// so which encoder codes a segment is fixed: each lane keeps one encoder,
// whichever thread is free running it, and a segment goes to the lane with
// the least work so far as the pictures tell it (a segment's key frame, and
// for every other frame a part of its own and a part for each 4 x 4 cell of
// the screen that changed; on the show this puts the lanes' ends within 5 %
// of an even share where taking the lanes in turn left the last 10 % after
// it). The lanes are the plan's encoders (fewer only where the memory does
// not hold them all), never the processors, and the bytes stay the same
// whatever --jobs says.

// A segment's work as an encoder finds it, in changed cells: the key frame
// that begins it, each other frame's own part, and each cell that changed
// (measured on the show at 960 x 720: 3.2 ms a frame and 1.3 us a cell,
// 14 ms a key frame).
constexpr u64 kKeyFrameWork = 10000;
constexpr u64 kFrameWork = 2400;

// The cells of 4 x 4 pixels of the screen where picture b shows another
// colour than picture a, of 80 x 50.
u64 changed_cells(const Display& a, const Display& b) {
  constexpr int kCell = 4, kColumns = 320 / kCell;
  const bool same_palette = a.dac() == b.dac();
  // The colours in force, looked up only where the palettes differ.
  std::array<u32, 256> rgb_a{}, rgb_b{};
  if (!same_palette) {
    rgb_a = rgb_palette(a);
    rgb_b = rgb_palette(b);
  }
  std::array<bool, kColumns> row_cells{};
  u64 cells = 0;
  for (int y = 0; y < 200; ++y) {
    const u8* pa = a.screen().data() + y * 320;
    const u8* pb = b.screen().data() + y * 320;
    for (int x = 0; x < 320; x += kCell) {
      bool changed = false;
      if (same_palette) {
        // Most pictures keep the palette: four pixels at once.
        u32 wa, wb;
        std::memcpy(&wa, pa + x, sizeof wa);
        std::memcpy(&wb, pb + x, sizeof wb);
        changed = wa != wb;
      } else {
        for (int i = x; i < x + kCell; ++i) changed = changed || rgb_a[pa[i]] != rgb_b[pb[i]];
      }
      row_cells[x / kCell] = row_cells[x / kCell] || changed;
    }
    if (y % kCell == kCell - 1) {
      for (bool& c : row_cells) {
        cells += c;
        c = false;
      }
    }
  }
  return cells;
}

struct Segment {
  struct Item {
    std::shared_ptr<const Display> picture;
    u64 count;
    u64 cells;  // changed from the picture before
  };
  // What coding it takes (kKeyFrameWork and the like).
  u64 work(bool constant_rate) const {
    u64 sum = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
      sum += k == 0 ? kKeyFrameWork : kFrameWork + items[k].cells;
      // The same frame again at every refresh.
      if (constant_rate) sum += (items[k].count - 1) * kFrameWork;
    }
    return sum;
  }
  u64 first = 0;  // refresh index of the first frame
  u64 frames = 0;
  std::vector<Item> items;
  // Filled in by the worker.
  std::vector<AVPacket*> packets;
  std::string error;

  ~Segment() {
    for (AVPacket*& p : packets) av_packet_free(&p);
  }
};

class SegmentedEncoder final : public VideoEncoder {
 public:
  SegmentedEncoder(const FileKind& kind, const std::string& path, int w, int h, unsigned jobs, Look look,
                   bool constant_rate)
      : kind_(kind), muxer_(path, kind), geometry_(w, h), look_(look), path_(path), jobs_(jobs),
        constant_rate_(constant_rate) {}

  bool start(const AVCodec* codec, std::string& error) {
    codec_ = codec;
    // Every segment's H.264 encoder allocates its pictures afresh and frees
    // them at its end. glibc raises its mmap threshold to the largest block
    // freed (up to 32 MB), so after the first segment those pictures come
    // from the worker threads' heaps, which keep what is freed and split
    // it: at 2880 x 2160 two encoders then held 1.1 GB where they use
    // 0.73. A fixed threshold keeps large blocks mapped and gives them back.
    // (VP9's encoders live to the end.)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const int w = geometry_.width(), h = geometry_.height();
    plan_ = plan_encoders(kind_, w, h);
    // The processors only decide how many segments are coded at once, and
    // the memory may allow fewer.
    const unsigned at_once = encoders_at_once(plan_, OrderedPool::cores(jobs_));
    MemoryNeed need = video_memory(kind_, w, h, plan_.threads, look_, plan_.sliced);
    // Every lane's encoder lives to the end, and a segment may wait for
    // each lane: the memory decides the lanes, the processors how many of
    // them code at once.
    if (keeps_encoders()) need.per_worker += static_cast<double>(kSegmentFrames) * kDisplayCopyBytes;
    unsigned fitted = 0;
    if (!fit_workers(path_, std::to_string(w) + "x" + std::to_string(h), "encoders", need, memory_room(),
                     keeps_encoders() ? plan_.encoders : at_once, fitted, error))
      return false;
    if (keeps_encoders()) lanes_ = fitted;
    const unsigned workers = keeps_encoders() ? std::min(lanes_, at_once) : fitted;
    // A first encoder gives the stream's parameters and headers; every
    // segment's encoder must give the same.
    EncoderContext reference;
    if (!open_encoder(kind_, codec, w, h, static_cast<int>(plan_.threads), plan_.sliced, global_header(), reference, error)) {
      // The encoders say little about why (x264: "generic error"). If a
      // tiny one with the same settings starts, the settings are right and
      // this size did not fit.
      EncoderContext tiny;
      std::string ignored;
      if (open_encoder(kind_, codec, 16, 16, 1, plan_.sliced, global_header(), tiny, ignored)) error = out_of_memory(path_);
      return false;
    }
    extradata_.assign(reference.context->extradata, reference.context->extradata + reference.context->extradata_size);
    time_base_ = reference.context->time_base;
    if (!muxer_.open(reference.context, error)) return false;
    if (keeps_encoders()) {
      kept_.resize(lanes_);
      lane_work_.assign(lanes_, 0);
      for (auto& k : kept_) {
        k = std::make_unique<EncoderContext>();
        if (!(k->context = avcodec_alloc_context3(codec))) throw std::bad_alloc();
      }
      // The first encoder codes the first lane's segments.
      std::swap(kept_[0]->context, reference.context);
      // Room for the lanes to run ahead of a long segment at the head,
      // and a segment waiting for each.
      pool_ = std::make_unique<OrderedPool>(workers, 3 * lanes_ + 1, lanes_);
    } else {
      spare_.contexts.reserve(workers + 1);
      for (unsigned i = 0; i < workers; ++i)
        if (AVCodecContext* c = avcodec_alloc_context3(codec)) spare_.contexts.push_back(c);
      pool_ = std::make_unique<OrderedPool>(workers, 2 * workers + 1, 1);
    }
    // The bar moves with the frames coded, also while a segment is long
    // in coming.
    pool_->while_waiting([this] { written(written_frames_); });
    current_ = std::make_unique<Segment>();
    return true;
  }

  void add(const Display& d, bool same, u64 count) override {
    if (!same || !last_picture_) {
      if (keeps_encoders()) last_cells_ = last_picture_ ? changed_cells(*last_picture_, d) : 0;
      auto copy = std::make_shared<Display>(d);
      copy->set_observer(nullptr);
      last_picture_ = std::move(copy);
      new_picture_ = true;
    }
    while (count > 0) {
      const u64 take = std::min(count, kSegmentFrames - current_->frames);
      if (new_picture_ || current_->items.empty())
        current_->items.push_back({last_picture_, take, last_cells_});
      else
        current_->items.back().count += take;
      new_picture_ = false;
      current_->frames += take;
      frames_ += take;
      count -= take;
      if (current_->frames == kSegmentFrames) submit();
    }
    pool_->deliver_ready();
  }

  void finish() override {
    if (current_->frames > 0) submit();
    pool_->drain();
    pool_.reset();
    kept_.clear();
    muxer_.finish();
  }

  u64 frames() const override { return frames_; }
  u64 coded() const override { return coded_; }
  u64 bytes() const override { return muxer_.bytes(); }
  std::string_view codec() const override { return kind_.encoder; }

 private:
  // An encoder that gives every frame's packet as it takes the frame can
  // code a later segment too.
  bool keeps_encoders() const { return std::string_view(kind_.encoder) == "libvpx-vp9"; }

  // Whether the container keeps the stream headers apart (mp4, Matroska).
  bool global_header() const {
    const AVOutputFormat* f = av_guess_format(kind_.muxer, nullptr, nullptr);
    return f && (f->flags & AVFMT_GLOBALHEADER);
  }

  void submit() {
    current_->first = frames_ - current_->frames;
    std::shared_ptr<Segment> s = std::move(current_);
    current_ = std::make_unique<Segment>();
    unsigned lane = OrderedPool::kAnyLane;
    if (keeps_encoders()) {
      lane = static_cast<unsigned>(std::min_element(lane_work_.begin(), lane_work_.end()) - lane_work_.begin());
      lane_work_[lane] += s->work(constant_rate_);
    }
    // Bounded memory: the pool waits for the oldest segment before
    // taking more.
    pool_->submit([this, s, lane] { encode(*s, lane); },
                  [this, s] {
                    if (!s->error.empty()) throw HostFailure{s->error};
                    for (AVPacket* p : s->packets) muxer_.write(p, time_base_);
                    written_frames_ += s->frames;
                    written(written_frames_);
                  },
                  lane);
  }

  // A context for a segment's encoder: allocated ahead, at the start or
  // after an earlier segment, where memory is to be had. ffmpeg aborts the
  // process when a small allocation of avcodec_alloc_context3 fails, which
  // it would just where another encoder had taken the last of the memory.
  AVCodecContext* take_context() {
    std::lock_guard lock(spare_.mutex);
    if (spare_.contexts.empty()) return nullptr;
    AVCodecContext* c = spare_.contexts.back();
    spare_.contexts.pop_back();
    return c;
  }
  void put_context() {
    AVCodecContext* c = avcodec_alloc_context3(codec_);
    if (!c) return;
    std::lock_guard lock(spare_.mutex);
    if (spare_.contexts.size() < spare_.contexts.capacity())
      spare_.contexts.push_back(c);
    else
      avcodec_free_context(&c);
  }

  void encode(Segment& s, unsigned lane) {
    if (lane != OrderedPool::kAnyLane) return code(s, *kept_[lane]);
    EncoderContext codec;
    codec.context = take_context();
    code(s, codec);
    avcodec_free_context(&codec.context);
    // Its encoder's memory was given back just now: room for the next one's
    // context.
    if (s.error.empty() && !pool_->stopping()) put_context();
  }

  // Codes `s` with `codec`, opened here unless a segment before left it
  // open: a kept encoder starts the segment with a key frame and is left
  // open when it has given back every frame's packet.
  void code(Segment& s, EncoderContext& codec) {
    auto fail = [&](const std::string& what) {
      s.error = "cannot record to '" + path_ + "': " + what;
    };
    std::string error;
    const int w = geometry_.width(), h = geometry_.height();
    const bool kept = codec.context && avcodec_is_open(codec.context);
    // The same settings started the first encoder: what is short now is
    // memory (or room for the encoder's threads).
    if (!kept) {
      if (!open_encoder(kind_, codec_, w, h, static_cast<int>(plan_.threads), plan_.sliced, global_header(), codec,
                        error)) {
        s.error = out_of_memory(path_);
        return;
      }
      const AVCodecContext* c = codec.context;
      if (std::vector<u8>(c->extradata, c->extradata + c->extradata_size) != extradata_)
        return fail("the encoder's stream headers changed between segments");
    }
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet_owner(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    AVPacket* packet = packet_owner.get();
    if (!packet) throw std::bad_alloc();
    // Two lanes of picture, frame and converter: while the encoder codes
    // the frame of one item, a thread of its own makes the next one's in
    // the other lane (a look drawn, the colours converted), which takes
    // that work off the encoder's thread. Each lane's frame keeps the
    // picture its converter made last (made writable, it is copied if the
    // encoder still holds it): only the rows of changed lines are made
    // again.
    struct Lane {
      std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame{av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); }};
      std::unique_ptr<ScanlineImage> lines = std::make_unique<ScanlineImage>();
      YuvConverter yuv;
      bool holds_last = false;
      Lane(const PictureLayout& g, Look look) : yuv(g, look) {}
    };
    Lane lanes[2] = {Lane(geometry_, look_), Lane(geometry_, look_)};
    int r = 0;
    for (Lane& lane : lanes) {
      AVFrame* f = lane.frame.get();
      if (!f) throw std::bad_alloc();
      f->width = w;
      f->height = h;
      f->format = AV_PIX_FMT_YUV420P;
      if (r >= 0) r = av_frame_get_buffer(f, 0);
    }
    auto prepare = [&](std::size_t k) {
      Lane& lane = lanes[k % 2];
      render_scanlines(*s.items[k].picture, *lane.lines);
      // Drawn: the picture is not needed any more, and a segment of
      // moving pictures gives back its 65 KB states as it goes.
      s.items[k].picture.reset();
      AVFrame* f = lane.frame.get();
      const int made = av_frame_make_writable(f);
      if (made < 0) return made;
      lane.yuv.convert(*lane.lines, f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2], f->linesize[2],
                       lane.holds_last);
      lane.holds_last = true;
      return 0;
    };
    std::deque<int64_t> durations;  // of the frames sent and not yet taken back
    auto take_packets = [&]() {
      for (;;) {
        const int got = avcodec_receive_packet(codec.context, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return 0;
        if (got < 0) return got;
        // Without B-frames packets come out in the order the frames went in.
        packet->duration = durations.empty() ? 1 : durations.front();
        if (!durations.empty()) durations.pop_front();
        s.packets.push_back(nullptr);
        s.packets.back() = av_packet_clone(packet);
        av_packet_unref(packet);
        if (!s.packets.back()) return AVERROR(ENOMEM);
      }
    };
    int64_t pts = static_cast<int64_t>(s.first);
    if (r >= 0 && !s.items.empty()) r = prepare(0);
    for (std::size_t k = 0; k < s.items.size(); ++k) {
      if (r < 0 || pool_->stopping()) break;
      std::future<int> next;
      if (k + 1 < s.items.size()) next = std::async(std::launch::async, prepare, k + 1);
      const auto& item = s.items[k];
      AVFrame* frame = lanes[k % 2].frame.get();
      // A picture held for several refreshes is one frame lasting that long,
      // or, at a constant rate, the same frame again at every refresh.
      const u64 frames = constant_rate_ ? item.count : 1;
      const int64_t lasts = constant_rate_ ? 1 : static_cast<int64_t>(item.count);
      for (u64 f = 0; f < frames && r >= 0; ++f) {
        frame->pts = pts;
        frame->pkt_duration = lasts;
        // A segment begins a stream of its own.
        frame->pict_type = kept && pts == static_cast<int64_t>(s.first) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        pts += lasts;
        durations.push_back(lasts);
        r = avcodec_send_frame(codec.context, frame);
        if (r >= 0) r = take_packets();
        coded_ += static_cast<u64>(lasts);
      }
      if (next.valid()) {
        const int made = next.get();
        if (r >= 0) r = made;
      }
    }
    // A kept encoder that holds frames back is flushed and closed; the
    // lane's next segment opens a new one.
    if (r >= 0 && !pool_->stopping() && !(keeps_encoders() && durations.empty())) {
      r = avcodec_send_frame(codec.context, nullptr);
      if (r >= 0) r = take_packets();
      if (keeps_encoders()) {
        avcodec_free_context(&codec.context);
        if (!(codec.context = avcodec_alloc_context3(codec_))) r = AVERROR(ENOMEM);
      }
    }
    // x264 says "generic error" when its allocations fail.
    if (r == AVERROR(ENOMEM) || r == AVERROR_EXTERNAL)
      s.error = out_of_memory(path_);
    else if (r < 0)
      fail("encoding failed: " + av_message(r));
    s.items.clear();  // the pictures are no longer needed
  }

  const FileKind& kind_;
  Muxer muxer_;
  PictureLayout geometry_;
  Look look_;
  std::string path_;
  unsigned jobs_;
  bool constant_rate_;
  std::atomic<u64> coded_{0};
  EncoderPlan plan_;
  const AVCodec* codec_ = nullptr;
  std::vector<u8> extradata_;
  AVRational time_base_{1, 1};

  // Contexts allocated for codec_ and never opened (take_context()).
  struct SpareContexts {
    std::mutex mutex;
    std::vector<AVCodecContext*> contexts;
    ~SpareContexts() {
      for (AVCodecContext*& c : contexts) avcodec_free_context(&c);
    }
  } spare_;

  // VP9: each lane's encoder, kept open from one of its segments to the next.
  unsigned lanes_ = 0;
  std::vector<std::unique_ptr<EncoderContext>> kept_;
  std::vector<u64> lane_work_;  // given to each lane so far
  u64 last_cells_ = 0;          // of the last picture, changed from the one before

  u64 frames_ = 0;
  u64 written_frames_ = 0;
  std::shared_ptr<const Display> last_picture_;
  bool new_picture_ = false;
  std::unique_ptr<Segment> current_;
  // Last, so that its threads stop before what they use goes away.
  std::unique_ptr<OrderedPool> pool_;
};

}  // namespace

namespace {

// As many encoders of `first` threads each as the budget holds (one per
// `first` cores at most), then the cores shared among them as far as the
// budget allows; `cost(encoders, threads)` is what they take at once.
template <typename Cost>
EncoderPlan fit_plan(EncoderPlan plan, unsigned first, Cost cost) {
  const unsigned cores = kPlanCores;
  plan.encoders = std::clamp(static_cast<unsigned>(plan.budget / cost(1, first)), 1u, (cores + first - 1) / first);
  plan.threads = std::max(1u, cores / plan.encoders);
  while (plan.threads > 1 && cost(plan.encoders, plan.threads) > plan.budget) --plan.threads;
  plan.bytes = cost(plan.encoders, plan.threads);
  return plan;
}

}  // namespace

EncoderPlan plan_encoders(const FileKind& kind, int width, int height) {
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  EncoderPlan plan;
  if (std::string_view(kind.encoder) != "libvpx-vp9") {
    // H.264: each encoder costs what video_memory() says a worker takes
    // at its peak. Two frame threads an encoder code the show fastest, as
    // many encoders as the budget holds (at 960 x 720 six encoders of two
    // threads took 0.98 s where three of four took 1.16 s, and six of two
    // sliced threads 1.26 s). Where it holds fewer than four, frame threads
    // (a picture in coding each) would leave processors idle: sliced
    // threads share each picture, so more encoders of more threads fit (at
    // 1920 x 1440 four of four sliced took 3.4 s where three of three frame
    // threads took 3.8 s and two of five 4.1 s; at 2880 x 2160 three of
    // five sliced 7.5 s where two of four frame threads took 9.4 s), for
    // files about 2 % larger.
    plan.budget = kH264BudgetBase + kH264BudgetPerPixel * pixels;
    auto plan_with = [&](bool sliced) {
      plan.sliced = sliced;
      constexpr unsigned kThreadsFirst = 2;
      return fit_plan(plan, kThreadsFirst, [&](unsigned encoders, unsigned threads) {
        return static_cast<double>(encoders) *
               video_memory(kind, width, height, threads, Look::Sharp, sliced).per_worker;
      });
    };
    constexpr unsigned kFrameThreadEncoders = 4;
    const EncoderPlan frame_threads = plan_with(false);
    return frame_threads.encoders >= kFrameThreadEncoders ? frame_threads : plan_with(true);
  }
  // VP9: what an encoder holds at its peak, a part of its own (reference
  // and look-ahead pictures, coding state) per output pixel and a part for
  // each of its threads, measured on the show at 960 x 720 and 1920 x
  // 1440. libvpx's threads share one picture and need little each, but
  // also speed it up less: more encoders come first. (At 960 x 720, three
  // encoders: 78 MB each with one thread, 9 MB more with a second, which
  // takes the show from 4.0 to 3.0 s.)
  constexpr double kOwnPerPixel = 95.0, kThreadFixed = 9.0 * 1024 * 1024;
  auto cost = [&](unsigned encoders, unsigned threads) {
    return static_cast<double>(encoders) * (pixels * kOwnPerPixel + static_cast<double>(threads) * kThreadFixed);
  };
  plan.budget = kEncoderBudgetBase + kEncoderBudgetPerPixel * pixels;
  // Small pictures: one encoder per core, if the memory allows.
  return fit_plan(plan, 1, cost);
}

MemoryNeed video_memory(const FileKind& kind, int width, int height, unsigned threads, Look look, bool sliced) {
  // An encoder at its peak on the whole show (the process's peak with one
  // to four encoders at once, fixed mmap threshold): x264 about 12 bytes
  // per pixel and 5 more per frame thread (whole-pixel motion: no
  // half-pixel planes), and 4 MB per thread beside (at 960 x 720 three
  // encoders of 4 threads peak at 202 MB, at 2880 x 2160 two at 500 MB;
  // sliced threads share one frame thread's part: three encoders of five
  // at 2880 x 2160 peak at 510 MiB);
  // libvpx about 110 bytes per pixel and 9 MB per thread (three encoders
  // at 960 x 720, kept open: 291 MiB with two threads each). The H.264
  // plan is made from these; VP9's keeps costs of its own, fitted before,
  // which decide its encoders' threads and so the file's bytes.
  //
  // Where libvpx's part goes (one encoder at 960 x 720, pages resident at
  // its end): 33 MB of token buffer, 772 tokens of 16 bytes per 16 x 16
  // block, worst case for the whole picture; ten pictures with 160-pixel
  // borders, 2 MB each (references, look-ahead, scaled sources: allocated
  // whether scaling is used or not); about 12 MB of mode info, maps and the
  // output buffer. libvpx zeroes each of them as it allocates them, with a
  // memset of its own, so every page is resident however malloc maps it,
  // and no option of the encoder (lag, noise sensitivity, aq-mode, tiles,
  // speed) changes them: about 68 MB, with 6 more for the two lanes beside
  // it, whatever the content. Under a 300 MB peak that leaves room for
  // three encoders at 960 x 720 and no fourth, however few threads each.
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  const double t = static_cast<double>(threads);
  constexpr double kMB = 1024.0 * 1024.0;
  const bool vp9 = std::string_view(kind.encoder) == "libvpx-vp9";
  // Sliced threads code one picture together: the part per frame thread
  // is paid once.
  const double frame_threads = sliced ? 1.0 : t;
  const double encoder =
      vp9 ? pixels * 110.0 + t * 9 * kMB : pixels * (12.0 + 5.0 * frame_threads) + t * 4 * kMB + 8 * kMB;
  // Beside it, a worker holds two lanes of a frame it fills and a look's
  // picture in 0xRRGGBB with its tables, and its segment's pictures; one
  // more segment waits to be coded.
  const bool drawn = look != Look::Sharp;
  const double pictures = static_cast<double>(kSegmentFrames) * kDisplayCopyBytes;
  MemoryNeed need;
  need.per_worker = encoder + 2 * pixels * (1.5 + (drawn ? 8.0 : 0.0)) + pictures;
  need.fixed = pictures + 16 * kMB;
  // The worker, the thread making its next frame, the encoder's threads
  // and, at large sizes, the look's.
  need.threads_per_worker = 2 + threads + (drawn && pixels >= 1e6 ? 4 : 0);
  need.stack = default_thread_stack();
  return need;
}

unsigned encoders_at_once(const EncoderPlan& plan, unsigned cores) {
  // Rounded up: an encoder's threads are not all busy all the time, and a
  // second encoder on the processors left over gains more than it costs.
  const unsigned threads = std::max(1u, plan.threads);
  return std::clamp((cores + threads - 1) / threads, 1u, std::max(1u, plan.encoders));
}

namespace {

std::unique_ptr<VideoEncoder> open_segmented_encoder(const FileKind& kind, const std::string& path, int width,
                                                     int height, unsigned jobs, Look look, bool constant_rate,
                                                     std::string& error) {
  // Problems come back as one line of our own; the libraries stay quiet.
  av_log_set_level(AV_LOG_QUIET);
  const AVCodec* codec = avcodec_find_encoder_by_name(kind.encoder);
  if (!codec) {
    error = "cannot record to '" + path + "': this ffmpeg has no " + kind.encoder + " encoder";
    return nullptr;
  }
  auto e = std::make_unique<SegmentedEncoder>(kind, path, width, height, jobs, look, constant_rate);
  if (!e->start(codec, error)) return nullptr;
  return e;
}

[[maybe_unused]] const bool registered =
    register_entry(kVideoEncodersEntry, reinterpret_cast<ModuleEntry>(&open_segmented_encoder));

}  // namespace

}  // namespace ag
