#pragma once
// PNG files for the window's screenshots: a true-colour picture and an
// indexed one with its palette. Files appear complete or not at all, and an
// existing file is never replaced.
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/types.h"

namespace ag {

// 8-bit RGB from 0xRRGGBB pixels, rows top to bottom.
std::vector<u8> encode_png_rgb(int w, int h, std::span<const u32> pixels, std::string& error);
// 8-bit palette indices with a 256-entry palette of 0xRRGGBB.
std::vector<u8> encode_png_indexed(int w, int h, std::span<const u8> indices, std::span<const u32, 256> palette,
                                   std::string& error);

// Writes `data` as `path` only if no file of that name exists, atomically
// (a temporary file linked into place). Returns false with `exists` set when
// the name is taken, or with `error` set when writing failed.
bool write_new_file(const std::string& path, std::span<const u8> data, bool& exists, std::string& error);

struct ScreenshotPaths {
  std::string picture;  // the 4:3 picture as shown
  std::string raw;      // the 320 x 200 indexed frame
};

// Writes both images into `dir` as afterglow-YYYYMMDD-HHMMSS.png and
// afterglow-YYYYMMDD-HHMMSS-raw.png (local time `when`); when either name is
// taken, -2, -3, ... is added after the time for both. Returns the paths, or
// nothing with `error` set.
std::optional<ScreenshotPaths> save_screenshot_pair(const std::string& dir, std::time_t when,
                                                    std::span<const u8> picture_png, std::span<const u8> raw_png,
                                                    std::string& error);

}  // namespace ag
