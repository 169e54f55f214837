#include "app/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "driver/host.h"

namespace ag {

namespace {
volatile std::sig_atomic_t g_signal = 0;
// Written by the handler, read by nobody: a sleep that polls it ends at
// once, on whichever thread the signal landed and even when it came just
// before the sleep began.
int g_wake[2] = {-1, -1};
// The first signal counts: a SIGPIPE from writing the last words after a
// SIGTERM must not change the exit code.
extern "C" void on_signal(int sig) {
  if (!g_signal) g_signal = sig;
  if (g_wake[1] >= 0) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], "", 1);
    errno = saved;
  }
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
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kEndingSignals) sigaction(sig, &sa, nullptr);
}

int pending_signal() { return g_signal; }

int signal_wake_fd() { return g_wake[0]; }

void check_signals() {
  if (int s = g_signal) throw Interrupted{128 + s};
}

}  // namespace ag
