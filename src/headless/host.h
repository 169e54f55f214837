#pragma once
// The headless frontend: no window, no waiting; the show runs on virtual
// time as fast as the machine allows.
#include "driver/host.h"
#include "app/keys.h"

namespace ag {

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(std::vector<KeyEvent> keys) : script_(std::move(keys)) {}
  void shown(const Display&, DisplayObserver::Change) override;
  void before_poll(Display& d, unsigned poll) override;
  // With an empty queue and no scripted events left, returns at once.
  void wait_for_key(Display& d) override;

 private:
  KeyScript script_;
};

}  // namespace ag
