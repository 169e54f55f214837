#pragma once
// SIGINT / SIGTERM: the handler only records the signal; hosts check it at
// their next callback and stop the show cleanly with exit code 128 + signal.
namespace ag {

void install_signal_handlers();
// The signal received, or 0.
int pending_signal();
// Throws Interrupted{128 + signal} when a signal arrived.
void check_signals();

}  // namespace ag
