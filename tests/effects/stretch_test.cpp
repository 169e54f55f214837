/*
 * Runs stretch_scanlines on a simulated Display and checks its writes to the CRTC register through
 * a CrtcRecorder. One table varies the register's earlier value and pins the values written; the
 * other varies the starting cycle and pins when each write lands.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effects/effects.h"
#include "effects_fixture.h"

namespace ag {
namespace {

using effects_test::CrtcRecorder;

constexpr u64 kRefresh = Display::kCyclesPerRefresh;

struct RegisterCase {
  const char* what;
  u8 before;
  u8 carried;  // added to every value written
};

const RegisterCase kRegisters[] = {
    {"mode 13h value: bit 6 set, bit 7 clear", Display::kNormalCrtc9, 0x00},
    {"bit 7 set", 0x81, 0x80},
    {"every bit set: only bit 7 carried", 0xFF, 0x80},
    {"bits 5 and 6 set, bit 7 clear", 0x7F, 0x00},
};

TEST(StretchScanlines, WritesTwoToThirtyTwoWithBit7Carried) {
  for (const auto& c : kRegisters) {
    Display display;
    display.set_graphics_mode();
    display.write_crtc9(c.before);
    // The recorder is attached after the set-up write, so its list holds just the 31 values of the
    // routine.
    CrtcRecorder rec(display);
    stretch_scanlines(display);
    std::vector<int> want;
    for (int v = 2; v <= 32; ++v) want.push_back(c.carried + v);
    std::vector<int> got;
    for (const auto& w : rec.writes) got.push_back(w.value);
    EXPECT_EQ(got, want) << c.what;
    // With 0x81 before, the last value is 0x80 + 32 = 0xA0: bit 7 kept, the low five bits back to
    // 0.
    EXPECT_EQ(display.crtc9(), c.carried + 32) << c.what << ": field 0, bit 5 set";
    EXPECT_EQ(rec.other_changes, 0) << c.what << ": nothing but the register changes";
  }
}

struct TimingCase {
  const char* what;
  u64 start;            // cycles when the call begins
  u64 first_write_at;   // cycles of the first write
};

const TimingCase kTimings[] = {
    {"at the very start of a retrace", 5 * kRefresh, 6 * kRefresh},
    {"inside a retrace", 5 * kRefresh + Display::kRetraceCycles - 1, 6 * kRefresh},
    {"between retraces", 5 * kRefresh + kRefresh / 2, 6 * kRefresh},
    {"just before a retrace", 6 * kRefresh - 1, 6 * kRefresh},
};

TEST(StretchScanlines, OneWritePerRefreshFromTheNextRetrace) {
  for (const auto& c : kTimings) {
    Display display;
    display.set_graphics_mode();
    display.advance(c.start);
    ASSERT_EQ(display.cycles(), c.start);
    CrtcRecorder rec(display);
    stretch_scanlines(display);
    ASSERT_EQ(rec.writes.size(), 31u) << c.what;
    for (std::size_t i = 0; i < rec.writes.size(); ++i)
      EXPECT_EQ(rec.writes[i].cycles, c.first_write_at + i * kRefresh) << c.what << ": write " << i;
    // Write 30 is the last: starting at refresh 6, the call must return within refresh 36.
    EXPECT_EQ(display.refresh(), c.first_write_at / kRefresh + 30) << c.what;
  }
}

}  // namespace
}  // namespace ag
