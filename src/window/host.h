#pragma once
// The window frontend: plays the show in an SDL2 window at 4:3, paced in
// real time by the display's virtual refresh, with the keyboard feeding the
// display's key state and queue.
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/host.h"
#include "app/keys.h"
#include "window/layout.h"
#include "picture/pacing.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct SDL_KeyboardEvent;

namespace ag {

class WindowHost final : public Host {
 public:
  struct Config {
    WindowSize size{960, 720};
    bool fullscreen = false;
    bool integer_scale = false;
    // Off for unpaced runs, which should not stall on the monitor's refresh.
    bool vsync = true;
    std::vector<KeyEvent> keys;  // scripted, as in a headless run
    std::string screenshot_dir = ".";
  };

  // Opens the window; null with `error` set when there is no display or no
  // renderer.
  static std::unique_ptr<WindowHost> create(const Config& config, std::string& error);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  void shown(const Display& d, DisplayObserver::Change change) override;
  void before_poll(Display& d, unsigned poll) override;
  void wait_for_key(Display& d) override;
  void show_ended(const Display& d) override;

  // F12: both screenshots into the screenshot directory; prints the paths.
  bool save_screenshot(std::string& error);

  // For tests and diagnostics.
  SDL_Window* sdl_window() const { return window_; }
  std::string renderer_name() const;
  PictureRect picture() const;
  unsigned shows() const { return presenter_.shows(); }
  unsigned uploads() const { return uploads_; }
  bool open() const { return window_ != nullptr; }
  // Waits, handling window events, until `deadline` on the steady clock.
  void wait_until(Nanos deadline);

 private:
  explicit WindowHost(const Config& config);
  bool open_window(std::string& error);
  void close_window();
  void show_picture(const Display& d);
  // Puts the picture on screen: the whole window, or with `lines` only the
  // rows showing scan lines [first, second] (the rest is as drawn before;
  // a renderer redraws the whole window from its texture all the same).
  void draw(std::optional<std::pair<int, int>> lines = std::nullopt);
  void draw_direct(std::optional<std::pair<int, int>> lines);
  bool direct_surface_usable();
  void pump_events();
  void handle(const SDL_Event& e);
  void on_key(const SDL_KeyboardEvent& k);
  void toggle_fullscreen();
  void deliver_keys(Display& d);
  bool recreate_texture();
  bool is_software_gl() const;

  Config config_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // Without a hardware renderer the picture is scaled straight into the
  // window's own pixels (X11 shared memory), and only changed rows are sent.
  bool direct_ = false;
  std::optional<PictureLayout> direct_layout_;
  const void* direct_pixels_ = nullptr;  // the surface the layout was drawn into
  int event_fd_ = -1;  // the X connection, to sleep on; -1 without one
  bool sdl_up_ = false;
  bool fullscreen_ = false;
  bool redraw_ = false;

  Presenter presenter_;
  KeyScript script_;
  std::deque<u8> keys_;  // real key events not yet handed to the display
  std::array<bool, 512> swallowed_{};  // window keys whose release is not passed on

  // The picture on screen: scan lines as uploaded, and the frame behind it.
  std::vector<u32> image_;
  std::vector<u32> scratch_;
  ScreenPage shown_screen_{};
  std::array<u32, 256> shown_palette_{};
  unsigned uploads_ = 0;
};

}  // namespace ag
