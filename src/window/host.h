#pragma once
// The window frontend: plays the show in an SDL2 window at 4:3, paced in
// real time by the display's virtual refresh, with the keyboard feeding the
// display's key state and queue.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/host.h"
#include "app/key_feed.h"
#include "app/keys.h"
#include "app/pacing.h"
#include "app/player.h"
#include "app/status.h"
#include "picture/look.h"
#include "window/layout.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct SDL_KeyboardEvent;

namespace ag {

class WindowHost final : public Host, public SeekingHost {
 public:
  struct Config {
    WindowSize size{960, 720};
    bool fullscreen = false;
    bool integer_scale = false;
    // Off for unpaced runs, which should not stall on the monitor's refresh.
    bool vsync = true;
    std::vector<KeyEvent> keys;  // scripted, as in a headless run
    double speed = 1.0;          // --speed
    std::string screenshot_dir = ".";
    Look look = Look::Sharp;  // F9 cycles
    // When the scenes come and how long the show is, for the title; without
    // it the title tells the look and the state only.
    ShowTimeline timeline;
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
  void shown_from(const Display& d, unsigned presents) override;
  void attach(Player& player) override;

  // F12: both screenshots into the screenshot directory; the title names
  // them for a moment, and so does standard error.
  bool save_screenshot(std::string& error);

  // For tests and diagnostics.
  SDL_Window* sdl_window() const { return window_; }
  std::string renderer_name() const;
  PictureRect picture() const;
  unsigned shows() const { return presenter_.shows(); }
  unsigned uploads() const { return uploads_; }
  Look look() const { return current_look_; }
  const std::string& title() const { return title_; }
  // F9: the next look, drawn at once.
  void cycle_look();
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
  // With a renderer: the picture in the look as a texture of w x h.
  SDL_Texture* draw_look_texture(int w, int h, std::optional<std::pair<int, int>> lines);
  bool direct_surface_usable();
  void pump_events();
  void handle(const SDL_Event& e);
  void on_key(const SDL_KeyboardEvent& k);
  // Pause, step and speed.
  void control(PlaybackKey key);
  void seek(SeekKind kind);
  // A seek is on its way: stop waiting and return to the show.
  bool seeking() const { return player_ && player_->seeking(); }
  void update_title();
  void toggle_fullscreen();
  bool recreate_texture();
  // The look at the window's size: made again when the size, the surface
  // or the look changes; `fresh` says it has not seen the picture yet.
  LookRenderer& look_renderer(int w, int h, PictureRect r, bool& fresh);
  bool is_software_gl() const;

  Config config_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // Without a hardware renderer the picture is scaled straight into the
  // window's own pixels (X11 shared memory), and only changed rows are sent.
  bool direct_ = false;
  // The look at the window's size, up to date with image_ when present.
  std::unique_ptr<LookRenderer> drawn_look_;
  const void* direct_pixels_ = nullptr;  // the surface the look was drawn into
  // With a renderer and a look other than sharp: the picture in the look
  // at the window's size, and its texture.
  std::vector<u32> look_pixels_;
  SDL_Texture* look_texture_ = nullptr;
  int event_fd_ = -1;  // the X connection, to sleep on; -1 without one
  bool sdl_up_ = false;
  bool fullscreen_ = false;
  bool redraw_ = false;
  bool control_changed_ = false;  // ends a wait early
  Nanos hint_until_{0};           // the keys are named in the title until then
  std::string title_;
  ViewerStatus status_;

  Presenter presenter_;
  Player* player_ = nullptr;
  KeyScript script_;
  Look current_look_ = Look::Sharp;
  KeyFeed keys_;  // real key events not yet handed to the display
  std::array<bool, 512> swallowed_{};  // window keys whose release is not passed on

  // The picture on screen: scan lines as uploaded, and the frame behind it.
  std::vector<u32> image_;
  std::vector<u32> scratch_;
  ScreenPage shown_screen_{};
  std::array<u32, 256> shown_palette_{};
  unsigned uploads_ = 0;
};

}  // namespace ag
