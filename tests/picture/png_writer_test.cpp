// The PNG writer: what goes into its pictures, made in memory or streamed
// into a file, and that a screenshot never replaces a file.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "picture/png_writer.h"
#include "support/png_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

using testing::decode_png;
using testing::read_file;
using testing::TempDir;

// Runs pictures through the PNG writer and back through a decoder, comparing size, colour type and
// pixels with what went in. The first suite runs once for each Way, and its fixture hides whether
// the bytes came from memory or from a file, so one test body serves both. The plain tests after
// it cover what only files have: replacing an old one, a missing directory, and the free names of
// screenshot pairs.
std::vector<u8> bytes_of(const std::filesystem::path& p) {
  std::string s = read_file(p);
  return {s.begin(), s.end()};
}

// Each way the writer makes a picture: in memory (screenshots, --dump) or
// streamed into a file (the recorder's frames), at either compression.
struct Way {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  bool file;
  PngCompression compression;
};

// A fresh fixture, and so a fresh directory, is made for each test and Way: no run can see a
// picture left by another.
class PngPictures : public ::testing::TestWithParam<Way> {
 protected:
  // The PNG bytes, or nothing (with `error` set) when the writer refused.
  std::vector<u8> rgb(int w, int h, std::span<const u32> px, std::string& error) {
    const Way way = GetParam();
    if (!way.file) return encode_png_rgb(w, h, px, error, way.compression);
    // The file is read back only after a successful write; a refusal gives the same empty vector
    // as the memory path.
    return write_png_rgb(path(), w, h, px, error, way.compression) ? bytes_of(path()) : std::vector<u8>{};
  }
  std::vector<u8> indexed(int w, int h, std::span<const u8> idx, const std::array<u32, 256>& pal, std::string& error) {
    const Way way = GetParam();
    if (!way.file) return encode_png_indexed(w, h, idx, pal, error, way.compression);
    return write_png_indexed(path(), w, h, idx, pal, error, way.compression) ? bytes_of(path()) : std::vector<u8>{};
  }
  std::string path() const { return (dir_ / "picture.png").string(); }
  TempDir dir_;
};

TEST_P(PngPictures, TrueColourPictureRoundTrips) {
  const int w = 7, h = 5;
  std::vector<u32> px;
  // The channels start apart and step by 3, 5 and 7, so swapped channels or shifted pixels show:
  // 0x102030, then 0x132537.
  for (int i = 0; i < w * h; ++i) px.push_back(static_cast<u32>(i * 0x030507 + 0x102030) & 0xFFFFFF);
  std::string error;
  auto png = rgb(w, h, px, error);
  ASSERT_FALSE(png.empty()) << error;
  const auto d = decode_png(png);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, w);
  EXPECT_EQ(d.height, h);
  EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(d.rgb, px);
}

TEST_P(PngPictures, IndexedFrameKeepsItsIndicesThroughThePalette) {
  std::vector<u8> idx(320 * 200);
  // As 7 is odd, each row of 320 runs through all 256 indices. The i / 320 term moves each row on
  // by one more: row 1 starts at 2240 + 1, which is 193 in a byte.
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<u8>(i * 7 + i / 320);
  std::array<u32, 256> pal{};
  // Red equals the index, so no two entries are alike and a wrong index gives a wrong colour.
  // Entry 100 is red 100, green 155 and blue 300 & 255 = 44.
  for (std::size_t i = 0; i < 256; ++i) pal[i] = static_cast<u32>(i << 16 | (255 - i) << 8 | (i * 3 & 255));
  std::string error;
  auto png = indexed(320, 200, idx, pal, error);
  ASSERT_FALSE(png.empty()) << error;
  const auto d = decode_png(png);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.width, 320);
  ASSERT_EQ(d.height, 200);
  EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(d.indices, idx);
  EXPECT_EQ(d.palette, pal);
  ASSERT_EQ(d.rgb.size(), idx.size());
  // Indices and palette are already compared in full; a sample is enough to show that the
  // decoder's colours join the two.
  for (std::size_t i = 0; i < idx.size(); i += 97) EXPECT_EQ(d.rgb[i], pal[idx[i]]) << i;
}

TEST_P(PngPictures, BadSizesAreRefusedNotEncoded) {
  std::string error;
  std::vector<u32> few(10);
  // 4 x 4 needs 16 pixels and there are 10.
  EXPECT_TRUE(rgb(4, 4, few, error).empty());
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_TRUE(rgb(0, 4, few, error).empty());
  EXPECT_FALSE(error.empty());
  error.clear();
  const std::array<u32, 256> pal{};
  // One index short of the 12 that 4 x 3 needs, to test the exact limit.
  EXPECT_TRUE(indexed(4, 3, std::vector<u8>(11), pal, error).empty());
  EXPECT_FALSE(error.empty());
  // This matters for the file Ways, where a refusal must not leave an empty or partial picture;
  // the memory Ways never use the path.
  EXPECT_FALSE(std::filesystem::exists(path())) << "no file for a refused picture";
}

INSTANTIATE_TEST_SUITE_P(Ways, PngPictures,
                         ::testing::Values(Way{"Memory", false, PngCompression::Small},
                                           Way{"MemoryFast", false, PngCompression::Fast},
                                           Way{"File", true, PngCompression::Small},
                                           Way{"FileFast", true, PngCompression::Fast}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PngFile, ReplacesAnOldFileAndLeavesNothingWhenItCannotWrite) {
  TempDir dir;
  const std::string path = (dir / "frame.png").string();
  { std::ofstream(path) << "old"; }
  const std::vector<u32> px(6, 0x123456);
  std::string error;
  ASSERT_TRUE(write_png_rgb(path, 3, 2, px, error)) << error;
  EXPECT_EQ(testing::read_png(path).rgb, px);

  const std::string nowhere = (dir / "missing" / "frame.png").string();
  EXPECT_FALSE(write_png_rgb(nowhere, 3, 2, px, error));
  EXPECT_NE(error.find(nowhere), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST(WindowPng, ScreenshotPairTakesTheNextFreeNameAndReplacesNothing) {
  TempDir dir;
  std::string error;
  // Not PNG data: the pair is stored byte for byte as given, and the differing contents tell which
  // buffer went into which file.
  const std::vector<u8> a = {1, 2, 3}, b = {4, 5};
  // A fixed time makes all three calls below ask for the same name, which forces the suffixes.
  const std::time_t when = 1700000000;
  auto first = save_screenshot_pair(dir.path.string(), when, a, b, error);
  ASSERT_TRUE(first) << error;
  const std::string name = std::filesystem::path(first->picture).filename().string();
  // Searching from position 0 backwards can match only at the start, so this is a prefix test. The
  // digits of the time are left unchecked.
  EXPECT_EQ(name.rfind("afterglow-", 0), 0u);
  EXPECT_EQ(name.size(), std::string("afterglow-YYYYMMDD-HHMMSS.png").size());
  // Dropping the four characters of ".png" gives the base name that both files of a pair share.
  EXPECT_EQ(first->raw, first->picture.substr(0, first->picture.size() - 4) + "-raw.png");

  // Same second again: a suffix, and the first pair is left as it was.
  auto second = save_screenshot_pair(dir.path.string(), when, b, a, error);
  ASSERT_TRUE(second) << error;
  // The suffix counts from 2 and stands before the extension.
  EXPECT_EQ(second->picture, first->picture.substr(0, first->picture.size() - 4) + "-2.png");
  EXPECT_EQ(bytes_of(first->picture), a);
  EXPECT_EQ(bytes_of(first->raw), b);
  EXPECT_EQ(bytes_of(second->picture), b);

  // Only the raw name of the next pair is taken: that pair is skipped whole.
  const std::string base = first->picture.substr(0, first->picture.size() - 4);
  { std::ofstream(base + "-3-raw.png") << "keep"; }
  auto third = save_screenshot_pair(dir.path.string(), when, a, a, error);
  ASSERT_TRUE(third) << error;
  EXPECT_EQ(third->picture, base + "-4.png");
  EXPECT_EQ(read_file(base + "-3-raw.png"), "keep");
  // The picture name -3.png was free, so this shows that no half of the skipped pair stays behind.
  EXPECT_FALSE(std::filesystem::exists(base + "-3.png"));

  // No temporary files are left, and the files are readable like any other.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
    ++files;
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
  }
  // Three pairs make six files, and the "keep" file is the seventh; a temporary under any other
  // name would raise the count.
  EXPECT_EQ(files, 7);
  struct stat st {};
  ASSERT_EQ(stat(first->picture.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRGRP, 0u);
}

TEST(WindowPng, UnwritableDirectoryIsAnErrorWithNothingLeft) {
  std::string error;
  auto r = save_screenshot_pair("/nonexistent-dir-for-afterglow", 0, std::vector<u8>{1}, std::vector<u8>{2}, error);
  EXPECT_FALSE(r);
  // The caller gets an empty result, and the directory in the message tells which place failed.
  EXPECT_NE(error.find("/nonexistent-dir-for-afterglow"), std::string::npos) << error;
}

}  // namespace
}  // namespace ag
