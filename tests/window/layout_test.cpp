// The window's size, how it samples the scan-line image, and which set-1
// codes its keys send. (Where the picture goes: tests/picture/layout_test.cpp.)
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "display/display.h"
#include "app/keys.h"
#include "window/keys.h"
#include "window/layout.h"

namespace ag {
namespace {

TEST(WindowLayout, WindowSizeFollowsScale) {
  EXPECT_EQ(window_size(0).w, 960);
  EXPECT_EQ(window_size(0).h, 720);
  EXPECT_EQ(window_size(2).w, 640);
  EXPECT_EQ(window_size(2).h, 480);
  EXPECT_EQ(window_size(5).w, 1600);
  EXPECT_EQ(window_size(5).h, 1200);
}

TEST(WindowLayout, ScaledPictureSamplesTheScanLineUnderEachPixel) {
  std::vector<u32> lines(static_cast<std::size_t>(kWidth) * kScanLines);
  for (int y = 0; y < kScanLines; ++y)
    for (int x = 0; x < kWidth; ++x) lines[static_cast<std::size_t>(y * kWidth + x)] = static_cast<u32>(y << 12 | x);
  std::vector<u32> out;
  scale_scanlines(lines, 960, 720, out);
  ASSERT_EQ(out.size(), 960u * 720u);
  auto at = [&](int x, int y) { return out[static_cast<std::size_t>(y * 960 + x)]; };
  EXPECT_EQ(at(0, 0), 0u);
  EXPECT_EQ(at(959, 719), static_cast<u32>(399 << 12 | 319));
  EXPECT_EQ(at(3, 0), 1u);    // three window columns per pixel
  EXPECT_EQ(at(2, 0), 0u);
  EXPECT_EQ(at(0, 9), static_cast<u32>(5 << 12));  // 1.8 window rows per scan line
  // Every scan line and column is represented.
  std::set<u32> rows, cols;
  for (int y = 0; y < 720; ++y) rows.insert(at(0, y) >> 12);
  for (int x = 0; x < 960; ++x) cols.insert(at(x, 0) & 0xFFF);
  EXPECT_EQ(rows.size(), 400u);
  EXPECT_EQ(cols.size(), 320u);
}

TEST(WindowKeys, LettersDigitsAndNamedKeysAgreeWithTheScriptedKeyNames) {
  // Two independent tables of the same keyboard: the window's and --keys'.
  std::map<std::string, SDL_Scancode> names = {{"esc", SDL_SCANCODE_ESCAPE},
                                               {"space", SDL_SCANCODE_SPACE},
                                               {"enter", SDL_SCANCODE_RETURN}};
  for (char c = 'a'; c <= 'z'; ++c)
    names[std::string(1, c)] = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a'));
  for (char c = '1'; c <= '9'; ++c)
    names[std::string(1, c)] = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'));
  names["0"] = SDL_SCANCODE_0;
  for (const auto& [name, sc] : names) {
    auto want = scan_code_of(name);
    ASSERT_TRUE(want.has_value()) << name;
    EXPECT_EQ(set1_make_code(sc), want) << name;
  }
  EXPECT_EQ(set1_make_code(SDL_SCANCODE_ESCAPE), Display::kEscape);
}

TEST(WindowKeys, MainBlockKeysHaveDistinctMakeCodes) {
  std::map<u8, int> seen;
  for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_F12; ++sc) {
    // The ISO key beside Enter is the US backslash key moved: same code.
    if (sc == SDL_SCANCODE_NONUSHASH) continue;
    if (auto code = set1_make_code(static_cast<SDL_Scancode>(sc))) {
      EXPECT_EQ(*code & 0x80, 0) << "scancode " << sc;  // a make code, never a release
      EXPECT_EQ(seen.count(*code), 0u) << "scancode " << sc << " repeats code " << int(*code);
      seen[*code] = sc;
    }
  }
  EXPECT_EQ(set1_make_code(SDL_SCANCODE_F1), 0x3B);
  EXPECT_EQ(set1_make_code(SDL_SCANCODE_F10), 0x44);
  EXPECT_EQ(set1_make_code(SDL_SCANCODE_F11), 0x57);
  EXPECT_EQ(set1_make_code(SDL_SCANCODE_F12), 0x58);
  // The E0 keys give the code after the prefix.
  EXPECT_EQ(set1_make_code(SDL_SCANCODE_UP), 0x48);
  EXPECT_EQ(set1_make_code(SDL_SCANCODE_RCTRL), 0x1D);
  EXPECT_FALSE(set1_make_code(SDL_SCANCODE_UNKNOWN).has_value());
}

}  // namespace
}  // namespace ag
