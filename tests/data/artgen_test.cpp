// The committed assets are exactly what the generator draws, the program
// carries exactly the committed assets, and `--dump` shows them the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "data/asset_files.h"
#include "data/assets.h"
#include "data/data_block.h"
#include "support/run_binary.h"

namespace ag {
namespace {

namespace fs = std::filesystem;
using testing::committed_asset;
using testing::read_bytes;
using testing::read_png;
using testing::run_shell;
using testing::shell_quote;
using testing::TempDir;

// Gives the bare names directly inside a folder, without descending into subfolders. A set makes
// two folders comparable whatever order the file system lists them in.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

#ifdef AFTERGLOW_ARTGEN
const std::string kArtgen = AFTERGLOW_ARTGEN;
#else
// An empty path marks a build without the generator; the tests that run it then skip themselves.
const std::string kArtgen;
#endif

// The name sets are compared first, so a file that is missing and one that is new both fail,
// before the contents are checked one by one.
TEST(Artgen, RedrawsExactlyTheCommittedAssets) {
  if (kArtgen.empty()) GTEST_SKIP() << "generator path not configured";
  TempDir out;
  ASSERT_EQ(run_shell(shell_quote(kArtgen) + " " + shell_quote((out / "assets").string()) + " >/dev/null"), 0);
  // An empty name yields the assets folder itself.
  const fs::path committed = committed_asset("");
  const std::set<std::string> drawn = names_in(out / "assets");
  EXPECT_EQ(drawn, names_in(committed));
  for (const std::string& name : drawn) {
    if (name.ends_with(".bin")) {
      EXPECT_EQ(read_bytes(out / "assets" / name), read_bytes(committed / name)) << name << " differs from assets/";
    } else if (name.ends_with(".png")) {
      // Compared as pixels: the PNG byte stream may differ between zlib builds.
      const auto a = read_png(out / "assets" / name);
      // The sizes are compared along with the pixels, since 2 x 3 and 3 x 2 pictures have equally
      // many bytes.
      const auto b = read_png(committed / name);
      // read_png() returns no bytes on failure, so without this stop two unreadable files would
      // count as equal.
      ASSERT_FALSE(a.bytes.empty()) << name;
      EXPECT_EQ(a.width, b.width) << name;
      EXPECT_EQ(a.height, b.height) << name;
      EXPECT_TRUE(a.bytes == b.bytes) << name << " differs from assets/";
    } else {
      // A new kind of output has to be given its own comparison above before it can pass.
      ADD_FAILURE() << "unexpected output " << name;
    }
  }
}

// Two failures with their own exit codes: 2 for a missing argument, with the usage on stderr, and
// 1 for an output folder that cannot be made.
TEST(Artgen, RejectsBadUse) {
  if (kArtgen.empty()) GTEST_SKIP() << "generator path not configured";
  TempDir tmp;
  EXPECT_EQ(run_shell(shell_quote(kArtgen) + " 2>" + shell_quote((tmp / "err").string())), 2);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(testing::read_file(tmp / "err").rfind("afterglow_artgen: usage", 0), 0u);
  // An output path below a plain file cannot be created.
  std::FILE* f = std::fopen((tmp / "file").string().c_str(), "wb");
  std::fclose(f);
  EXPECT_EQ(run_shell(shell_quote(kArtgen) + " " + shell_quote((tmp / "file" / "x").string()) + " 2>/dev/null"), 1);
}

TEST(Artgen, ProgramCarriesTheCommittedAssets) {
  struct Embedded {
    const char* file;
    std::span<const u8> bytes;
  };
  const Embedded embedded[] = {
      {"flip_picture_a.bin", assets::flip_picture_a()}, {"flip_picture_b.bin", assets::flip_picture_b()},
      {"sprite_picture.bin", assets::sprite_picture()}, {"sidebar_picture.bin", assets::sidebar_picture()},
      {"palette_picture.bin", assets::palette_picture()}, {"title_mask.bin", assets::title_mask()},
      {"picture_store.bin", assets::picture_store()},
  };
  for (const Embedded& e : embedded) {
    const std::vector<u8> file = read_bytes(committed_asset(e.file));
    // With both end iterators given, a difference in length fails too, not just a differing byte.
    EXPECT_TRUE(std::equal(file.begin(), file.end(), e.bytes.begin(), e.bytes.end())) << e.file;
  }
}

// The raw images are checked against the stored block and the committed files byte by byte, the
// previews as decoded pixels.
TEST(Dump, WritesTheImagesAndPreviewsLikeTheCommittedOnes) {
  TempDir dir;
  const auto r = testing::run_afterglow({"--dump", (dir / "d").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const fs::path d = dir / "d";
  const DataBlock block = DataBlock::stored();
  const std::vector<u8> image = read_bytes(d / "data_block.bin");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), block.bytes().begin(), block.bytes().end()));
  EXPECT_EQ(read_bytes(d / "title_mask.bin"), read_bytes(committed_asset("title_mask.bin")));
  EXPECT_EQ(read_bytes(d / "picture_store.bin"), read_bytes(committed_asset("picture_store.bin")));
  const char* previews[] = {"flip_picture_a.png", "flip_picture_b.png", "sprite_picture.png", "sidebar_picture.png",
                            "title_mask.png",     "first_picture.png",  "second_picture.png"};
  for (const char* name : previews) {
    const auto shown = read_png(d / name);
    ASSERT_FALSE(shown.bytes.empty()) << name;
    const auto committed = read_png(committed_asset(name));
    EXPECT_EQ(shown.width, committed.width) << name;
    EXPECT_EQ(shown.height, committed.height) << name;
    EXPECT_TRUE(shown.bytes == committed.bytes) << name;
  }
  // Nothing else is left behind, no temporary files in particular.
  EXPECT_EQ(names_in(d).size(), 3u + std::size(previews));
}

// The target lies below a plain file, so it cannot be created. The program must exit with 1 and
// print one prefixed line, counted by its single newline.
TEST(Dump, UnusableDirectoryIsAOneLineError) {
  TempDir dir;
  std::FILE* f = std::fopen((dir / "file").string().c_str(), "wb");
  std::fclose(f);
  const auto r = testing::run_afterglow({"--dump", (dir / "file" / "d").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind("afterglow: ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
}  // namespace ag
