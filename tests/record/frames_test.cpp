// --frames: one PNG per present and per refresh that changed the picture
// without a present, exact, named in show order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/app.h"
#include "app/modules.h"
#include "support/png_support.h"
#include "record_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

using testing::kC;
using testing::read_png;
using testing::TempDir;
using testing::Witness;
using Change = DisplayObserver::Change;

std::vector<std::string> listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What the directory must hold, in show order, from the witness alone:
// every present, and every refresh whose picture is not the last written.
struct Expected {
  std::string name;
  int present = -1;  // index into witness.presents, or
  u64 refresh = 0;   // the refresh a palette/stretch/screen picture shows
  std::string kind;
};

bool same_picture(const Display& a, const Display& b) {
  return a.screen() == b.screen() && a.dac() == b.dac() && a.crtc9() == b.crtc9() && a.mode() == b.mode();
}

std::vector<Expected> expected_frames(const Witness& w) {
  std::vector<Expected> out;
  Display last;  // the picture of the last file
  std::size_t next_present = 0;
  int step = 0;
  auto presents_up_to = [&](u64 cycles) {
    for (; next_present < w.presents.size() && w.presents[next_present].cycles <= cycles; ++next_present) {
      const auto& p = w.presents[next_present];
      char buf[64];
      std::snprintf(buf, sizeof buf, "%05zu-%s.png", next_present + 1, std::string(scene_name(p.scene)).c_str());
      out.push_back({buf, static_cast<int>(next_present), 0, "present"});
      last = p.state;
      step = 0;
    }
  };
  for (u64 k = 0; k < w.frames(); ++k) {
    presents_up_to(k * kC);
    const Display* d = w.state_at(k);
    if (!d || same_picture(*d, last)) continue;
    const bool stretched = d->crtc9() != last.crtc9() || d->crtc9() != Display::kNormalCrtc9;
    const bool screen = d->screen() != last.screen() || d->mode() != last.mode();
    SceneId scene = SceneId::Bolts;
    for (const auto& m : w.moments)
      if (m.cycles <= k * kC) scene = m.scene;
    char buf[96];
    const char* kind = stretched ? "stretch" : screen ? "screen" : "palette";
    std::snprintf(buf, sizeof buf, "%05zu.%06d-%s-%s.png", next_present, ++step, std::string(scene_name(scene)).c_str(),
                  kind);
    out.push_back({buf, -1, k, kind});
    last = *d;
  }
  presents_up_to(w.end_cycles);
  return out;
}

TEST(RecordFrames, EveryPresentAndEveryOtherPictureShownExactlyInShowOrder) {
  TempDir dir;
  Options o;
  o.mode = RunMode::Record;
  o.frames_dir = (dir / "frames").string();  // made by the recorder
  std::string error;
  auto host = make_record_host(o, error);
  ASSERT_TRUE(host) << error;
  Witness w;
  const auto info = testing::play_synthetic({host.get(), &w}, present_hold_cycles(o.fps));
  host.reset();

  const auto expected = expected_frames(w);
  std::vector<std::string> names;
  for (const auto& e : expected) names.push_back(e.name);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "names sort in show order";
  ASSERT_EQ(listing(dir / "frames"), names) << "nothing else, no staging directory left";

  std::map<std::string, unsigned> kinds;
  for (const auto& e : expected) ++kinds[e.kind];
  EXPECT_EQ(kinds["present"], info.presents);
  EXPECT_EQ(kinds["palette"], info.palette_pictures);
  EXPECT_EQ(kinds["stretch"], info.stretch_steps);
  EXPECT_EQ(kinds["screen"], 0u);

  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    auto png = read_png((dir / "frames" / e.name).string());
    ASSERT_TRUE(png.ok);
    if (e.kind == "stretch") {
      ASSERT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);
      ASSERT_EQ(png.width, 320);
      ASSERT_EQ(png.height, 400);
      ASSERT_EQ(png.rgb, w.at_refresh(e.refresh));
      continue;
    }
    ASSERT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 200);
    if (e.present >= 0) {
      const auto& p = w.presents[static_cast<std::size_t>(e.present)];
      ASSERT_EQ(png.indices, p.screen);
      ASSERT_EQ(png.palette, p.palette);
    } else {
      const Display* d = w.state_at(e.refresh);
      ASSERT_EQ(png.indices, std::vector<u8>(d->screen().begin(), d->screen().end()));
      ASSERT_EQ(png.palette, rgb_palette(*d));
    }
  }
}

TEST(RecordFrames, AnExistingDirectoryKeepsItsFilesAndGetsNoStagingLeft) {
  TempDir dir;
  std::filesystem::create_directory(dir / "frames");
  { std::ofstream(dir / "frames" / "notes.txt") << "mine"; }
  Options o;
  o.mode = RunMode::Record;
  o.frames_dir = (dir / "frames").string();
  o.fps = 0;
  for (bool finish : {false, true}) {
    std::string error;
    auto host = make_record_host(o, error);
    ASSERT_TRUE(host) << error;
    Display d;
    testing::Forwarder f(d, {host.get()});
    d.set_graphics_mode();
    Page page;
    testing::test_picture(page, 3);
    d.present(page);
    d.present(page);
    if (finish) f.end();
    host.reset();
    if (finish)
      EXPECT_EQ(listing(dir / "frames"), (std::vector<std::string>{"00001-bolts.png", "00002-bolts.png", "notes.txt"}));
    else
      EXPECT_EQ(listing(dir / "frames"), (std::vector<std::string>{"notes.txt"})) << "an unfinished run leaves nothing";
  }
}

}  // namespace
}  // namespace ag
