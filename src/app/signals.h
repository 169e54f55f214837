#pragma once
// Signals that would end the program (SIGINT, SIGTERM, SIGHUP when the
// terminal or the session goes away, SIGPIPE when a reader leaves, SIGQUIT
// aside, the user signals, the alarms and the resource limits): the handler
// only records the signal; hosts check it at their next callback and stop
// the show cleanly with exit code 128 + signal, so that what the user asked
// for is written and no temporary file is left. A write to a pipe whose
// reader left fails with EPIPE meanwhile instead of killing the program.
namespace ag {

void install_signal_handlers();
// The signal received, or 0.
int pending_signal();
// Throws Interrupted{128 + signal} when a signal arrived.
void check_signals();
// Readable once such a signal has arrived (-1 before the handlers are
// installed): a host that sleeps in poll() adds it to wake up at once.
int signal_wake_fd();

}  // namespace ag
