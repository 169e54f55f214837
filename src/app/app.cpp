#include "app/app.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/show.h"
#include "headless/bench.h"
#include "app/cli.h"
#include "app/dump.h"
#include "app/modules.h"
#include "app/output.h"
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
  OutputFile trace_file;
  Show::TraceSink sink;
  if (!opt.trace_path.empty()) {
    if (!trace_file.open(opt.trace_path, error)) return fail(1, error);
    sink = [&trace_file](std::string_view line) {
      std::fwrite(line.data(), 1, line.size(), trace_file.stream());
      std::fputc('\n', trace_file.stream());
    };
  }

  // --save-keys: every key event the show saw, written however the program
  // ends (the show's end, Esc, a closed window, Ctrl-C).
  std::vector<KeyEvent> seen_keys;
  AtomicFile keys_file;
  const bool keys_to_stdout = opt.save_keys_path == "-";
  if (!opt.save_keys_path.empty() && !keys_to_stdout && !keys_file.open(opt.save_keys_path, error))
    return fail(1, error);
  auto save_keys = [&](int code) {
    if (opt.save_keys_path.empty()) return code;
    const std::string text = key_file(seen_keys);
    if (keys_to_stdout) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      if (std::fflush(stdout) != 0) return fail(1, "cannot write the key list to standard output");
      return code;
    }
    std::fwrite(text.data(), 1, text.size(), keys_file.stream());
    if (!keys_file.commit(error)) return fail(1, error);
    return code;
  };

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
    auto show = std::make_unique<Show>(*host, sink, opt.clip);
    show->display().set_present_hold(present_hold_cycles(opt.fps));
    if (!opt.save_keys_path.empty())
      show->set_key_sink([&seen_keys](unsigned poll, u8 code) { seen_keys.push_back({poll, code}); });
    int code = show->run();
    host.reset();  // the window or the terminal is given back before anything is written
    if (!opt.trace_path.empty() && !trace_file.commit(error)) return fail(1, error);
    return save_keys(code);
  } catch (const Interrupted& stop) {
    host.reset();
    return save_keys(stop.exit_code);
  } catch (const HostFailure& failure) {
    host.reset();
    save_keys(1);
    return fail(1, failure.message);
  }
}

}  // namespace ag
