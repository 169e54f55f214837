// The recorder's picture conversions: its YUV colours, and exact palette
// pictures for GIF.
#include "record/image.h"

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <memory>
#include <random>

namespace ag {
namespace {

// The planes of one 4:2:0 picture.
struct Planes {
  std::vector<u8> y, cb, cr;
  Planes(int w, int h)
      : y(static_cast<std::size_t>(w * h)), cb(static_cast<std::size_t>(w * h / 4)), cr(static_cast<std::size_t>(w * h / 4)) {}
  bool operator==(const Planes&) const = default;
};

// In a look the converter draws again only the rows of the lines that
// changed since the last frame: each frame of a sequence equals the same
// picture converted by a converter of its own, and a frame whose lines did
// not change keeps its planes.
TEST(YuvConverter, EachFrameInALookEqualsItsPictureConvertedAlone) {
  const int w = 640, h = 480;
  PictureLayout g(w, h);
  std::mt19937 random(3);
  for (Look look : {Look::Smooth, Look::Crt}) {
    YuvConverter yuv(g, look);
    auto lines = std::make_unique<ScanlineImage>();
    for (std::size_t i = 0; i < lines->size(); ++i) (*lines)[i] = static_cast<u32>(i * 2654435761u) & 0xFCFCFCu;
    for (int frame = 0; frame < 6; ++frame) {
      // A band of lines in new colours (none in frame 3).
      const int first = static_cast<int>(random() % 300), count = frame == 3 ? 0 : 1 + static_cast<int>(random() % 60);
      for (int line = first; line < first + count; ++line)
        for (int x = 0; x < kWidth; ++x) (*lines)[static_cast<std::size_t>(line * kWidth + x)] = random() & 0xFCFCFCu;
      Planes got(w, h), want(w, h);
      yuv.convert(*lines, got.y.data(), w, got.cb.data(), w / 2, got.cr.data(), w / 2);
      YuvConverter alone(g, look);
      alone.convert(*lines, want.y.data(), w, want.cb.data(), w / 2, want.cr.data(), w / 2);
      ASSERT_TRUE(got == want) << look_name(look) << " frame " << frame;
    }
  }
}

// A flat picture of one colour through the converter and back through
// swscale's BT.709 limited-range decoding: the colour comes back.
TEST(YuvConverter, FlatColoursSurviveTheRoundTripThroughBt709LimitedRange) {
  const int w = 64, h = 48;
  PictureLayout g(w, h);
  YuvConverter yuv(g);
  auto lines = std::make_unique<ScanlineImage>();
  std::vector<u8> y(static_cast<std::size_t>(w * h)), cb(static_cast<std::size_t>(w * h / 4)),
      cr(static_cast<std::size_t>(w * h / 4));
  std::vector<u32> back(static_cast<std::size_t>(w * h));
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_0RGB32, SWS_POINT | SWS_ACCURATE_RND,
                                   nullptr, nullptr, nullptr);
  ASSERT_NE(sws, nullptr);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(sws, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
  for (u32 colour : {0x000000u, 0xFFFFFFu, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u, 0x00FFFFu, 0xFF00FFu,
                     0x828282u, 0xAA5500u, 0x5555FFu, 0x145A20u}) {
    lines->fill(colour);
    yuv.convert(*lines, y.data(), w, cb.data(), w / 2, cr.data(), w / 2);
    const uint8_t* src[3] = {y.data(), cb.data(), cr.data()};
    const int src_stride[3] = {w, w / 2, w / 2};
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(back.data())};
    const int dst_stride[1] = {w * 4};
    sws_scale(sws, src, src_stride, 0, h, dst, dst_stride);
    for (int shift : {16, 8, 0}) {
      const int want = static_cast<int>((colour >> shift) & 255);
      const int got = static_cast<int>((back[static_cast<std::size_t>(w * h / 2 + w / 2)] >> shift) & 255);
      EXPECT_NEAR(got, want, 2) << std::hex << colour << " component at bit " << std::dec << shift;
    }
  }
  sws_freeContext(sws);
}

// Converting only the rows of changed scan lines into planes that hold the
// last picture gives the planes a full conversion gives, in every look, with
// and without bars, for changes at the top, in the middle, at the bottom
// and none.
TEST(YuvConverter, RowsOfChangedLinesOnlyMakeTheSamePlanesAsAFullConversion) {
  struct Change {
    int first, last;  // scan lines changed; first > last: none
  };
  auto picture = [](int seed) {
    auto lines = std::make_unique<ScanlineImage>();
    for (std::size_t i = 0; i < kScanlinePixels; ++i)
      (*lines)[i] = static_cast<u32>((i * 2654435761u + static_cast<unsigned>(seed) * 40503u) >> 8) & 0xFFFFFFu;
    return lines;
  };
  for (Look look : kLooks)
    for (const auto& size : {std::pair{64, 48}, std::pair{100, 60}, std::pair{96, 96}})
      for (Change c : {Change{0, 3}, Change{150, 151}, Change{390, 399}, Change{1, 0}}) {
        // Named copies: clang 14 cannot capture structured bindings.
        const int w = size.first, h = size.second;
        PictureLayout g(w, h);
        const std::size_t n = static_cast<std::size_t>(w * h), q = n / 4;
        std::vector<u8> planes(n + 2 * q), fresh(n + 2 * q);
        auto convert = [&](YuvConverter& yuv, const ScanlineImage& lines, std::vector<u8>& out, bool hold) {
          yuv.convert(lines, out.data(), w, out.data() + n, w / 2, out.data() + n + q, w / 2, hold);
        };
        auto a = picture(1);
        auto b = std::make_unique<ScanlineImage>(*a);
        auto changed = picture(2);
        for (int line = c.first; line <= c.last; ++line)
          std::copy_n(changed->begin() + line * kWidth, kWidth, b->begin() + line * kWidth);
        YuvConverter incremental(g, look);
        convert(incremental, *a, planes, false);
        convert(incremental, *b, planes, true);
        YuvConverter full(g, look);
        convert(full, *b, fresh, false);
        EXPECT_EQ(planes, fresh) << look_name(look) << " " << w << "x" << h << " lines " << c.first << "-" << c.last;
      }
}

// A display showing the 256 entries across the screen, with register 9 set
// to one scan line per row: the lower half of the scan-line image is black.
Display display_with(const std::array<u8, 768>& palette, int distinct_entries) {
  Display d;
  d.set_graphics_mode();
  d.set_palette(palette);
  Page page;
  for (int i = 0; i < 64000; ++i) page[static_cast<u16>(i)] = static_cast<u8>((i % kWidth) * distinct_entries / kWidth);
  d.present(page);
  d.write_crtc9(0x40);
  return d;
}

std::array<u8, 768> no_black_palette() {
  std::array<u8, 768> p{};
  for (std::size_t i = 0; i < 256; ++i) {
    p[3 * i] = static_cast<u8>(i & 63);
    p[3 * i + 1] = static_cast<u8>((i >> 6) + 1);  // never 0: no entry is black
    p[3 * i + 2] = static_cast<u8>(i / 5 & 63);
  }
  return p;
}

TEST(PaletteImage, BlackThatNoEntryHoldsTakesAnUnusedEntryExactly) {
  const Display d = display_with(no_black_palette(), 200);
  auto lines = std::make_unique<ScanlineImage>();
  render_scanlines(d, *lines);
  ASSERT_EQ((*lines)[kScanlinePixels - 1], 0u) << "the lower lines are black";
  auto p = std::make_unique<PaletteImage>();
  palette_image(d, *lines, true, *p);
  for (std::size_t i = 0; i < kScanlinePixels; ++i) ASSERT_EQ(p->colours[p->indices[i]], (*lines)[i]) << i;
  EXPECT_EQ(p->colours[p->black], 0u);
  // The entries the picture uses keep their places.
  const auto rgb = rgb_palette(d);
  for (std::size_t e = 0; e < 200; ++e) EXPECT_EQ(p->colours[e], rgb[e]) << e;
}

TEST(PaletteImage, WithEveryEntryInUseBlackGoesToTheNearestColour) {
  const Display d = display_with(no_black_palette(), 256);
  auto lines = std::make_unique<ScanlineImage>();
  render_scanlines(d, *lines);
  auto p = std::make_unique<PaletteImage>();
  palette_image(d, *lines, false, *p);
  EXPECT_EQ(p->colours, rgb_palette(d));
  // Entry 0 is the darkest of this palette: red 0, green 1, blue 0.
  EXPECT_EQ(p->indices[kScanlinePixels - 1], 0);
  for (std::size_t i = 0; i < kScanlinePixels / 2; ++i) ASSERT_EQ(p->colours[p->indices[i]], (*lines)[i]) << i;
}

}  // namespace
}  // namespace ag
