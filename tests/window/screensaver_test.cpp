// The show as a screensaver on a private Xvfb: drawn into a window the test
// makes (--window-id), into the window named by XSCREENSAVER_WINDOW or the
// root window (--root, -root), and run by Debian's xscreensaver from the
// installed tree. Screenshots with ImageMagick's import. A missing tool
// skips a test, except in CI, where it fails. Every wait is bounded.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "driver/show.h"
#include "picture/layout.h"
#include "support/process_support.h"
#include "support/run_binary.h"
#include "window/screen_pictures.h"
#include "window/x11_support.h"
#include "window/x11_windows.h"

namespace ag {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Clock;
using testing::on_path;
using testing::read_file;
using testing::shell_quote;
using testing::TempDir;

// Skips without the tool, or fails where every tool must be there (CI).
#define NEED_TOOL(tool)                                                         \
  if (!on_path(tool)) {                                                         \
    if (std::getenv("CI")) FAIL() << (tool) << " is not installed (needed in CI)"; \
    GTEST_SKIP() << (tool) << " is not installed";                              \
  }

using testing::first_pictures;
using testing::Image;
using testing::read_ppm;
using testing::ScanLines;
using testing::shows;

class Screensaver : public ::testing::Test {
 protected:
  static constexpr int kScreenW = 1280, kScreenH = 1024;

  void SetUp() override {
    NEED_TOOL("Xvfb");
    NEED_TOOL("import");
    ASSERT_TRUE(xvfb_.start(dir_.path, std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24"))
        << "Xvfb did not start";
  }

  std::optional<Image> screenshot(const std::string& window) {
    const std::string path = (dir_ / "shot.ppm").string();
    fs::remove(path);
    testing::capture("env DISPLAY=" + xvfb_.display() + " import -window " + window + " -depth 8 ppm:" +
                     shell_quote(path));
    return read_ppm(path);
  }

  // Takes screenshots of `window` until one shows one of `pictures` in the
  // rectangle that fits a w x h window; the index, or -1.
  int await_picture(const std::string& window, int w, int h, const std::vector<ScanLines>& pictures,
                    std::string& why, std::chrono::seconds timeout = 20s) {
    const PictureRect r = picture_rect(w, h, false);
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      if (auto shot = screenshot(window)) {
        for (std::size_t i = 0; i < pictures.size(); ++i)
          if (shows(*shot, r, pictures[i])) return static_cast<int>(i);
        why = shows(*shot, r, pictures.front()).message();
      } else {
        why = "no screenshot";
      }
      std::this_thread::sleep_for(100ms);
    }
    return -1;
  }

  std::vector<std::string> program_env(const std::string& handed = "") const {
    return {"DISPLAY=" + xvfb_.display(), "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "XSCREENSAVER_WINDOW=" + handed};
  }

  // SIGTERM, the screensaver host's way to stop its programs: the exit
  // code, and how long it took.
  static std::pair<std::optional<int>, std::chrono::microseconds> terminate(testing::Child& app) {
    const auto sent = Clock::now();
    app.signal(SIGTERM);
    const auto code = app.wait(5s);
    return {code, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent)};
  }

  TempDir dir_;
  testing::Xvfb xvfb_;
};

std::string hex(unsigned long id) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%lX", id);
  return buf;
}

// How the program is told where to draw: its own option, or the variable
// XScreenSaver sets (as hex, the way it writes it, or decimal).
enum class Told { WindowIdDecimal, WindowIdHex, RootWithHexVariable, DashRootWithDecimalVariable };

class IntoAGivenWindow : public Screensaver, public ::testing::WithParamInterface<Told> {};

TEST_P(IntoAGivenWindow, ShowsTheShowFollowsTheSizeLeavesTheWindowAndEndsZeroOnSigterm) {
  // Magenta, so that a bar left undrawn shows.
  testing::TestWindow window(xvfb_.display(), 640, 400, 0xFF00FF);
  ASSERT_TRUE(window.open()) << "cannot make a window (built without Xlib?)";
  const unsigned long id = window.id();
  std::vector<std::string> args = {AFTERGLOW_BINARY, "--fps", "1"};
  std::string handed;
  switch (GetParam()) {
    case Told::WindowIdDecimal: args.insert(args.end(), {"--window-id", std::to_string(id)}); break;
    case Told::WindowIdHex: args.insert(args.end(), {"--window-id", hex(id)}); break;
    case Told::RootWithHexVariable: args.push_back("--root"), handed = hex(id); break;
    case Told::DashRootWithDecimalVariable: args.push_back("-root"), handed = std::to_string(id); break;
  }
  testing::Child app;
  ASSERT_TRUE(app.start(args, program_env(handed), dir_.path));
  // One present a second, so that a picture stays long enough to be seen.
  const auto pictures = first_pictures(1, 60);
  std::string why;
  const int first = await_picture(std::to_string(id), 640, 400, pictures, why);
  ASSERT_GE(first, 0) << why << "\n" << app.err();

  // Made tall by its owner: bars above and below, the show going on.
  window.resize(800, 1000);
  const int later = await_picture(std::to_string(id), 800, 1000, pictures, why);
  EXPECT_GE(later, first) << why;

  const auto [code, took] = terminate(app);
  ASSERT_TRUE(code) << "still running 5 s after SIGTERM";
  EXPECT_EQ(*code, 0) << app.err();
  EXPECT_LT(took, 1s);
  std::printf("exit after SIGTERM: %.1f ms\n", static_cast<double>(took.count()) / 1000.0);
  RecordProperty("sigterm_exit_us", static_cast<int>(took.count()));
  // The window is its owner's still, at the size the owner gave it.
  int w = 0, h = 0;
  ASSERT_TRUE(window.exists(&w, &h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 1000);
}

std::string told_name(const ::testing::TestParamInfo<Told>& told) {
  switch (told.param) {
    case Told::WindowIdDecimal: return "WindowIdDecimal";
    case Told::WindowIdHex: return "WindowIdHex";
    case Told::RootWithHexVariable: return "RootWithHexVariable";
    case Told::DashRootWithDecimalVariable: return "DashRootWithDecimalVariable";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Ways, IntoAGivenWindow,
                         ::testing::Values(Told::WindowIdDecimal, Told::WindowIdHex, Told::RootWithHexVariable,
                                           Told::DashRootWithDecimalVariable),
                         told_name);

TEST_F(Screensaver, RootWithoutAHandedWindowDrawsOnTheRootWindow) {
  testing::Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--root", "--fps", "1"}, program_env(), dir_.path));
  std::string why;
  EXPECT_GE(await_picture("root", kScreenW, kScreenH, first_pictures(1, 60), why), 0) << why << "\n" << app.err();
  const auto [code, took] = terminate(app);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0) << app.err();
  EXPECT_LT(took, 1s);
}

TEST_F(Screensaver, LoopsUntilTheWindowIsDestroyedThenEndsZero) {
  testing::TestWindow window(xvfb_.display(), 320, 240, 0xFF00FF);
  ASSERT_TRUE(window.open());
  // Bolts alone, unpaced: a run lasts a moment, so looping shows at once.
  testing::Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--window-id", std::to_string(window.id()), "--stop", "bolts", "--fps", "0",
                         "--trace", (dir_ / "t.txt").string()},
                        program_env(), dir_.path));
  std::this_thread::sleep_for(2s);
  // What would end a window of its own does not end this one: a window
  // manager's close request, Esc and a key.
  ASSERT_TRUE(testing::send_wm_delete(xvfb_.display(), window.id()));
  if (on_path("xdotool"))
    testing::capture("env DISPLAY=" + xvfb_.display() + " xdotool key --window " + std::to_string(window.id()) +
                     " Escape space");
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(app.running()) << app.err();
  window.destroy();
  const auto code = app.wait(5s);
  ASSERT_TRUE(code) << "still running after its window went";
  EXPECT_EQ(*code, 0) << app.err();
  // Bolts played again and again, each run the headless one, the last one
  // cut short where the window went.
  const std::string once = testing::run_program(AFTERGLOW_BINARY, {"--headless", "--stop", "bolts", "--trace", "-"}).out;
  ASSERT_FALSE(once.empty());
  const std::string trace = read_file(dir_ / "t.txt");
  std::size_t runs = 0, at = 0;
  for (; trace.compare(at, once.size(), once) == 0; at += once.size()) ++runs;
  EXPECT_GE(runs, 2u) << trace.substr(0, 400);
  EXPECT_EQ(once.compare(0, trace.size() - at, trace, at), 0) << "run " << runs + 1 << " differs";
}

TEST_F(Screensaver, ANumberThatIsNoWindowIsARuntimeErrorWithOneLine) {
  for (const auto& [args, handed] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--window-id", "0x7fffff01"}, ""}, {{"--root"}, "0x7fffff01"}, {{"--root"}, "window"}}) {
    testing::Child app;
    std::vector<std::string> argv = {AFTERGLOW_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(app.start(argv, program_env(handed), dir_.path));
    const auto code = app.wait(10s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1) << handed;
    const std::string err = app.err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(handed.empty() ? "window" : "XSCREENSAVER_WINDOW"), std::string::npos) << err;
  }
}

// --- Run by XScreenSaver ---

// Debian's xscreensaver on the private server, with a private HOME whose
// ~/.xscreensaver lists the hack as its installed description names it,
// and the installed tree's hacks directory on PATH. XScreenSaver runs no
// hacks for root, so there it runs as nobody.
TEST_F(Screensaver, XScreenSaverRunsTheInstalledHackOnActivation) {
  NEED_TOOL("xscreensaver");
  NEED_TOOL("xscreensaver-command");
  const bool root = ::geteuid() == 0;
  if (root) NEED_TOOL("setpriv");
  // The program and its window module, installed as a package would.
  const fs::path stage = dir_ / "stage";
  for (const char* component : {"program", "window"}) {
    const std::string log = (dir_ / "install.log").string();
    const int status = std::system(("DESTDIR=" + shell_quote(stage.string()) + " " + shell_quote(AFTERGLOW_CMAKE) +
                                    " --install " + shell_quote(AFTERGLOW_BUILD_DIR) + " --prefix /usr --component " +
                                    component + " >" + shell_quote(log) + " 2>&1")
                                       .c_str());
    ASSERT_EQ(status, 0) << read_file(log);
  }
  const std::string xml = read_file(stage / "usr" / AFTERGLOW_INSTALL_DATADIR / "xscreensaver" / "config" / "afterglow.xml");
  std::smatch name, command;
  ASSERT_TRUE(std::regex_search(xml, name, std::regex(R"re(<screensaver name="([^"]+)")re"))) << xml;
  ASSERT_TRUE(std::regex_search(xml, command, std::regex(R"re(<command arg="([^"]+)"/>)re"))) << xml;

  const fs::path home = dir_ / "home";
  fs::create_directories(home);
  {
    std::ofstream rc(home / ".xscreensaver");
    // One hack, started at once, nothing locked, no fading; one present a
    // second so that a picture stays long enough to be compared.
    rc << "mode: one\nselected: 0\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
       << "programs: " << name[1].str() << " " << command[1].str() << " --fps 1 \\n\n";
  }
  std::vector<std::string> as_user;
  if (root) {
    as_user = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    fs::permissions(dir_.path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                   fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((home / ".xscreensaver").c_str(), 65534, 65534), 0);
  }
  const char* path = std::getenv("PATH");
  const std::vector<std::string> env = {
      "DISPLAY=" + xvfb_.display(), "HOME=" + home.string(), "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=",
      "PATH=" + (stage / "usr" / AFTERGLOW_INSTALL_LIBEXECDIR / "xscreensaver").string() + ":" +
          (path ? path : "/usr/bin:/bin")};
  auto with_user = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), as_user.begin(), as_user.end());
    return argv;
  };
  fs::create_directories(dir_ / "commands");
  testing::Child daemon;
  ASSERT_TRUE(daemon.start(with_user({"xscreensaver", "-no-splash", "-verbose"}), env, dir_.path));
  auto command_line = [&](const std::string& what) {
    testing::Child c;
    if (!c.start(with_user({"xscreensaver-command", what}), env, dir_ / "commands")) return -1;
    return c.wait(10s).value_or(-1);
  };
  ASSERT_TRUE(testing::wait_until([&] { return command_line("-time") == 0; }, 20s, 200ms))
      << "xscreensaver did not start: " << daemon.err();
  ASSERT_EQ(command_line("-activate"), 0);
  std::string why;
  EXPECT_GE(await_picture("root", kScreenW, kScreenH, first_pictures(1, 60), why), 0) << why << "\n" << daemon.err();
  EXPECT_EQ(command_line("-exit"), 0);
  daemon.wait(10s);
}

}  // namespace
}  // namespace ag
