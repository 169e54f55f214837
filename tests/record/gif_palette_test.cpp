// The whole show's GIF colour table: which colours it keeps when the frames
// need more than 256, which come first, and what the survey of a show
// finds each frame needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "record/gif_palette.h"

namespace ag {
namespace {

// `count` colours from `first` on, as 0xRRGGBB.
std::vector<u32> colours(u32 first, std::size_t count) {
  std::vector<u32> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(0x010203u * (first + static_cast<u32>(i)) + 7u);
  return out;
}

bool holds(const GifColours& table, const std::vector<u32>& wanted) {
  return std::all_of(wanted.begin(), wanted.end(),
                     [&](u32 c) { return std::find(table.begin(), table.end(), c) != table.end(); });
}

TEST(GifPalette, KeepsTheColoursThatSpareTheMostLocalTables) {
  // Two scenes of 200 colours each: the table can hold one of them, and
  // should hold the one more frames need.
  struct Case {
    int frames_a, frames_b;
  };
  for (const Case c : {Case{10, 1}, Case{1, 10}}) {
    const auto a = colours(0, 200), b = colours(1000, 200);
    std::vector<GifFrameColours> frames;
    for (int i = 0; i < c.frames_a; ++i) frames.push_back({a, 1000});
    for (int i = 0; i < c.frames_b; ++i) frames.push_back({b, 1000});
    const GifColours table = choose_global_colours(frames);
    EXPECT_EQ(holds(table, a), c.frames_a > c.frames_b) << c.frames_a << " and " << c.frames_b << " frames";
    EXPECT_EQ(holds(table, b), c.frames_b > c.frames_a) << c.frames_a << " and " << c.frames_b << " frames";
  }
}

TEST(GifPalette, PutsTheColoursOfLargeFramesOfFewColoursFirst) {
  // A large frame of four colours and small frames of many: the four take
  // the first entries, so that frame's codes can start at three bits.
  const auto few = colours(0, 4), many = colours(500, 120);
  std::vector<GifFrameColours> frames = {{many, 50}, {few, 100000}, {many, 50}};
  const GifColours table = choose_global_colours(frames);
  const std::set<u32> first(table.begin(), table.begin() + 4);
  EXPECT_EQ(first, std::set<u32>(few.begin(), few.end()));
  EXPECT_TRUE(holds(table, many));
}

TEST(GifPalette, TheSurveyFindsAllColoursOfTheFirstFrameAndTheChangedOnesAfter) {
  const PictureLayout layout(320, 400, PictureRect{0, 0, 320, 400});
  GifColourSurvey survey(layout);
  auto lines = std::make_unique<ScanlineImage>();
  std::fill(lines->begin(), lines->end(), 0x112233u);
  (*lines)[5] = 0x445566u;
  // Long enough for a GIF tick each.
  survey.add(*lines, false, 10);
  (*lines)[7] = 0x778899u;
  survey.add(*lines, false, 10);
  survey.add(*lines, true, 10);  // the same picture: no frame of its own
  ASSERT_EQ(survey.frames().size(), 2u);
  EXPECT_EQ(std::set<u32>(survey.frames()[0].colours.begin(), survey.frames()[0].colours.end()),
            (std::set<u32>{0x112233u, 0x445566u}));
  EXPECT_EQ(survey.frames()[1].colours, std::vector<u32>{0x778899u});
  EXPECT_EQ(survey.frames()[1].pixels, 1u);
  EXPECT_NE(survey.first_picture(), 0u);
}

TEST(GifPalette, FramesSurveyedOutOfOrderBesideTheFrameBeforeAreTheSerialSurvey) {
  // The survey's threads take each frame with the one before it, in any
  // order; the frames must come out as one survey going through them.
  // Pictures with doubled lines (a line the same as the one above it in
  // both frames), changed and unchanged lines, behind bars.
  const PictureLayout layout(480, 360);
  std::vector<std::unique_ptr<ScanlineImage>> pictures;
  u32 state = 12345;
  for (int f = 0; f < 6; ++f) {
    auto lines = std::make_unique<ScanlineImage>();
    if (f == 0) std::fill(lines->begin(), lines->end(), 0x102030u);
    else *lines = *pictures.back();
    for (int change = 0; change < 300 * f; ++change) {
      state = state * 1103515245u + 12345u;
      const std::size_t at = (state >> 8) % (lines->size() / 2);
      (*lines)[at] = (*lines)[at + lines->size() / 2] = 0x010101u * ((state >> 4) % 50);
    }
    pictures.push_back(std::move(lines));
  }
  GifColourSurvey serial(layout), shuffled(layout);
  for (const auto& p : pictures) serial.survey(*p);
  std::vector<GifFrameColours> frames(pictures.size());
  GifColourSurvey::Scratch scratch;
  for (std::size_t f = pictures.size(); f-- > 0;)
    frames[f] = shuffled.frame_colours(f ? pictures[f - 1].get() : nullptr, *pictures[f], scratch);
  for (std::size_t f = 0; f < pictures.size(); ++f)
    shuffled.add_frame(std::move(frames[f]), f ? 0 : picture_fingerprint(*pictures[f]));
  ASSERT_EQ(shuffled.frames().size(), serial.frames().size());
  for (std::size_t f = 0; f < pictures.size(); ++f) {
    EXPECT_EQ(shuffled.frames()[f].colours, serial.frames()[f].colours) << "frame " << f;
    EXPECT_EQ(shuffled.frames()[f].pixels, serial.frames()[f].pixels) << "frame " << f;
  }
  EXPECT_EQ(shuffled.first_picture(), serial.first_picture());
  EXPECT_GT(serial.frames()[5].colours.size(), 10u);
}

}  // namespace
}  // namespace ag
