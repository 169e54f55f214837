#include "app/cli.h"

#include <charconv>
#include <functional>
#include <map>

namespace ag {

namespace {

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
         "                     to DIR, with PNG previews of the artwork, and exit\n"
         "  --scale N          window of 320N x 240N pixels (default 960 x 720)\n"
         "  --fullscreen       start in desktop fullscreen (Alt+Enter or F11 toggles)\n"
         "  --integer-scale    scale by whole multiples only\n"
         "  --look LOOK        how the picture is drawn: sharp (nearest neighbour, the\n"
         "                     default), smooth (sharp-bilinear) or crt (a VGA monitor:\n"
         "                     scan lines, beam bloom, aperture grille); F9 cycles them\n"
         "                     in the window; the terminal takes sharp or smooth\n"
         "  --record FILE      render the show into a video (.mp4, .mkv, .webm, .gif)\n"
         "  --frames DIR       write one PNG per present (and per morph/stretch refresh)\n"
         "  --size WxH         video size (default 960x720)\n"
         "  --terminal[=KIND]  play in this terminal (symbols, sixels or kitty)\n"
         "  --bench            headless, unpaced; print per-scene timings\n"
         "  --help             show this help and exit\n"
         "  --version          show the version and exit\n";
}

ParseResult parse_command_line(const std::vector<std::string>& args) {
  Options o;
  ParseResult r;
  bool mode_set = false;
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
  enum Arg { None, Required, Optional };
  struct OptionRule {
    Arg arg;
    Handler handle;
  };
  auto number = [&](unsigned lo, unsigned hi, unsigned& out) {
    unsigned* target = &out;
    return [&r, target, lo, hi](const std::string& n, const std::string& v) {
      if (parse_unsigned(v, hi, *target) && *target >= lo) return true;
      r.error = "option '" + n + "' needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                ", not '" + v + "'";
      return false;
    };
  };
  const std::map<std::string, OptionRule> rules = {
      {"--headless", {None, [&](const std::string& n, const std::string&) { return set_mode(RunMode::Headless, n); }}},
      {"--help", {None, [&](const std::string&, const std::string&) { return o.help = true; }}},
      {"--version", {None, [&](const std::string&, const std::string&) { return o.version = true; }}},
      {"--trace", {Required, [&](const std::string&, const std::string& v) {
                     o.trace_path = v;
                     return true;
                   }}},
      {"--dump", {Required, [&](const std::string&, const std::string& v) {
                    o.dump_dir = v;
                    return true;
                  }}},
      {"--keys", {Required, [&](const std::string&, const std::string& v) {
                    auto k = parse_keys(v, r.error);
                    if (!k) return false;
                    o.keys = std::move(*k);
                    return true;
                  }}},
      {"--fps", {Required, number(0, 1000, o.fps)}},
      {"--scale", {Required, number(1, 16, o.scale)}},
      {"--fullscreen", {None, [&](const std::string& n, const std::string&) {
                          o.fullscreen = true;
                          return set_mode(RunMode::Window, n);
                        }}},
      {"--integer-scale", {None, [&](const std::string& n, const std::string&) {
                             o.integer_scale = true;
                             return set_mode(RunMode::Window, n);
                           }}},
      {"--record", {Required, [&](const std::string& n, const std::string& v) {
                      o.record_path = v;
                      return set_mode(RunMode::Record, n);
                    }}},
      {"--frames", {Required, [&](const std::string& n, const std::string& v) {
                      o.frames_dir = v;
                      return set_mode(RunMode::Record, n);
                    }}},
      {"--size", {Required, [&](const std::string& n, const std::string& v) {
                    auto x = v.find('x');
                    unsigned w = 0, h = 0;
                    if (x != std::string::npos && parse_unsigned(v.substr(0, x), 7680, w) &&
                        parse_unsigned(v.substr(x + 1), 4320, h) && w >= 16 && h >= 16 && w % 2 == 0 && h % 2 == 0) {
                      o.width = w;
                      o.height = h;
                      return true;
                    }
                    r.error = "option '" + n + "' needs WIDTHxHEIGHT, even numbers from 16x16 to 7680x4320, not '" + v + "'";
                    return false;
                  }}},
      {"--terminal", {Optional, [&](const std::string& n, const std::string& v) {
                        if (v.empty() || v == "auto" || v == "symbols" || v == "sixels" || v == "kitty") {
                          o.terminal_kind = v.empty() ? "auto" : v;
                          return set_mode(RunMode::Terminal, n);
                        }
                        r.error = "option '" + n + "' takes symbols, sixels or kitty, not '" + v + "'";
                        return false;
                      }}},
      {"--look", {Required, [&](const std::string& n, const std::string& v) {
                    if (auto look = look_from_name(v)) {
                      o.look = *look;
                      return true;
                    }
                    r.error = "option '" + n + "' takes sharp, smooth or crt, not '" + v + "'";
                    return false;
                  }}},
      {"--bench", {None, [&](const std::string& n, const std::string&) {
                     o.bench = true;
                     return set_mode(RunMode::Headless, n);
                   }}},
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool has_value = false;
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    auto it = rules.find(arg);
    if (it == rules.end()) {
      r.error = arg.rfind("-", 0) == 0 ? "unknown option '" + arg + "'" : "unexpected argument '" + arg + "'";
      return r;
    }
    if (it->second.arg == Required && !has_value) {
      if (i + 1 >= args.size()) {
        r.error = "option '" + arg + "' needs a value";
        return r;
      }
      value = args[++i];
    } else if (it->second.arg == None && has_value) {
      r.error = "option '" + arg + "' takes no value";
      return r;
    }
    if (it->second.arg == Required && value.empty()) {
      r.error = "option '" + arg + "' needs a non-empty value";
      return r;
    }
    if (!it->second.handle(arg, value)) return r;
  }
  if (o.look == Look::Crt && o.mode == RunMode::Terminal) {
    r.error = "option '--look crt' needs a window or a video; the terminal shows sharp or smooth";
    return r;
  }
  std::string extension = o.record_path.size() >= 4 ? o.record_path.substr(o.record_path.size() - 4) : "";
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (o.look != Look::Sharp && extension == ".gif") {
    r.error = "option '--look " + std::string(look_name(o.look)) +
              "' needs a video file (.mp4, .mkv, .webm); a GIF keeps the display's 256 colours";
    return r;
  }
  r.options = std::move(o);
  return r;
}

}  // namespace ag
