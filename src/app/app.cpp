#include "app/app.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "driver/show.h"
#include "headless/bench.h"
#include "app/cli.h"
#include "app/dump.h"
#include "app/modules.h"
#include "app/output.h"
#include "app/player.h"
#include "headless/host.h"
#include "app/signals.h"
#include "picture/message.h"

#ifndef AFTERGLOW_VERSION
#define AFTERGLOW_VERSION "0.1.0"
#endif

namespace ag {

namespace {

constexpr int kBrokenPipe = 128 + SIGPIPE;

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "afterglow: %s\n", printable_line(message).c_str());
  std::fflush(stderr);
  return code;
}

// A standard descriptor the program was started without is opened on
// /dev/null for reading only: a write to it then fails as it would have,
// instead of landing in the first file the program opens (which would get
// that number).
void hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", O_RDONLY | O_NOCTTY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

// Everything printed on standard output must have arrived: a full disk or
// a closed descriptor is a failure, whatever the option (--help, --version,
// --bench, a trace on "-").
int check_standard_output(int code) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
  // A run that failed has said why already.
  if (code != 0) return code;
  // A reader that left ends the program as the broken pipe would have.
  if (errno == EPIPE) return kBrokenPipe;
  const int err = errno;
  std::clearerr(stdout);
  return fail(1, std::string("cannot write standard output: ") + (err ? std::strerror(err) : "a write failed"));
}

// What the user asked to be written whichever way the run ends (the show's
// end, Esc, a closed window, a signal, a lost display): the trace and the
// saved keys. Only running out of memory leaves nothing.
class RunOutputs {
 public:
  explicit RunOutputs(const Options& opt)
      : opt_(opt), record_(opt.trace_path.empty() ? SessionRecord::Writer{} : [this](std::string_view line) {
          std::FILE* f = trace_.stream();
          std::fwrite(line.data(), 1, line.size(), f);
          std::fputc('\n', f);
        }, !opt.save_keys_path.empty()) {}

  bool open(std::string& error) {
    if (!opt_.trace_path.empty() && !trace_.open(opt_.trace_path, error)) return false;
    return opt_.save_keys_path.empty() || keys_file_.open(opt_.save_keys_path, error);
  }

  // The trace and the keys of the session: final once the run ends.
  SessionRecord& record() { return record_; }

  // Writes both; returns `code`, or 1 after a message when a write failed
  // (a reader that left is no failure of ours).
  int finish(int code) {
    if (finished_) return code;
    finished_ = true;
    std::string error;
    int result = code;
    auto failed = [&](const std::string& message) {
      if (pending_signal() == SIGPIPE || code == kBrokenPipe) return;
      result = fail(1, message);
    };
    record_.flush();
    if (!opt_.trace_path.empty() && !trace_.commit(error)) failed(error);
    if (record_.saving_keys()) {
      const std::string text = key_file(record_.keys());
      std::fwrite(text.data(), 1, text.size(), keys_file_.stream());
      if (!keys_file_.commit(error)) failed(error);
    }
    return result;
  }

 private:
  const Options& opt_;
  OutputFile trace_;
  OutputFile keys_file_;
  SessionRecord record_;
  bool finished_ = false;
};

// The outputs of the run in progress, for end_now().
RunOutputs* g_outputs = nullptr;

struct ActiveOutputs {
  explicit ActiveOutputs(RunOutputs& o) { g_outputs = &o; }
  ~ActiveOutputs() { g_outputs = nullptr; }
};

// Drawing into a window that a screensaver host (or another program)
// handed over.
bool screensaver(const Options& opt) { return opt.mode == RunMode::Window && (opt.root || !opt.window_id.empty()); }

// How the run ends with `code`: a screensaver host stops its programs with
// SIGTERM, which is their normal end there.
int exit_code(const Options& opt, int code) { return screensaver(opt) && code == 128 + SIGTERM ? 0 : code; }

// --at and --until as moments of this show at this --fps, from a headless
// pass; the map is kept for seeking where the viewer can seek.
bool resolve_moments(Options& opt, std::string& error) {
  // A screensaver's window takes no keys, so nothing seeks there.
  const bool seekable = (opt.mode == RunMode::Window && !screensaver(opt)) || opt.mode == RunMode::Terminal;
  if (!seekable && !opt.at && !opt.until) return true;
  auto map = std::make_shared<ShowMap>(map_show(opt.fps, opt.clip, seekable && !opt.trace_path.empty()));
  if (opt.at) {
    const auto m = map->resolve(*opt.at, "--at", error);
    if (!m) return false;
    opt.clip.from = m;
  }
  if (opt.until) {
    auto m = map->resolve(*opt.until, "--until", error);
    if (!m) {
      // Past the end is simply the whole rest of the show; a scene that is
      // not played is a mistake.
      if (opt.until->scene && (!map->begins(*opt.until->scene) || *opt.until->scene < opt.clip.first)) return false;
      error.clear();
    } else {
      // Plain times end after the pictures of that very time.
      if (!opt.until->scene || opt.until->seconds > 0) m->cycles += 1;
      const auto from = map->position(opt.clip.from.value_or(Mark{static_cast<int>(opt.clip.first), 0, 0}));
      const auto to = map->position(*m);
      if (to && from && *to <= *from) {
        error = "--until " + format_time_spec(*opt.until) + " comes before the show's first picture" +
                (opt.at ? " at --at " + format_time_spec(*opt.at) : std::string(" of --start")) +
                "; give a later moment";
        return false;
      }
      if (to) opt.clip.until = m;
    }
  }
  if (seekable) opt.map = std::move(map);
  return true;
}

int play(const Options& given) {
  std::string error;
  Options opt = given;
  if (!opt.dump_dir.empty()) {
    if (!dump_assets(opt.dump_dir, error)) return fail(1, error);
    return 0;
  }
  if (auto clash = conflicting_outputs(opt)) return fail(2, *clash);
  if (!resolve_moments(opt, error)) return fail(2, error);

  install_signal_handlers();
  if (opt.bench) {
    try {
      return run_bench(opt, stdout);
    } catch (const Interrupted& stop) {
      return stop.exit_code;
    }
  }

  RunOutputs outputs(opt);
  if (!outputs.open(error)) {
    // A signal while waiting for a FIFO's reader ends the run with its code.
    if (const int sig = pending_signal()) return 128 + sig;
    return fail(1, error);
  }
  const ActiveOutputs active(outputs);

  std::unique_ptr<Host> host;
  switch (opt.mode) {
    case RunMode::Headless:
      host = std::make_unique<HeadlessHost>(opt.keys);
      break;
    case RunMode::Window:
    case RunMode::Record:
    case RunMode::Terminal:
      host = make_frontend_host(opt.mode, opt, error);
      break;
  }
  if (!host) {
    if (const int sig = pending_signal()) return outputs.finish(exit_code(opt, 128 + sig));
    return fail(1, error);
  }

  try {
    Player player(*host, outputs.record(), Player::Config{opt.clip, opt.fps, opt.loop, opt.map});
    if (auto* seeking = dynamic_cast<SeekingHost*>(host.get())) seeking->attach(player);
    const int code = player.run();
    host.reset();  // the window or the terminal is given back before anything is written
    return outputs.finish(code);
  } catch (const Interrupted& stop) {
    host.reset();
    return outputs.finish(exit_code(opt, stop.exit_code));
  } catch (const HostFailure& failure) {
    host.reset();
    outputs.finish(1);
    return fail(1, failure.message);
  }
}

}  // namespace

void end_now(int code, const std::string& message) {
  if (!message.empty()) fail(code, message);
  if (g_outputs) code = g_outputs->finish(code);
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

int run_app(int argc, char** argv) {
  hold_standard_descriptors();
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    ParseResult parsed = parse_command_line(args);
    if (!parsed.options) return fail(parsed.exit_code, parsed.exit_code == 2 ? parsed.error + " (try --help)" : parsed.error);
    const Options& opt = *parsed.options;
    if (opt.help) {
      std::fputs(usage_text().c_str(), stdout);
      return check_standard_output(0);
    }
    if (opt.version) {
      std::printf("afterglow %s\n", AFTERGLOW_VERSION);
      return check_standard_output(0);
    }
    return check_standard_output(play(opt));
  } catch (const std::bad_alloc&) {
    // Every file of the run has been taken back on the way here.
    return fail(1, "out of memory");
  } catch (const std::exception& e) {
    return fail(1, std::string("stopped by an internal error: ") + e.what());
  }
}

}  // namespace ag
