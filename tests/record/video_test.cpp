// Recordings of a synthetic show, decoded again with ffmpeg and compared
// refresh by refresh with the display's own picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/app.h"
#include "app/modules.h"
#include "record/muxer.h"
#include "record/video.h"
#include "record_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

using testing::decode_video;
using testing::Image;
using testing::kC;
using testing::record_options;
using testing::record_synthetic;
using testing::rms;
using testing::scaled;
using testing::TempDir;
using testing::Witness;

constexpr double kRefreshHz = static_cast<double>(Display::kDotClock) / static_cast<double>(Display::kCyclesPerRefresh);

struct VideoCase {
  const char* name;
  const char* extension;
  const char* codec;
  bool exact_rate;       // the container keeps the refresh's rational times
  double tolerance_rms;  // per frame, in 8-bit steps
  int width = 160, height = 120;
};

class RecordVideo : public ::testing::TestWithParam<VideoCase> {};

// A picture is one frame from the refresh it appeared in for as long as it
// stays: every refresh shows the display's picture of that refresh, and
// every frame begins exactly at a refresh where the picture changed.
TEST_P(RecordVideo, EveryRefreshShowsTheDisplaysPictureAndFramesStartWhereItChanges) {
  const VideoCase& c = GetParam();
  TempDir dir;
  const std::string path = (dir / (std::string("show.") + c.extension)).string();
  const int w = c.width, h = c.height;
  auto witness = record_synthetic(record_options(path, w, h));
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << "no temporary file left";

  auto v = decode_video(path);
  ASSERT_TRUE(v.ok) << v.error;
  EXPECT_EQ(v.codec, c.codec);
  EXPECT_EQ(v.width, w);
  EXPECT_EQ(v.height, h);
  const u64 n = witness->frames();
  ASSERT_GT(n, 800u);  // the morph alone is 768 refreshes
  EXPECT_NEAR(v.duration, static_cast<double>(n) / kRefreshHz, 1.0 / kRefreshHz);
  ASSERT_FALSE(v.frames.empty());
  ASSERT_LE(v.frames.size(), n);

  // Frames start on refreshes, in order, the first at 0.
  std::vector<u64> starts;
  for (const auto& f : v.frames) {
    const double r = testing::start_refresh(v, f);
    const double whole = std::round(r);
    ASSERT_NEAR(r, whole, c.exact_rate ? 1e-6 : 0.1) << "frame " << starts.size();
    ASSERT_TRUE(starts.empty() || static_cast<u64>(whole) > starts.back()) << "frame " << starts.size();
    starts.push_back(static_cast<u64>(whole));
  }
  EXPECT_EQ(starts.front(), 0u);
  EXPECT_LT(starts.back(), n);
  EXPECT_TRUE(testing::segments_begin_with_key_frames(v, kSegmentFrames));

  Image previous;
  int changes = 0;
  std::size_t f = 0;
  for (u64 k = 0; k < n; ++k) {
    while (f + 1 < starts.size() && starts[f + 1] <= k) ++f;
    const Image expected = scaled(witness->at_refresh(k), w, h);
    const double err = rms(v.frames[f].rgb, expected);
    ASSERT_LT(err, c.tolerance_rms) << "refresh " << k << " (frame " << f << ")";
    // Where the picture changed, a frame begins: the new picture is not
    // late, and the old one was not replaced early.
    if (k > 0 && rms(expected, previous) > 4 * c.tolerance_rms) {
      ++changes;
      ASSERT_EQ(starts[f], k) << "the picture of refresh " << k << " starts with a frame of its own";
    }
    previous = expected;
  }
  EXPECT_GT(changes, 20);
  // Pictures held for several refreshes are one frame each.
  EXPECT_LT(v.frames.size(), n / 2);
}

// --cfr: a frame for every refresh, each the picture on screen then, at the
// display's exact rate, which the container reports as both its rates.
TEST_P(RecordVideo, AtAConstantRateEveryRefreshIsAFrameShowingItsPicture) {
  const VideoCase& c = GetParam();
  TempDir dir;
  const std::string path = (dir / (std::string("cfr.") + c.extension)).string();
  const int w = c.width, h = c.height;
  Options o = record_options(path, w, h);
  o.cfr = true;
  auto witness = record_synthetic(o);
  auto v = decode_video(path);
  ASSERT_TRUE(v.ok) << v.error;
  const u64 n = witness->frames();
  ASSERT_EQ(v.frames.size(), n);
  const AVRational refresh{VideoEncoder::kRateNum, VideoEncoder::kRateDen};
  // Matroska keeps a frame's duration in whole nanoseconds: its rates are
  // the nearest to the refresh's that it can tell.
  EXPECT_EQ(av_cmp_q(v.frame_rate, v.average_rate), 0) << v.frame_rate.num << "/" << v.frame_rate.den << " and "
                                                       << v.average_rate.num << "/" << v.average_rate.den;
  if (c.exact_rate)
    EXPECT_EQ(av_cmp_q(v.frame_rate, refresh), 0) << v.frame_rate.num << "/" << v.frame_rate.den;
  else
    EXPECT_NEAR(av_q2d(v.frame_rate), kRefreshHz, 1e-4);
  EXPECT_NEAR(v.duration, static_cast<double>(n) / kRefreshHz, 1.0 / kRefreshHz);
  for (u64 k = 0; k < n; ++k) {
    ASSERT_NEAR(testing::start_refresh(v, v.frames[k]), static_cast<double>(k), c.exact_rate ? 1e-6 : 0.1) << k;
    ASSERT_LT(rms(v.frames[k].rgb, scaled(witness->at_refresh(k), w, h)), c.tolerance_rms) << "refresh " << k;
  }
}

// At 640 x 480 VP9 has few enough encoders that some code a second
// segment, starting it with a key frame after one of their own.
INSTANTIATE_TEST_SUITE_P(Kinds, RecordVideo,
                         ::testing::Values(VideoCase{"mp4", "mp4", "h264", true, 9.0},
                                           VideoCase{"mkv", "mkv", "h264", false, 9.0},
                                           VideoCase{"webm", "webm", "vp9", false, 12.0},
                                           VideoCase{"webm_encoders_kept", "webm", "vp9", false, 12.0, 640, 480}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RecordVideo, SomeVp9EncodersCodeASecondSegmentAt640x480) {
  // The synthetic show is over 800 refreshes: more segments than encoders.
  EXPECT_LT((plan_encoders(*file_kind_of("a.webm"), 640, 480).encoders + 1) * kSegmentFrames, 800u);
}

// GIF: ticks of 1/50 s, each showing the refresh in force at its start,
// with the exact colours.
class RecordGif : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(RecordGif, EveryTickShowsTheRefreshInForceExactly) {
  const auto [w, h] = GetParam();
  TempDir dir;
  const std::string path = (dir / "show.gif").string();
  auto witness = record_synthetic(record_options(path, static_cast<unsigned>(w), static_cast<unsigned>(h)));
  auto v = decode_video(path);
  ASSERT_TRUE(v.ok) << v.error;
  EXPECT_EQ(v.codec, "gif");
  EXPECT_EQ(v.width, w);
  EXPECT_EQ(v.height, h);
  ASSERT_FALSE(v.frames.empty());

  // Where the 4:3 picture lies (black bars around it).
  const int pic_w = std::min(w, h * 4 / 3), pic_h = std::min(h, w * 3 / 4);
  const int left = (w - pic_w) / 2, top = (h - pic_h) / 2;
  constexpr u64 kTick = Display::kDotClock / 50;
  const u64 ticks = (witness->frames() * kC + kTick - 1) / kTick;
  std::size_t f = 0;
  for (u64 j = 0; j < ticks; ++j) {
    const int64_t cs = static_cast<int64_t>(2 * j);  // GIF time base: 1/100 s
    while (f + 1 < v.frames.size() && v.frames[f + 1].pts <= cs) ++f;
    ASSERT_LE(v.frames[f].pts, cs);
    const Image lines = witness->at_refresh(j * kTick / kC);
    const Image picture = scaled(lines, pic_w, pic_h);
    const Image& got = v.frames[f].rgb;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= left && x < left + pic_w && y >= top && y < top + pic_h;
        const u32 want = inside ? picture[static_cast<std::size_t>((y - top) * pic_w + (x - left))] : 0;
        ASSERT_EQ(got[static_cast<std::size_t>(y * w + x)], want) << "tick " << j << " at " << x << "," << y;
      }
  }
  // Nothing after the last tick, and the last frame lasts to the end.
  const auto& last = v.frames.back();
  EXPECT_LT(last.pts, static_cast<int64_t>(2 * ticks));
  EXPECT_NEAR(v.duration, static_cast<double>(ticks) / 50.0, 0.011);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecordGif, ::testing::Values(std::pair{160, 120}, std::pair{200, 120}, std::pair{160, 140}),
                         [](const auto& p) {
                           return std::to_string(p.param.first) + "x" + std::to_string(p.param.second);
                         });

TEST(RecordVideo, UnpacedRecordingIsAsShortAsTheWaitsInTheShow) {
  // With no present hold only the morph, the stretch and the pause take
  // virtual time: the recording must have exactly the refreshes they took.
  TempDir dir;
  const std::string path = (dir / "fast.mp4").string();
  Options o = record_options(path, 64, 48);
  o.fps = 0;
  auto witness = record_synthetic(o);
  auto v = decode_video(path);
  ASSERT_TRUE(v.ok) << v.error;
  EXPECT_EQ(witness->frames(), 768u + 7u + 31u + 1u);
  // The container's duration is rounded to a millisecond.
  EXPECT_NEAR(v.duration * kRefreshHz, static_cast<double>(witness->frames()), 0.1);
}

TEST(RecordVideo, AHostDestroyedBeforeTheEndLeavesNoFile) {
  // What an interrupted or failed recording does: the show stops inside a
  // callback and the host goes away without show_ended.
  for (const char* ext : {"mp4", "gif"}) {
    TempDir dir;
    Options o = record_options((dir / (std::string("cut.") + ext)).string(), 64, 48);
    o.frames_dir = (dir / "frames").string();
    std::string error;
    auto host = make_record_host(o, error);
    ASSERT_TRUE(host) << error;
    Display d;
    d.set_present_hold(2 * kC);
    testing::Forwarder f(d, {host.get()});
    d.set_graphics_mode();
    d.set_palette(testing::test_palette(1));
    Page page;
    for (int i = 0; i < 20; ++i) {
      testing::test_picture(page, i);
      d.present(page);
    }
    EXPECT_FALSE(std::filesystem::is_empty(dir.path)) << "files are being written";
    host.reset();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << ext;
  }
}

// The encoders' plan: at least one encoder of at least one thread, never
// more threads than the processors it is made for, within the memory
// budget whenever one thread fits, and a budget that leaves the program
// room below 300 MB at 960 x 720, 800 MB at 1920 x 1440 and, for H.264,
// 600 MB at 2880 x 2160.
TEST(RecordVideo, EncodersShareTheirProcessorsWithinTheMemoryBudget) {
  EXPECT_LT(plan_encoders(*file_kind_of("a.mp4"), 960, 720).budget, 270e6);
  EXPECT_LT(plan_encoders(*file_kind_of("a.mp4"), 1920, 1440).budget, 760e6);
  EXPECT_LT(plan_encoders(*file_kind_of("a.mp4"), 2880, 2160).budget, 520e6);
  EXPECT_LT(plan_encoders(*file_kind_of("a.webm"), 1920, 1440).budget, 760e6);
  for (const char* file : {"a.mp4", "a.webm"})
    for (auto [w, h] : {std::pair{16, 16}, std::pair{480, 360}, std::pair{960, 720}, std::pair{1920, 1440},
                        std::pair{7680, 4320}}) {
      const EncoderPlan plan = plan_encoders(*file_kind_of(file), w, h);
      const std::string what = std::string(file) + " " + std::to_string(w) + "x" + std::to_string(h);
      EXPECT_GE(plan.encoders, 1u) << what;
      EXPECT_GE(plan.threads, 1u) << what;
      EXPECT_LE(plan.encoders * plan.threads, kPlanCores) << what;
      if (plan.encoders > 1 || plan.threads > 1) EXPECT_LE(plan.bytes, plan.budget) << what;
    }
}

// The processors decide only how many of the plan's encoders run at once:
// as many as their threads fill, the last one perhaps short of processors,
// at least one, at most the plan's.
TEST(RecordVideo, EncodersAtOnceFollowTheProcessors) {
  struct Case {
    unsigned encoders, threads, cores, at_once;
  };
  for (const Case c : {Case{3, 4, 1, 1}, Case{3, 4, 4, 1}, Case{3, 4, 5, 2}, Case{3, 4, 8, 2}, Case{3, 4, 9, 3}, Case{3, 4, 15, 3},
                       Case{3, 4, 1024, 3}, Case{16, 1, 1, 1}, Case{16, 1, 5, 5}, Case{16, 1, 64, 16}}) {
    EncoderPlan plan;
    plan.encoders = c.encoders;
    plan.threads = c.threads;
    EXPECT_EQ(encoders_at_once(plan, c.cores), c.at_once)
        << c.encoders << " x " << c.threads << " threads on " << c.cores << " processors";
  }
}

TEST(RecordVideo, KnowsItsFileKindsByExtension) {
  EXPECT_EQ(video_kind("a/b/show.MP4"), "mp4");
  EXPECT_EQ(video_kind("show.mkv"), "mkv");
  EXPECT_EQ(video_kind("show.webm"), "webm");
  EXPECT_EQ(video_kind("x.y/show.gif"), "gif");
  EXPECT_EQ(video_kind("show.avi"), "");
  EXPECT_EQ(video_kind("mp4"), "");
  EXPECT_EQ(video_kind("dir.mp4/show"), "");
}

}  // namespace
}  // namespace ag
