/*
 * Writes three raw binaries and then seven PNG previews into one directory, stopping at the first
 * failure and leaving the files already written in place. The binaries are the stored bytes
 * unchanged. The previews run palette indices through write_preview, using palettes that
 * palette_from copies out of the data block. Both stored pictures are decoded into the same page,
 * so each has to be copied out before the page is used again.
 */
#include "app/dump.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "data/assets.h"
#include "data/data_block.h"
#include "data/picture.h"
#include "display/page.h"
#include "picture/atomic_file.h"
#include "picture/png_writer.h"

namespace ag {

namespace {

using Palette = assets::Palette;

// A picture of palette indices as the display would show it: the low six
// bits of each component, widened to eight.
bool write_preview(const std::filesystem::path& path, std::span<const u8> pixels, int width, int height,
                   const Palette& palette, std::string& error) {
  std::vector<u32> rgb(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      // An index picks three consecutive palette bytes. Widening repeats the top two bits at the
      // bottom, so the range ends stay exact: 63 becomes 252 | 3 = 255, 32 becomes 128 | 2 = 130,
      // and 0 stays 0.
      const u32 v = palette[pixels[i] * 3u + c] & 63u;
      rgb[i] = rgb[i] << 8 | (v << 2) | (v >> 4);
    }
  std::string why;
  const std::vector<u8> png = encode_png_rgb(width, height, rgb, why);
  // An empty result is how the encoder's failure shows here; nothing is written then.
  if (png.empty()) {
    error = "cannot encode '" + path.string() + "' as PNG";
    return false;
  }
  return write_file_atomically(path.string(), png.data(), png.size(), error);
}

Palette palette_from(const DataBlock& block, u16 offset) {
  // Returns a copy, so a caller can change colours without touching the block.
  Palette p{};
  const auto bytes = block.region(offset, p.size());
  std::copy(bytes.begin(), bytes.end(), p.begin());
  return p;
}

}  // namespace

bool dump_assets(const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // A directory that already exists leaves ec clear, so a second dump into it goes ahead.
  if (ec) {
    error = "cannot create directory '" + dir + "': " + ec.message();
    return false;
  }
  const std::filesystem::path base(dir);
  const DataBlock block = DataBlock::stored();
  const auto mask = assets::title_mask();
  const auto store = assets::picture_store();
  if (!write_file_atomically((base / "data_block.bin").string(), block.bytes().data(), block.bytes().size(), error) ||
      !write_file_atomically((base / "title_mask.bin").string(), mask.data(), mask.size(), error) ||
      !write_file_atomically((base / "picture_store.bin").string(), store.data(), store.size(), error))
    return false;

  // Previews, each picture under the palette it is shown with. The small
  // pictures and palettes come from the data block image; the two stored
  // pictures go through the loader.
  const Palette flip = palette_from(block, at::palette_flip);
  const Palette picture = palette_from(block, at::palette_picture);
  const Palette grey = palette_from(block, at::palette_bolts);
  Palette lettering = flip;  // the second picture's own colours: the card palette on black
  // Colour 0 is the first three bytes. Only this copy turns black; flip keeps its own colour 0 for
  // the two flip pictures.
  lettering[0] = lettering[1] = lettering[2] = 0;

  auto page = std::make_unique<Page>();
  // The store holds both pictures back to back: the first ends where kSecondPictureOffset begins.
  decode_picture(store.first(assets::kSecondPictureOffset), *page);
  const std::vector<u8> first(page->data(), page->data() + kVisibleBytes);
  decode_picture(store.subspan(assets::kSecondPictureOffset), *page);
  const std::vector<u8> second(page->data(), page->data() + kVisibleBytes);

  // Holds views and a reference, not copies: the pixels and palettes named below must outlive the
  // array.
  struct Preview {
    std::string_view name;
    std::span<const u8> pixels;
    int width, height;
    const Palette& palette;
  };
  // Each region length is width times height, one byte a pixel: 125 x 100 = 12500, 100 x 60 =
  // 6000, 60 x 200 = 12000. Change them together.
  const Preview previews[] = {
      {"flip_picture_a.png", block.region(at::flip_picture_a, 12500), 125, 100, flip},
      {"flip_picture_b.png", block.region(at::flip_picture_b, 12500), 125, 100, flip},
      {"sprite_picture.png", block.region(at::sprite_picture, 6000), 100, 60, picture},
      {"sidebar_picture.png", block.region(at::sidebar_picture, 12000), 60, 200, grey},
      {"title_mask.png", mask, kWidth, kHeight, lettering},
      {"first_picture.png", first, kWidth, kHeight, picture},
      {"second_picture.png", second, kWidth, kHeight, lettering},
  };
  for (const Preview& p : previews)
    if (!write_preview(base / p.name, p.pixels, p.width, p.height, p.palette, error)) return false;
  return true;
}

}  // namespace ag
