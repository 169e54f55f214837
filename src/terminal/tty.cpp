/*
 * Takes over the terminal for the show, asks it what it can do, moves bytes in and out, and gives
 * it back. open() picks the descriptors, raw_mode() hands them to the global restorer along with
 * the old settings, and start_screen() adds the sequence that leaves the picture screen, so they
 * belong in that order. A normal end, exit, a fatal signal and std::terminate all lead to
 * restore_now(), which works from that global state alone because a signal handler cannot reach
 * the Tty object.
 */
#include "terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

namespace ag {

namespace {

// What puts the terminal back, kept where a signal handler can reach it:
// plain data, written once before it is armed.
struct Restorer {
  volatile std::sig_atomic_t raw = 0;     // termios to put back
  volatile std::sig_atomic_t screen = 0;  // screen sequence to write
  int in_fd = -1;
  int out_fd = -1;
  termios saved{};
  // A fixed array, so that the signal handler neither allocates nor reads a string that is being
  // changed.
  std::array<char, 512> seq{};
  std::size_t seq_len = 0;
};
Restorer g_restore;

// Async-signal-safe: write() and tcsetattr() only.
void restore_now() {
  if (g_restore.screen) {
    // Cleared before the work, so that a signal arriving during the write, or a later call at
    // exit, does not start it again.
    g_restore.screen = 0;
    std::size_t done = 0;
    while (done < g_restore.seq_len) {
      ssize_t w = ::write(g_restore.out_fd, g_restore.seq.data() + done, g_restore.seq_len - done);
      if (w < 0 && errno == EINTR) continue;
      // Give up on the screen sequence but still go on to the settings below.
      if (w <= 0) break;
      done += static_cast<std::size_t>(w);
    }
  }
  // The settings come after the sequence: TCSAFLUSH first waits until the output already written
  // has been sent.
  if (g_restore.raw) {
    g_restore.raw = 0;
    // Flush: keys typed during the show must not spill into the shell.
    tcsetattr(g_restore.in_fd, TCSAFLUSH, &g_restore.saved);
  }
}

constexpr std::array<int, 7> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGHUP};
// Runs parallel to kFatalSignals: the action at index i belongs to the signal at index i.
std::array<struct sigaction, kFatalSignals.size()> g_old_actions{};
bool g_handlers_installed = false;
std::terminate_handler g_old_terminate = nullptr;

extern "C" void on_fatal_signal(int sig) {
  // The interrupted code may be about to look at errno, as write_all() does after a failed write.
  const int saved_errno = errno;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    const struct sigaction& old = g_old_actions[i];
    // A handler with SA_SIGINFO takes other arguments and cannot be called through sa_handler;
    // like the default action, it gets the signal by being put back and raised again.
    if (kFatalSignals[i] != sig || (old.sa_flags & SA_SIGINFO) || old.sa_handler == SIG_DFL ||
        old.sa_handler == SIG_IGN)
      continue;
    // The program's own handler (a hang-up): it ends the show at its next
    // callback and gives the terminal back on the way out. Giving it back
    // here, in the middle of a picture being written, would let the rest
    // of that picture land on the main screen.
    old.sa_handler(sig);
    errno = saved_errno;
    return;
  }
  restore_now();
  // Hand the signal to whoever had it before (the default action, or a
  // sanitizer's report), now that the terminal is readable again.
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &g_old_actions[i], nullptr);
  errno = saved_errno;
  // The signal is blocked while its handler runs, so this one is delivered to the old action once
  // the handler returns.
  raise(sig);
}

// Gives the terminal back first, so that what the old handler prints lands on the main screen. The
// SIGABRT from abort() then finds nothing left to restore.
void on_terminate() {
  restore_now();
  if (g_old_terminate) g_old_terminate();
  std::abort();
}

void install_handlers() {
  // Both raw_mode() and start_screen() call this. A second pass would save on_fatal_signal as the
  // old action, and it would then call itself.
  if (g_handlers_installed) return;
  g_handlers_installed = true;
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], &sa, &g_old_actions[i]);
  g_old_terminate = std::set_terminate(on_terminate);
  // The static registers the exit hook once per process, however often the handlers come and go;
  // with nothing armed the hook does nothing.
  static const bool at_exit = std::atexit(restore_now) == 0;
  (void)at_exit;
}

void uninstall_handlers() {
  if (!g_handlers_installed) return;
  g_handlers_installed = false;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], &g_old_actions[i], nullptr);
  std::set_terminate(g_old_terminate);
}

// Splits at semicolons; an empty field counts as 0, so "6;;9" gives 6, 0, 9 and an empty string
// gives a single 0.
std::vector<int> numbers(std::string_view params) {
  std::vector<int> v;
  int cur = 0;
  bool any = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing int.
      cur = std::min(cur * 10 + (c - '0'), 1'000'000);
      any = true;
    } else if (c == ';') {
      v.push_back(any ? cur : 0);
      cur = 0;
      any = false;
    }
  }
  v.push_back(any ? cur : 0);
  return v;
}

}  // namespace

// Picks the known replies out of whatever was read, passing over other bytes such as keys typed
// meanwhile.
ProbeReply parse_probe_reply(std::string_view s) {
  ProbeReply r;
  std::size_t i = 0;
  while ((i = s.find("\x1b[", i)) != std::string_view::npos) {
    // Parameter and intermediate bytes lie in 0x20 to 0x3F; the first byte outside that range ends
    // the sequence and tells its kind.
    std::size_t k = i + 2;
    while (k < s.size() && static_cast<unsigned char>(s[k]) >= 0x20 && static_cast<unsigned char>(s[k]) <= 0x3F) ++k;
    // The sequence is still incomplete; probe() parses the whole text again after the next read.
    if (k >= s.size()) break;
    const char f = s[k];
    std::string_view params = s.substr(i + 2, k - i - 2);
    if (f == 'c' && !params.empty() && params[0] == '?') {
      r.answered = true;
      // For ESC [?62;4c the list is 62, 4: the loop starts behind the class, finds the 4 and
      // reports sixels.
      auto v = numbers(params.substr(1));
      // The first number is the terminal's class; the features follow.
      for (std::size_t j = 1; j < v.size(); ++j)
        if (v[j] == 4) r.sixels = true;
    } else if (f == 't' && !params.empty() && params[0] != '?') {
      auto v = numbers(params);
      // Height comes before width: ESC [6;18;9t means cells 18 pixels tall and 9 wide.
      if (v.size() == 3 && v[0] == 6 && v[1] > 0 && v[2] > 0) {
        r.cell_height = v[1];
        r.cell_width = v[2];
      }
    } else if (f == 'y' && params.size() > 1 && params[0] == '?' && params.back() == '$') {
      // Strips the leading ? and the closing $, so "?25;1$" becomes 25, 1: the cursor is visible.
      auto v = numbers(params.substr(1, params.size() - 2));
      // DECRPM: 1 set, 2 reset (3 and 4: permanently so; 0: not known).
      if (v.size() == 2 && v[0] == 25 && v[1] >= 1 && v[1] <= 4) r.cursor_visible = v[1] == 1 || v[1] == 3;
    }
    i = k + 1;
  }
  return r;
}

Tty::~Tty() {
  // Restore before closing: the old settings go back through in_fd_.
  restore();
  if (own_in_fd_ && in_fd_ >= 0) ::close(in_fd_);
}

bool Tty::open(std::string& error) {
  if (!isatty(STDOUT_FILENO)) {
    error = "standard output is not a terminal; --terminal plays in the terminal it is started from";
    return false;
  }
  out_fd_ = STDOUT_FILENO;
  if (isatty(STDIN_FILENO)) {
    in_fd_ = STDIN_FILENO;
  } else {
    // Standard input may be a pipe or a file, so keys then come from the controlling terminal.
    // Only this descriptor is closed by the destructor.
    in_fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (in_fd_ < 0) {
      error = std::string("cannot open the terminal for keys: ") + std::strerror(errno);
      return false;
    }
    own_in_fd_ = true;
  }
  return true;
}

bool Tty::raw_mode(std::string& error) {
  termios t{};
  if (tcgetattr(in_fd_, &t) != 0) {
    error = std::string("cannot read the terminal settings: ") + std::strerror(errno);
    return false;
  }
  // Everything the handler needs is stored before the flag is raised further down, since a signal
  // may come right after that.
  g_restore.saved = t;
  g_restore.in_fd = in_fd_;
  g_restore.out_fd = out_fd_;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  // Without ISIG, Ctrl-C and Ctrl-Z arrive as plain bytes for the key decoder instead of raising
  // signals.
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CS8;
  // With both at 0 a read returns at once even when nothing is there. read_input() needs that:
  // after exactly 4096 bytes it reads again and must not block.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  install_handlers();
  // Armed before the change, so that no signal can find raw mode on with nothing set to undo it.
  g_restore.raw = 1;
  if (tcsetattr(in_fd_, TCSANOW, &t) != 0) {
    g_restore.raw = 0;
    error = std::string("cannot set the terminal to raw mode: ") + std::strerror(errno);
    return false;
  }
  return true;
}

ProbeReply Tty::probe(int timeout_ms, std::string& read) {
  std::string ignored;
  // The caller's buffer may already hold bytes; only what arrives from here on is parsed. Keys
  // typed during the probe stay in it for the caller.
  const std::size_t from = read.size();
  const char* term = std::getenv("TERM");
  const bool linux_console = term && std::strncmp(term, "linux", 5) == 0;
  std::string queries(linux_console ? "" : kCursorQuery);
  queries += kProbeQueries;
  if (!write_all(queries, ignored)) return {};
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  ProbeReply r;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // A signal or a timeout also returns true, so the loop works out the time left anew and the
    // probe never outlasts its limit by retrying.
    if (!read_input(read, static_cast<int>(left.count()), ignored)) break;
    r = parse_probe_reply(std::string_view(read).substr(from));
    if (r.answered) break;
  }
  return r;
}

bool Tty::start_screen(std::string_view restore_extra, bool show_cursor, std::string& error) {
  // Put back: end a synchronized update should one be open, default
  // colours, the caller's clean-up, the main screen with the cursor saved
  // on entry, the cursor shown again.
  std::string seq = "\x1b[?2026l\x1b[0m";
  seq += restore_extra;
  seq += "\x1b[?1049l";
  if (show_cursor) seq += "\x1b[?25h";
  const std::size_t n = std::min(seq.size(), g_restore.seq.size());
  std::memcpy(g_restore.seq.data(), seq.data(), n);
  g_restore.seq_len = n;
  install_handlers();
  // Armed once the sequence is stored but before the screen is switched, so that a signal in the
  // middle of the write below still undoes it.
  g_restore.screen = 1;
  return write_all("\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J", error);
}

void Tty::restore() {
  // Restore while the handlers are still in place; the other way round, a signal in between would
  // leave the terminal raw.
  restore_now();
  uninstall_handlers();
}

bool Tty::active() const { return g_restore.raw || g_restore.screen; }

// Returns only when all bytes are out or a write fails; in that case a first part may already be
// on the terminal.
bool Tty::write_all(std::string_view bytes, std::string& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking terminal is full: wait for room, at most 100 ms at a time, then try again.
      pollfd p{out_fd_, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    error = std::string("writing to the terminal failed: ") + (w < 0 ? std::strerror(errno) : "nothing written");
    return false;
  }
  return true;
}

// True does not mean that bytes came: a timeout or a signal gives true with out unchanged. A
// negative timeout counts as 0, not as an endless wait.
bool Tty::read_input(std::string& out, int timeout_ms, std::string& error) {
  pollfd p{in_fd_, POLLIN, 0};
  int r = ::poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
  if (r < 0) {
    if (errno == EINTR) return true;  // a signal: the caller looks at it
    error = std::string("waiting for keys failed: ") + std::strerror(errno);
    return false;
  }
  if (r == 0) return true;
  // Checked before the hang-up flags, so that bytes sent just before the terminal went away are
  // still read.
  if (p.revents & POLLIN) {
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(in_fd_, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) < sizeof buf) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        error = std::string("reading keys failed: ") + std::strerror(errno);
        return false;
      }
      break;
    }
    return true;
  }
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    error = "the terminal went away";
    return false;
  }
  return true;
}

TerminalSize Tty::size() const {
  TerminalSize s;
  winsize w{};
  // When the call fails or reports no columns or rows, the defaults of TerminalSize stand. The
  // pixel sizes are passed on as given and may be 0.
  if (ioctl(out_fd_, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 && w.ws_row > 0) {
    s.cols = w.ws_col;
    s.rows = w.ws_row;
    s.width_px = w.ws_xpixel;
    s.height_px = w.ws_ypixel;
  }
  return s;
}

}  // namespace ag
