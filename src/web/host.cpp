#include "web/host.h"

#include <emscripten.h>

#include <algorithm>

namespace ag {

// The page's script (page.js) does what only a browser can.
// Waits, drawing nothing, until `deadline_ms` on the page's clock: until an
// animation frame at or after it, or, when it has passed already, through
// a short yield now and then so that the page stays alive in an unpaced run.
// A control key ends the wait early.
EM_ASYNC_JS(void, web_wait_until, (double deadline_ms), { await agPage.waitUntil(deadline_ms); });
// Waits for the next key or tap (or a short while).
EM_ASYNC_JS(void, web_wait_input, (), { await agPage.waitInput(); });

EM_JS(void, web_state, (const char* state, const char* text), { agPage.setState(UTF8ToString(state), UTF8ToString(text)); });
EM_JS(void, web_text, (const char* id, const char* text), { agPage.putText(UTF8ToString(id), UTF8ToString(text)); });
EM_JS(void, web_wake, (), { agPage.wake(); });
EM_JS(void, web_title, (const char* text), { document.title = UTF8ToString(text); });
// Where the picture on the canvas stands, for the seek bar: seconds from the
// clip's start, the text to show when it changed (else null), and whether it
// is the picture a seek went to.
EM_JS(void, web_position, (double seconds, const char* moment, int landed),
      { agPage.position(seconds, moment ? UTF8ToString(moment) : null, landed); });

void set_page_state(const std::string& state, const std::string& text) { web_state(state.c_str(), text.c_str()); }
void put_page_text(const std::string& id, const std::string& text) { web_text(id.c_str(), text.c_str()); }
void set_page_title(const std::string& text) { web_title(text.c_str()); }

namespace {

Nanos page_now() { return Nanos{static_cast<Nanos::rep>(emscripten_get_now() * 1e6)}; }

// More would be a viewer holding a key down; those are dropped.
constexpr std::size_t kQueuedSeeks = 8;

}  // namespace

WebHost::WebHost(std::vector<KeyEvent> keys, double speed, ShowTimeline timeline, KeyFeed& feed, PageView& view,
                 bool keyboard)
    : presenter_(Presenter::Hooks{page_now,
                                  [this](Nanos t) {
                                    waited_ = page_now();
                                    web_wait_until(static_cast<double>(t.count()) / 1e6);
                                  },
                                  [this](const Display& d) { picture_up(d); }},
                 speed),
      script_(std::move(keys)),
      feed_(feed),
      view_(view),
      timeline_(timeline),
      status_(std::move(timeline), view.look()) {
  // A seek on its way: the waiting picture is let go and no wait lasts.
  presenter_.set_cancel([this] { return seeking(); });
  // A tap on the page ends the final wait as a key does.
  status_.set_input(keyboard, true);
  status();
}

void WebHost::picture_up(const Display& d) {
  view_.show(d);
  status_.shown(d.cycles());
  status();
  const bool landed = landing_;
  landing_ = false;
  const u64 at = timeline_.known() ? std::clamp(d.cycles(), timeline_.origin, timeline_.end) : d.cycles();
  std::string moment = moment_text(timeline_, at);
  const bool fresh = moment != shown_moment_;
  if (fresh) shown_moment_ = std::move(moment);
  web_position(static_cast<double>(at - timeline_.origin) / static_cast<double>(Display::kDotClock),
               fresh ? shown_moment_.c_str() : nullptr, landed ? 1 : 0);
}

bool WebHost::seek(SeekRequest request) {
  if (!player_ || !player_->can_seek()) return false;
  if (seeking()) {
    // The bar dragged on: only where it went last counts.
    if (request.kind == SeekKind::Time && !queued_.empty() && queued_.back().kind == SeekKind::Time)
      queued_.back() = request;
    else if (queued_.size() < kQueuedSeeks)
      queued_.push_back(request);
    return true;
  }
  if (!player_->seek(request, presenter_.shown_cycles())) return false;
  presenter_.discard();
  web_wake();
  return true;
}

void WebHost::shown(const Display& d, DisplayObserver::Change change) {
  if (change == DisplayObserver::Change::TextMode) {
    // The show is over. The last picture stays on the canvas, also when a
    // key already queued let the final wait pass without showing it.
    presenter_.flush();
    return;
  }
  presenter_.changed(d);
}

void WebHost::before_poll(Display& d, unsigned poll) {
  presenter_.at_poll();
  // A seek leaves this run: what the viewer typed waits for the next one.
  if (seeking()) return;
  feed_.deliver_at_poll(d);
  script_.apply(d, poll);
}

void WebHost::wait_for_key(Display& d) {
  presenter_.flush();
  if (seeking()) return;
  feed_.deliver_all(d);
  script_.apply_rest(d);
  if (d.queued_keys() == 0) {
    // Said at once: the picture stands still because the show is over.
    status_.set_waiting(true);
    status();
    waiting_ = true;
    set_page_state("waiting", status_.state(presenter_.clock()));
  }
  while (d.queued_keys() == 0 && !seeking()) {
    web_wait_input();
    if (!seeking()) feed_.deliver_all(d);
  }
}

void WebHost::shown_from(const Display& d, unsigned) {
  // A clip, a seek or a loop: the picture of the moment it begins with, at
  // once (also while paused), and the clock from there.
  status_.set_waiting(false);
  if (waiting_) {
    // A seek from the final wait: the show plays again.
    waiting_ = false;
    set_page_state("playing", "");
  }
  landing_ = true;
  presenter_.jump(d);
  presenter_.flush();
  // A loop of a clip that takes no virtual time (unpaced, without a retrace
  // wait) shows at most one picture a refresh and so waits for nothing:
  // the page must still get its turn, once a frame.
  if (page_now() - waited_ >= kRefreshTime) {
    waited_ = page_now();
    web_wait_until(0);
  }
  if (!queued_.empty()) {
    const SeekRequest next = queued_.front();
    queued_.pop_front();
    seek(next);
  }
}

void WebHost::show_ended(const Display&) { presenter_.discard(); }

void WebHost::control(PlaybackKey key) {
  if (presenter_.clock().control(key, page_now())) {
    status();
    web_wake();
  }
}

void WebHost::key(u8 make_code, bool down, bool repeat) {
  const bool was_pending = feed_.escape_pending();
  feed_.key(make_code, down, repeat);
  if (make_code == Display::kEscape && down && !repeat) escape_pressed(was_pending);
}

void WebHost::tap() {
  const bool was_pending = feed_.escape_pending();
  feed_.tap();
  escape_pressed(was_pending);
}

void WebHost::escape_pressed(bool was_pending) {
  if (was_pending) return;  // one is on its way already
  presenter_.clock().escape(page_now());
  status();
  web_wake();
}

void WebHost::look_changed() {
  status_.set_look(view_.look());
  status();
}

void WebHost::status() {
  status_.set_escape_pending(feed_.escape_pending());
  const Nanos now = page_now();
  const std::string state = status_.state(presenter_.clock());
  if (state != shown_state_) {
    shown_state_ = state;
    put_page_text("status", state);
  }
  const std::string title = status_.title(presenter_.clock(), now, false);
  if (title != shown_title_) {
    shown_title_ = title;
    set_page_title(title);
  }
}

}  // namespace ag
