// The looks: golden pictures of a frame of the show, the crt look's scan
// lines where they can be drawn and their fading where they cannot, and the
// changed-lines path against a whole redraw.
#include "picture/look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/show.h"
#include "picture/png_writer.h"
#include "support/png_support.h"

namespace ag {
namespace {

using Picture = std::vector<u32>;

// The scan lines of the show at present `n` (the Globe scene for 700).
const ScanlineImage& show_frame() {
  static const std::unique_ptr<ScanlineImage> frame = [] {
    struct Capture : Host {
      std::unique_ptr<ScanlineImage> lines = std::make_unique<ScanlineImage>();
      int left = 700;
      void shown(const Display& d, DisplayObserver::Change c) override {
        if (c != DisplayObserver::Change::Present || --left > 0) return;
        render_scanlines(d, *lines);
        throw Interrupted{0};
      }
    } capture;
    Show show(capture);
    try {
      show.run();
    } catch (const Interrupted&) {
    }
    return std::move(capture.lines);
  }();
  return *frame;
}

Picture draw(Look look, const ScanlineImage& in, int w, int h, unsigned threads = 1) {
  Picture out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xDEADBEEFu);
  LookRenderer r(look, w, h, threads);
  r.draw(in, out.data(), w);
  return out;
}

double luma(u32 p) { return 0.2126 * ((p >> 16) & 255) + 0.7152 * ((p >> 8) & 255) + 0.0722 * (p & 255); }

std::vector<double> row_brightness(const Picture& p, int w, int h) {
  std::vector<double> rows(static_cast<std::size_t>(h), 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rows[static_cast<std::size_t>(y)] += luma(p[static_cast<std::size_t>(y) * w + x]) / w;
  return rows;
}

// |DFT| of the rows at k cycles over the picture's height, over the mean.
double component(const std::vector<double>& rows, int k) {
  double re = 0, im = 0, mean = 0;
  const double n = static_cast<double>(rows.size());
  for (std::size_t y = 0; y < rows.size(); ++y) {
    re += rows[y] * std::cos(2 * M_PI * k * static_cast<double>(y) / n);
    im += rows[y] * std::sin(2 * M_PI * k * static_cast<double>(y) / n);
    mean += rows[y];
  }
  return std::hypot(re, im) / mean;
}

double mean(const Picture& p) {
  double sum = 0;
  for (u32 px : p) sum += luma(px);
  return sum / static_cast<double>(p.size());
}

// ---- Golden pictures ----

struct Golden {
  Look look;
  int w, h;
};

class LookGolden : public ::testing::TestWithParam<Golden> {};

// Set AFTERGLOW_WRITE_GOLDEN=1 to write the pictures anew (and look at them).
TEST_P(LookGolden, AFrameOfTheShowIsDrawnPixelForPixelAsStored) {
  const Golden g = GetParam();
  const std::string name = std::string(look_name(g.look)) + "-" + std::to_string(g.w) + "x" + std::to_string(g.h) + ".png";
  const std::filesystem::path path = std::filesystem::path(AFTERGLOW_SOURCE_DIR) / "tests/golden/looks" / name;
  const Picture got = draw(g.look, show_frame(), g.w, g.h);
  if (std::getenv("AFTERGLOW_WRITE_GOLDEN")) {
    std::filesystem::create_directories(path.parent_path());
    std::string error;
    ASSERT_TRUE(write_png_rgb(path.string(), g.w, g.h, got, error, PngCompression::Small)) << error;
  }
  const testing::DecodedPng want = testing::read_png(path.string());
  ASSERT_TRUE(want.ok) << path;
  ASSERT_EQ(want.width, g.w);
  ASSERT_EQ(want.height, g.h);
  int bad = 0;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != want.rgb[i] && bad++ == 0)
      ADD_FAILURE() << "first difference at (" << i % g.w << "," << i / g.w << "): " << std::hex << got[i]
                    << " != " << want.rgb[i];
  EXPECT_EQ(bad, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, LookGolden,
    ::testing::Values(Golden{Look::Sharp, 960, 720}, Golden{Look::Smooth, 960, 720}, Golden{Look::Crt, 960, 720},
                      Golden{Look::Sharp, 1600, 1200}, Golden{Look::Smooth, 1600, 1200},
                      Golden{Look::Crt, 1600, 1200}),
    [](const auto& param_info) {
      return std::string(look_name(param_info.param.look)) + std::to_string(param_info.param.w) + "x" + std::to_string(param_info.param.h);
    });

// ---- crt: scan lines where they fit, none where they do not ----

TEST(CrtLook, AtThreeRowsPerLineTheRowsPulseWithThe400LinesAndTheBrightnessStaysNearSharp) {
  const Picture crt = draw(Look::Crt, show_frame(), 1600, 1200);
  const Picture sharp = draw(Look::Sharp, show_frame(), 1600, 1200);
  const double lines = component(row_brightness(crt, 1600, 1200), 400);
  const double sharp_lines = component(row_brightness(sharp, 1600, 1200), 400);
  EXPECT_GT(lines, 0.05) << "the scan lines show";
  EXPECT_GT(lines, 20 * sharp_lines);
  EXPECT_NEAR(mean(crt) / mean(sharp), 1.0, 0.15);
}

struct Flat {
  int w, h;
};
class CrtFade : public ::testing::TestWithParam<Flat> {};

// A flat colour's rows may carry the scan lines (at 400 cycles a picture)
// but nothing slower: that would be the lines aliased into bands. Below 2.5
// rows a line the rows are all alike; between 2.5 and 3, where the lines
// come in, the beam's overtones leave at most 1.5 % of the brightness.
TEST_P(CrtFade, AFlatColourHasNoBandsBelowTheScanLineFrequency) {
  const auto [w, h] = GetParam();
  for (u32 colour : {0x808080u, 0x203040u, 0xFC5400u, 0xFCFCFCu, 0x101010u}) {
    auto in = std::make_unique<ScanlineImage>();
    in->fill(colour);
    const Picture p = draw(Look::Crt, *in, w, h);
    const std::vector<double> rows = row_brightness(p, w, h);
    double worst = 0;
    int at = 0;
    for (int k = 1; k < std::min(400, h / 2); ++k)
      if (const double c = component(rows, k); c > worst) worst = c, at = k;
    EXPECT_LT(worst, 0.015) << std::hex << colour << std::dec << " at " << w << "x" << h << ": " << at << " cycles";
    if (2 * h < 5 * kScanLines) {
      for (int y = 1; y < h; ++y)
        ASSERT_TRUE(std::equal(p.begin(), p.begin() + w, p.begin() + static_cast<std::ptrdiff_t>(y) * w)) << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CrtFade,
                         ::testing::Values(Flat{960, 720}, Flat{1024, 768}, Flat{1280, 960}, Flat{1440, 1080},
                                           Flat{1600, 1200}, Flat{400, 300}));

// ---- smooth ----

TEST(SmoothLook, AtWholeMultiplesItIsSharpAndOtherwiseEachEdgeBlendsWithinOneRow) {
  EXPECT_EQ(draw(Look::Smooth, show_frame(), 1600, 1200), draw(Look::Sharp, show_frame(), 1600, 1200));
  // Rows of two colours, 1.8 output rows per scan line: each boundary is
  // at most one mixed row, every other row one of the two colours.
  auto in = std::make_unique<ScanlineImage>();
  for (int line = 0; line < kScanLines; ++line)
    std::fill_n(in->begin() + line * kWidth, kWidth, (line / 2) % 2 ? 0xFC0000u : 0x0000FCu);
  const Picture p = draw(Look::Smooth, *in, 960, 720);
  int mixed_run = 0;
  for (int y = 0; y < 720; ++y) {
    const u32 c = p[static_cast<std::size_t>(y) * 960 + 10];
    mixed_run = c == 0xFC0000u || c == 0x0000FCu ? 0 : mixed_run + 1;
    ASSERT_LE(mixed_run, 1) << y;
  }
}

// ---- The same pixels by every path ----

// The window and the recorder draw only the rows of changed lines;
// screenshots draw whole pictures; large ones share the rows among threads.
TEST(LookRenderer, ChangedLinesAndThreadsGiveTheWholeRedrawsPixels) {
  std::mt19937 random(20);
  for (Look look : kLooks)
    for (auto [w, h] : {std::pair{960, 720}, std::pair{1600, 1200}, std::pair{1000, 333}}) {
      auto a = std::make_unique<ScanlineImage>(show_frame());
      LookRenderer r(look, w, h, 3);
      Picture out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
      r.draw(*a, out.data(), w);
      for (int step = 0; step < 4; ++step) {
        // Change a band of lines: some get new colours, some become copies
        // of the line above (which the crt look shares), some stop being.
        const int first = static_cast<int>(random() % 380), last = first + static_cast<int>(random() % 20);
        for (int line = first; line <= last; ++line) {
          u32* row = a->data() + line * kWidth;
          if (line > 0 && random() % 3 == 0) std::copy_n(row - kWidth, kWidth, row);
          else
            for (int x = 0; x < kWidth; ++x) row[x] = random() & 0xFCFCFCu;
        }
        // Told of a few more lines than changed; only the rows of those
        // that did are drawn again.
        const auto [y0, y1] = r.update(*a, std::max(first - 3, 0), std::min(last + 3, kScanLines - 1));
        for (auto [from, to] : r.changed_rows()) {
          ASSERT_TRUE(y0 <= from && from < to && to <= y1);
          r.draw_rows(*a, out.data(), w, from, to);
        }
        ASSERT_EQ(out, draw(look, *a, w, h)) << look_name(look) << " " << w << "x" << h << " step " << step;
      }
    }
}

// The crt look's vector loops and its plain ones give the same pixels, at
// whole and broken numbers of columns per pixel, with bars and without.
TEST(CrtLook, ThePlainLoopsGiveTheVectorLoopsPixels) {
  struct Restore {
    ~Restore() { set_look_simd(true); }
  } restore;
  if (!set_look_simd(true)) GTEST_SKIP() << "this processor has no vector loops for the crt look";
  auto noise = std::make_unique<ScanlineImage>();
  std::mt19937 random(7);
  for (u32& px : *noise) px = random() & 0xFCFCFCu;
  for (const ScanlineImage* in : {&show_frame(), static_cast<const ScanlineImage*>(noise.get())})
    for (auto [w, h] : {std::pair{960, 720}, std::pair{1000, 750}, std::pair{1600, 1200}, std::pair{1366, 768},
                        std::pair{333, 250}}) {
      set_look_simd(true);
      const Picture simd = draw(Look::Crt, *in, w, h);
      set_look_simd(false);
      ASSERT_EQ(draw(Look::Crt, *in, w, h), simd) << w << "x" << h;
    }
}

TEST(LookRenderer, BarsAreBlackAndTinyOutputsWork) {
  for (Look look : kLooks) {
    const Picture p = draw(look, show_frame(), 1280, 720);
    for (int y = 0; y < 720; y += 7) {
      EXPECT_EQ(p[static_cast<std::size_t>(y) * 1280 + 159], 0u) << look_name(look);
      EXPECT_EQ(p[static_cast<std::size_t>(y) * 1280 + 1120], 0u) << look_name(look);
    }
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 5}, std::pair{100, 30}, std::pair{3000, 20}}) {
      const Picture tiny = draw(look, show_frame(), w, h);
      for (u32 px : tiny) ASSERT_NE(px, 0xDEADBEEFu) << look_name(look) << " " << w << "x" << h;
    }
  }
}

TEST(LookNames, RoundTheThree) {
  for (Look l : kLooks) EXPECT_EQ(look_from_name(look_name(l)), l);
  EXPECT_FALSE(look_from_name("CRT"));
  EXPECT_EQ(next_look(Look::Sharp), Look::Smooth);
  EXPECT_EQ(next_look(Look::Smooth), Look::Crt);
  EXPECT_EQ(next_look(Look::Crt), Look::Sharp);
}

// The stored curve is the sRGB one, and every component comes back.
TEST(LinearLight, TheCurveAndItsInverse) {
  for (int v = 0; v < 256; ++v) {
    const double c = v / 255.0;
    const double want = (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4)) * 32768;
    EXPECT_NEAR(to_linear(static_cast<u8>(v)), want, 0.51) << v;
    EXPECT_EQ(from_linear_q13((to_linear(static_cast<u8>(v)) + 2) >> 2), v);
  }
}

}  // namespace
}  // namespace ag
