// The window's keyboard and window events, fed straight into SDL's event
// queue of a window on SDL's offscreen driver (no X server needed): what
// reaches the display's key state and queue, and what ends the program.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "window/host.h"
#include "support/run_binary.h"

namespace ag {
namespace {

using testing::TempDir;

class WindowEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("SDL_VIDEODRIVER");
    if (old) saved_ = old;
    // Named explicitly, the offscreen driver is accepted.
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  void TearDown() override {
    host_.reset();
    saved_ ? ::setenv("SDL_VIDEODRIVER", saved_->c_str(), 1) : ::unsetenv("SDL_VIDEODRIVER");
  }

  WindowHost& open(std::vector<KeyEvent> keys = {}) {
    WindowHost::Config config;
    config.keys = std::move(keys);
    config.screenshot_dir = dir_.path.string();
    std::string error;
    host_ = WindowHost::create(config, error);
    if (!host_) ADD_FAILURE() << error;
    return *host_;
  }

  static void key(Uint32 type, SDL_Scancode sc, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  int png_files() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path)) n += e.path().extension() == ".png";
    return n;
  }

  TempDir dir_;
  std::unique_ptr<WindowHost> host_;
  std::optional<std::string> saved_;
};

TEST_F(WindowEvents, AHeldKeyIsOnePressHoweverLongItRepeats) {
  WindowHost& w = open();
  Display d;
  key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
  for (int i = 0; i < 5; ++i) key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, KMOD_NONE, 1);
  w.before_poll(d, 1);
  EXPECT_EQ(d.last_scan_code(), Display::kEscape);  // held: the poll sees Esc
  EXPECT_EQ(d.queued_keys(), 1u);
  key(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
  w.before_poll(d, 2);
  EXPECT_EQ(d.last_scan_code(), Display::kEscape | 0x80);
  EXPECT_EQ(d.queued_keys(), 1u);
}

TEST_F(WindowEvents, KeysArriveInOrderSoTheLastEventMakesTheKeyState) {
  WindowHost& w = open();
  Display d;
  key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
  key(SDL_KEYDOWN, SDL_SCANCODE_A);  // another key after Esc: no abort
  w.before_poll(d, 1);
  EXPECT_EQ(d.last_scan_code(), 0x1E);
  EXPECT_EQ(d.queued_keys(), 2u);
}

TEST_F(WindowEvents, WindowKeysNeverReachTheShow) {
  WindowHost& w = open();
  Display d;
  d.set_graphics_mode();
  w.shown(d, DisplayObserver::Change::GraphicsMode);
  key(SDL_KEYDOWN, SDL_SCANCODE_F12);
  key(SDL_KEYUP, SDL_SCANCODE_F12);
  key(SDL_KEYDOWN, SDL_SCANCODE_F11);
  key(SDL_KEYUP, SDL_SCANCODE_F11);
  key(SDL_KEYDOWN, SDL_SCANCODE_F11);
  key(SDL_KEYUP, SDL_SCANCODE_F11);
  w.before_poll(d, 1);
  EXPECT_EQ(d.queued_keys(), 0u);
  EXPECT_EQ(d.last_scan_code(), 0);
  EXPECT_EQ(png_files(), 2);  // F12: the picture and the raw frame

  // Alt+Enter: Alt reaches the key state (but, a modifier, not the queue);
  // Enter with it is the window's.
  key(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT);
  key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
  key(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_LALT);
  w.before_poll(d, 2);
  EXPECT_EQ(d.queued_keys(), 0u);
  EXPECT_EQ(d.last_scan_code(), 0x38);
  key(SDL_KEYUP, SDL_SCANCODE_LALT);
  key(SDL_KEYDOWN, SDL_SCANCODE_RETURN);  // Enter alone is a key of the show
  w.before_poll(d, 3);
  EXPECT_EQ(d.queued_keys(), 1u);
  EXPECT_EQ(d.last_scan_code(), 0x1C);
}

TEST_F(WindowEvents, ScriptedKeysComeAtTheirPollAndAtTheEnd) {
  std::string error;
  auto keys = parse_keys("esc-down@p2,space-down@p9", error);
  ASSERT_TRUE(keys) << error;
  WindowHost& w = open(*keys);
  Display d;
  w.before_poll(d, 1);
  EXPECT_EQ(d.queued_keys(), 0u);
  w.before_poll(d, 2);
  EXPECT_EQ(d.last_scan_code(), Display::kEscape);
  d.wait_key();  // takes the Esc
  w.wait_for_key(d);  // the queue is empty: the rest of the script, no waiting
  EXPECT_EQ(d.last_scan_code(), 0x39);
  EXPECT_EQ(d.queued_keys(), 1u);
}

TEST_F(WindowEvents, TheKeyWaitReturnsOnARealKeyPress) {
  WindowHost& w = open();
  Display d;
  key(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
  w.wait_for_key(d);
  EXPECT_EQ(d.queued_keys(), 1u);
}

struct StopCase {
  const char* name;
  Uint32 type;
  Uint8 window_event;
  SDL_Scancode key;
  Uint16 mod;
  int exit_code;
};

class WindowStops : public WindowEvents, public ::testing::WithParamInterface<StopCase> {};

TEST_P(WindowStops, EndTheShowAtOnceWithTheirCode) {
  const StopCase c = GetParam();
  WindowHost& w = open();
  Display d;
  SDL_Event e{};
  e.type = c.type;
  if (c.type == SDL_WINDOWEVENT) {
    e.window.event = c.window_event;
    e.window.windowID = SDL_GetWindowID(w.sdl_window());
  }
  if (c.type == SDL_KEYDOWN) {
    e.key.keysym.scancode = c.key;
    e.key.keysym.mod = c.mod;
    e.key.state = SDL_PRESSED;
  }
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  // Wherever the show is: at a poll, waiting for a key.
  try {
    w.wait_for_key(d);
    FAIL() << "not stopped";
  } catch (const Interrupted& stop) {
    EXPECT_EQ(stop.exit_code, c.exit_code);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Events, WindowStops,
    ::testing::Values(StopCase{"quit", SDL_QUIT, 0, SDL_SCANCODE_UNKNOWN, 0, 0},
                      StopCase{"close", SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, SDL_SCANCODE_UNKNOWN, 0, 0},
                      StopCase{"ctrl_c", SDL_KEYDOWN, 0, SDL_SCANCODE_C, KMOD_LCTRL, 130}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ag
