#include "app/signals.h"

#include <csignal>

#include "driver/host.h"

namespace ag {

namespace {
volatile std::sig_atomic_t g_signal = 0;
extern "C" void on_signal(int sig) { g_signal = sig; }
}  // namespace

void install_signal_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

int pending_signal() { return g_signal; }

void check_signals() {
  if (int s = g_signal) throw Interrupted{128 + s};
}

}  // namespace ag
