// The two PCX files of the picture store: their headers, their run-length
// code, and that the loader and independent PCX readers agree on them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/asset_files.h"
#include "data/assets.h"
#include "support/run_binary.h"

namespace ag {
namespace {

using testing::committed_asset;
using testing::decoded;
using testing::read_bytes;

struct StoredFile {
  const char* name;
  std::span<const u8> file;
  std::size_t size;
  const char* raw_pixels;  // the generator's pixels, committed beside the store
};

std::vector<StoredFile> stored_files() {
  const auto store = assets::picture_store();
  return {
      {"first", store.first(19400), 19400, "first_picture.bin"},
      {"second", store.subspan(19400), 4184, "second_picture.bin"},
  };
}

u16 word(std::span<const u8> f, std::size_t at) { return static_cast<u16>(f[at] | (f[at + 1] << 8)); }

TEST(PictureStore, HeadersAreVersion5EightBitRunLength) {
  EXPECT_EQ(assets::picture_store().size(), 23584u);
  for (const StoredFile& s : stored_files()) {
    ASSERT_EQ(s.file.size(), s.size) << s.name;
    const auto f = s.file;
    EXPECT_EQ(f[0], 10) << s.name;
    EXPECT_EQ(f[1], 5) << s.name;
    EXPECT_EQ(f[2], 1) << s.name;
    EXPECT_EQ(f[3], 8) << s.name;
    EXPECT_EQ(word(f, 4), 0) << s.name;
    EXPECT_EQ(word(f, 6), 0) << s.name;
    EXPECT_EQ(word(f, 8), 319) << s.name;
    EXPECT_EQ(word(f, 10), 199) << s.name;
    EXPECT_EQ(word(f, 12), 150) << s.name;
    EXPECT_EQ(word(f, 14), 150) << s.name;
    EXPECT_EQ(f[64], 0) << s.name;
    EXPECT_EQ(f[65], 1) << s.name;
    EXPECT_EQ(word(f, 66), 320) << s.name;
    EXPECT_EQ(word(f, 68), 1) << s.name;
    EXPECT_EQ(word(f, 70), 0) << s.name;
    EXPECT_EQ(word(f, 72), 0) << s.name;
    for (std::size_t i = 74; i < 128; ++i) EXPECT_EQ(f[i], 0) << s.name << " filler " << i;
    EXPECT_EQ(f[f.size() - 769], 12) << s.name << ": palette marker";
  }
}

// Walks the code the way any PCX reader does, line by line, and reports
// where the 64000th pixel ends; fails on a run that crosses a line.
std::size_t end_of_code(std::span<const u8> f, const char* name) {
  std::size_t at = 128;
  for (int line = 0; line < 200; ++line) {
    int x = 0;
    while (x < 320) {
      if (at >= f.size()) {
        ADD_FAILURE() << name << ": code ends in line " << line;
        return at;
      }
      const u8 b = f[at++];
      const int n = b >= 192 ? b - 192 : 1;
      if (b >= 192) ++at;
      EXPECT_GT(n, 0) << name << ": empty run at byte " << at - 2;
      x += n;
    }
    EXPECT_EQ(x, 320) << name << ": a run crosses the end of line " << line;
  }
  return at;
}

TEST(PictureStore, DecodingGivesTheDrawnPixelsAndStopsAtTheMarker) {
  for (const StoredFile& s : stored_files()) {
    const std::vector<u8> drawn = read_bytes(committed_asset(s.raw_pixels));
    ASSERT_EQ(drawn.size(), 64000u) << s.raw_pixels;
    EXPECT_EQ(decoded(s.file), drawn) << s.name;
    // The code ends exactly where the marker and the palette begin.
    const std::size_t end = end_of_code(s.file, s.name);
    EXPECT_EQ(end, s.file.size() - 769) << s.name;
    // Every code byte is needed and none after it: the code alone decodes
    // to the whole picture, one byte less does not.
    EXPECT_EQ(decoded(s.file.first(end)), drawn) << s.name;
    EXPECT_NE(decoded(s.file.first(end - 1)), drawn) << s.name;
  }
}

// Runs a PCX reader over each stored file (written out to a temp file) and
// compares its pixels with the loader's.
class ThirdPartyReader : public ::testing::Test {
 protected:
  ag::testing::TempDir tmp;
  std::string write(const StoredFile& s) {
    const std::string path = (tmp / (std::string(s.name) + ".pcx")).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(s.file.data(), 1, s.file.size(), f);
    std::fclose(f);
    return path;
  }
};

TEST_F(ThirdPartyReader, ImageMagickSeesTheSameColours) {
  if (!std::filesystem::exists("/usr/bin/convert") ||
      testing::run_shell("/usr/bin/convert -version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick convert is not installed";
  for (const StoredFile& s : stored_files()) {
    const std::string in = write(s);
    const std::string out = (tmp / (std::string(s.name) + ".rgb")).string();
    ASSERT_EQ(testing::run_shell("/usr/bin/convert " + in + " -depth 8 rgb:" + out + " 2>/dev/null"), 0) << s.name;
    const std::vector<u8> rgb = read_bytes(out);
    ASSERT_EQ(rgb.size(), 64000u * 3) << s.name;
    const std::vector<u8> px = decoded(s.file);
    const std::span<const u8> file_palette = s.file.last(768);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < px.size(); ++i)
      for (int c = 0; c < 3; ++c) wrong += rgb[3 * i + c] != file_palette[3 * px[i] + c];
    EXPECT_EQ(wrong, 0u) << s.name;
  }
}

TEST_F(ThirdPartyReader, PillowSeesTheSameIndices) {
  if (testing::run_shell("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 with PIL is not installed";
  for (const StoredFile& s : stored_files()) {
    const std::string in = write(s);
    const std::string out = (tmp / (std::string(s.name) + ".idx")).string();
    const std::string script =
        "from PIL import Image; im = Image.open('" + in + "'); assert im.mode == 'P' and im.size == (320, 200); "
        "open('" + out + "', 'wb').write(bytes(im.getdata()))";
    ASSERT_EQ(testing::run_shell("/usr/bin/python3 -c \"" + script + "\""), 0) << s.name;
    EXPECT_EQ(read_bytes(out), decoded(s.file)) << s.name;
  }
}

}  // namespace
}  // namespace ag
