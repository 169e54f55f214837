#pragma once
// The browser frontend: plays the show on a canvas, paced in real time by
// the display's virtual refresh exactly as the window is, yielding to the
// browser between pictures (the page is built with Asyncify, so a wait is
// an `await` of the next animation frame and the show's code stays as it
// is). The page's script (page.js) draws, reads keys and shows messages.
#include <string>
#include <vector>

#include "app/key_feed.h"
#include "app/keys.h"
#include "app/pacing.h"
#include "app/playback.h"
#include "app/status.h"
#include "driver/host.h"
#include "web/view.h"

namespace ag {

// The page's state (body[data-state]: playing, waiting, over, error, bench)
// with the text of its message.
void set_page_state(const std::string& state, const std::string& text);
// Text into the page element with this id (trace, bench, status).
void put_page_text(const std::string& id, const std::string& text);
// The page's title (the browser's tab).
void set_page_title(const std::string& text);

class WebHost final : public Host {
 public:
  // `keyboard`: the page has one, so the status may name keys.
  WebHost(std::vector<KeyEvent> keys, double speed, ShowTimeline timeline, KeyFeed& feed, PageView& view,
          bool keyboard);

  void shown(const Display& d, DisplayObserver::Change change) override;
  void before_poll(Display& d, unsigned poll) override;
  void wait_for_key(Display& d) override;
  void shown_from(const Display& d, unsigned presents) override;
  void show_ended(const Display& d) override;

  // Pause, step, speed (F5/Pause, F6, F7, F8).
  void control(PlaybackKey key);
  // A key of the show, or a tap on the picture (Esc): held for the show's
  // polls; an Esc while paused plays on to the next one.
  void key(u8 make_code, bool down, bool repeat);
  void tap();
  // The look changed (F9, the page's button).
  void look_changed();
  // For the page's pause button, which reads Play while paused.
  bool paused() { return presenter_.clock().paused(); }

 private:
  void escape_pressed(bool was_pending);
  void status();

  Presenter presenter_;
  KeyScript script_;
  KeyFeed& feed_;
  PageView& view_;
  ViewerStatus status_;
  std::string shown_state_, shown_title_;
};

}  // namespace ag
