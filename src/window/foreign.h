#pragma once
// Playing in a window that another program made and owns: the one a
// screensaver host hands over (XSCREENSAVER_WINDOW), the root window, or
// any X11 window by its id. The picture fills it at 4:3 with black bars and
// follows its size. The show loops there and takes no input: no keys, no
// seeking, no pause; the window's events only make it draw again, except
// its destruction, which ends the program cleanly. No GPU: the picture is
// scaled by the processor and only the rows that changed are sent, through
// X11 shared memory where the server offers it. The window is only drawn
// into: never resized, mapped, destroyed or given properties.
//
// Plain Xlib rather than SDL: SDL's foreign windows neither hear of their
// window's size nor of its end, and would draw into a window that is gone.
#include <memory>
#include <string>
#include <vector>

#include "app/pacing.h"
#include "driver/host.h"
#include "picture/look.h"

namespace ag {

class ForeignWindowHost final : public Host {
 public:
  struct Config {
    unsigned long window = 0;  // 0: the screen's root window
    std::string named_by;      // where the id came from, for messages
    bool integer_scale = false;
    double speed = 1.0;
    Look look = Look::Sharp;
  };

  // Opens the display and takes the window; null with `error` set when
  // there is no display, no such window or one it cannot draw into.
  static std::unique_ptr<ForeignWindowHost> create(const Config& config, std::string& error);
  ~ForeignWindowHost() override;
  ForeignWindowHost(const ForeignWindowHost&) = delete;
  ForeignWindowHost& operator=(const ForeignWindowHost&) = delete;

  void shown(const Display& d, DisplayObserver::Change change) override;
  void before_poll(Display& d, unsigned poll) override;
  void wait_for_key(Display& d) override;
  void show_ended(const Display& d) override;
  void shown_from(const Display& d, unsigned presents) override;

 private:
  struct X;
  explicit ForeignWindowHost(const Config& config);
  bool open(std::string& error);
  // Waits, handling the window's events, until `deadline` on the steady clock.
  void wait_until(Nanos deadline);
  void pump_events();
  void show_picture(const Display& d);
  // Makes the image at the window's size (after a resize); false when the
  // window has no area.
  bool fit_image();
  // Draws and sends the rows of the picture that show scan lines
  // [first, last], or everything.
  void draw(bool all, int first = 0, int last = kScanLines - 1);
  // A drawing error on the window because it is gone ends the show; any
  // other is a failure.
  void check_x_errors();

  Config config_;
  std::unique_ptr<X> x_;
  Presenter presenter_;
  std::unique_ptr<LookRenderer> look_;
  bool redraw_ = false;
  // The picture on screen as scan lines, and the next one.
  std::vector<u32> image_;
  std::vector<u32> scratch_;
};

}  // namespace ag
