/*
 * Exercises the display model: pages, presenting, the palette registers, virtual time, keys and
 * the conversion to scan lines. Pictures are drawn into a page, handed over with a present call
 * and read back through screen(), while palette bytes are read back through dac(). Time is counted
 * in cycles and moves only through calls on the display, so the expected refresh numbers are
 * exact. Observers record changes or supply keys from inside those calls.
 */
#include "display/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ag {
namespace {

std::array<u8, 3> entry(const Display& d, int e) {
  return {d.dac()[3 * e], d.dac()[3 * e + 1], d.dac()[3 * e + 2]};
}

TEST(Page, OffsetsWrapModulo65536) {
  Page p;
  p[static_cast<u16>(65536 + 5)] = 7;
  EXPECT_EQ(p[5], 7);
  p[static_cast<u16>(-1)] = 9;
  EXPECT_EQ(p[65535], 9);
}

TEST(Page, ClearAndCopyLeaveTheTailAlone) {
  Page a, b;
  // The counter is wider than the u16 index because a u16 could never reach 65536 and end the
  // loop. The pattern leaves 1 at offset 64000 (64000 * 7 + 1 = 448001, modulo 256), so a clear
  // that ran into the tail would show.
  for (u32 o = 0; o < kPageBytes; ++o) {
    a[static_cast<u16>(o)] = static_cast<u8>(o * 7 + 1);
    b[static_cast<u16>(o)] = 0xEE;
  }
  copy_visible(a, b);
  EXPECT_EQ(b[0], a[0]);
  EXPECT_EQ(b[63999], a[63999]);
  EXPECT_EQ(b[64000], 0xEE);
  EXPECT_EQ(b[65535], 0xEE);
  const u8 tail_before = a[64000];
  a.clear_visible();
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[63999], 0);
  EXPECT_EQ(a[64000], tail_before);
}

TEST(Display, PresentCopiesTheVisibleRowsOnly) {
  Display d;
  Page back;
  back[0] = 1;
  back[63999] = 2;
  back[64000] = 3;
  d.present(back);
  EXPECT_EQ(d.screen()[0], 1);
  EXPECT_EQ(d.screen()[63999], 2);
}

// Counts what the display reports.
struct CountingObserver : DisplayObserver {
  std::vector<DisplayObserver::Change> changes;
  void display_changed(Change c) override { changes.push_back(c); }
};

TEST(Display, PresentAndClearLeavesWhatPresentThenClearLeaves) {
  // Frames of different pictures and tails, paced, then a stopped display
  // (which shows nothing new, while the page is still cleared).
  Display plain, traded;
  CountingObserver seen_plain, seen_traded;
  plain.set_observer(&seen_plain);
  traded.set_observer(&seen_traded);
  plain.set_present_hold(Display::kCyclesPerRefresh);
  traded.set_present_hold(Display::kCyclesPerRefresh);
  Page back_plain, back_traded;
  for (int frame = 0; frame < 4; ++frame) {
    if (frame == 3) {
      plain.stop();
      traded.stop();
    }
    // A stride of 97 marks both the visible part and the tail; offset 64020, for instance, lies
    // past the last visible pixel. The tail must come through the exchange with the same bytes as
    // through a plain present.
    for (u32 o = 0; o < kPageBytes; o += 97) {
      back_plain[static_cast<u16>(o)] = static_cast<u8>(o + frame);
      back_traded[static_cast<u16>(o)] = static_cast<u8>(o + frame);
    }
    plain.present(back_plain);
    back_plain.clear_visible();
    traded.present_and_clear(back_traded);
    ASSERT_TRUE(std::equal(traded.screen().begin(), traded.screen().end(), plain.screen().begin())) << frame;
    ASSERT_EQ(back_traded.bytes(), back_plain.bytes()) << frame;
    EXPECT_EQ(traded.cycles(), plain.cycles()) << frame;
  }
  EXPECT_EQ(seen_traded.changes, seen_plain.changes);
  // One change is reported for each of frames 0 to 2. The stopped display reports nothing for
  // frame 3 and keeps showing frame 2, hence the 97 + 2 expected at pixel 97.
  EXPECT_EQ(seen_traded.changes.size(), 3u);
  EXPECT_EQ(plain.screen()[97], static_cast<u8>(97 + 2));
}

TEST(Display, CopiesKeepTheirOwnBytes) {
  // The screen's bytes trade places with a page's; a copy of the display
  // or of a page must not follow them.
  Display d;
  Page back;
  back[5] = 1;
  d.present_and_clear(back);
  const Display copy = d;
  const Page page_copy = back;
  // Writing and presenting again after both copies exist would alter them if they still shared
  // bytes with the display or the page.
  back[5] = 2;
  d.present_and_clear(back);
  EXPECT_EQ(copy.screen()[5], 1);
  EXPECT_EQ(d.screen()[5], 2);
  back[7] = 3;
  EXPECT_EQ(page_copy[7], 0);
}

TEST(Display, PaletteKeepsSixBitsAndHoldsRedGreenUntilBlue) {
  Display d;
  // Only the low six bits count: 255 becomes 63, 64 becomes 0 and 63 stays. The five bytes
  // complete entry 0 and leave entry 1 without its blue.
  std::vector<u8> bytes = {255, 64, 63, 10, 20};
  d.write_palette(0, bytes);
  EXPECT_EQ(entry(d, 0), (std::array<u8, 3>{63, 0, 63}));
  // Entry 1 has only red and green so far: not yet in force.
  EXPECT_EQ(entry(d, 1), (std::array<u8, 3>{0, 0, 0}));
  EXPECT_EQ(d.write_entry(), 1);
  EXPECT_EQ(d.write_component(), 2);
  // A new write_palette resets the position; the held bytes are dropped.
  d.write_palette(1, std::vector<u8>{1, 2, 3});
  EXPECT_EQ(entry(d, 1), (std::array<u8, 3>{1, 2, 3}));
}

TEST(Display, WritePaletteOfThreeZerosChangesEntryZeroOnly) {
  Display d;
  std::array<u8, 768> all{};
  all.fill(40);
  d.set_palette(all);
  d.write_palette(0, std::vector<u8>{0, 0, 0});
  EXPECT_EQ(entry(d, 0), (std::array<u8, 3>{0, 0, 0}));
  EXPECT_EQ(entry(d, 1), (std::array<u8, 3>{40, 40, 40}));
}

TEST(Display, PaletteWritePositionWrapsFromEntry255ToEntry0) {
  Display d;
  d.write_palette(255, std::vector<u8>{5, 6, 7, 8, 9, 10});
  EXPECT_EQ(entry(d, 255), (std::array<u8, 3>{5, 6, 7}));
  EXPECT_EQ(entry(d, 0), (std::array<u8, 3>{8, 9, 10}));
}

TEST(Display, MorphChangesEntryEAtStep3ePlus3) {
  Display d;
  std::array<u8, 768> target{};
  target.fill(50);
  // Observe the DAC after each refresh by watching palette changes.
  struct Watch : DisplayObserver {
    Display* d = nullptr;
    std::vector<std::pair<u64, int>> changes;  // refresh, entry
    void display_changed(Change c) override {
      // The write position has already moved on when the change is reported, so the changed entry
      // is the one before it; position 0 means entry 255 was just completed.
      if (c == Change::Palette) changes.push_back({d->refresh(), d->write_entry() == 0 ? 255 : d->write_entry() - 1});
    }
  } watch;
  watch.d = &d;
  d.set_observer(&watch);
  const u64 start = d.refresh();
  d.morph_palette(target);
  ASSERT_EQ(watch.changes.size(), 256u);
  for (int e = 0; e < 256; ++e) {
    // Each component takes one refresh and an entry takes effect with its blue, the third: entry 0
    // changes at refresh 3 and entry 255 at 768.
    EXPECT_EQ(watch.changes[static_cast<std::size_t>(e)].first - start, static_cast<u64>(3 * e + 3)) << e;
    EXPECT_EQ(watch.changes[static_cast<std::size_t>(e)].second, e);
  }
  EXPECT_EQ(d.refresh() - start, 768u);
  // The observer is destroyed before the display, being declared after it, so it is detached
  // first.
  d.set_observer(nullptr);
}

// A wait that begins inside a retrace lets that one pass and stops at the start of the next. Waits
// begun at time 0, just after refresh 1 and halfway through the following picture therefore end at
// 1, 2 and 3 refreshes.
TEST(Display, WaitRetraceIsTwoPhaseAndExactlyOneRefreshApart) {
  Display d;
  ASSERT_TRUE(d.in_retrace());  // time 0 is the start of a retrace
  d.wait_retrace();
  EXPECT_EQ(d.cycles(), Display::kCyclesPerRefresh);  // not at once
  d.advance(Display::kRetraceCycles / 2);            // still inside this retrace
  d.wait_retrace();
  EXPECT_EQ(d.cycles(), 2 * Display::kCyclesPerRefresh);
  d.advance(Display::kCyclesPerRefresh / 2);  // mid-picture
  d.wait_retrace();
  EXPECT_EQ(d.cycles(), 3 * Display::kCyclesPerRefresh);
  // 70.086 Hz: 25.175 MHz / (800 x 449).
  EXPECT_NEAR(static_cast<double>(Display::kDotClock) / Display::kCyclesPerRefresh, 70.086, 0.001);
}

TEST(Display, GraphicsModeClearsScreenPaletteAndRegister9) {
  Display d;
  Page back;
  back[100] = 9;
  d.present(back);
  std::array<u8, 768> p{};
  p.fill(33);
  d.set_palette(p);
  d.write_crtc9(0x9F);
  d.set_graphics_mode();
  EXPECT_EQ(d.mode(), Display::Mode::Graphics);
  EXPECT_EQ(d.screen()[100], 0);
  EXPECT_EQ(entry(d, 7), (std::array<u8, 3>{0, 0, 0}));
  EXPECT_EQ(d.crtc9(), Display::kNormalCrtc9);
  EXPECT_EQ(lines_per_row(d.crtc9()), 2);
  d.set_text_mode();
  EXPECT_EQ(d.mode(), Display::Mode::Text);
}

TEST(Display, ClearScreenRowsTouchesOnlyThoseRows) {
  Display d;
  Page back;
  back.bytes().fill(5);
  d.present(back);
  // Thirteen rows of 320 pixels are 4160 bytes, so offset 4159 is the last one cleared.
  d.clear_screen_rows(13);
  EXPECT_EQ(d.screen()[4159], 0);
  EXPECT_EQ(d.screen()[4160], 5);
}

struct EscCase {
  const char* name;
  std::vector<u8> events;
  bool seen;
};

// The poll looks at the latest scan code, not at which keys are down. A release code is the press
// code plus 0x80, so 0x9E, the release of 0x1E, hides an Esc that is still held.
class EscapePoll : public ::testing::TestWithParam<EscCase> {};

TEST_P(EscapePoll, SeesOnlyTheMostRecentEvent) {
  Display d;
  for (u8 e : GetParam().events) d.key_event(e);
  EXPECT_EQ(d.escape_down(), GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(Keys, EscapePoll,
                         ::testing::Values(EscCase{"held", {0x01}, true}, EscCase{"released", {0x01, 0x81}, false},
                                           EscCase{"other_key_after", {0x01, 0x1E}, false},
                                           EscCase{"other_release_after", {0x1E, 0x01, 0x9E}, false},
                                           EscCase{"nothing", {}, false},
                                           EscCase{"pressed_again", {0x01, 0x81, 0x01}, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Display, KeyQueueFillsWithPressesAndPollTakesNothing) {
  Display d;
  d.key_event(0x01);
  d.key_event(0x81);
  d.key_event(0x39);
  EXPECT_EQ(d.queued_keys(), 2u);  // releases do not queue
  // Esc is still waiting in the queue, but the latest event is 0x39, so the poll answers no. Queue
  // and poll keep separate state.
  EXPECT_FALSE(d.escape_down());
  EXPECT_EQ(d.queued_keys(), 2u);
  d.wait_key();  // takes the Esc at once
  EXPECT_EQ(d.queued_keys(), 1u);
}

TEST(Display, ModifierKeysChangeTheStateButQueueNothing) {
  Display d;
  for (u8 m : {0x1D, 0x2A, 0x36, 0x38, 0x3A}) d.key_event(m);
  EXPECT_EQ(d.queued_keys(), 0u);
  EXPECT_EQ(d.last_scan_code(), 0x3A);
  d.key_event(0x01);
  d.key_event(0x2A);  // Shift pressed after Esc hides the Esc from a poll
  EXPECT_FALSE(d.escape_down());
  EXPECT_EQ(d.queued_keys(), 1u);
}

TEST(Display, WaitKeyAsksThePlatformOnlyWhenTheQueueIsEmpty) {
  struct Platform : DisplayObserver {
    Display* d = nullptr;
    int asked = 0;
    // The key arrives from inside the callback, so wait_key has to look at the queue again
    // afterwards. It must also take that key, which is why the queue ends empty.
    void wait_for_key() override {
      ++asked;
      d->key_event(0x1C);
    }
  } platform;
  Display d;
  platform.d = &d;
  d.set_observer(&platform);
  d.key_event(0x01);
  d.wait_key();
  EXPECT_EQ(platform.asked, 0);
  d.wait_key();
  EXPECT_EQ(platform.asked, 1);
  EXPECT_EQ(d.queued_keys(), 0u);
  d.set_observer(nullptr);
}

TEST(Display, PresentHoldPacesVirtualTimeWithoutChangingThePicture) {
  Display d;
  d.set_present_hold(2 * Display::kCyclesPerRefresh);
  Page back;
  std::vector<u64> at;
  for (int i = 0; i < 3; ++i) {
    back[0] = static_cast<u8>(i);
    d.present(back);
    at.push_back(d.refresh());
  }
  EXPECT_EQ(at, (std::vector<u64>{0, 2, 4}));
  // Time that already passed (a morph) counts towards the hold.
  for (int i = 0; i < 5; ++i) d.wait_retrace();
  // The last present was at refresh 4 and its hold ended at 6. Five waits have already brought
  // time to 9, so this present adds no delay.
  d.present(back);
  EXPECT_EQ(d.refresh(), 9u);
  EXPECT_EQ(d.screen()[0], 2);
}

TEST(Display, APresentedPictureIsHeldBeforeAnyOtherVisibleChange) {
  Display d;
  d.set_graphics_mode();
  d.set_present_hold(2 * Display::kCyclesPerRefresh);
  Page back;
  d.present(back);
  const u64 t = d.refresh();
  // The first visible change after a present waits out the hold, here two refreshes. The next
  // present then finds the hold already spent and goes through at t + 2, and so the following
  // waits end at t + 4 and t + 6.
  d.clear_screen_rows(13);
  EXPECT_EQ(d.refresh(), t + 2);
  d.present(back);
  std::array<u8, 768> pal{};
  d.set_palette(pal);
  EXPECT_EQ(d.refresh(), t + 4);
  d.present(back);
  d.set_text_mode();
  EXPECT_EQ(d.refresh(), t + 6);
  // Unpaced, nothing waits.
  Display u;
  u.present(back);
  u.clear_screen_rows(1);
  u.set_palette(pal);
  EXPECT_EQ(u.cycles(), 0u);
}

struct StretchRow {
  u8 crtc9;
  int lines;
};

TEST(Scanlines, EachRowTakesFieldPlusOneLinesFromTheTop) {
  Display d;
  d.set_graphics_mode();
  Page back;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) back[static_cast<u16>(y * 320 + x)] = static_cast<u8>(y);
  d.present(back);
  std::array<u8, 768> pal{};
  for (int e = 0; e < 256; ++e) pal[3 * e] = static_cast<u8>(e & 63);  // red = entry mod 64
  d.set_palette(pal);
  std::vector<u32> image(320 * kScanLines);
  // The low five bits plus one give the lines per row, and bit 7 doubles that: 0x81 gives (1 + 1)
  // * 2 = 4. Bits 5 and 6 have no effect, as 0x20 and 0x41 show.
  for (StretchRow c : {StretchRow{0x41, 2}, StretchRow{0x02, 3}, StretchRow{0x1F, 32}, StretchRow{0x20, 1},
                       StretchRow{0x81, 4}}) {
    d.write_crtc9(c.crtc9);
    render_scanlines(d, std::span<u32, 320 * kScanLines>(image.data(), image.size()));
    for (int line = 0; line < kScanLines; ++line) {
      int row = line / c.lines;
      u32 expected = 0;
      if (row < 200) {
        u32 v = static_cast<u32>(row & 63);
        expected = ((v << 2) | (v >> 4)) << 16;
      }
      ASSERT_EQ(image[static_cast<std::size_t>(line) * 320 + 17], expected) << "crtc9=" << int(c.crtc9) << " line " << line;
    }
  }
}

TEST(Scanlines, SixBitComponentsExpandToEightBits) {
  Display d;
  d.set_graphics_mode();
  std::array<u8, 768> pal{};
  pal[0] = 63;
  pal[1] = 32;
  pal[2] = 1;
  d.set_palette(pal);
  // Red 63 becomes 0xFF, green 32 becomes 128 + 2 = 0x82 and blue 1 becomes 4, packed with red
  // highest.
  EXPECT_EQ(rgb_palette(d)[0], 0xFF8204u);
}

}  // namespace
}  // namespace ag
