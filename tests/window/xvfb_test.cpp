// The window on a real X server: a private Xvfb per test, keys and
// screenshots through the server with xdotool and ImageMagick's import.
// Skipped where those programs are missing. Every wait is bounded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/show.h"
#include "support/failure_support.h"
#include "app/app.h"
#include "picture/look.h"
#include "window/host.h"
#include "window/screen_pictures.h"
#include "window/x11_support.h"
#include "support/png_support.h"
#include "support/process_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::shell_quote;
using testing::TempDir;

// The program runs in the test's directory, where its screenshots land.
struct Child : testing::Child {
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir) {
    work_dir = dir;
    return testing::Child::start(argv, env, dir);
  }
};

using testing::on_path;
using testing::Xvfb;
using testing::Clock;

using testing::first_pictures;
using testing::Image;
using testing::read_png_image;
using testing::read_ppm;
using testing::scan_lines_of;
using testing::ScanLines;
using testing::shows;

// A window of this process on the private server: the variables are put
// back for whatever runs after in the same process.
class PrivateDisplay {
 public:
  explicit PrivateDisplay(const std::string& display) {
    set("DISPLAY", display.c_str());
    set("WAYLAND_DISPLAY", nullptr);
    set("SDL_VIDEODRIVER", nullptr);
  }
  ~PrivateDisplay() {
    for (const auto& [name, value] : saved_) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

 private:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class WindowOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(xvfb_.start(dir_.path.string(), "1280x1024x24")) << "Xvfb did not start";
  }

  // Runs a tool against the private display; returns its standard output.
  std::string tool(const std::string& cmd, int* exit_code = nullptr) {
    return testing::capture("env DISPLAY=" + xvfb_.display() + " " + cmd, exit_code);
  }

  // The afterglow window's id, once it is on screen.
  std::optional<unsigned long> find_window(std::chrono::seconds timeout = 20s) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      std::string ids = tool("xdotool search --onlyvisible --name '^afterglow( - .*)?$'");
      if (!ids.empty()) return std::stoul(ids);
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }

  std::optional<Image> screenshot(unsigned long window) {
    const std::string path = (dir_ / "shot.ppm").string();
    std::filesystem::remove(path);
    tool("import -window " + std::to_string(window) + " -depth 8 ppm:" + shell_quote(path));
    return read_ppm(path);
  }

  // Takes screenshots until one shows one of `candidates` (the window may
  // still be catching up); returns which, or -1.
  int await_picture(unsigned long window, const PictureRect& r, const std::vector<ScanLines>& candidates,
                    std::string& why, std::chrono::seconds timeout = 15s) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      if (auto shot = screenshot(window)) {
        for (std::size_t i = 0; i < candidates.size(); ++i)
          if (shows(*shot, r, candidates[i])) return static_cast<int>(i);
        why = shows(*shot, r, candidates.front()).message();
      } else {
        why = "no screenshot";
      }
      std::this_thread::sleep_for(100ms);
    }
    return -1;
  }

  void key(unsigned long window, const std::string& keys) {
    tool("xdotool windowfocus --sync " + std::to_string(window) + " " + keys);
  }

  std::vector<std::string> program_env() const {
    return {"DISPLAY=" + xvfb_.display(), "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_RENDER_DRIVER="};
  }

  TempDir dir_;
  Xvfb xvfb_;
};

// --- The frontend in this process, with a picture made to show every fault ---

// Every palette entry a different colour, every pixel's neighbours
// different from it.
void load_test_picture(Display& d, Page& back) {
  d.set_graphics_mode();
  std::array<u8, 768> pal{};
  for (int i = 0; i < 256; ++i) {
    pal[3 * i] = static_cast<u8>(i >> 2);
    pal[3 * i + 1] = static_cast<u8>((i & 3) * 16 + 5);
    pal[3 * i + 2] = static_cast<u8>(63 - (i >> 2));
  }
  d.set_palette(pal);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) back[static_cast<u16>(y * kWidth + x)] = static_cast<u8>(x * 7 + y * 13 + (x * y) % 5);
  d.present(back);
}

TEST_F(WindowOnXvfb, ShowsThePictureAtFourByThreeLetterboxedStretchedAndInScreenshots) {
  const PrivateDisplay env(xvfb_.display());
  WindowHost::Config config;
  config.screenshot_dir = dir_.path.string();
  std::string error;
  auto host = WindowHost::create(config, error);
  ASSERT_TRUE(host) << error;
  Display d;
  Page back;
  load_test_picture(d, back);
  host->shown(d, DisplayObserver::Change::Present);
  host->before_poll(d, 1);
  auto window = find_window();
  ASSERT_TRUE(window);
  std::string why;
  // The default window: the whole 960 x 720 is the picture.
  EXPECT_EQ(await_picture(*window, {0, 0, 960, 720}, {scan_lines_of(d)}, why), 0) << why;

  // Made wider through the X server: centred, black bars left and right.
  tool("xdotool windowsize --sync " + std::to_string(*window) + " 1280 720");
  for (auto end = Clock::now() + 5s; Clock::now() < end && host->picture().x != 160;) {
    host->before_poll(d, 2);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(host->picture(), (PictureRect{160, 0, 960, 720}));
  EXPECT_EQ(await_picture(*window, {160, 0, 960, 720}, {scan_lines_of(d)}, why), 0) << why;

  // A present that changes three rows: the rows showing them are redrawn,
  // the rest of the picture stays as it was.
  for (int y = 100; y < 103; ++y)
    for (int x = 0; x < kWidth; ++x) back[static_cast<u16>(y * kWidth + x)] ^= 0x55;
  d.present(back);
  host->shown(d, DisplayObserver::Change::Present);
  host->before_poll(d, 3);
  EXPECT_EQ(await_picture(*window, {160, 0, 960, 720}, {scan_lines_of(d)}, why), 0) << why;

  // A palette change alone re-shows the picture.
  const unsigned uploads = host->uploads();
  d.write_palette(static_cast<u8>(back[0]), std::array<u8, 3>{63, 0, 0});
  host->shown(d, DisplayObserver::Change::Palette);
  host->before_poll(d, 3);
  EXPECT_EQ(host->uploads(), uploads + 1);
  EXPECT_EQ(await_picture(*window, {160, 0, 960, 720}, {scan_lines_of(d)}, why), 0) << why;

  // Register 9 at 10 scan lines a row: the top 40 rows fill the picture.
  d.advance(Display::kCyclesPerRefresh);
  d.write_crtc9(0x49);
  host->shown(d, DisplayObserver::Change::Crtc);
  host->before_poll(d, 4);
  const ScanLines stretched = scan_lines_of(d);
  EXPECT_EQ(await_picture(*window, {160, 0, 960, 720}, {stretched}, why), 0) << why;

  // F12 through the server: the shown 4:3 picture and the raw frame.
  key(*window, "key F12");
  std::string picture_path, raw_path;
  for (auto end = Clock::now() + 5s; Clock::now() < end && raw_path.empty();) {
    host->before_poll(d, 5);
    std::this_thread::sleep_for(10ms);
    for (const auto& e : std::filesystem::directory_iterator(dir_.path)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("afterglow-", 0) != 0 || e.path().extension() != ".png") continue;
      (name.find("-raw.png") != std::string::npos ? raw_path : picture_path) = e.path().string();
    }
  }
  ASSERT_FALSE(picture_path.empty());
  ASSERT_FALSE(raw_path.empty());
  auto picture = read_png_image(picture_path);
  auto raw = read_png_image(raw_path);
  ASSERT_TRUE(picture && raw);
  EXPECT_EQ(picture->w, 960);
  EXPECT_EQ(picture->h, 720);
  EXPECT_TRUE(shows(*picture, {0, 0, 960, 720}, stretched));
  ASSERT_EQ(raw->w, 320);
  ASSERT_EQ(raw->h, 200);
  const auto rgb = rgb_palette(d);
  for (std::size_t i = 0; i < 64000; i += 11) EXPECT_EQ(raw->px[i], rgb[d.screen()[i]]) << i;
  // F12 is the window's, not the show's.
  EXPECT_EQ(d.queued_keys(), 0u);

  host->show_ended(d);
  EXPECT_FALSE(host->open());
}

// --- The program ---

// The pictures of the first scene as the core makes them.
TEST_F(WindowOnXvfb, PlaysTheFirstSceneThenEscEndsTheShowAndTheProgramExitsZero) {
  // One present a second, so that a frame stays long enough to be looked at.
  Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--fps", "1", "--trace", "trace.txt"}, program_env(), dir_.path.string()));
  auto window = find_window();
  ASSERT_TRUE(window) << app.err();
  const auto pictures = first_pictures(1, 10);
  ASSERT_FALSE(pictures.empty());
  std::string why;
  const int seen = await_picture(*window, {0, 0, 960, 720}, pictures, why);
  EXPECT_GE(seen, 0) << why;

  // Esc held across a poll (they come once a second here).
  key(*window, "keydown Escape sleep 1.5 keyup Escape");
  auto code = app.wait(10s);
  if (!code) {
    // The queued Esc should have been taken at once; a further key may end
    // the wait in any case.
    key(*window, "key space");
    code = app.wait(10s);
  }
  ASSERT_TRUE(code) << "still running";
  EXPECT_EQ(*code, 0) << app.err();
  const std::string trace = read_file(dir_ / "trace.txt");
  EXPECT_NE(trace.find("\nescape bolts "), std::string::npos) << trace;
  EXPECT_EQ(tool("xdotool search --name '^afterglow( - .*)?$'"), "");
}

// The picture the show leaves on the screen while it waits for the key.
ScanLines last_picture(unsigned fps) {
  struct Capture : Host {
    ScanLines picture;
    void wait_for_key(Display& d) override { picture = scan_lines_of(d); }
  } capture;
  Show show(capture);
  show.display().set_present_hold(present_hold_cycles(fps));
  show.run();
  return capture.picture;
}

TEST_F(WindowOnXvfb, AfterTheShowTheLastFrameStaysUntilAKeyIsPressed) {
  // Unpaced frames; the morph, the stretch and the pause still take their
  // real time: well under a minute in all.
  Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--fps", "0"}, program_env(), dir_.path.string()));
  auto window = find_window();
  ASSERT_TRUE(window) << app.err();
  const ScanLines last = last_picture(0);
  std::string why;
  ASSERT_EQ(await_picture(*window, {0, 0, 960, 720}, {last}, why, 120s), 0) << why;
  // It stays, and the program waits.
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(app.running()) << app.err();
  ASSERT_EQ(await_picture(*window, {0, 0, 960, 720}, {last}, why, 1s), 0) << why;
  key(*window, "key space");
  auto code = app.wait(10s);
  ASSERT_TRUE(code) << "the key did not end the wait";
  EXPECT_EQ(*code, 0) << app.err();
}

TEST_F(WindowOnXvfb, ClosingTheWindowEndsTheProgramAtOnceWithZero) {
  Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY}, program_env(), dir_.path.string()));
  auto window = find_window();
  ASSERT_TRUE(window) << app.err();
  std::this_thread::sleep_for(300ms);
  if (!testing::send_wm_delete(xvfb_.display(), *window)) GTEST_SKIP() << "built without Xlib";
  auto code = app.wait(5s);
  ASSERT_TRUE(code) << "still running after the window was closed";
  EXPECT_EQ(*code, 0) << app.err();
  EXPECT_EQ(app.err(), "");
}

class WindowSignals : public WindowOnXvfb, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(WindowSignals, EndTheProgramAtOnceWithTheirExitCode) {
  const auto [sig, want] = GetParam();
  Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY}, program_env(), dir_.path.string()));
  auto window = find_window();
  ASSERT_TRUE(window) << app.err();
  std::this_thread::sleep_for(300ms);
  app.signal(sig);
  auto code = app.wait(5s);
  ASSERT_TRUE(code) << "still running after the signal";
  EXPECT_EQ(*code, want) << app.err();
  EXPECT_EQ(tool("xdotool search --name '^afterglow( - .*)?$'"), "");
}

INSTANTIATE_TEST_SUITE_P(IntAndTerm, WindowSignals,
                         ::testing::Values(std::pair<int, int>{SIGINT, 130}, std::pair<int, int>{SIGTERM, 143}));

TEST_F(WindowOnXvfb, CtrlCInTheWindowEndsTheProgramLikeSigint) {
  Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY}, program_env(), dir_.path.string()));
  auto window = find_window();
  ASSERT_TRUE(window) << app.err();
  key(*window, "key ctrl+c");
  auto code = app.wait(5s);
  ASSERT_TRUE(code) << "still running after Ctrl+C";
  EXPECT_EQ(*code, 130) << app.err();
}

TEST_F(WindowOnXvfb, TheTraceOfAWindowedRunEqualsTheHeadlessOne) {
  const std::string keys = "esc-down@p60";
  Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--keys", keys, "--trace", "window.txt"}, program_env(),
                        dir_.path.string()));
  auto code = app.wait(60s);
  ASSERT_TRUE(code) << "still running";
  ASSERT_EQ(*code, 0) << app.err();
  auto headless = testing::run_afterglow({"--headless", "--keys", keys, "--trace", (dir_ / "headless.txt").string()});
  ASSERT_EQ(headless.exit_code, 0) << headless.err;
  const std::string window_trace = read_file(dir_ / "window.txt");
  EXPECT_FALSE(window_trace.empty());
  EXPECT_EQ(window_trace, read_file(dir_ / "headless.txt"));
}

// --- Pause, step, speed and saved sessions ---

struct RawFrame {
  std::vector<u8> indices;
  std::array<u32, 256> palette{};
  bool operator==(const RawFrame&) const = default;
};

std::optional<RawFrame> read_raw(const std::filesystem::path& path) {
  auto png = testing::read_png(path.string());
  if (!png.ok || png.width != kWidth || png.height != kHeight || png.indices.empty()) return std::nullopt;
  return RawFrame{png.indices, png.palette};
}

class WindowControls : public WindowOnXvfb {
 protected:
  std::string title(unsigned long window) {
    std::string name = tool("xdotool getwindowname " + std::to_string(window));
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }

  bool await_title(unsigned long window, const std::string& part) {
    return testing::wait_until([&] { return title(window).find(part) != std::string::npos; }, 10s, 50ms);
  }

  // F12, and the raw frame it saved (the screenshot files are removed).
  std::optional<RawFrame> raw_screenshot(unsigned long window) {
    key(window, "key F12");
    std::optional<RawFrame> frame;
    testing::wait_until(
        [&] {
          for (const auto& e : std::filesystem::directory_iterator(dir_.path)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("afterglow-", 0) != 0 || name.find("-raw.png") == std::string::npos) continue;
            // Written under its own name at once: a file that does not read
            // as a whole frame yet is still being written (a busy machine can
            // hold the writer between creating it and filling it), so it is
            // read again at the next look.
            std::this_thread::sleep_for(50ms);
            frame = read_raw(e.path());
            if (!frame) return false;
            std::filesystem::remove(e.path());
            std::filesystem::remove(dir_.path / (name.substr(0, name.size() - 8) + ".png"));
            return true;
          }
          return false;
        },
        10s, 20ms);
    return frame;
  }
};

TEST_F(WindowControls, PauseHoldsThePictureAndEachStepShowsTheNextPresentAndTheTraceStaysTheSame) {
  // Every present of the first scene, as --frames writes them.
  auto frames = testing::run_afterglow({"--frames", (dir_ / "frames").string(), "--stop", "bolts"});
  ASSERT_EQ(frames.exit_code, 0) << frames.err;
  std::vector<RawFrame> presents;
  for (int p = 1;; ++p) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d-bolts.png", p);
    auto f = read_raw(dir_ / "frames" / name);
    if (!f) break;
    presents.push_back(std::move(*f));
  }
  ASSERT_EQ(presents.size(), 100u);

  Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--stop", "bolts", "--speed", "0.5", "--trace", "window.txt",
                         "--save-keys", "session.keys"},
                        program_env(), dir_.path.string()));
  auto window = find_window();
  ASSERT_TRUE(window) << app.err();
  EXPECT_NE(title(*window).find("F5 pause"), std::string::npos) << "the keys are named at first";
  key(*window, "key F5");
  ASSERT_TRUE(await_title(*window, "paused")) << title(*window);
  EXPECT_NE(title(*window).find("0.5x speed"), std::string::npos) << title(*window);

  auto held = raw_screenshot(*window);
  ASSERT_TRUE(held);
  std::this_thread::sleep_for(1s);
  auto later = raw_screenshot(*window);
  ASSERT_TRUE(later);
  EXPECT_EQ(*later, *held) << "the picture stays while paused";
  const auto at = std::find(presents.begin(), presents.end(), *held);
  ASSERT_NE(at, presents.end()) << "the paused picture is a present of the scene";
  ASSERT_LT(at - presents.begin(), 90) << "paused too late to step";
  EXPECT_EQ(std::count(presents.begin(), presents.end(), *held), 1);
  for (int step = 1; step <= 3; ++step) {
    key(*window, "key F6");
    std::optional<RawFrame> shown;
    // The step is taken at once; the screenshot shows it or, if the key was
    // slow to arrive, the picture before it.
    ASSERT_TRUE(testing::wait_until(
        [&] {
          shown = raw_screenshot(*window);
          return shown && *shown == *(at + step);
        },
        10s, 100ms))
        << "step " << step << " shows present " << (at - presents.begin() + 1 + step);
  }
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(raw_screenshot(*window), *(at + 3)) << "still paused after the steps";
  // F8 doubles the speed, twice: from 0.5 to 2; F7 would halve it.
  key(*window, "key F8 key F8");
  ASSERT_TRUE(await_title(*window, "2x speed")) << title(*window);
  EXPECT_EQ(raw_screenshot(*window), *(at + 3)) << "the speed keys do not step";
  key(*window, "key F5");
  ASSERT_TRUE(testing::wait_until([&] { return title(*window).find("paused") == std::string::npos; }, 10s, 50ms));
  // The scene plays to its end; a key then ends the program.
  ASSERT_TRUE(testing::wait_until([&] { return raw_screenshot(*window) == presents.back(); }, 20s, 200ms));
  key(*window, "key space");
  auto code = app.wait(10s);
  ASSERT_TRUE(code) << "still running";
  ASSERT_EQ(*code, 0) << app.err();

  // The trace is the unpaused one, and the saved session replays to it.
  const std::string trace = read_file(dir_ / "window.txt");
  const std::string golden = read_file(std::string(AFTERGLOW_SOURCE_DIR) + "/tests/golden/show.trace");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace, golden.substr(0, golden.find("\npresent 101 ") + 1));
  const std::string session = read_file(dir_ / "session.keys");
  EXPECT_EQ(session.find("f5"), std::string::npos) << "the viewer's keys are not the show's: " << session;
  EXPECT_EQ(session.find("f12"), std::string::npos) << session;
  EXPECT_NE(session.find("space-down@p101"), std::string::npos) << "the key of the final wait: " << session;
  auto replay = testing::run_afterglow({"--headless", "--stop", "bolts", "--keys", "@" + (dir_ / "session.keys").string(),
                                        "--trace", (dir_ / "replay.txt").string()});
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(read_file(dir_ / "replay.txt"), trace);
}

TEST_F(WindowControls, ASessionOfRealKeysSavedInAClipReplaysHeadlessToTheSameTrace) {
  Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--start", "globe", "--stop", "drift", "--trace", "window.txt",
                         "--save-keys", "-"},
                        program_env(), dir_.path.string()));
  auto window = find_window();
  ASSERT_TRUE(window) << app.err();
  // Keys of the show, the viewer's keys between them, then Esc held across
  // polls to end the show.
  key(*window, "key a sleep 0.3 key F8 sleep 0.3 keydown b sleep 0.2 key F7 sleep 0.2 keyup b sleep 0.5 "
               "keydown Escape sleep 0.5 keyup Escape");
  auto code = app.wait(20s);
  if (!code) {
    key(*window, "key space");
    code = app.wait(10s);
  }
  ASSERT_TRUE(code) << "still running";
  ASSERT_EQ(*code, 0) << app.err();
  const std::string session = app.out();
  EXPECT_NE(session.find("a-down@p"), std::string::npos) << session;
  EXPECT_NE(session.find("b-up@p"), std::string::npos) << session;
  EXPECT_NE(session.find("esc-down@p"), std::string::npos) << session;
  EXPECT_EQ(session.find("f7"), std::string::npos) << session;
  const std::string trace = read_file(dir_ / "window.txt");
  ASSERT_NE(trace.find("\nescape "), std::string::npos) << "Esc ended the show";
  EXPECT_EQ(trace.rfind("present 261 globe 1 ", 0), 0u) << trace.substr(0, 80);

  std::ofstream(dir_ / "session.keys") << session;
  auto replay = testing::run_afterglow({"--headless", "--start", "globe", "--stop", "drift", "--keys",
                                        "@" + (dir_ / "session.keys").string(), "--trace",
                                        (dir_ / "replay.txt").string()});
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(read_file(dir_ / "replay.txt"), trace);
}

// Seeking in the window: paused during Bolts, Page Down twice shows the
// Globe's first picture and Left the picture of five seconds before, pixel
// for pixel, still paused; the trace and the saved session are those of
// the show as it finally played.
TEST_F(WindowControls, SeekKeysGoToTheMomentsPicturePausedAndTheSessionReplays) {
  auto frames = testing::run_afterglow({"--frames", (dir_ / "frames").string(), "--start", "globe", "--stop", "globe"});
  ASSERT_EQ(frames.exit_code, 0) << frames.err;
  const auto globe_first = read_raw(dir_ / "frames" / "00261-globe.png");
  ASSERT_TRUE(globe_first);
  // The picture of every moment, to find where Left lands.
  struct Camera final : Host {
    struct Shot {
      u64 cycles;
      RawFrame frame;
    };
    std::vector<Shot> shots;
    void shown(const Display& d, DisplayObserver::Change c) override {
      if (c == DisplayObserver::Change::TextMode) return;
      shots.push_back({d.cycles(), RawFrame{std::vector<u8>(d.screen().begin(), d.screen().end()), rgb_palette(d)}});
    }
  } camera;
  {
    Show show(camera, {}, Clip(SceneId::Bolts, SceneId::Globe));
    show.display().set_present_hold(present_hold_cycles(35));
    show.run();
  }

  Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--trace", "window.txt", "--save-keys", "session.keys"}, program_env(),
                        dir_.path.string()));
  auto window = find_window();
  ASSERT_TRUE(window) << app.err();
  key(*window, "key F5");
  ASSERT_TRUE(await_title(*window, "paused")) << title(*window);
  ASSERT_NE(title(*window).find("Bolts"), std::string::npos) << title(*window);
  key(*window, "key Next sleep 0.3 key Next");
  ASSERT_TRUE(await_title(*window, "Globe")) << title(*window);
  std::optional<RawFrame> shown;
  ASSERT_TRUE(testing::wait_until([&] { return (shown = raw_screenshot(*window)) && *shown == *globe_first; }, 10s, 100ms))
      << "Page Down twice shows the Globe's first picture";
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(raw_screenshot(*window), *globe_first) << "seeking keeps the pause";

  key(*window, "key Left");
  // Five seconds before the Globe's first present: the first change at or
  // after that time.
  const auto globe = std::find_if(camera.shots.begin(), camera.shots.end(),
                                  [&](const auto& s) { return s.frame == *globe_first; });
  ASSERT_NE(globe, camera.shots.end());
  const u64 back = globe->cycles - 5 * Display::kDotClock;
  const auto earlier = std::find_if(camera.shots.begin(), camera.shots.end(), [&](const auto& s) { return s.cycles >= back; });
  ASSERT_NE(earlier, camera.shots.end());
  ASSERT_TRUE(await_title(*window, "Terrain")) << title(*window);
  ASSERT_TRUE(testing::wait_until([&] { return (shown = raw_screenshot(*window)) && *shown == earlier->frame; }, 10s, 100ms))
      << "Left shows the picture of five seconds before";
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(raw_screenshot(*window), earlier->frame) << "still paused";

  // Play on, then Esc ends the show.
  key(*window, "key F5 sleep 0.5 keydown Escape sleep 0.3 keyup Escape");
  auto code = app.wait(30s);
  if (!code) {
    key(*window, "key space");
    code = app.wait(10s);
  }
  ASSERT_TRUE(code) << "still running";
  ASSERT_EQ(*code, 0) << app.err();
  const std::string trace = read_file(dir_ / "window.txt");
  const std::string golden = read_file(std::string(AFTERGLOW_SOURCE_DIR) + "/tests/golden/show.trace");
  ASSERT_NE(trace.find("\nescape terrain "), std::string::npos) << trace.substr(trace.size() > 300 ? trace.size() - 300 : 0);
  // Up to the Esc, the whole show's lines.
  const std::string before_esc = trace.substr(0, trace.find("\nescape ") + 1);
  EXPECT_EQ(golden.substr(0, before_esc.size()), before_esc);
  const std::string session = read_file(dir_ / "session.keys");
  for (const char* seek_key : {"pgdn", "left", "f5"}) EXPECT_EQ(session.find(seek_key), std::string::npos) << session;
  auto replay = testing::run_afterglow({"--headless", "--keys", "@" + (dir_ / "session.keys").string(), "--trace",
                                        (dir_ / "replay.txt").string()});
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(read_file(dir_ / "replay.txt"), trace);
}

// --loop: unpaced (and fast: the morph and the stretch keep their time),
// the show plays twice and more; the trace holds each run in full.
TEST_F(WindowControls, LoopPlaysTheShowAgainAndTheTraceHoldsEveryRun) {
  Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--loop", "--fps", "0", "--speed", "4", "--trace", "window.txt"},
                        program_env(), dir_.path.string()));
  auto window = find_window();
  ASSERT_TRUE(window) << app.err();
  // Twice through NoiseReveal, then into a third run.
  int ends = 0;
  bool in_last = false;
  ASSERT_TRUE(testing::wait_until(
      [&] {
        const bool last = title(*window).find("NoiseReveal") != std::string::npos;
        if (in_last && !last) ++ends;
        in_last = last;
        return ends >= 2;
      },
      60s, 20ms))
      << title(*window);
  EXPECT_EQ(title(*window).find("press any key"), std::string::npos) << "a loop never waits for its key";
  key(*window, "keydown Escape sleep 0.3 keyup Escape");
  auto code = app.wait(20s);
  ASSERT_TRUE(code) << "still running";
  ASSERT_EQ(*code, 0) << app.err();
  const std::string trace = read_file(dir_ / "window.txt");
  auto headless = testing::run_afterglow({"--headless", "--fps", "0", "--trace", (dir_ / "one.txt").string()});
  ASSERT_EQ(headless.exit_code, 0) << headless.err;
  const std::string one = read_file(dir_ / "one.txt");
  ASSERT_GT(trace.size(), 2 * one.size());
  EXPECT_EQ(trace.substr(0, one.size()), one);
  EXPECT_EQ(trace.substr(one.size(), one.size()), one);
}

// The looks in the program's window: paused, the window shows the held
// frame in each look pixel for pixel, F9 goes round the three, the title
// names the look, and F12 saves the picture as shown.
TEST_F(WindowControls, F9GoesRoundTheLooksAndTheWindowShowsEachPixelForPixel) {
  Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--stop", "bolts", "--look", "smooth"}, program_env(), dir_.path.string()));
  auto window = find_window();
  ASSERT_TRUE(window) << app.err();
  key(*window, "key F5");
  ASSERT_TRUE(await_title(*window, "paused")) << title(*window);
  auto raw = raw_screenshot(*window);
  ASSERT_TRUE(raw);
  // The held frame as the monitor drew it: each row twice.
  auto lines = std::make_unique<ScanlineImage>();
  for (int line = 0; line < kScanLines; ++line)
    for (int x = 0; x < kWidth; ++x)
      (*lines)[static_cast<std::size_t>(line * kWidth + x)] =
          raw->palette[raw->indices[static_cast<std::size_t>(line / 2 * kWidth + x)]];
  for (Look look : {Look::Smooth, Look::Crt, Look::Sharp, Look::Smooth}) {
    SCOPED_TRACE(std::string(look_name(look)));
    // Named whichever it is, sharp too.
    ASSERT_TRUE(await_title(*window, " " + std::string(look_name(look)) + " look")) << title(*window);
    std::vector<u32> want;
    draw_look(look, *lines, 960, 720, want);
    std::optional<Image> shot;
    ASSERT_TRUE(testing::wait_until(
        [&] {
          shot = screenshot(*window);
          return shot && shot->w == 960 && shot->h == 720 && shot->px == want;
        },
        10s, 100ms))
        << (shot ? std::to_string(shot->w) + "x" + std::to_string(shot->h) : "no screenshot");
    // F12's picture as shown is the same.
    key(*window, "key F12");
    std::optional<Image> saved;
    ASSERT_TRUE(testing::wait_until(
        [&] {
          for (const auto& e : std::filesystem::directory_iterator(dir_.path)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("afterglow-", 0) != 0 || e.path().extension() != ".png") continue;
            if (name.find("-raw.png") != std::string::npos) continue;
            std::this_thread::sleep_for(50ms);
            saved = read_png_image(e.path().string());
            std::filesystem::remove(e.path());
            std::filesystem::remove(dir_.path / (name.substr(0, name.size() - 4) + "-raw.png"));
            return true;
          }
          return false;
        },
        10s, 20ms));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->w == 960 && saved->h == 720 && saved->px == want);
    key(*window, "key F9");
  }
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(10s), std::optional<int>(143));
}

// --- What the title tells, on a desktop with a window manager ---

// openbox on the private server, as a desktop would have it: it decorates
// the window with its title and gives it the focus.
class WindowOnDesktop : public WindowControls {
 protected:
  void SetUp() override {
    WindowControls::SetUp();
    if (IsSkipped()) return;
    if (!on_path("openbox")) GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(wm_.start({"openbox", "--sm-disable"}, program_env(), dir_.path.string()));
    // It is up once it has claimed the root window.
    ASSERT_TRUE(!on_path("xprop") || testing::wait_until(
                                         [&] {
                                           return tool("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                                                      .find("window id") != std::string::npos;
                                         },
                                         10s, 50ms))
        << "openbox did not start";
  }

  // Titles seen until `done` holds for one (or the time is up).
  template <typename Done>
  std::vector<std::string> titles_until(unsigned long window, Done done, std::chrono::seconds limit) {
    std::vector<std::string> seen;
    testing::wait_until(
        [&] {
          const std::string t = title(window);
          if (!t.empty() && (seen.empty() || seen.back() != t)) seen.push_back(t);
          return !t.empty() && done(t);
        },
        limit, 20ms);
    return seen;
  }

  Child wm_;
};

// The show polls nothing while Terrain's palette morphs (some 11 s): a tap
// of Esc then is held for the poll after the morph, which ends the show,
// and meanwhile the title says that it will.
TEST_F(WindowOnDesktop, AnEscTapDuringThePaletteMorphEndsTheShowAtItsNextPoll) {
  Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--trace", "window.txt", "--save-keys", "session.keys"}, program_env(),
                        dir_.path.string()));
  auto window = find_window();
  ASSERT_TRUE(window) << app.err();
  // Terrain begins with the morph; a second into it the show is well inside.
  titles_until(*window, [](const std::string& t) { return t.find("Terrain \u00b7 0:04") != std::string::npos; }, 20s);
  ASSERT_NE(title(*window).find("Terrain"), std::string::npos) << title(*window);
  key(*window, "keydown Escape sleep 0.1 keyup Escape");
  EXPECT_TRUE(await_title(*window, "ending at the next chance")) << title(*window);
  EXPECT_NE(title(*window).find("Terrain"), std::string::npos) << "still in the morph: " << title(*window);
  // Another one meanwhile changes nothing.
  key(*window, "key Escape");
  auto code = app.wait(20s);
  ASSERT_TRUE(code) << "the Esc was lost: still running";
  EXPECT_EQ(*code, 0) << app.err();
  const std::string trace = read_file(dir_ / "window.txt");
  EXPECT_NE(trace.find("\nescape terrain 1 "), std::string::npos) << "ended at the first poll after the morph";
  const std::string session = read_file(dir_ / "session.keys");
  EXPECT_EQ(std::count(session.begin(), session.end(), '\n'), 1) << "the press the show saw, once: " << session;
  auto replay = testing::run_afterglow({"--headless", "--keys", "@" + (dir_ / "session.keys").string(), "--trace",
                                        (dir_ / "replay.txt").string()});
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(read_file(dir_ / "replay.txt"), trace);
}

// Played at four times the speed: the title names each scene in turn with
// the show's time and its length, then says at once that a key ends it;
// F12 names the files it saved for a moment.
TEST_F(WindowOnDesktop, TheTitleNamesEachSceneThenAsksForAKeyAndNamesTheScreenshots) {
  Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--speed", "4"}, program_env(), dir_.path.string()));
  auto window = find_window();
  ASSERT_TRUE(window) << app.err();
  const auto seen = titles_until(*window, [](const std::string& t) { return t.find("press any key") != std::string::npos; },
                                 60s);
  ASSERT_FALSE(seen.empty());
  const std::string end = seen.back();
  ASSERT_NE(end.find("press any key"), std::string::npos) << end;
  // The total is the whole show's, and at the end the time has reached it.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(end, m, std::regex("NoiseReveal \u00b7 ([0-9]+:[0-9]{2}) / ([0-9]+:[0-9]{2}) \u00b7 sharp look")))
      << end;
  EXPECT_EQ(m[1], m[2]) << end;
  std::vector<std::string> scenes;
  for (const std::string& t : seen) {
    const std::size_t from = std::string("afterglow - ").size();
    const std::size_t dot = t.find(" \u00b7 ");
    if (t.rfind("afterglow - ", 0) != 0 || dot == std::string::npos) continue;
    const std::string scene = t.substr(from, dot - from);
    if (scenes.empty() || scenes.back() != scene) scenes.push_back(scene);
    EXPECT_NE(t.find(" / " + std::string(m[2])), std::string::npos) << "the same total all along: " << t;
  }
  EXPECT_EQ(scenes, (std::vector<std::string>{"Bolts", "Terrain", "Globe", "CardFlip", "Drift", "Spiral", "NoiseReveal"}));
  ASSERT_TRUE(app.running()) << "waits for the key";

  key(*window, "key F12");
  ASSERT_TRUE(await_title(*window, "screenshot afterglow-")) << title(*window);
  std::smatch shot;
  const std::string named = title(*window);
  ASSERT_TRUE(std::regex_search(named, shot, std::regex("screenshot (afterglow-[0-9-]+\\.png), raw frame (afterglow-[0-9-]+-raw\\.png)")))
      << named;
  EXPECT_TRUE(std::filesystem::exists(dir_ / std::string(shot[1]))) << named;
  EXPECT_TRUE(std::filesystem::exists(dir_ / std::string(shot[2]))) << named;
  // A moment later the title tells the status again.
  EXPECT_TRUE(await_title(*window, "press any key")) << title(*window);
  key(*window, "key space");
  auto code = app.wait(10s);
  ASSERT_TRUE(code) << "still running";
  EXPECT_EQ(*code, 0) << app.err();
}

// However the program ends before the show does, the keys the show saw are
// saved, the saved list plays, and the trace of what was shown is written.
enum class Ending { CloseWindow, CtrlCKey, Sigint, Sigterm, Sighup, Sigpipe, LostXServer };

std::string ending_name(const ::testing::TestParamInfo<std::pair<Ending, int>>& p) {
  static const char* const kNames[] = {"CloseWindow", "CtrlCKey", "Sigint", "Sigterm", "Sighup", "Sigpipe", "LostXServer"};
  return kNames[static_cast<int>(p.param.first)];
}

class WindowSessionEnds : public WindowControls, public ::testing::WithParamInterface<std::pair<Ending, int>> {};

TEST_P(WindowSessionEnds, SaveTheKeysTheShowSawAndTheTrace) {
  const auto [ending, want] = GetParam();
  Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--save-keys", "session.keys", "--trace", "session.trace"}, program_env(),
                        dir_.path.string()));
  auto window = find_window();
  ASSERT_TRUE(window) << app.err();
  // The Bolts scene polls every frame: both events are seen well within
  // the wait.
  key(*window, "key a sleep 0.6");
  switch (ending) {
    case Ending::CloseWindow:
      if (!testing::send_wm_delete(xvfb_.display(), *window)) GTEST_SKIP() << "built without Xlib";
      break;
    case Ending::CtrlCKey: key(*window, "key ctrl+c"); break;
    case Ending::Sigint: app.signal(SIGINT); break;
    case Ending::Sigterm: app.signal(SIGTERM); break;
    case Ending::Sighup: app.signal(SIGHUP); break;
    case Ending::Sigpipe: app.signal(SIGPIPE); break;
    case Ending::LostXServer: xvfb_.stop(); break;
  }
  auto code = app.wait(10s);
  ASSERT_TRUE(code) << "still running";
  EXPECT_EQ(*code, want) << app.err();
  if (ending == Ending::LostXServer)
    EXPECT_TRUE(testing::failed_with_one_line({*code, "", app.err()}, 1, {"X server"}));
  const std::string session = read_file(dir_ / "session.keys");
  std::smatch m;
  // Ctrl, pressed before the C, is a key of the show: it may have seen it.
  const std::string ctrl = ending == Ending::CtrlCKey ? "(ctrl-down@p[0-9]+\\n)?" : "";
  ASSERT_TRUE(std::regex_match(session, m, std::regex("a-down@p([0-9]+)\\na-up@p([0-9]+)\\n" + ctrl))) << session;
  EXPECT_LE(std::stoul(m[1]), std::stoul(m[2]));
  auto replay = testing::run_afterglow({"--headless", "--stop", "bolts", "--keys", "@" + (dir_ / "session.keys").string()});
  EXPECT_EQ(replay.exit_code, 0) << replay.err;
  // The trace: whole lines, the start of the whole show's, past the polls
  // that saw the keys.
  const std::string trace = read_file(dir_ / "session.trace");
  const std::string golden = read_file(std::string(AFTERGLOW_SOURCE_DIR) + "/tests/golden/show.trace");
  EXPECT_EQ(trace, golden.substr(0, trace.size()));
  EXPECT_TRUE(!trace.empty() && trace.back() == '\n');
  EXPECT_GE(std::count(trace.begin(), trace.end(), '\n'), static_cast<long>(std::stoul(m[2])));
  for (const auto& e : std::filesystem::directory_iterator(dir_.path))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
}

INSTANTIATE_TEST_SUITE_P(Endings, WindowSessionEnds,
                         ::testing::Values(std::make_pair(Ending::CloseWindow, 0), std::make_pair(Ending::CtrlCKey, 130),
                                           std::make_pair(Ending::Sigint, 130), std::make_pair(Ending::Sigterm, 143),
                                           std::make_pair(Ending::Sighup, 129), std::make_pair(Ending::Sigpipe, 141),
                                           std::make_pair(Ending::LostXServer, 1)),
                         ending_name);

// The Terrain scene's palette morph played in a window at `speed`: its
// real duration from the first entry's change on screen to the last, and
// the show's own (virtual) duration of the same.
struct MorphTimes {
  double real = 0, show = 0;
  std::size_t steps = 0;
};

std::optional<MorphTimes> morph_in_window(const std::string& display, double speed, std::string& error) {
  const PrivateDisplay env(display);
  WindowHost::Config config;
  config.speed = speed;
  auto window = WindowHost::create(config, error);
  if (!window) return std::nullopt;

  // The window's host, timed: a change returns from the window once the
  // picture before it went up, so the first present after the morph
  // returns when the morph's last step was shown.
  struct Timed : Host {
    WindowHost& inner;
    bool terrain = false;
    std::vector<std::pair<u64, Clock::time_point>> morph;  // virtual time, real time shown
    std::optional<Clock::time_point> morph_done;
    explicit Timed(WindowHost& w) : inner(w) {}
    void shown(const Display& d, DisplayObserver::Change c) override {
      inner.shown(d, c);
      if (!terrain || morph_done) return;
      if (c == DisplayObserver::Change::Palette) {
        if (morph.empty() || morph.back().first != d.cycles()) morph.push_back({d.cycles(), Clock::now()});
      } else if (c == DisplayObserver::Change::Present) {
        morph_done = Clock::now();
        throw Interrupted{0};
      }
    }
    void before_poll(Display& d, unsigned poll) override { inner.before_poll(d, poll); }
    void shown_from(const Display& d, unsigned presents) override { inner.shown_from(d, presents); }
    void scene_begins(SceneId s) override { terrain = s == SceneId::Terrain; }
  } timed(*window);
  Show show(timed, {}, Clip{SceneId::Terrain, SceneId::Terrain});
  show.display().set_present_hold(present_hold_cycles(35));
  try {
    show.run();
  } catch (const Interrupted&) {
  }
  window->show_ended(show.display());
  if (!timed.morph_done || timed.morph.size() < 2) {
    error = "the morph was not seen";
    return std::nullopt;
  }
  MorphTimes t;
  t.steps = timed.morph.size();
  // The second entry's change returns once the first went up.
  t.real = std::chrono::duration<double>(*timed.morph_done - timed.morph[1].second).count();
  t.show = static_cast<double>(timed.morph.back().first - timed.morph.front().first) /
           static_cast<double>(Display::kDotClock);
  return t;
}

// The speed scales the window's pacing only: the palette morph of 768
// refreshes takes its 10.9 s at --speed 1 and half of that at --speed 2.
TEST_F(WindowControls, AtDoubleSpeedThePaletteMorphTakesHalfItsTime) {
  std::string error;
  const auto normal = morph_in_window(xvfb_.display(), 1, error);
  ASSERT_TRUE(normal) << error;
  const auto fast = morph_in_window(xvfb_.display(), 2, error);
  ASSERT_TRUE(fast) << error;
  EXPECT_EQ(normal->steps, 256u) << "one palette entry every third refresh";
  EXPECT_EQ(fast->steps, 256u);
  EXPECT_NEAR(normal->show, 765.0 / 70.086, 0.02);
  EXPECT_EQ(fast->show, normal->show) << "the show's own time does not change";
  EXPECT_NEAR(normal->real, normal->show, 0.03 * normal->show) << "at --speed 1";
  EXPECT_NEAR(fast->real, normal->real / 2, 0.03 * normal->real / 2)
      << "real " << fast->real << " s at --speed 2 against " << normal->real << " s at --speed 1";
  RecordProperty("morph_show_ms", static_cast<int>(normal->show * 1000));
  RecordProperty("morph_real_ms_speed1", static_cast<int>(normal->real * 1000));
  RecordProperty("morph_real_ms_speed2", static_cast<int>(fast->real * 1000));
}

TEST(WindowWithoutDisplay, OneLineNamingTheOtherWaysToPlayAndExitOne) {
  auto r = testing::run_afterglow({}, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_TRUE(testing::failed_with_one_line(r, 1, {"--headless", "--record", "--terminal"}));
}

}  // namespace
}  // namespace ag
