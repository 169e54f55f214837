// afterglow_artgen OUTPUT_DIR: draws every stored picture of the show and
// writes the raw assets (.bin, as embedded into the program, plus the raw
// pixels of the two pictures inside the picture store) with a PNG preview of
// each picture under the palette it is shown with. The output is the same
// bytes on every run.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "art.h"
#include "data/assets.h"
#include "pcx.h"
#include "png_out.h"

namespace artgen {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFirstFileBytes = 19400;
constexpr std::size_t kStoreBytes = 23584;
constexpr std::size_t kPcxOverhead = 128 + 1 + 768;  // header, marker, palette

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  const fs::path temp = path.string() + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  fs::rename(temp, path);
}

void write_preview(const fs::path& path, const Picture& p, const std::vector<std::uint8_t>& palette6) {
  const fs::path temp = path.string() + ".part";
  write_png(temp.string(), p.pixels, p.width, p.height, palette6);
  fs::rename(temp, path);
}

std::vector<std::uint8_t> bytes_of(const ag::assets::Palette& p) { return {p.begin(), p.end()}; }

std::vector<std::uint8_t> to8(const std::vector<std::uint8_t>& palette6) {
  std::vector<std::uint8_t> out(palette6.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = artgen::to8(palette6[i] & 63);
  return out;
}

void run(const fs::path& dir) {
  fs::create_directories(dir);
  const auto flip = bytes_of(ag::assets::palette_flip());
  auto lettering = flip;  // the second picture's palette: the card palette on black
  lettering[0] = lettering[1] = lettering[2] = 0;
  const auto grey = bytes_of(ag::assets::palette_bolts());
  const auto people = conversation_palette();

  struct Small {
    const char* name;
    Picture picture;
    const std::vector<std::uint8_t>& palette;
  };
  const Small small[] = {
      {"flip_picture_a", card_emblem(), flip},
      {"flip_picture_b", card_face(), flip},
      {"sprite_picture", rug_rider(), people},
      {"sidebar_picture", sidebar(), grey},
      {"title_mask", title_mask(), lettering},
  };
  for (const Small& s : small) {
    write_bytes(dir / (std::string(s.name) + ".bin"), s.picture.pixels);
    write_preview(dir / (std::string(s.name) + ".png"), s.picture, s.palette);
  }
  write_bytes(dir / "palette_picture.bin", people);

  // The picture store: two PCX files of fixed lengths.
  const Picture first = conversation();
  const Picture second = farewell();
  const auto first_code = encode_pixels(first.pixels, 320, 200, kFirstFileBytes - kPcxOverhead);
  const auto second_code = encode_pixels(second.pixels, 320, 200, kStoreBytes - kFirstFileBytes - kPcxOverhead);
  std::vector<std::uint8_t> store = pcx_file(first_code, to8(people), 320, 200);
  const auto second_file = pcx_file(second_code, to8(lettering), 320, 200);
  store.insert(store.end(), second_file.begin(), second_file.end());
  if (store.size() != kStoreBytes) throw std::runtime_error("picture store has the wrong size");
  write_bytes(dir / "picture_store.bin", store);
  // The pixels of the two stored pictures as drawn, for checking the code.
  write_bytes(dir / "first_picture.bin", first.pixels);
  write_bytes(dir / "second_picture.bin", second.pixels);
  write_preview(dir / "first_picture.png", first, people);
  write_preview(dir / "second_picture.png", second, lettering);

  std::cout << "first picture: " << minimal_encoded_size(first.pixels, 320, 200) << " of "
            << first_code.size() << " code bytes needed\n"
            << "second picture: " << minimal_encoded_size(second.pixels, 320, 200) << " of "
            << second_code.size() << " code bytes needed\n";
}

}  // namespace
}  // namespace artgen

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "afterglow_artgen: usage: afterglow_artgen OUTPUT_DIR\n";
    return 2;
  }
  try {
    artgen::run(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "afterglow_artgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
