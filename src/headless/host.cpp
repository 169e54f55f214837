/*
 * Checks for signals at each display change and poll, and feeds in scripted keys as input.
 */
#include "headless/host.h"

#include "app/signals.h"

namespace ag {

void HeadlessHost::shown(const Display&, DisplayObserver::Change) { check_signals(); }

void HeadlessHost::before_poll(Display& d, unsigned poll) {
  check_signals();
  script_.apply(d, poll);
}

void HeadlessHost::wait_for_key(Display& d) { script_.apply_rest(d); }

}  // namespace ag
