#pragma once
// The browser frontend: plays the show on a canvas, paced in real time by
// the display's virtual refresh exactly as the window is, yielding to the
// browser between pictures (the page is built with Asyncify, so a wait is
// an `await` of the next animation frame and the show's code stays as it
// is). The page's script (page.js) draws, reads keys and shows messages.
#include <deque>
#include <string>
#include <vector>

#include "app/key_feed.h"
#include "app/keys.h"
#include "app/pacing.h"
#include "app/playback.h"
#include "app/player.h"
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

class WebHost final : public Host, public SeekingHost {
 public:
  // `keyboard`: the page has one, so the status may name keys. `timeline`
  // is the clip's from its first scene, whatever moment it starts at: the
  // seek bar and the status count from there.
  WebHost(std::vector<KeyEvent> keys, double speed, ShowTimeline timeline, KeyFeed& feed, PageView& view,
          bool keyboard);

  void shown(const Display& d, DisplayObserver::Change change) override;
  void before_poll(Display& d, unsigned poll) override;
  void wait_for_key(Display& d) override;
  void shown_from(const Display& d, unsigned presents) override;
  void show_ended(const Display& d) override;
  void attach(Player& player) override { player_ = &player; }

  // Page Down, Page Up, the arrows, Home and the seek bar. A request while
  // another is on its way waits for it to land, so that two presses of
  // Page Down go two scenes on. False when the show cannot seek.
  bool seek(SeekRequest request);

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
  void picture_up(const Display& d);
  bool seeking() const { return player_ && player_->seeking(); }

  Presenter presenter_;
  Player* player_ = nullptr;
  std::deque<SeekRequest> queued_;  // asked for while a seek was on its way
  bool landing_ = false;            // the next picture is a seek's
  bool waiting_ = false;            // the page says the show waits for its key
  Nanos waited_{0};                 // when the show last gave the page its turn
  KeyScript script_;
  KeyFeed& feed_;
  PageView& view_;
  ShowTimeline timeline_;
  ViewerStatus status_;
  std::string shown_state_, shown_title_, shown_moment_;
};

}  // namespace ag
