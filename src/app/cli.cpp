#include "app/cli.h"

#include <cctype>
#include <cstdlib>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "app/playback.h"

#include "app/output.h"

namespace ag {

namespace {

// A decimal number ("2", "0.5", "1e-1"). libc++ (the browser build's) has
// no from_chars for floating point; there strtod stands in, whose C library
// knows no locale but "C".
bool parse_decimal(const std::string& s, double& out) {
#if defined(__cpp_lib_to_chars)
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
#else
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.')) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
#endif
}

bool parse_unsigned(const std::string& s, unsigned max, unsigned& out) {
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size() && out <= max;
}

std::string scene_list() {
  std::string list;
  for (int s = 0; s < kSceneCount; ++s) list += (s ? ", " : "") + std::string(scene_name(static_cast<SceneId>(s)));
  return list;
}

std::optional<SceneId> scene_called(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int s = 0; s < kSceneCount; ++s)
    if (scene_name(static_cast<SceneId>(s)) == name) return static_cast<SceneId>(s);
  return std::nullopt;
}

// --keys @FILE: the file's events, or nothing with `error` naming the file
// (and the line).
std::optional<std::vector<KeyEvent>> read_key_file(const std::string& path, std::string& error) {
  std::error_code ec;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad() || std::filesystem::is_directory(path, ec)) {
    error = "cannot read the key file '" + path + "'";
    return std::nullopt;
  }
  std::string why;
  auto events = parse_key_file(text.str(), why);
  if (!events) error = "key file '" + path + "', " + why;
  return events;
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
         "                     enter, a-z, 0-9, f1-f12, up, down, left, right, ..., or\n"
         "                     xHH for any set-1 make code)\n"
         "  --keys @FILE       the same, read from FILE (one event a line, or\n"
         "                     comma-separated)\n"
         "  --save-keys FILE   at the end, write the keys the show saw as a --keys list\n"
         "                     to FILE ('-': standard output); replaying it gives the\n"
         "                     same show\n"
         "  --start SCENE      begin at SCENE: the scenes before it run unseen at once\n"
         "  --stop SCENE       end after SCENE (scenes: bolts, terrain, globe, cardflip,\n"
         "                     drift, spiral, noisereveal)\n"
         "  --speed X          play at X times the pace, 0.25 to 4 (window, terminal)\n"
         "  --trace FILE       write one line per present, scene end and Esc to FILE\n"
         "                     (- for standard output)\n"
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
         "                     to DIR, which then holds this run's frames only (a DIR\n"
         "                     holding other files is refused)\n"
         "  --size WxH         video size (default 960x720)\n"
         "  --jobs N           use at most N cores for recording (default: all)\n"
         "  --terminal[=KIND]  play in this terminal (symbols, sixels or kitty)\n"
         "  --bench            headless, unpaced; print per-scene timings\n"
         "  --help             show this help and exit\n"
         "  --version          show the version and exit\n"
         "\n"
         "Keys in the window and the terminal (the show never sees them):\n"
         "  Esc                end the show (then any key leaves)\n"
         "  Pause, F5          pause and play on\n"
         "  F6                 while paused, show the next picture\n"
         "  F7, F8             halve and double the speed (0.25x to 4x)\n"
         "  F9                 the next look (window)\n"
         "  F11, Alt+Enter     fullscreen (window)\n"
         "  F12                screenshot (window)\n";
}

namespace {

// The parser, which can also list the options it knows (for the checks that
// --help, the manual page and the shell completion name them all).
ParseResult parse(const std::vector<std::string>& args, std::vector<OptionSpec>* known) {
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
  bool start_given = false, stop_given = false, speed_given = false;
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
  auto scene = [&](SceneId& out, bool& given) {
    SceneId* target = &out;
    bool* flag = &given;
    return [&r, target, flag](const std::string& n, const std::string& v) {
      auto id = scene_called(v);
      if (!id) {
        r.error = "option '" + n + "' needs a scene (" + scene_list() + "), not '" + v + "'";
        return false;
      }
      *target = *id;
      *flag = true;
      return true;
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
                    auto k = v[0] == '@' ? read_key_file(v.substr(1), r.error) : parse_keys(v, r.error);
                    if (!k) return false;
                    o.keys = std::move(*k);
                    return true;
                  }}},
      {"--save-keys", {Required, [&](const std::string&, const std::string& v) {
                         o.save_keys_path = v;
                         return true;
                       }}},
      {"--start", {Required, scene(o.clip.first, start_given)}},
      {"--stop", {Required, scene(o.clip.last, stop_given)}},
      {"--speed", {Required, [&](const std::string& n, const std::string& v) {
                     double x = 0;
                     if (parse_decimal(v, x) && x >= ViewClock::kMinSpeed && x <= ViewClock::kMaxSpeed) {
                       o.speed = x;
                       speed_given = true;
                       return true;
                     }
                     r.error = "option '" + n + "' needs a number from 0.25 to 4, not '" + v + "'";
                     return false;
                   }}},
      {"--fps", {Required, number(0, 1000, o.fps)}},
      {"--scale", {Required, number(1, 16, o.scale)}},
      {"--jobs", {Required, number(1, 1024, o.jobs)}},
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
  if (known) {
    for (const auto& [name, rule] : rules) known->push_back({name, rule.arg != None, rule.arg == Optional});
    return r;
  }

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
  if (o.clip.last < o.clip.first) {
    r.error = "--stop " + std::string(scene_name(o.clip.last)) + " comes before --start " +
              std::string(scene_name(o.clip.first)) + " (scenes in order: " + scene_list() + ")";
    return r;
  }
  if ((start_given || stop_given) && o.bench) {
    r.error = "--bench times the whole show; it takes no --start or --stop";
    return r;
  }
  if (speed_given && (o.mode == RunMode::Headless || o.mode == RunMode::Record)) {
    r.error = "--speed paces the window and the terminal; a headless run or a recording has no pace to change";
    return r;
  }
  if (o.mode == RunMode::Terminal && names_standard_output(o.trace_path)) {
    r.error = "option '--trace -' conflicts with '--terminal', which draws on standard output";
    return r;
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

}  // namespace

ParseResult parse_command_line(const std::vector<std::string>& args) { return parse(args, nullptr); }

std::vector<OptionSpec> option_table() {
  std::vector<OptionSpec> known;
  parse({}, &known);
  return known;
}

}  // namespace ag
