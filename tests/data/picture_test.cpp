#include "data/picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace ag {
namespace {

constexpr u8 kUntouched = 0xA5;

// A page whose every byte, tail included, starts as kUntouched.
Page sentinel_page() {
  Page p;
  p.bytes().fill(kUntouched);
  return p;
}

// A 128-byte header that the loader must skip: filled with bytes that would
// decode to something if they were read as pixel data.
std::vector<u8> header() { return std::vector<u8>(128, 0xC5); }

void append_runs(std::vector<u8>& out, std::size_t pixels, u8 value) {
  while (pixels > 0) {
    const std::size_t n = pixels < 63 ? pixels : 63;
    out.push_back(static_cast<u8>(192 + n));
    out.push_back(value);
    pixels -= n;
  }
}

struct EdgeCase {
  const char* name;
  std::vector<u8> code;      // encoded bytes at the start of the pixel data
  std::vector<u8> expected;  // the pixels they decode to
};

// Each case is followed by filler runs of 9 up to pixel 64000, so the decode
// must also land exactly on the end of the picture after the case's bytes.
TEST(DecodePicture, RunLengthCodes) {
  const EdgeCase cases[] = {
      {"one-pixel run", {193, 7}, {7}},
      {"longest run", {255, 0}, std::vector<u8>(63, 0)},
      {"literal just below the run headers", {191}, {191}},
      {"high value only as a run", {193, 200}, {200}},
      {"empty run consumes its value byte", {192, 5, 3}, {3}},
      {"empty run of a header-like value", {192, 192, 4}, {4}},
      {"literals and runs mixed", {1, 2, 195, 8, 0, 193, 255}, {1, 2, 8, 8, 8, 0, 255}},
  };
  for (const EdgeCase& c : cases) {
    std::vector<u8> src = header();
    src.insert(src.end(), c.code.begin(), c.code.end());
    append_runs(src, 64000 - c.expected.size(), 9);
    Page page = sentinel_page();
    decode_picture(src, page);
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(page[static_cast<u16>(i)], c.expected[i]) << c.name << " pixel " << i;
    std::size_t wrong = 0;
    for (std::size_t i = c.expected.size(); i < 64000; ++i) wrong += page[static_cast<u16>(i)] != 9;
    EXPECT_EQ(wrong, 0u) << c.name;
    for (std::size_t i = 64000; i < 65536; ++i) ASSERT_EQ(page[static_cast<u16>(i)], kUntouched) << c.name << " tail " << i;
  }
}

struct BoundCase {
  const char* name;
  std::vector<u8> code;   // the whole pixel data
  std::size_t written;    // pixels 0..written-1 hold `value`, the rest stay untouched
  u8 value;
};

std::vector<u8> runs_then(std::size_t pixels, u8 value, std::vector<u8> rest) {
  std::vector<u8> out;
  append_runs(out, pixels, value);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

TEST(DecodePicture, StaysInsideThePictureAndTheSource) {
  const BoundCase cases[] = {
      // A run that would cross pixel 64000 is cut there; whatever follows is not decoded.
      {"overlong last run", runs_then(63990, 6, {255, 6, 7, 7, 255, 7}), 64000, 6},
      {"run of 63 from the last pixel", runs_then(63999, 6, {255, 6, 255, 1}), 64000, 6},
      {"data beyond the picture is ignored", runs_then(64000, 6, {12, 1, 2, 3, 255, 4}), 64000, 6},
      {"data ends early", runs_then(100, 6, {}), 100, 6},
      {"data ends after a run header", runs_then(100, 6, {200}), 100, 6},
      {"data ends after a literal", runs_then(100, 6, {6}), 101, 6},
      {"no pixel data at all", {}, 0, 0},
  };
  for (const BoundCase& c : cases) {
    std::vector<u8> src = header();
    src.insert(src.end(), c.code.begin(), c.code.end());
    Page page = sentinel_page();
    decode_picture(src, page);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < 65536; ++i) {
      const u8 want = i < c.written ? c.value : kUntouched;
      wrong += page[static_cast<u16>(i)] != want;
    }
    EXPECT_EQ(wrong, 0u) << c.name;
  }
}

TEST(DecodePicture, SourceShorterThanItsHeaderWritesNothing) {
  for (std::size_t size : {0, 1, 127, 128}) {
    const std::vector<u8> src(size, 193);
    Page page = sentinel_page();
    decode_picture(src, page);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < 65536; ++i) changed += page[static_cast<u16>(i)] != kUntouched;
    EXPECT_EQ(changed, 0u) << size;
  }
}

TEST(DecodePicture, ReadsNothingBeyondItsSpan) {
  // The span ends in the middle of a longer buffer: the bytes after it are a
  // valid continuation that must not be decoded.
  std::vector<u8> buffer = header();
  append_runs(buffer, 500, 3);
  const std::size_t end = buffer.size();
  append_runs(buffer, 64000 - 500, 4);
  Page page = sentinel_page();
  decode_picture(std::span<const u8>(buffer.data(), end), page);
  EXPECT_EQ(page[499], 3);
  EXPECT_EQ(page[500], kUntouched);
  EXPECT_EQ(page[63999], kUntouched);
}

}  // namespace
}  // namespace ag
