// The picture layout of the window, the recorder and the terminal: where
// the 4:3 picture goes, and which scan-line pixel each output pixel shows.
#include "picture/layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace ag {
namespace {

struct Fit {
  int w, h;
  int left, top, pic_w, pic_h;
};

class Geometry : public ::testing::TestWithParam<Fit> {};

TEST_P(Geometry, TheLargestCentredFourByThreeRectangle) {
  const Fit f = GetParam();
  PictureLayout g(f.w, f.h);
  EXPECT_EQ(g.picture().x, f.left);
  EXPECT_EQ(g.picture().y, f.top);
  EXPECT_EQ(g.picture().w, f.pic_w);
  EXPECT_EQ(g.picture().h, f.pic_h);
  EXPECT_EQ(g.picture(), fit_four_by_three(f.w, f.h));
  // Bars outside, and the picture's edges show the image's edges (the last
  // output pixel within one source step of the last source pixel).
  EXPECT_EQ(g.column_of(f.left), 0);
  EXPECT_GE(g.column_of(f.left + f.pic_w - 1), kWidth - (kWidth + f.pic_w - 1) / f.pic_w);
  EXPECT_LT(g.column_of(f.left + f.pic_w - 1), kWidth);
  EXPECT_EQ(g.line_of(f.top), 0);
  EXPECT_GE(g.line_of(f.top + f.pic_h - 1), kScanLines - (kScanLines + f.pic_h - 1) / f.pic_h);
  EXPECT_LT(g.line_of(f.top + f.pic_h - 1), kScanLines);
  if (f.left > 0) EXPECT_EQ(g.column_of(f.left - 1), -1);
  if (f.top > 0) EXPECT_EQ(g.line_of(f.top - 1), -1);
  if (f.left + f.pic_w < f.w) EXPECT_EQ(g.column_of(f.left + f.pic_w), -1);
  if (f.top + f.pic_h < f.h) EXPECT_EQ(g.line_of(f.top + f.pic_h), -1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Geometry,
                         ::testing::Values(Fit{960, 720, 0, 0, 960, 720}, Fit{320, 240, 0, 0, 320, 240},
                                           Fit{1280, 720, 160, 0, 960, 720}, Fit{640, 600, 0, 60, 640, 480},
                                           Fit{1920, 1080, 240, 0, 1440, 1080},
                                           // rounding of whole pixels, halves up
                                           Fit{6, 100, 0, 47, 6, 5},     // 4.5 rows: 5
                                           Fit{10, 100, 0, 46, 10, 8},   // 7.5 rows: 8
                                           Fit{100, 7, 45, 0, 9, 7},     // 9.33 columns: 9
                                           Fit{100, 8, 44, 0, 11, 8},    // 10.67 columns: 11
                                           Fit{641, 480, 0, 0, 640, 480},  // the odd column stays right
                                           Fit{1, 1, 0, 0, 1, 1}, Fit{100, 1, 49, 0, 1, 1}));

TEST(FitFourByThree, AnEmptyAreaGivesAnEmptyBox) {
  EXPECT_EQ(fit_four_by_three(0, 0), PictureRect{});
  EXPECT_EQ(fit_four_by_three(640, 0), PictureRect{});
  EXPECT_EQ(fit_four_by_three(-5, 480), PictureRect{});
}

// Every output pixel of the scaled picture, against the mapping written
// out per pixel: rows copied from the row above, bars, and the stride.
TEST(PictureLayout, ScaleShowsTheMappedScanLinePixelAndBarsOutside) {
  std::vector<u32> lines(kScanlinePixels);
  for (int y = 0; y < kScanLines; ++y)
    for (int x = 0; x < kWidth; ++x) lines[static_cast<std::size_t>(y * kWidth + x)] = static_cast<u32>(y << 12 | x);
  const std::span<const u32, kScanlinePixels> in(lines.data(), kScanlinePixels);
  struct Case {
    int w, h;
    PictureRect picture;
  };
  for (const Case& c : {Case{13, 9, {2, 1, 8, 6}}, Case{960, 720, {0, 0, 960, 720}}, Case{7, 800, {1, 0, 5, 800}},
                        Case{500, 3, {0, 0, 500, 3}},
                        // runs of 4 and 5 columns with bars; of 8 and 9; cut off
                        // by the output's edges
                        Case{1450, 30, {5, 2, 1440, 26}}, Case{2600, 2, {0, 0, 2600, 2}},
                        Case{4, 3, {-4, -2, 12, 8}}, Case{30, 20, {20, 5, 40, 30}},
                        Case{700, 10, {-51, 0, 1001, 10}}, Case{700, 4, {-2, 0, 1500, 4}}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    const PictureLayout layout(c.w, c.h, c.picture);
    const int stride = c.w + 3;
    const u32 kBar = 0xFF000000u, kUntouched = 0xEEEEEEEEu;
    std::vector<u32> out(static_cast<std::size_t>(stride) * static_cast<std::size_t>(c.h), kUntouched);
    layout.scale(in, out.data(), stride, kBar);
    const PictureRect& r = c.picture;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < stride; ++x) {
        const u32 got = out[static_cast<std::size_t>(y * stride + x)];
        if (x >= c.w) {
          ASSERT_EQ(got, kUntouched) << x << "," << y << ": past the row";
        } else if (x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) {
          ASSERT_EQ(got, kBar) << x << "," << y;
        } else {
          const int line = (y - r.y) * kScanLines / r.h, column = (x - r.x) * kWidth / r.w;
          ASSERT_EQ(got, static_cast<u32>(line << 12 | column)) << x << "," << y;
        }
      }
  }
}

// Redrawing changed scan lines only: exactly the rows showing them are
// written, as a whole scale would write them.
TEST(PictureLayout, ScaleRowsRedrawsOnlyTheRowsShowingTheChangedLines) {
  std::vector<u32> lines(kScanlinePixels);
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = static_cast<u32>(i * 2654435761u);
  const std::span<const u32, kScanlinePixels> in(lines.data(), kScanlinePixels);
  const PictureLayout layout(1000, 800);  // picture 1000 x 750 at y 25
  std::vector<u32> whole(1000 * 800), part(whole.size(), 0xEEEEEEEEu);
  layout.scale(in, whole.data(), 1000, u32{0});
  struct Case {
    int first_line, last_line;
  };
  for (const Case& c : {Case{0, 0}, Case{37, 41}, Case{399, 399}, Case{0, kScanLines - 1}}) {
    SCOPED_TRACE(::testing::Message() << c.first_line << ".." << c.last_line);
    const auto [y0, y1] = layout.rows_showing(c.first_line, c.last_line);
    ASSERT_LT(y0, y1);
    for (int y = 0; y < 800; ++y) {
      const int line = layout.line_of(y);
      EXPECT_EQ(y >= y0 && y < y1, line >= c.first_line && line <= c.last_line) << y;
    }
    std::fill(part.begin(), part.end(), 0xEEEEEEEEu);
    layout.scale_rows(in, part.data(), 1000, u32{0}, y0, y1);
    for (int y = 0; y < 800; ++y)
      for (int x = 0; x < 1000; x += 7) {
        const std::size_t i = static_cast<std::size_t>(y) * 1000 + static_cast<std::size_t>(x);
        ASSERT_EQ(part[i], y >= y0 && y < y1 ? whole[i] : 0xEEEEEEEEu) << x << "," << y;
      }
  }
  // A picture 30 rows high shows lines 0, 13, 26, ...: none of 1..12, and
  // of 1..13 only row 1.
  const PictureLayout small(40, 30);
  const auto [none_first, none_end] = small.rows_showing(1, 12);
  EXPECT_GE(none_first, none_end);
  EXPECT_EQ(small.rows_showing(1, 13), std::pair(1, 2));
}

TEST(PictureLayout, APictureReachingPastTheOutputIsSampledOnlyWhereItLies) {
  const PictureLayout layout(4, 3, {-4, -2, 12, 8});
  // Output (0, 0) is picture pixel (4, 2) of 12 x 8.
  EXPECT_EQ(layout.column_of(0), 4 * kWidth / 12);
  EXPECT_EQ(layout.line_of(0), 2 * kScanLines / 8);
  EXPECT_EQ(layout.column_of(3), 7 * kWidth / 12);
  EXPECT_EQ(layout.line_of(2), 4 * kScanLines / 8);
}

// picture_rect: the window's and the browser page's picture, 4:3 or in
// whole pixel blocks.
struct RectCase {
  int out_w, out_h;
  bool integer;
  PictureRect want;
};

class PictureRectCases : public ::testing::TestWithParam<RectCase> {};

TEST_P(PictureRectCases, CentredWithBlackBars) {
  const RectCase c = GetParam();
  const PictureRect r = picture_rect(c.out_w, c.out_h, c.integer);
  EXPECT_EQ(r, c.want) << r.x << "," << r.y << " " << r.w << "x" << r.h;
  // Always inside the drawable area.
  EXPECT_GE(r.x, 0);
  EXPECT_GE(r.y, 0);
  EXPECT_LE(r.x + r.w, c.out_w);
  EXPECT_LE(r.y + r.h, c.out_h);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureRectCases,
    ::testing::Values(
        // 4:3 fit
        RectCase{960, 720, false, {0, 0, 960, 720}},     // the default window: filled
        RectCase{1280, 720, false, {160, 0, 960, 720}},  // wide: bars left and right
        RectCase{800, 800, false, {0, 100, 800, 600}},   // tall: bars above and below
        RectCase{1920, 1080, false, {240, 0, 1440, 1080}},
        RectCase{641, 480, false, {0, 0, 640, 480}},  // odd leftover column stays on the right
        // whole pixel blocks
        RectCase{960, 720, true, {0, 60, 960, 600}},       // 3 x 3 blocks
        RectCase{1600, 1200, true, {0, 0, 1600, 1200}},    // 5 x 6: exact 4:3
        RectCase{1920, 1080, true, {320, 40, 1280, 1000}},  // 4 x 5
        RectCase{640, 480, true, {0, 40, 640, 400}},       // 2 x 2
        RectCase{320, 200, true, {0, 0, 320, 200}},
        RectCase{300, 200, true, {16, 0, 267, 200}},  // too small for blocks: 4:3 fit
        RectCase{0, 0, false, {0, 0, 0, 0}}));

TEST(IntegerScale, GivesEveryPixelTheSameWholeBlock) {
  for (int w : {640, 960, 1024, 1366, 1920, 2560})
    for (int h : {400, 480, 600, 720, 768, 1080, 1440}) {
      const PictureRect r = picture_rect(w, h, true);
      ASSERT_EQ(r.w % kWidth, 0) << w << "x" << h;
      ASSERT_EQ(r.h % kHeight, 0) << w << "x" << h;
      // Pixel aspect (height / width of a block) within 1.0 .. 1.5, around
      // the 1.2 that 4:3 needs.
      const double aspect = static_cast<double>(r.h / kHeight) / (r.w / kWidth);
      EXPECT_GE(aspect, 1.0) << w << "x" << h;
      EXPECT_LE(aspect, 1.5) << w << "x" << h;
    }
}

}  // namespace
}  // namespace ag
