// The installed program: `cmake --install` into a fresh DESTDIR, then the
// program played from there with each of its frontends, in place and after
// the whole tree has been moved elsewhere (to another depth, as a prefix of
// /opt would be). The modules exist only in the installed tree, so each
// frontend that plays was loaded from its lib/afterglow.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/failure_support.h"
#include "support/png_support.h"
#include "support/process_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::run_program;
using testing::shell_quote;
using testing::TempDir;

// Esc at poll 20 ends the show in Bolts; its press is also the key that the
// end of the show waits for.
const std::vector<std::string> kShortShow = {"--keys", "esc-down@p20"};

enum class Place { AsInstalled, Moved };

class InstalledTree : public ::testing::TestWithParam<Place> {
 protected:
  void SetUp() override {
    // Component by component: a whole install would replace the build's
    // install_manifest.txt, which lists what `cmake --install build` put
    // on this machine.
    const std::string log = (dir_ / "install.log").string();
    std::istringstream components(AFTERGLOW_INSTALL_COMPONENTS);
    for (std::string component; components >> component;) {
      const int status = std::system(("DESTDIR=" + shell_quote((dir_ / "stage").string()) + " " +
                                      shell_quote(AFTERGLOW_CMAKE) + " --install " + shell_quote(AFTERGLOW_BUILD_DIR) +
                                      " --prefix /usr --component " + component + " >" + shell_quote(log) + " 2>&1")
                                         .c_str());
      ASSERT_EQ(status, 0) << read_file(log);
    }
    root_ = dir_ / "stage" / "usr";
    if (GetParam() == Place::Moved) {
      fs::create_directories(dir_ / "elsewhere" / "opt");
      fs::rename(root_, dir_ / "elsewhere" / "opt" / "afterglow");
      root_ = dir_ / "elsewhere" / "opt" / "afterglow";
    }
  }

  std::string program() const { return (root_ / AFTERGLOW_INSTALL_BINDIR / "afterglow").string(); }
  fs::path module(const std::string& kind) const {
    return root_ / AFTERGLOW_INSTALL_MODULEDIR / ("afterglow-" + kind + ".so");
  }
  std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) const {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // The trace of the short show headless, which every frontend must equal.
  std::string headless_trace() const {
    const auto r = run_program(program(), with({"--headless", "--trace", "-"}, kShortShow));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }

  TempDir dir_;
  fs::path root_;
};

TEST_P(InstalledTree, HoldsTheProgramItsModulesAndItsDesktopFiles) {
  const fs::path share = root_ / AFTERGLOW_INSTALL_DATADIR;
  std::vector<fs::path> files = {program(), module("window"), module("record"), module("video"), module("terminal"),
                                 root_ / AFTERGLOW_INSTALL_MANDIR / "man6" / "afterglow.6.gz",
                                 share / "applications" / "afterglow.desktop",
                                 share / "bash-completion" / "completions" / "afterglow"};
  for (const fs::path& f : files) EXPECT_TRUE(fs::is_regular_file(f)) << f;
  // Nothing of the program beside it in bin/.
  EXPECT_EQ(testing::listing(root_ / AFTERGLOW_INSTALL_BINDIR), "afterglow ");
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const auto png = testing::read_png((share / "icons" / "hicolor" / name / "apps" / "afterglow.png").string());
    ASSERT_TRUE(png.ok) << name;
    EXPECT_EQ(png.width, size);
    EXPECT_EQ(png.height, size);
    // The globe on its dark blue: light and dark pixels, not a flat square.
    int light = 0, dark = 0;
    for (u32 px : png.rgb) ((px >> 16 & 0xFF) + (px >> 8 & 0xFF) + (px & 0xFF) > 3 * 128 ? light : dark)++;
    EXPECT_GT(light, size * size / 5) << name;
    EXPECT_GT(dark, size * size / 10) << name;
  }
}

TEST_P(InstalledTree, GivesXScreenSaverItsDescriptionAndTheProgramWhereItLooksForHacks) {
  const std::string xml = read_file(root_ / AFTERGLOW_INSTALL_DATADIR / "xscreensaver" / "config" / "afterglow.xml");
  ASSERT_FALSE(xml.empty());
  // The hack by its program's name, the command that draws on the window
  // it is given, and a description; every option it adds is one the
  // program takes.
  EXPECT_NE(xml.find("<screensaver name=\"afterglow\""), std::string::npos);
  EXPECT_NE(xml.find("<command arg=\"--root\"/>"), std::string::npos);
  const auto open = xml.find("<_description>"), close = xml.find("</_description>");
  ASSERT_TRUE(open != std::string::npos && close != std::string::npos);
  EXPECT_GT(close - open, 80u);
  const std::regex arg(R"re(arg(-set)?="([^"]*)")re");
  int args = 0;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), arg); it != std::sregex_iterator(); ++it, ++args) {
    std::vector<std::string> words;
    std::istringstream split((*it)[2].str());
    for (std::string w; split >> w;) words.push_back(w);
    if (words.empty() || words[0] != "--root") words.insert(words.begin(), "--root");
    words.push_back("--help");
    EXPECT_EQ(run_program(program(), words).exit_code, 0) << (*it)[2].str();
  }
  EXPECT_GE(args, 2);
  // XScreenSaver puts its hacks directory first on PATH: the program is
  // there, and plays from there with its modules.
  const fs::path hack = root_ / AFTERGLOW_INSTALL_LIBEXECDIR / "xscreensaver" / "afterglow";
  ASSERT_TRUE(fs::is_symlink(hack)) << hack;
  EXPECT_TRUE(fs::equivalent(hack, program()));
  const std::string gif = (dir_ / "via-hack.gif").string();
  const auto r = run_program(hack.string(), with({"--record", gif, "--size", "64x48"}, kShortShow));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(gif).substr(0, 6), "GIF89a");
}

TEST_P(InstalledTree, PlaysHeadlessToTheGoldenTrace) {
  const auto r = run_program(program(), {"--headless", "--trace", "-"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out == read_file(fs::path(AFTERGLOW_SOURCE_DIR) / "tests" / "golden" / "show.trace"))
      << "the trace differs from tests/golden/show.trace";
}

TEST_P(InstalledTree, RecordsWithItsRecorderModule) {
  const std::string gif = (dir_ / "short.gif").string(), trace = (dir_ / "t.txt").string();
  const auto r = run_program(program(), with({"--record", gif, "--size", "64x48", "--trace", trace}, kShortShow));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(gif).substr(0, 6), "GIF89a");
  EXPECT_EQ(read_file(trace), headless_trace());
  // A video: the recorder loads its video encoders from beside it.
  const std::string mp4 = (dir_ / "short.mp4").string();
  const auto v = run_program(program(), with({"--record", mp4, "--size", "64x48"}, kShortShow));
  ASSERT_EQ(v.exit_code, 0) << v.err;
  EXPECT_EQ(read_file(mp4).substr(4, 4), "ftyp");
}

TEST_P(InstalledTree, OpensItsWindowModuleUnderXvfb) {
  for (const char* tool : {"Xvfb"})
    if (!testing::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  testing::Xvfb xvfb;
  ASSERT_TRUE(xvfb.start(dir_.path)) << "Xvfb did not start";
  const std::string trace = (dir_ / "t.txt").string();
  testing::Child show;
  ASSERT_TRUE(show.start(with({program(), "--fps", "0", "--trace", trace}, kShortShow),
                         {"DISPLAY=" + xvfb.display(), "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}, dir_.path));
  const auto code = show.wait(60s);
  ASSERT_TRUE(code) << "the window did not end";
  ASSERT_EQ(*code, 0) << show.err();
  EXPECT_EQ(read_file(trace), headless_trace());
}

TEST_P(InstalledTree, PlaysInATerminalWithItsTerminalModule) {
  if (!testing::on_path("script")) GTEST_SKIP() << "script is not installed";
  // A pseudo-terminal from script(1); Esc typed every half second until the
  // show has ended, whenever the terminal starts reading keys.
  const std::string trace = (dir_ / "t.txt").string();
  const std::string play = shell_quote(program()) + " --terminal=symbols --trace " + shell_quote(trace);
  const std::string cmd = "(for i in $(seq 60); do sleep 0.5; printf '\\033' || exit; done) | TERM=xterm-256color "
                          "timeout 60 script -qec " +
                          shell_quote(play) + " /dev/null >/dev/null 2>" + shell_quote((dir_ / "err").string());
  ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(dir_ / "err");
  // Up to the Esc the terminal shows what the whole show shows.
  const std::string got = read_file(trace);
  const auto escape = got.find("\nescape ");
  ASSERT_NE(escape, std::string::npos) << "the show did not end at an Esc";
  const std::string golden = read_file(fs::path(AFTERGLOW_SOURCE_DIR) / "tests" / "golden" / "show.trace");
  EXPECT_EQ(got.substr(0, escape + 1), golden.substr(0, escape + 1));
  EXPECT_NE(got.find("\nend polls="), std::string::npos);
}

// A module missing from the installed tree is not looked for in the working
// directory or on the library path, even where both hold one.
TEST_P(InstalledTree, AMissingModuleIsNotLookedForElsewhere) {
  fs::remove(module("record"));
  const std::string gif = (dir_ / "v.gif").string();
  const auto r = run_program(program(), {"--record", gif}, "LD_LIBRARY_PATH=" + shell_quote(AFTERGLOW_BUILD_DIR),
                             AFTERGLOW_BUILD_DIR);
  EXPECT_TRUE(testing::failed_with_one_line(r, 1, {"not installed", module("record").filename().string()}));
  EXPECT_FALSE(fs::exists(gif));
}

TEST_P(InstalledTree, WithoutItsVideoEncodersTheRecorderStillWritesGifs) {
  fs::remove(module("video"));
  const std::string mp4 = (dir_ / "v.mp4").string(), gif = (dir_ / "v.gif").string();
  const auto r = run_program(program(), {"--record", mp4}, "LD_LIBRARY_PATH=" + shell_quote(AFTERGLOW_BUILD_DIR),
                             AFTERGLOW_BUILD_DIR);
  EXPECT_TRUE(testing::failed_with_one_line(r, 1, {"not installed", module("video").filename().string()}));
  EXPECT_FALSE(fs::exists(mp4));
  const auto g = run_program(program(), with({"--record", gif, "--size", "64x48"}, kShortShow));
  ASSERT_EQ(g.exit_code, 0) << g.err;
  EXPECT_EQ(read_file(gif).substr(0, 6), "GIF89a");
}

INSTANTIATE_TEST_SUITE_P(Places, InstalledTree, ::testing::Values(Place::AsInstalled, Place::Moved),
                         [](const ::testing::TestParamInfo<Place>& p) { return p.param == Place::Moved ? "Moved" : "AsInstalled"; });

}  // namespace
}  // namespace ag
