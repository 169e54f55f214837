#include "app/app.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/show.h"
#include "picture/atomic_file.h"
#include "headless/bench.h"
#include "app/cli.h"
#include "app/dump.h"
#include "app/modules.h"
#include "headless/host.h"
#include "app/signals.h"

#ifndef AFTERGLOW_VERSION
#define AFTERGLOW_VERSION "0.1.0"
#endif

namespace ag {

namespace {

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "afterglow: %s\n", message.c_str());
  return code;
}

}  // namespace

int run_app(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  ParseResult parsed = parse_command_line(args);
  if (!parsed.options) return fail(2, parsed.error + " (try --help)");
  const Options& opt = *parsed.options;
  if (opt.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (opt.version) {
    std::printf("afterglow %s\n", AFTERGLOW_VERSION);
    return 0;
  }
  std::string error;
  if (!opt.dump_dir.empty()) {
    if (!dump_assets(opt.dump_dir, error)) return fail(1, error);
    return 0;
  }

  install_signal_handlers();
  if (opt.bench) {
    try {
      return run_bench(opt, stdout);
    } catch (const Interrupted& stop) {
      return stop.exit_code;
    }
  }
  AtomicFile trace_file;
  Show::TraceSink sink;
  if (!opt.trace_path.empty()) {
    if (!trace_file.open(opt.trace_path, error)) return fail(1, error);
    sink = [&trace_file](std::string_view line) {
      std::fwrite(line.data(), 1, line.size(), trace_file.stream());
      std::fputc('\n', trace_file.stream());
    };
  }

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
  if (!host) return fail(1, error);

  try {
    auto show = std::make_unique<Show>(*host, sink);
    show->display().set_present_hold(present_hold_cycles(opt.fps));
    int code = show->run();
    if (!opt.trace_path.empty() && !trace_file.commit(error)) return fail(1, error);
    return code;
  } catch (const Interrupted& stop) {
    return stop.exit_code;
  } catch (const HostFailure& failure) {
    return fail(1, failure.message);
  }
}

}  // namespace ag
