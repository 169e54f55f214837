// The command-line parser on arbitrary argument lists (NUL-separated in the
// input). Every list is either accepted with values inside their documented
// ranges or refused with one bounded line of printable text, whatever the
// arguments hold; parsing twice gives the same.
#include <string>
#include <vector>

#include "app/cli.h"
#include "fuzz_support.h"

using namespace ag;

namespace {

// Known options first, so that short inputs reach their value parsers: a
// leading byte below 20 stands for one of them.
const char* const kOptions[] = {"--headless", "--fps", "--keys", "--trace", "--dump", "--scale", "--fullscreen",
                                "--integer-scale", "--record", "--frames", "--size", "--terminal", "--terminal=",
                                "--bench", "--help", "--version", "--fps=", "--size=", "--keys=", "--scale="};

bool same(const ParseResult& a, const ParseResult& b) {
  if (a.error != b.error || a.options.has_value() != b.options.has_value()) return false;
  if (!a.options) return true;
  const Options& x = *a.options;
  const Options& y = *b.options;
  bool keys = x.keys.size() == y.keys.size();
  for (std::size_t i = 0; keys && i < x.keys.size(); ++i)
    keys = x.keys[i].poll == y.keys[i].poll && x.keys[i].scan_code == y.keys[i].scan_code;
  return keys && x.mode == y.mode && x.trace_path == y.trace_path && x.dump_dir == y.dump_dir && x.fps == y.fps &&
         x.scale == y.scale && x.fullscreen == y.fullscreen && x.integer_scale == y.integer_scale &&
         x.record_path == y.record_path && x.frames_dir == y.frames_dir && x.width == y.width &&
         x.height == y.height && x.terminal_kind == y.terminal_kind && x.bench == y.bench && x.help == y.help &&
         x.version == y.version;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string cur;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      if (!cur.empty() && static_cast<unsigned char>(cur[0]) < 20)
        cur = kOptions[static_cast<unsigned char>(cur[0])] + cur.substr(1);
      args.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(data[i]);
    }
  }
  if (size == 0) args.clear();

  const ParseResult r = parse_command_line(args);
  FUZZ_CHECK(same(r, parse_command_line(args)));
  if (!r.options) {
    // One line: the program prints it as "afterglow: <error>".
    FUZZ_CHECK(fuzz::clean_message(r.error));
    return 0;
  }
  const Options& o = *r.options;
  FUZZ_CHECK(o.fps <= 1000);
  FUZZ_CHECK(o.scale <= 16);
  FUZZ_CHECK(o.width >= 16 && o.width <= 7680 && o.width % 2 == 0);
  FUZZ_CHECK(o.height >= 16 && o.height <= 4320 && o.height % 2 == 0);
  FUZZ_CHECK(o.terminal_kind == "auto" || o.terminal_kind == "symbols" || o.terminal_kind == "sixels" ||
             o.terminal_kind == "kitty");
  for (std::size_t i = 0; i < o.keys.size(); ++i) {
    FUZZ_CHECK(o.keys[i].poll >= 1);
    if (i > 0) FUZZ_CHECK(o.keys[i - 1].poll <= o.keys[i].poll);
  }
  if (!o.record_path.empty() || !o.frames_dir.empty()) FUZZ_CHECK(o.mode == RunMode::Record);
  if (o.bench) FUZZ_CHECK(o.mode == RunMode::Headless);
  return 0;
}
