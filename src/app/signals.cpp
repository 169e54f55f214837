#include "app/signals.h"

#include <csignal>

#include "driver/host.h"

namespace ag {

namespace {
volatile std::sig_atomic_t g_signal = 0;
// The first signal counts: a SIGPIPE from writing the last words after a
// SIGTERM must not change the exit code.
extern "C" void on_signal(int sig) {
  if (!g_signal) g_signal = sig;
}

// Every signal whose default is to end the program and that nobody sends
// to get a core file: SIGQUIT and the faults keep their core dumps, SIGPROF
// belongs to profilers. A CPU or file-size limit reached ends the run with
// its code like the others (a write past the size limit then fails with
// EFBIG instead).
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGXCPU, SIGXFSZ};
}  // namespace

void install_signal_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kEndingSignals) sigaction(sig, &sa, nullptr);
}

int pending_signal() { return g_signal; }

void check_signals() {
  if (int s = g_signal) throw Interrupted{128 + s};
}

}  // namespace ag
