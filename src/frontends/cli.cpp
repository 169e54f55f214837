/*
 * Turns the argument list into an Options value or a one-line usage error. parse_command_line
 * looks each argument up in a table giving, per option name, whether it takes a value and the
 * handler that stores it; the handlers share the call's one Options and one ParseResult. Parsing
 * stops at the first error, and the options are handed over only once the whole list has passed.
 */
#include "frontends/cli.h"

#include <charconv>
#include <functional>
#include <map>

namespace ag {

namespace {

// The whole string must be one decimal number: from_chars has to stop exactly at its end, so
// "35x", "+5" and "-1" all fail. `out` may already hold the number when the range check fails, as
// with 2000 against a maximum of 1000.
bool parse_unsigned(const std::string& s, unsigned max, unsigned& out) {
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size() && out <= max;
}

}  // namespace

std::string usage_text() {
  return "Usage: afterglow [OPTION]...\n"
         "Play a real-time graphics show for a 320x200, 256-colour display.\n"
         "\n"
         "With no option the show plays in a window.\n"
         "  --headless         play with no window and no waiting (virtual time only)\n"
         "  --fps N            cap presents per second (default 35; 0 = unpaced)\n"
         "  --keys LIST        scripted keys: NAME-down@pN or NAME-up@pN, comma-separated;\n"
         "                     applied just before the N-th Esc poll (NAME: esc, space,\n"
         "                     enter, a-z, 0-9)\n"
         "  --trace FILE       write one line per present, scene end and Esc to FILE\n"
         "  --dump DIR         write the stored data block, title mask and picture store\n"
         "                     to DIR and exit\n"
         "  --help             show this help and exit\n"
         "  --version          show the version and exit\n";
}

ParseResult parse_command_line(const std::vector<std::string>& args) {
  Options o;
  ParseResult r;
  bool mode_set = false;
  // Giving the same mode twice is accepted; only a different mode after the first is an error.
  auto set_mode = [&](RunMode m, const std::string& name) {
    if (mode_set && o.mode != m) {
      r.error = "option '" + name + "' conflicts with another mode option";
      return false;
    }
    o.mode = m;
    mode_set = true;
    return true;
  };
  using Handler = std::function<bool(const std::string& name, const std::string& value)>;
  struct Spec {
    bool takes_value;
    Handler handle;
  };
  // The handlers capture o and r by reference, so the table is usable only within this call.
  const std::map<std::string, Spec> specs = {
      {"--headless", {false, [&](const std::string& n, const std::string&) { return set_mode(RunMode::Headless, n); }}},
      {"--help", {false, [&](const std::string&, const std::string&) { return o.help = true; }}},
      {"--version", {false, [&](const std::string&, const std::string&) { return o.version = true; }}},
      {"--trace", {true, [&](const std::string&, const std::string& v) {
                     o.trace_path = v;
                     return true;
                   }}},
      {"--dump", {true, [&](const std::string&, const std::string& v) {
                    o.dump_dir = v;
                    return true;
                  }}},
      {"--keys", {true, [&](const std::string&, const std::string& v) {
                    auto k = parse_keys(v, r.error);
                    if (!k) return false;
                    o.keys = std::move(*k);
                    return true;
                  }}},
      {"--fps", {true, [&](const std::string& n, const std::string& v) {
                   if (parse_unsigned(v, 1000, o.fps)) return true;
                   r.error = "option '" + n + "' needs a whole number from 0 to 1000, not '" + v + "'";
                   return false;
                 }}},
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool has_value = false;
    // Splits at the first '=' only, so "--trace=a=b" gives the value "a=b". An argument without
    // the leading "--" is looked up whole.
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    auto it = specs.find(arg);
    if (it == specs.end()) {
      r.error = arg.rfind("-", 0) == 0 ? "unknown option '" + arg + "'" : "unexpected argument '" + arg + "'";
      return r;
    }
    if (it->second.takes_value && !has_value) {
      if (i + 1 >= args.size()) {
        r.error = "option '" + arg + "' needs a value";
        return r;
      }
      // The next argument is taken as it stands, even if it looks like an option: "--trace --help"
      // traces to a file named "--help".
      value = args[++i];
    } else if (!it->second.takes_value && has_value) {
      r.error = "option '" + arg + "' takes no value";
      return r;
    }
    // Catches both "--trace=" and a separate empty argument.
    if (it->second.takes_value && value.empty()) {
      r.error = "option '" + arg + "' needs a non-empty value";
      return r;
    }
    if (!it->second.handle(arg, value)) return r;
  }
  // Reached only without an error; the earlier returns leave r.options empty, which is how the
  // caller tells failure. A repeated value option has simply overwritten the earlier value.
  r.options = std::move(o);
  return r;
}

}  // namespace ag
