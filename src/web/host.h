#pragma once
// The browser frontend: plays the show on a canvas, paced in real time by
// the display's virtual refresh exactly as the window is, yielding to the
// browser between pictures (the page is built with Asyncify, so a wait is
// an `await` of the next animation frame and the show's code stays as it
// is). The page's script (page.js) draws, reads keys and shows messages.
#include <string>
#include <vector>

#include "app/keys.h"
#include "app/pacing.h"
#include "app/playback.h"
#include "driver/host.h"
#include "web/keys.h"
#include "web/view.h"

namespace ag {

// The page's state (body[data-state]: playing, waiting, over, error, bench)
// with the text of its message.
void set_page_state(const std::string& state, const std::string& text);
// Text into the page element with this id (trace, bench, status).
void put_page_text(const std::string& id, const std::string& text);

class WebHost final : public Host {
 public:
  WebHost(std::vector<KeyEvent> keys, double speed, KeyFeed& feed, PageView& view);

  void shown(const Display& d, DisplayObserver::Change change) override;
  void before_poll(Display& d, unsigned poll) override;
  void wait_for_key(Display& d) override;
  void shown_from(const Display& d, unsigned presents) override;
  void show_ended(const Display& d) override;

  // Pause, step, speed (F5/Pause, F6, F7, F8).
  void control(PlaybackKey key);
  // The show's Esc was pressed: while paused, play on to its next poll.
  void escape();

 private:
  void status();

  Presenter presenter_;
  KeyScript script_;
  KeyFeed& feed_;
  PageView& view_;
};

}  // namespace ag
