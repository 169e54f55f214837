// GIF files as what changed between frames: decoded by ffmpeg they show
// the timeline's picture at every tick, each frame is the smallest
// rectangle of what changed, delays follow the picture's changes, and the
// bytes do not depend on the number of threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/modules.h"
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
using testing::TempDir;
using testing::Witness;

// One tick is 1/50 s, which is two of the hundredths that GIF delays count in, so tick numbers are
// doubled wherever they are compared with a delay or a timestamp.
constexpr u64 kTick = Display::kDotClock / 50;

// The frames of a GIF file as its blocks describe them.
struct GifFrameInfo {
  int x, y, w, h;
  int local_entries;  // 0: the global table
  bool transparent;
  int delay;  // 1/100 s
};

// Walks the file block by block without decoding pixels. Reads go through bytes.at, so a file cut
// short throws instead of reading past its end.
std::vector<GifFrameInfo> gif_frames(const std::string& bytes) {
  std::vector<GifFrameInfo> out;
  auto at = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(bytes.at(i))); };
  auto u16 = [&](std::size_t i) { return at(i) | at(i + 1) << 8; };
  // Sub-blocks are a length byte and that many bytes, ended by a zero length; p is left just after
  // that zero.
  auto skip_blocks = [&](std::size_t& p) {
    while (at(p) != 0) p += static_cast<std::size_t>(at(p)) + 1;
    ++p;
  };
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
  // The signature takes 6 bytes and the screen descriptor 7. Bit 7 of the flags at byte 10
  // announces a global table of 2 << n entries, n being the low three bits: n = 7 gives 256
  // entries, 768 bytes, and the first block is then at 781.
  std::size_t p = 13;
  if (at(10) & 0x80) p += 3u * (2u << (at(10) & 7));
  // A graphic control extension comes before the image it applies to, so its values wait here
  // until that image is read and are then cleared; an image without one gets delay 0.
  int delay = 0;
  bool transparent = false;
  while (p < bytes.size() && at(p) != 0x3B) {
    if (at(p) == 0x21) {
      if (at(p + 1) == 0xF9) {
        transparent = at(p + 3) & 1;
        delay = u16(p + 4);
      }
      // Past the introducer and the label every extension is a chain of sub-blocks, so those of
      // other kinds are skipped the same way.
      p += 2;
      skip_blocks(p);
    } else if (at(p) == 0x2C) {
      GifFrameInfo f{u16(p + 1), u16(p + 3), u16(p + 5), u16(p + 7), 0, transparent, delay};
      const int flags = at(p + 9);
      p += 10;
      if (flags & 0x80) {
        f.local_entries = 2 << (flags & 7);
        p += 3u * static_cast<std::size_t>(f.local_entries);
      }
      ++p;  // LZW code size
      skip_blocks(p);
      out.push_back(f);
      delay = 0;
      transparent = false;
    } else {
      ADD_FAILURE() << "unknown block " << at(p) << " at " << p;
      // The length of an unknown block can't be told, so the walk ends here with the frames found
      // so far.
      break;
    }
  }
  return out;
}

class GifDeltas : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(GifDeltas, FramesAreTheSmallestRectangleOfWhatChangedAndLastUntilTheNextChange) {
  const auto [w, h] = GetParam();
  TempDir dir;
  const std::string path = (dir / "show.gif").string();
  auto witness = record_synthetic(record_options(path, static_cast<unsigned>(w), static_cast<unsigned>(h)));
  const auto blocks = gif_frames(testing::read_file(path));
  auto v = decode_video(path);
  ASSERT_TRUE(v.ok) << v.error;
  ASSERT_EQ(blocks.size(), v.frames.size());

  // Where the frames must begin: the first tick, and each tick whose
  // refresh shows another picture than the tick before.
  const u64 ticks = (witness->frames() * kC + kTick - 1) / kTick;
  std::vector<u64> starts;
  Image previous;
  // A tick shows the refresh under way when it starts. The tick count is rounded up, so a part
  // tick at the end counts too, and its start still lies before the last refresh ends.
  for (u64 j = 0; j < ticks; ++j) {
    Image lines = witness->at_refresh(j * kTick / kC);
    if (j == 0 || lines != previous) starts.push_back(j);
    previous = std::move(lines);
  }
  ASSERT_EQ(blocks.size(), starts.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // The last frame lasts to the end of the recording. With starts 0, 3, 4 and 10 ticks, the
    // delays are 6, 2, 12 and the timestamps 0, 6, 8.
    const u64 end = i + 1 < starts.size() ? starts[i + 1] : ticks;
    EXPECT_EQ(blocks[i].delay, static_cast<int>(2 * (end - starts[i]))) << "frame " << i;
    EXPECT_EQ(v.frames[i].pts, static_cast<int64_t>(2 * starts[i])) << "frame " << i;
  }

  // The first frame is the whole picture; every other one the bounding box
  // of the pixels that differ from the frame before.
  EXPECT_EQ(blocks[0].x, 0);
  EXPECT_EQ(blocks[0].y, 0);
  EXPECT_EQ(blocks[0].w, w);
  EXPECT_EQ(blocks[0].h, h);
  EXPECT_EQ(blocks[0].local_entries, 0) << "the first frame's colours are the global table";
  int smaller = 0, transparent = 0;
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    const Image& a = v.frames[i - 1].rgb;
    const Image& b = v.frames[i].rgb;
    // The box starts inside out, so x1 stays -1 when no pixel differs. Both ends are inclusive:
    // changes in columns 10 to 12 give x 10 and width 3.
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (a[static_cast<std::size_t>(y * w + x)] != b[static_cast<std::size_t>(y * w + x)]) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
    ASSERT_GE(x1, 0) << "frame " << i << " changes nothing";
    EXPECT_EQ(blocks[i].x, x0) << "frame " << i;
    EXPECT_EQ(blocks[i].y, y0) << "frame " << i;
    EXPECT_EQ(blocks[i].w, x1 - x0 + 1) << "frame " << i;
    EXPECT_EQ(blocks[i].h, y1 - y0 + 1) << "frame " << i;
    smaller += blocks[i].w * blocks[i].h < w * h;
    transparent += blocks[i].transparent;
  }
  // These two make sure the show really exercised partial frames and transparency; without them,
  // full-size opaque frames throughout could pass.
  EXPECT_GT(smaller, 0);
  EXPECT_GT(transparent, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GifDeltas, ::testing::Values(std::pair{160, 120}, std::pair{200, 120}),
                         [](const auto& p) {
                           return std::to_string(p.param.first) + "x" + std::to_string(p.param.second);
                         });

TEST(GifThreads, TheFileIsTheSameByteForByteWithOneThreadAndWithMany) {
  TempDir dir;
  std::vector<std::string> files;
  for (unsigned jobs : {1u, 3u, 16u}) {
    const std::string path = (dir / ("jobs" + std::to_string(jobs) + ".gif")).string();
    record_synthetic(record_options(path, 200, 150, jobs));
    files.push_back(testing::read_file(path));
  }
  // Empty or stub files would also be equal, so a minimum size comes first.
  ASSERT_GT(files[0].size(), 1000u);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary files.
  EXPECT_TRUE(files[0] == files[1]) << "1 and 3 threads";
  EXPECT_TRUE(files[0] == files[2]) << "1 and 16 threads";
}

TEST(GifThreads, TheProgramsGifOfAClipIsTheSameWithJobs1AndAllCores) {
  TempDir dir;
  std::vector<std::string> files;
  // Here the thread count passes through the command line, where the test above sets it in the
  // options directly.
  for (const char* jobs : {"1", "64"}) {
    const std::string path = (dir / (std::string("globe") + jobs + ".gif")).string();
    auto r = testing::run_afterglow(
        {"--record", path, "--start", "globe", "--stop", "globe", "--size", "160x120", "--jobs", jobs});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    files.push_back(testing::read_file(path));
  }
  ASSERT_GT(files[0].size(), 1000u);
  EXPECT_TRUE(files[0] == files[1]);
}

}  // namespace
}  // namespace ag
