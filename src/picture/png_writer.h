#pragma once
// PNG pictures through libpng, 8 bits a sample: true colour from 0xRRGGBB
// pixels, or palette indices with a 256-entry palette of 0xRRGGBB. They are
// made in memory (the window's screenshots, --dump's previews: written as
// whole files afterwards) or streamed into a file (the recorder's frames,
// written into its staging directory). Errors come back as one line.
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/types.h"

namespace ag {

// How hard zlib works: Small is its default; Fast gives up a few per cent of
// size for speed, for pictures written by the thousand.
enum class PngCompression { Small, Fast };

// The pictures, `w` x `h` pixels with rows packed top to bottom. A size that
// is not positive or that the pixels do not fill is refused.
std::vector<u8> encode_png_rgb(int w, int h, std::span<const u32> pixels, std::string& error,
                               PngCompression compression = PngCompression::Small);
std::vector<u8> encode_png_indexed(int w, int h, std::span<const u8> indices, std::span<const u32, 256> palette,
                                   std::string& error, PngCompression compression = PngCompression::Small);

// The same pictures streamed into `path`, which is created or replaced. On
// failure nothing is left under that name.
bool write_png_rgb(const std::string& path, int w, int h, std::span<const u32> pixels, std::string& error,
                   PngCompression compression = PngCompression::Small);
bool write_png_indexed(const std::string& path, int w, int h, std::span<const u8> indices,
                       std::span<const u32, 256> palette, std::string& error,
                       PngCompression compression = PngCompression::Small);

struct ScreenshotPaths {
  std::string picture;  // the 4:3 picture as shown
  std::string raw;      // the 320 x 200 indexed frame
};

// Writes both images into `dir`, each atomically and never over a file
// that exists, as afterglow-YYYYMMDD-HHMMSS.png and
// afterglow-YYYYMMDD-HHMMSS-raw.png (local time `when`); when either name is
// taken, -2, -3, ... is added after the time for both. Returns the paths, or
// nothing with `error` set.
std::optional<ScreenshotPaths> save_screenshot_pair(const std::string& dir, std::time_t when,
                                                    std::span<const u8> picture_png, std::span<const u8> raw_png,
                                                    std::string& error);

}  // namespace ag
