// --frames: one PNG per present and per refresh that changed the picture
// without a present, exact, named in show order.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "app/app.h"
#include "app/modules.h"
#include "support/failure_support.h"
#include "support/png_support.h"
#include "support/process_support.h"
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
  return std::ranges::equal(a.screen(), b.screen()) && a.dac() == b.dac() && a.crtc9() == b.crtc9() && a.mode() == b.mode();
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
    const bool screen = !std::ranges::equal(d->screen(), last.screen()) || d->mode() != last.mode();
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

// A short recording into `dir`: two presents, so two frame files; `finish`
// false stops it as an interrupted run does (the host goes away before the
// show's end). Returns the error of make_record_host, or the failure at the
// show's end after "at the end: ", or nothing.
std::string record_two_presents(const std::string& dir, bool finish) {
  Options o;
  o.mode = RunMode::Record;
  o.frames_dir = dir;
  o.fps = 0;
  std::string error;
  auto host = make_record_host(o, error);
  if (!host) return error.empty() ? "no host and no error" : error;
  Display d;
  testing::Forwarder f(d, {host.get()});
  d.set_graphics_mode();
  Page page;
  testing::test_picture(page, 3);
  d.present(page);
  d.present(page);
  try {
    if (finish) f.end();
  } catch (const HostFailure& failure) {
    return "at the end: " + failure.message;
  }
  return "";
}

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// A PID that no process has: a child's, once it has been reaped.
pid_t dead_pid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Whatever the directory held, a finished run leaves it holding exactly
// its own frames, and no staging directory beside it or in it; what it
// may not replace is refused before anything is written.
TEST(RecordFrames, TheDirectoryEndsWithExactlyOneRunsFramesOrIsRefusedUntouched) {
  const std::vector<std::string> fresh = {"00001-bolts.png", "00002-bolts.png"};
  struct Case {
    const char* name;
    // Makes what the directory (`dir` / "frames") holds; returns the
    // path to give --frames.
    std::function<fs::path(const fs::path& dir)> setup;
    bool finish = true;
    const char* refused = nullptr;  // what the error names
  };
  const std::vector<Case> cases = {
      {"empty", [](const fs::path& dir) {
         fs::create_directory(dir / "frames");
         return dir / "frames";
       }},
      {"missing", [](const fs::path& dir) { return dir / "frames"; }},
      {"given with a slash at the end", [](const fs::path& dir) {
         fs::create_directory(dir / "frames");
         return fs::path((dir / "frames").string() + "/");
       }},
      {"an earlier, longer run's frames", [](const fs::path& dir) {
         fs::create_directory(dir / "frames");
         for (const char* old : {"00001-bolts.png", "00002-bolts.png", "00003-terrain.png",
                                 "00003.000001-terrain-palette.png", "00981-noisereveal.png"})
           write(dir / "frames" / old, "old");
         // An earlier version's staging directory with a frame in it.
         fs::create_directory(dir / "frames" / ".afterglow-frames-a1B2c3");
         write(dir / "frames" / ".afterglow-frames-a1B2c3" / "00001-bolts.png", "old");
         fs::permissions(dir / "frames", fs::perms(0750));
         return dir / "frames";
       }},
      {"an earlier run's frames, interrupted",
       [](const fs::path& dir) {
         fs::create_directory(dir / "frames");
         write(dir / "frames" / "00003-terrain.png", "old");
         return dir / "frames";
       },
       false},
      {"missing, interrupted", [](const fs::path& dir) { return dir / "frames"; }, false},
      {"a foreign file",
       [](const fs::path& dir) {
         fs::create_directory(dir / "frames");
         write(dir / "frames" / "00001-bolts.png", "old");
         write(dir / "frames" / "notes.txt", "mine");
         return dir / "frames";
       },
       true, "'notes.txt', which is not a frame"},
      {"a frame's name with another scene",
       [](const fs::path& dir) {
         fs::create_directory(dir / "frames");
         write(dir / "frames" / "00001-intro.png", "mine");
         return dir / "frames";
       },
       true, "'00001-intro.png'"},
      {"a directory in the way",
       [](const fs::path& dir) {
         fs::create_directory(dir / "frames");
         fs::create_directory(dir / "frames" / "00002-bolts.png");
         return dir / "frames";
       },
       true, "'00002-bolts.png', which is a directory"},
      {"stale staging of a dead run beside it, and a live run's", [](const fs::path& dir) {
         fs::create_directory(dir / "frames");
         const std::string dead = ".frames.afterglow-" + std::to_string(dead_pid()) + "-Ab12Cd";
         fs::create_directory(dir / dead);
         write(dir / dead / "00001-bolts.png", "left by a killed run");
         fs::create_directory(dir / (".frames.afterglow-" + std::to_string(getppid()) + "-Xy34Zw"));
         return dir / "frames";
       }},
      {"a link to the directory", [](const fs::path& dir) {
         fs::create_directory(dir / "real");
         write(dir / "real" / "00009-globe.png", "old");
         fs::create_directory_symlink("real", dir / "frames");
         return dir / "frames";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path given = c.setup(dir.path);
    // Where the frames go, and what is there before.
    const fs::path written = fs::is_symlink(dir / "frames") ? dir / "real" : dir / "frames";
    const bool existed = fs::exists(written);
    const std::string before = existed ? testing::listing(written) : "";
    const fs::perms mode = existed ? fs::status(written).permissions() : fs::perms::none;
    const std::string parent_before = testing::listing(dir.path);

    const std::string error = record_two_presents(given.string(), c.finish);
    if (c.refused) {
      EXPECT_NE(error.find(c.refused), std::string::npos) << error;
      EXPECT_NE(error.rfind("at the end", 0), 0u) << "refused before anything is written";
      EXPECT_NE(error.find("give an empty or new directory"), std::string::npos) << error;
      EXPECT_EQ(testing::listing(written), before) << "untouched";
      EXPECT_EQ(testing::listing(dir.path), parent_before) << "no staging directory";
      continue;
    }
    ASSERT_EQ(error, "");
    if (!c.finish) {
      EXPECT_EQ(fs::exists(written), existed);
      if (existed) EXPECT_EQ(testing::listing(written), before) << "as it was";
      EXPECT_EQ(testing::listing(dir.path), parent_before) << "no staging directory";
      continue;
    }
    ASSERT_TRUE(fs::is_directory(written));
    EXPECT_EQ(listing(written), fresh);
    for (const auto& name : fresh) EXPECT_NE(testing::read_file(written / name), "old") << name;
    if (existed) EXPECT_EQ(fs::status(written).permissions(), mode) << "keeps its mode";
    if (written != dir / "frames") EXPECT_TRUE(fs::is_symlink(dir / "frames")) << "the link stays";
    // Beside it: what was there, less a dead run's staging directory.
    std::vector<std::string> beside = listing(dir.path);
    for (const auto& name : beside) {
      if (name.find(".afterglow-") == std::string::npos) continue;
      EXPECT_EQ(name, ".frames.afterglow-" + std::to_string(getppid()) + "-Xy34Zw") << "only a live run's";
    }
  }
}

// The program says which entry is in the way, in one line, and exits 1.
TEST(RecordFrames, TheProgramRefusesADirectoryHoldingSomethingElse) {
  TempDir dir;
  fs::create_directory(dir / "frames");
  write(dir / "frames" / "notes.txt", "mine");
  auto r = testing::run_afterglow({"--frames", (dir / "frames").string(), "--keys", "esc-down@p3"});
  EXPECT_TRUE(testing::failed_with_one_line(r, 1, {"notes.txt", "not a frame of an earlier run"}));
  EXPECT_EQ(listing(dir / "frames"), std::vector<std::string>{"notes.txt"});
}

}  // namespace
}  // namespace ag
