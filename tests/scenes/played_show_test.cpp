// End states of each scene as the real show leaves them, and the Esc cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/assets.h"
#include "data/picture.h"
#include "driver/show.h"
#include "effects/effects.h"

namespace ag {
namespace {

// Snapshots the machine when each scene begins (the previous one's end
// state) and when the show ends, and counts presents per scene.
struct Observer : Host {
  // Not owned. It must be set before the show runs, because the callbacks below read the machine,
  // the display and the data block through it.
  Show* show = nullptr;
  SceneId current = SceneId::Bolts;
  std::map<int, Machine> end_of;  // scene index -> machine at its end
  std::array<int, kSceneCount> presents{};
  std::array<u64, kSceneCount> begin_refresh{};
  // The gap between this and begin_refresh is the time a scene spends before its first present,
  // such as the Terrain morph.
  std::array<u64, kSceneCount> first_present_refresh{};
  // Used as an optional value: empty means the Spiral scene has not been polled yet, and one
  // element is the stroke as x1, y1, x2, y2.
  std::vector<std::array<i16, 4>> spiral_first_stroke;
  // The two hooks let a test press keys at a chosen moment; left empty, they are skipped.
  std::function<void(Display&, unsigned)> on_poll;
  std::function<void(Display&, SceneId)> on_scene;

  void scene_begins(SceneId s) override {
    // Bolts opens the show and has no scene before it; without the test its index would give a
    // snapshot under key -1.
    if (s != SceneId::Bolts) end_of[static_cast<int>(s) - 1] = show->machine();
    current = s;
    begin_refresh[static_cast<std::size_t>(s)] = show->display().refresh();
    if (on_scene) on_scene(show->display(), s);
  }
  void shown(const Display& d, DisplayObserver::Change c) override {
    if (c != DisplayObserver::Change::Present) return;
    auto i = static_cast<std::size_t>(current);
    // The count is still 0 at a scene's first present, so the refresh number is stored once and
    // later presents leave it alone.
    if (presents[i]++ == 0) first_present_refresh[i] = d.refresh();
  }
  void before_poll(Display& d, unsigned poll) override {
    // Taken at the first Spiral poll, when the data block still holds the opening stroke; later
    // strokes overwrite those four values.
    if (current == SceneId::Spiral && spiral_first_stroke.empty()) {
      const DataBlock& db = show->db();
      spiral_first_stroke.push_back({db.x1(), db.y1(), db.x2(), db.y2()});
    }
    if (on_poll) on_poll(d, poll);
  }
  // No scene begins after the last one, so its end state has to be taken here.
  void show_ended(const Display&) override { end_of[kSceneCount - 1] = show->machine(); }
};

struct Played {
  // Declared before show so that it is destroyed after it: the Show is constructed on this host.
  Observer obs;
  std::unique_ptr<Show> show;
  std::vector<std::string> trace;
  int exit_code = -1;
};

// Plays a show to its end and returns all that was observed. The result lives on the heap because
// the Show is given its observer and the trace callback keeps a pointer to the trace; moving the
// unique_ptr leaves those addresses unchanged. The setup function runs after the observer is
// linked to the show and before the first scene, so hooks it installs see the show from the start.
std::unique_ptr<Played> play(std::function<void(Observer&)> setup = {}) {
  auto p = std::make_unique<Played>();
  p->show = std::make_unique<Show>(p->obs, [t = &p->trace](std::string_view l) { t->emplace_back(l); });
  p->obs.show = p->show.get();
  if (setup) setup(p->obs);
  p->exit_code = p->show->run();
  return p;
}

// Compares just the visible bytes. A page goes on past them, and what lies there, such as the tail
// Bolts leaves at 64000, does not count.
bool visible_equal(const Page& page, std::span<const u8, kVisibleBytes> screen) {
  return std::equal(screen.begin(), screen.end(), page.data());
}

bool all_zero(const u8* p, std::size_t n) {
  return std::all_of(p, p + n, [](u8 v) { return v == 0; });
}

// The palette as the display reports it: the low six bits of each stored byte, so a stored 200
// reads back as 8. The input must hold at least 768 bytes.
std::array<u8, 768> shown_as(std::span<const u8> stored) {
  std::array<u8, 768> p{};
  for (std::size_t i = 0; i < 768; ++i) p[i] = stored[i] & 63;
  return p;
}

class PlayedShow : public ::testing::Test {
 protected:
  // One full show is played for the suite and shared, so the tests must treat it as read-only.
  // Ownership passes to the raw static pointer and ends in TearDownTestSuite.
  static void SetUpTestSuite() { full_ = play().release(); }
  static void TearDownTestSuite() {
    delete full_;
    full_ = nullptr;
  }
  // A scene that never ended has no entry, and at() then throws instead of inventing an empty
  // machine.
  static const Machine& end_of(SceneId s) { return full_->obs.end_of.at(static_cast<int>(s)); }
  static int presents(SceneId s) { return full_->obs.presents[static_cast<std::size_t>(s)]; }
  static Played* full_;
};
Played* PlayedShow::full_ = nullptr;

TEST_F(PlayedShow, PlaysAllSevenScenesWith1250PresentsAndExitsZero) {
  EXPECT_EQ(full_->exit_code, 0);
  EXPECT_EQ(full_->show->presents(), 1250u);
  // In scene order; the seven counts add up to 1250.
  const std::array<int, kSceneCount> expected = {100, 160, 130, 124, 500, 36, 200};
  for (int s = 0; s < kSceneCount; ++s) EXPECT_EQ(full_->obs.presents[static_cast<std::size_t>(s)], expected[static_cast<std::size_t>(s)]) << s;
  int scene_ends = 0;
  // rfind with position 0 can match only at the start of the line, so this is a prefix test whose
  // result is added as 0 or 1.
  for (const auto& l : full_->trace) scene_ends += l.rfind("scene-end ", 0) == 0;
  EXPECT_EQ(scene_ends, 7);
  // Polls exceed presents by 200: CardFlip presents 124 frames without polling, and Spiral polls
  // 360 times for 36 presents, so 1250 - 124 + 324 = 1450.
  EXPECT_EQ(full_->trace.back().rfind("end polls=1450 presents=1250 ", 0), 0u) << full_->trace.back();
  EXPECT_EQ(full_->show->display().mode(), Display::Mode::Text);
}

TEST_F(PlayedShow, BoltsLeavesItsLastFrameShownAndTheTailHot) {
  const Machine& m = end_of(SceneId::Bolts);
  EXPECT_TRUE(visible_equal(m.back, m.display.screen()));
  EXPECT_TRUE(all_zero(m.work.data(), kVisibleBytes));
  EXPECT_EQ(m.db.heat_start(), 0);
  EXPECT_EQ(m.db.work_count(), 0);
  EXPECT_EQ(m.db.frame_counter(), 0);
  // These are the 320 bytes just past the visible 64000, which comparing with the screen would not
  // cover.
  for (u32 o = 64000; o < 64320; ++o) EXPECT_EQ(m.back[static_cast<u16>(o)], 200) << o;
  EXPECT_EQ(m.display.dac(), shown_as(assets::palette_bolts()));
  // Row 199 is black; row 0 holds only the title's colour 30 over black.
  EXPECT_TRUE(all_zero(m.back.data() + 63680, 320));
  EXPECT_TRUE(std::all_of(m.back.data(), m.back.data() + 320, [](u8 v) { return v == 0 || v == 30; }));
  EXPECT_NE(std::count(m.back.data(), m.back.data() + kVisibleBytes, u8{30}), 0);
}

TEST_F(PlayedShow, TerrainMorphsFor768RefreshesAndLeavesItsBandAndAngles) {
  const auto t = static_cast<std::size_t>(SceneId::Terrain);
  EXPECT_EQ(full_->obs.first_present_refresh[t] - full_->obs.begin_refresh[t], 768u);
  const Machine& m = end_of(SceneId::Terrain);
  EXPECT_EQ(m.db.angle_a(), 200);
  EXPECT_EQ(m.db.angle_b(), 159);
  EXPECT_EQ(m.db.angle_c(), 0);
  EXPECT_EQ(m.db.heat_start(), 7680);
  EXPECT_EQ(m.db.band_offset(), -320);
  EXPECT_EQ(m.db.draw_colour(), 254);
  EXPECT_EQ(m.db.work_count(), 0);
  EXPECT_EQ(m.db.frame_counter(), 0);
  EXPECT_TRUE(all_zero(m.work.data(), kVisibleBytes));
  EXPECT_EQ(m.display.dac(), shown_as(assets::palette_terrain()));
  // The last composed frame is never shown.
  EXPECT_FALSE(visible_equal(m.back, m.display.screen()));
  // Every height has been replaced by a multiple of 32 from 0 to 224.
  for (int v = 0; v < 225; ++v) {
    // Vertex records are 6 bytes long and the height is the signed word at byte 4, so vertex 2 has
    // its height at table offset 16.
    i16 z = m.db.i16_at(static_cast<u16>(at::vertex_table + 6 * v + 4));
    EXPECT_TRUE(z >= 0 && z <= 224 && z % 32 == 0) << v << ": " << z;
  }
}

TEST_F(PlayedShow, GlobeLeavesItsScannerOffsetAnglesAndClearedPages) {
  const Machine& m = end_of(SceneId::Globe);
  // 41920 does not fit a signed 16-bit value; the cast wraps it to -23616, which is how the field
  // reads.
  EXPECT_EQ(m.db.band_offset(), static_cast<i16>(41920));
  EXPECT_EQ(m.db.angle_a(), 130);
  EXPECT_EQ(m.db.angle_b(), 130);
  EXPECT_EQ(m.db.angle_c(), 130);
  EXPECT_EQ(m.db.draw_colour(), 120);
  EXPECT_EQ(m.db.work_count(), 0);
  EXPECT_EQ(m.db.fill_mode(), 1);
  EXPECT_EQ(m.db.triangle_count(), 144);
  EXPECT_EQ(m.db.offset_x(), 1600);
  EXPECT_EQ(m.db.offset_y(), 1400);
  EXPECT_EQ(m.db.offset_z(), 4000);
  EXPECT_TRUE(all_zero(m.back.data(), kVisibleBytes));
  EXPECT_TRUE(all_zero(m.work.data(), kVisibleBytes));
  EXPECT_EQ(m.display.dac(), shown_as(assets::palette_globe()));
  // Terrain records beyond the globe's keep what the Terrain scene left.
  const Machine& t = end_of(SceneId::Terrain);
  // Records 74 to 224, bytes 444 up to 1350 of the table, must match the Terrain snapshot.
  EXPECT_TRUE(std::equal(m.db.bytes().begin() + at::vertex_table + 74 * 6, m.db.bytes().begin() + at::vertex_table + 225 * 6,
                         t.db.bytes().begin() + at::vertex_table + 74 * 6));
}

// The squeezed card as flip_frame draws it from the given picture state.
Page card_at(const DataBlock& db, i16 width) {
  // Works on a copy because the width is overwritten, and the snapshot passed in must stay as the
  // scene left it.
  DataBlock copy = db;
  copy.x2() = width;
  Page p;
  Display scratch;
  flip_frame(copy, p, scratch);
  return p;
}

TEST_F(PlayedShow, CardFlipShowsWidth121AndHoldsWidth123) {
  const Machine& m = end_of(SceneId::CardFlip);
  EXPECT_EQ(m.db.x1(), 0);
  EXPECT_EQ(m.db.y1(), 0);
  EXPECT_EQ(m.db.x2(), 125);
  EXPECT_EQ(m.db.y2(), 125);
  EXPECT_EQ(m.db.heat_start(), 16000);
  EXPECT_TRUE(all_zero(m.work.data(), kPageBytes));
  // The page holds one more frame than the screen: width 123 is composed but not shown, 121 is the
  // last one shown, and x2 already stands at 125.
  EXPECT_TRUE(std::equal(m.back.data(), m.back.data() + kVisibleBytes, card_at(m.db, 123).data()));
  const Page shown = card_at(m.db, 121);
  EXPECT_TRUE(visible_equal(shown, m.display.screen()));
  EXPECT_EQ(m.display.dac(), shown_as(assets::palette_flip()));
  // flip_picture_a holds the second picture from now on.
  EXPECT_TRUE(std::equal(m.db.bytes().begin() + at::flip_picture_a, m.db.bytes().begin() + at::flip_picture_a + 12500,
                         m.db.bytes().begin() + at::flip_picture_b));
}

TEST_F(PlayedShow, DriftWandersOneStepPerAxisPerFrameOverTheFirstPicture) {
  const Machine& m = end_of(SceneId::Drift);
  Page picture;
  decode_picture(assets::picture_store().first(assets::kSecondPictureOffset), picture);
  EXPECT_TRUE(std::equal(picture.data(), picture.data() + kVisibleBytes, m.work.data()));
  // The walk starts at (60, 70) and moves each axis by one in either direction for 500 frames.
  // After an even number of unit steps the distance is even and at most 500: 260 steps forward and
  // 240 back give 20.
  const int dx = m.db.x1() - 60, dy = m.db.y1() - 70;
  EXPECT_TRUE(dx % 2 == 0 && dx >= -500 && dx <= 500) << dx;
  EXPECT_TRUE(dy % 2 == 0 && dy >= -500 && dy <= 500) << dy;
  EXPECT_TRUE(visible_equal(m.back, m.display.screen()));
  EXPECT_EQ(m.display.dac(), shown_as(assets::palette_picture()));
  EXPECT_EQ(m.db.frame_counter(), 0);
}

TEST_F(PlayedShow, SpiralEndsOnItsLastStrokeWith36Presents) {
  const Machine& m = end_of(SceneId::Spiral);
  EXPECT_EQ(presents(SceneId::Spiral), 36);
  EXPECT_EQ(m.db.x1(), 190);
  EXPECT_EQ(m.db.y1(), 55);
  EXPECT_EQ(m.db.x2(), 196);
  EXPECT_EQ(m.db.y2(), 47);
  EXPECT_EQ(m.db.saved_angle(), 206);
  EXPECT_EQ(m.db.saved_radius(), 54);
  EXPECT_EQ(m.db.hot_rows_off(), 1);
  EXPECT_EQ(m.db.tick_counter(), 0);
  EXPECT_EQ(m.db.work_count(), 0);
  EXPECT_TRUE(visible_equal(m.back, m.display.screen()));
  EXPECT_EQ(m.display.crtc9(), Display::kNormalCrtc9);
  ASSERT_EQ(full_->obs.spiral_first_stroke.size(), 1u);
  // The opening stroke is vertical, ten pixels long, from (160, 189) to (160, 199).
  EXPECT_EQ(full_->obs.spiral_first_stroke[0], (std::array<i16, 4>{160, 189, 160, 199}));
}

TEST_F(PlayedShow, NoiseRevealUncoversAllRowsUnderTheGreyRamp) {
  const Machine& m = end_of(SceneId::NoiseReveal);
  EXPECT_EQ(presents(SceneId::NoiseReveal), 200);
  EXPECT_EQ(m.db.reveal_row(), 200);
  EXPECT_EQ(m.db.frame_counter(), 0);
  EXPECT_EQ(m.db.heat_start(), 16000);
  EXPECT_TRUE(visible_equal(m.back, m.display.screen()));
  auto expected = shown_as(assets::palette_noise());
  // The first colour is black on the display whatever the stored palette holds there, so its three
  // components are cleared before comparing.
  expected[0] = expected[1] = expected[2] = 0;
  EXPECT_EQ(m.display.dac(), expected);
  // The noise picture: ground bytes are 200 + mean (mod 256), lettering 0.
  Page letters;
  decode_picture(assets::picture_store().subspan(assets::kSecondPictureOffset), letters);
  for (u32 o = 0; o < kVisibleBytes; ++o)
    if (letters[static_cast<u16>(o)] != 0) ASSERT_EQ(m.work[static_cast<u16>(o)], 0) << o;
}

// Esc goes down just before the given poll; expected is the trace line that must result, and
// presents is the total for the shortened show.
struct EscCase {
  unsigned poll;
  const char* expected;
  unsigned presents;
};

class EscapeAt : public ::testing::TestWithParam<EscCase> {};

// The frame being polled still counts. Esc at poll 391, the first of Drift, gives 514 presents
// from the four earlier scenes plus 1. Spiral presents on each tenth poll, so Esc at its ninth
// (899) stays at 1014 and at its tenth (900) reaches 1015.
TEST_P(EscapeAt, EndsAfterThatFrame) {
  const EscCase c = GetParam();
  auto p = play([&](Observer& o) {
    o.on_poll = [&](Display& d, unsigned poll) {
      if (poll == c.poll) d.key_event(Display::kEscape);
    };
  });
  EXPECT_EQ(p->exit_code, 0);
  ASSERT_GE(p->trace.size(), 2u);
  // The closing line comes last, so the escape line is the one before it; the size check above
  // keeps this index from wrapping.
  EXPECT_EQ(p->trace[p->trace.size() - 2], c.expected);
  EXPECT_EQ(p->show->presents(), c.presents);
  EXPECT_EQ(p->show->display().queued_keys(), 0u);  // the final key wait took the Esc
}

// Polls: Bolts 1..100, Terrain 101..260, Globe 261..390, Drift 391..890,
// Spiral 891..1250, NoiseReveal 1251..1450.
INSTANTIATE_TEST_SUITE_P(
    Polls, EscapeAt,
    ::testing::Values(EscCase{1, "escape bolts 1 poll=1", 1}, EscCase{101, "escape terrain 1 poll=101", 101},
                      EscCase{391, "escape drift 1 poll=391", 100 + 160 + 130 + 124 + 1},
                      EscCase{891, "escape spiral 1 poll=891", 1014}, EscCase{899, "escape spiral 9 poll=899", 1014},
                      EscCase{900, "escape spiral 10 poll=900", 1015},
                      EscCase{1250, "escape spiral 360 poll=1250", 1050},
                      EscCase{1450, "escape noisereveal 200 poll=1450", 1250}));

// CardFlip does not poll, so a key pressed as it begins and never released is first noticed at
// poll 391, after all 124 card frames.
TEST(PlayedShowKeys, EscHeldThroughCardFlipIsSeenAtTheFirstDriftPollOnly) {
  auto p = play([](Observer& o) {
    o.on_scene = [](Display& d, SceneId s) {
      if (s == SceneId::CardFlip) d.key_event(Display::kEscape);
    };
  });
  EXPECT_EQ(p->trace[p->trace.size() - 2], "escape drift 1 poll=391");
}

// Press and release both arrive before Terrain's first poll, which follows the 768-refresh morph.
// By then the key is up, so the show plays in full: a poll goes by whether Esc is down, not by a
// press waiting in the queue.
TEST(PlayedShowKeys, EscPressedAndReleasedDuringTheMorphDoesNotAbort) {
  auto p = play([](Observer& o) {
    o.on_scene = [](Display& d, SceneId s) {
      if (s == SceneId::Terrain) {
        d.key_event(Display::kEscape);
        // The high bit turns the key's code into its release.
        d.key_event(Display::kEscape | 0x80);
      }
    };
  });
  EXPECT_EQ(p->show->presents(), 1250u);
  EXPECT_EQ(p->show->display().queued_keys(), 0u);  // taken by the final wait
}

}  // namespace
}  // namespace ag
