/*
 * Turns the program's arguments into an Options, or into one line of error text and an exit code.
 * A single table in parse() ties each long option to the kind of value it takes and to a handler
 * that checks the value and stores it. The loop over the arguments looks names up there, and the
 * checks after the loop compare options with each other, so their order on the command line does
 * not matter to those. The first mistake ends the parse, and the Options are handed over only once
 * every check has passed. option_table() lists the same table without parsing anything.
 */
#include "app/cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "app/playback.h"

#include "app/output.h"
#include "picture/message.h"

namespace ag {

namespace {

// A decimal number ("2", "0.5", "1e-1"). libc++ (the browser build's) has
// no from_chars for floating point; there strtod stands in, whose C library
// knows no locale but "C".
bool parse_decimal(const std::string& s, double& out) {
#if defined(__cpp_lib_to_chars)
  // from_chars stops at the first character it cannot use and still reports success, so the end
  // pointer is compared too: "2x" reads 2, stops at the x and is refused.
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
#else
  // strtod would skip leading blanks and take a sign, "inf" or "nan"; asking for a digit or a
  // point first keeps those out.
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.')) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
#endif
}

bool parse_unsigned(const std::string& s, unsigned max, unsigned& out) {
  if (s.empty()) return false;
  // For an unsigned type from_chars takes no sign and no blanks, and reports an overflow through
  // ec instead of wrapping. A number above max is already in `out` when this returns false, so a
  // caller must not use `out` after a refusal.
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size() && out <= max;
}

std::string lower(std::string s) {
  // tolower is undefined for negative values other than EOF, which a byte above 0x7f would be
  // where char is signed; hence the cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Edits (insert, delete, change, swap two neighbours) from `a` to `b`.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i characters of `a` into the first j of `b`. The
  // first column is deletions alone and the first row insertions alone; every other cell is built
  // from cells already filled.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two swapped neighbours cost one edit instead of two changes. From "glboe" to "globe", at i
      // = 4 and j = 4, "bo" meets "ob", so the cell becomes d[2][2] + 1 = 1, and the final e adds
      // nothing.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// "; did you mean 'X'?" for the choice nearest to what was typed (the only
// one it begins, or one a few edits away), or nothing.
std::string did_you_mean(const std::string& typed, const std::vector<std::string>& choices) {
  // The distance table grows with the product of both lengths, so a very long argument gets no
  // hint instead of a large table for each choice.
  if (typed.size() > 64) return "";
  const std::string t = lower(typed);
  std::string best;
  // One more than the edits allowed, because the comparison below is strict. Six characters give
  // max(1, 2) + 1 = 3, so up to two edits pass; two characters give 2, so only one does.
  std::size_t best_distance = std::max<std::size_t>(1, t.size() / 3) + 1;
  std::size_t prefixed = 0;
  std::string prefix_of;
  for (const std::string& c : choices) {
    if (t.size() >= 3 && c.rfind(t, 0) == 0) {
      ++prefixed;
      prefix_of = c;
    }
    const std::size_t dist = edit_distance(t, c);
    // Being strict, this keeps the earlier of two choices that are equally near.
    if (dist < best_distance) {
      best_distance = dist;
      best = c;
    }
  }
  // A prefix that fits a single choice wins over the nearest spelling. "terr" is three edits from
  // "terrain", beyond its limit of one, and is still answered with "terrain". When several choices
  // share the prefix, the edit distance decides.
  if (prefixed == 1) best = prefix_of;
  return best.empty() ? "" : "; did you mean '" + best + "'?";
}

std::vector<std::string> scene_names() {
  std::vector<std::string> names;
  for (int s = 0; s < kSceneCount; ++s) names.emplace_back(scene_name(static_cast<SceneId>(s)));
  return names;
}

std::string scene_list() {
  std::string list;
  for (int s = 0; s < kSceneCount; ++s) list += (s ? ", " : "") + std::string(scene_name(static_cast<SceneId>(s)));
  return list;
}

std::optional<SceneId> scene_called(std::string name) {
  // Only the typed name is put in lower case, so a scene whose scene_name() held a capital could
  // not be found here.
  name = lower(std::move(name));
  for (int s = 0; s < kSceneCount; ++s)
    if (scene_name(static_cast<SceneId>(s)) == name) return static_cast<SceneId>(s);
  return std::nullopt;
}

// --keys @FILE: the file's events, or nothing with `error` naming the file
// (and the line). A file that cannot be read is a runtime failure
// (`unreadable`), not a usage error. Read in one bounded go: a key file
// that is a device or a pipe (/dev/zero) must not fill the memory.
std::optional<std::vector<KeyEvent>> read_key_file(const std::string& path, std::string& error, bool& unreadable) {
  const std::string name = "the key file " + in_quotes(path);
  // Set before the first attempt, so that the returns after a failed open or read report a runtime
  // failure. It is cleared once the trouble lies in what the file holds: too many bytes, or an
  // event that does not parse.
  unreadable = true;
  // O_NOCTTY keeps a terminal named as the key file from becoming the controlling terminal of the
  // process.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buf[65536];
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal that interrupts the read before any byte has come is no error; the read is simply
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    // Saved at once, since the close() after the loop may change errno. Zero bytes means the end
    // of the file and leaves err at 0.
    if (n < 0) err = errno;
    if (n <= 0) break;
    // Checked before the append, so `text` never grows past the limit; a file of exactly
    // kMaxKeyFileBytes is still accepted. An endless device ends here, after at most one buffer
    // too many.
    if (text.size() + static_cast<std::size_t>(n) > kMaxKeyFileBytes) {
      ::close(fd);
      error = name + " is over " + std::to_string(kMaxKeyFileBytes / (1024 * 1024)) +
              " MiB, the most a key file may hold";
      unreadable = false;
      return std::nullopt;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (err) {
    error = "cannot read " + name + ": " + std::strerror(err);
    return std::nullopt;
  }
  unreadable = false;
  std::string why;
  auto events = parse_key_file(text, why);
  // `why` comes from the parser of the list and knows nothing of the file, so the name is put in
  // front here.
  if (!events) error = "key file " + in_quotes(path) + ", " + why;
  return events;
}

}  // namespace

// Ranges, choices and defaults are written out by hand here, and the ranges and choices again in
// the handlers and messages of parse(). A change to one has to be made in the other as well.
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
         "                     comma-separated); several --keys join\n"
         "  --save-keys FILE   at the end, write the keys the show saw as a --keys list\n"
         "                     to FILE ('-': standard output); replaying it gives the\n"
         "                     same show\n"
         "  --start SCENE      begin at SCENE: the scenes before it run unseen at once\n"
         "  --stop SCENE       end after SCENE (scenes: bolts, terrain, globe, cardflip,\n"
         "                     drift, spiral, noisereveal)\n"
         "  --at TIME          begin at TIME: seconds (31.5), M:SS (0:31.5), a scene\n"
         "                     (globe) or a scene and seconds (globe+3.5); what comes\n"
         "                     before runs unseen at once\n"
         "  --until TIME       end before TIME (the same forms)\n"
         "  --loop             at the end start again instead of waiting for a key\n"
         "                     (window, terminal); Esc ends the show\n"
         "  --speed X          play at X times the pace, 0.25 to 4 (window, terminal)\n"
         "  --trace FILE       write one line per present, scene end and Esc to FILE\n"
         "                     (- for standard output)\n"
         "  --dump DIR         write the stored data block, title mask and picture store\n"
         "                     to DIR, with PNG previews of the artwork, and exit\n"
         "  --scale N          window of 320N x 240N pixels (default 960 x 720)\n"
         "  --fullscreen       start in desktop fullscreen (Alt+Enter or F11 toggles)\n"
         "  --integer-scale    scale by whole multiples only\n"
         "  --window-id ID     draw into the existing X11 window ID (decimal or 0x hex),\n"
         "                     looping, taking no input: for a screensaver\n"
         "  --root             the same on $XSCREENSAVER_WINDOW, else on the root window\n"
         "                     (also -root, as XScreenSaver starts its hacks)\n"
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
         "  --cfr              a constant frame rate: one video frame for every refresh\n"
         "                     (25175000/359200 a second), for video editors\n"
         "  --terminal[=KIND]  play in this terminal; KIND: auto (the default: the best\n"
         "                     the terminal shows), symbols, sixels or kitty\n"
         "  --bench            headless, unpaced; print per-scene timings\n"
         "  --help             show this help and exit (also -h)\n"
         "  --version          show the version and exit (also -V)\n"
         "\n"
         "Each option is given once (--keys may be given again: the lists join).\n"
         "Scene, look and terminal names may be written in any case. An option\n"
         "that does nothing in the chosen way of playing is an error.\n"
         "\n"
         "Keys in the window and the terminal (the show sees only Esc; seeking keeps\n"
         "a pause, and --save-keys saves the session as it finally played):\n"
         "  Esc                end the show; held until the show next looks for it,\n"
         "                     however long that is (then any key leaves)\n"
         "  Pause, F5          pause and play on\n"
         "  F6                 while paused, show the next picture\n"
         "  F7, F8             halve and double the speed (0.25x to 4x)\n"
         "  F9                 the next look\n"
         "  PgDn, PgUp         the next scene; the start of this one (or the one before,\n"
         "                     in its first two seconds)\n"
         "  Right, Left        five seconds on, five seconds back\n"
         "  Home               back to the start\n"
         "  F11, Alt+Enter     fullscreen (window)\n"
         "  F12                screenshot, its file names shown for a moment\n";
}

namespace {

// The parser, which can also list the options it knows (for the checks that
// --help, the manual page and the shell completion name them all).
ParseResult parse(const std::vector<std::string>& args, std::vector<OptionSpec>* known) {
  // The handlers write straight into `o` and `r` as the arguments are read. A failed parse may
  // leave `o` half filled, which does no harm because it is moved into the result only at the very
  // end.
  Options o;
  ParseResult r;
  std::string mode_by;  // the option that chose the way of playing
  // Several options may choose the same mode: --record and --frames both ask for RunMode::Record
  // and go together. A different mode is refused, and the message names the option that chose
  // first. The default mode was chosen by no option, so mode_by is empty and the first choice
  // always passes.
  auto set_mode = [&](RunMode m, const std::string& name) {
    if (!mode_by.empty() && o.mode != m) {
      r.error = "option '" + name + "' conflicts with '" + mode_by + "': each plays the show another way";
      return false;
    }
    o.mode = m;
    if (mode_by.empty()) mode_by = name;
    return true;
  };
  // Whether an option was given cannot be read from its value, which may equal the default. These
  // flags let the checks at the end refuse --speed 1 in a recording as firmly as --speed 2.
  bool start_given = false, stop_given = false, speed_given = false;
  using Handler = std::function<bool(const std::string& name, const std::string& value)>;
  // None refuses "=value". Required takes the value after "=" or else the next argument. Optional
  // takes it only after "=", since a following word could not be told from a stray argument.
  enum Arg { None, Required, Optional };
  struct OptionRule {
    Arg arg;
    Handler handle;
  };
  // Makes a handler for one numeric field. The handler is stored in the table and runs after this
  // call has returned, so it carries a pointer to the field and copies of the bounds; the field
  // and `r` must outlive the table.
  auto number = [&](unsigned lo, unsigned hi, unsigned& out) {
    unsigned* target = &out;
    return [&r, target, lo, hi](const std::string& n, const std::string& v) {
      // parse_unsigned() checks the upper bound, and the lower one is looked at only if it
      // succeeded. Zero is refused unless lo is 0, as it is for --fps.
      if (parse_unsigned(v, hi, *target) && *target >= lo) return true;
      r.error = "option '" + n + "' needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                ", not " + in_quotes(v);
      return false;
    };
  };
  // The same scheme as number(), with a second target: the flag is raised only when the name was
  // found.
  auto scene = [&](SceneId& out, bool& given) {
    SceneId* target = &out;
    bool* flag = &given;
    return [&r, target, flag](const std::string& n, const std::string& v) {
      auto id = scene_called(v);
      if (!id) {
        r.error = "option '" + n + "' needs a scene (" + scene_list() + "), not " + in_quotes(v) +
                  did_you_mean(v, scene_names());
        return false;
      }
      *target = *id;
      *flag = true;
      return true;
    };
  };
  auto moment = [&](std::optional<TimeSpec>& out) {
    std::optional<TimeSpec>* target = &out;
    return [&r, target](const std::string& n, const std::string& v) {
      std::string why;
      *target = parse_time_spec(v, why);
      // The optional is itself the record that the option was given; the checks after the loop and
      // the program's own code test it that way.
      if (*target) return true;
      r.error = "option '" + n + "' needs a moment of the show: seconds (31.5), M:SS (0:31.5), a scene (globe) or a "
                "scene and seconds (globe+3.5), not " + in_quotes(v) + "; " + why;
      return false;
    };
  };
  // A map sorted by name, so option_table() and the hints go through the options in a fixed order.
  // A handler returns false only with the message already in r.error, and the parse stops there.
  // The short forms return the value of an assignment, which is true.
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
                    bool unreadable = false;
                    // v[0] exists because the loop below refuses an empty value before it calls a
                    // handler that requires one. A lone "@" becomes an empty path, which fails to
                    // open and is reported as unreadable.
                    auto k = v[0] == '@' ? read_key_file(v.substr(1), r.error, unreadable) : parse_keys(v, r.error);
                    if (!k) {
                      // A file that could not be read ends the program with 1; a malformed or
                      // oversized list keeps the result's preset code.
                      if (unreadable) r.exit_code = 1;
                      return false;
                    }
                    // Lists given several times join, in the order of their polls.
                    if (k->size() > kMaxKeyEvents - o.keys.size()) {
                      r.error = "more than " + std::to_string(kMaxKeyEvents) +
                                " key events in the --keys lists together, the most a session may hold";
                      return false;
                    }
                    // The check above keeps o.keys at or below kMaxKeyEvents, so its subtraction
                    // cannot wrap round when the next --keys arrives.
                    o.keys.insert(o.keys.end(), k->begin(), k->end());
                    // The sort must be stable: events of the same poll stay in the order they were
                    // typed. With esc-down@p5 in one list and esc-up@p5 in the next, the key still
                    // goes down before it comes up.
                    std::stable_sort(o.keys.begin(), o.keys.end(),
                                     [](const KeyEvent& a, const KeyEvent& b) { return a.poll < b.poll; });
                    return true;
                  }}},
      {"--save-keys", {Required, [&](const std::string&, const std::string& v) {
                         o.save_keys_path = v;
                         return true;
                       }}},
      {"--start", {Required, scene(o.clip.first, start_given)}},
      {"--at", {Required, moment(o.at)}},
      {"--until", {Required, moment(o.until)}},
      {"--loop", {None, [&](const std::string&, const std::string&) { return o.loop = true; }}},
      {"--window-id", {Required, [&](const std::string& n, const std::string& v) {
                         // Zero is the function's answer to text that is no id, so an id of 0 is
                         // refused too. The text itself is stored, not the number.
                         if (x11_window_id(v) == 0) {
                           r.error = "option '" + n + "' needs an X11 window id (decimal or 0x hex), not " + in_quotes(v);
                           return false;
                         }
                         o.window_id = v;
                         return set_mode(RunMode::Window, n);
                       }}},
      {"--root", {None, [&](const std::string& n, const std::string&) {
                    o.root = true;
                    return set_mode(RunMode::Window, n);
                  }}},
      {"--stop", {Required, scene(o.clip.last, stop_given)}},
      {"--speed", {Required, [&](const std::string& n, const std::string& v) {
                     double x = 0;
                     // from_chars also reads "nan" and "inf". A NaN fails both comparisons and
                     // infinity fails the upper one, so neither becomes a speed.
                     if (parse_decimal(v, x) && x >= ViewClock::kMinSpeed && x <= ViewClock::kMaxSpeed) {
                       o.speed = x;
                       speed_given = true;
                       return true;
                     }
                     r.error = "option '" + n + "' needs a number from 0.25 to 4, not " + in_quotes(v);
                     return false;
                   }}},
      {"--fps", {Required, number(0, 1000, o.fps)}},
      {"--scale", {Required, number(1, 16, o.scale)}},
      {"--jobs", {Required, number(1, 1024, o.jobs)}},
      {"--cfr", {None, [&](const std::string&, const std::string&) { return o.cfr = true; }}},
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
                    // "960x720" splits at index 3 into 960 and 720. The upper limits go to
                    // parse_unsigned(), the lower ones and evenness are tested after it. In
                    // "16x16x9" the second x stays in the height, which is then no number.
                    if (x != std::string::npos && parse_unsigned(v.substr(0, x), 7680, w) &&
                        parse_unsigned(v.substr(x + 1), 4320, h) && w >= 16 && h >= 16 && w % 2 == 0 && h % 2 == 0) {
                      o.width = w;
                      o.height = h;
                      return true;
                    }
                    r.error = "option '" + n + "' needs WIDTHxHEIGHT, even numbers from 16x16 to 7680x4320, not " + in_quotes(v);
                    return false;
                  }}},
      {"--terminal", {Optional, [&](const std::string& n, const std::string& v) {
                        const std::string kind = lower(v);
                        // A bare --terminal and "--terminal=" both arrive as an empty value and
                        // mean auto.
                        if (kind.empty() || kind == "auto" || kind == "symbols" || kind == "sixels" || kind == "kitty") {
                          o.terminal_kind = kind.empty() ? "auto" : kind;
                          return set_mode(RunMode::Terminal, n);
                        }
                        r.error = "option '" + n + "' takes auto, symbols, sixels or kitty, not " + in_quotes(v) +
                                  did_you_mean(v, {"auto", "symbols", "sixels", "kitty"});
                        return false;
                      }}},
      {"--look", {Required, [&](const std::string& n, const std::string& v) {
                    if (auto look = look_from_name(lower(v))) {
                      o.look = *look;
                      return true;
                    }
                    r.error = "option '" + n + "' takes sharp, smooth or crt, not " + in_quotes(v) +
                              did_you_mean(v, {"sharp", "smooth", "crt"});
                    return false;
                  }}},
      {"--bench", {None, [&](const std::string& n, const std::string&) {
                     o.bench = true;
                     return set_mode(RunMode::Headless, n);
                   }}},
  };
  // Leaves before any argument is read. The handlers have been built but not called, so listing
  // the options opens no file and checks no value.
  if (known) {
    for (const auto& [name, rule] : rules) known->push_back({name, rule.arg != None, rule.arg == Optional});
    return r;
  }

  // The short forms are not in the table, because the loop rewrites them to the long names; they
  // are added here only for the hints.
  std::vector<std::string> names = {"-h", "-V"};
  for (const auto& [name, rule] : rules) names.push_back(name);
  // Keyed by the long name, after -h, -V and -root have been rewritten, so "-h --help" counts as
  // the same option twice.
  std::map<std::string, std::string> given;  // option -> the value it was given first
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "-h") arg = "--help";
    if (arg == "-V") arg = "--version";
    // XScreenSaver's own hacks take their options with one dash, and it may
    // start any hack with -root.
    if (arg == "-root") arg = "--root";
    std::string value;
    bool has_value = false;
    // Only an argument with two dashes is split, and at its first "=": "--trace=a=b" names the
    // file "a=b". The value has to be taken before `arg` is cut short.
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    auto it = rules.find(arg);
    if (it == rules.end()) {
      if (arg.rfind("-", 0) == 0) {
        r.error = "unknown option " + in_quotes(arg) + did_you_mean(arg, names);
      } else {
        r.error = "unexpected argument " + in_quotes(arg);
        // A value after an option whose value is optional must be joined to
        // it: --terminal=symbols.
        if (i > 0 && args[i - 1].find('=') == std::string::npos) {
          // Only when the word before was an option with an optional value, and had no "=" of its
          // own, is the joined form suggested.
          auto before = rules.find(args[i - 1]);
          if (before != rules.end() && before->second.arg == Optional)
            r.error += "; did you mean '" + args[i - 1] + "=" + escaped(arg) + "'?";
        }
      }
      return r;
    }
    if (it->second.arg == Required && !has_value) {
      if (i + 1 >= args.size()) {
        r.error = "option '" + arg + "' needs a value";
        return r;
      }
      // The next argument is the value even if it begins with a dash; that is how "--trace -"
      // reaches standard output. Advancing i keeps the loop from reading it again as an option.
      value = args[++i];
    } else if (it->second.arg == None && has_value) {
      r.error = "option '" + arg + "' takes no value";
      return r;
    }
    // Covers both "--trace=" and an empty argument after --trace, so handlers of required values
    // never see an empty string.
    if (it->second.arg == Required && value.empty()) {
      r.error = "option '" + arg + "' needs a non-empty value";
      return r;
    }
    // Repeating an option is refused even with the same value. Only --keys adds to what came
    // before instead of replacing it.
    if (arg != "--keys" && given.count(arg)) {
      const std::string& first = given[arg];
      r.error = "option '" + arg + "' is given twice" +
                (first.empty() && value.empty() ? "" : " (" + in_quotes(first) + " and " + in_quotes(value) + ")") +
                "; give it once";
      return r;
    }
    // Recorded before the handler runs. emplace() leaves an existing entry alone, so after several
    // --keys the first list stays here; the joined events are in o.keys.
    given.emplace(arg, value);
    if (!it->second.handle(arg, value)) return r;
  }
  // What an option does not do in the way the show is played is a mistake
  // worth a word, not something to ignore.
  auto where = [&]() -> std::string {
    switch (o.mode) {
      case RunMode::Window: return "in the window";
      case RunMode::Headless: return o.bench ? "with --bench" : "with --headless";
      case RunMode::Terminal: return "in the terminal";
      case RunMode::Record: return o.record_path.empty() ? "with --frames alone" : "with --record";
    }
    return "";
  };
  // --frames alone is also RunMode::Record but makes no video file. Given together with --record
  // it does count as one.
  const bool video = o.mode == RunMode::Record && !o.record_path.empty();
  // Built after the loop, when the mode is final, so "--size 640x480 --record a.mp4" is as good as
  // the reverse. The texts are pieces of one sentence: with --frames alone, --size gives "option
  // '--size' sizes a video (--record FILE); it has no effect with --frames alone".
  const struct {
    const char* option;
    bool has_effect;
    const char* what;
  } effects[] = {
      {"--size", video, "sizes a video (--record FILE)"},
      {"--jobs", o.mode == RunMode::Record, "shares a recording among cores"},
      {"--cfr", video, "times a video (--record FILE)"},
      {"--look", o.mode == RunMode::Window || o.mode == RunMode::Terminal || video,
       "draws the picture in the window, the terminal or a video"},
      {"--scale", o.mode == RunMode::Window, "sizes the window"},
      {"--loop", o.mode == RunMode::Window || o.mode == RunMode::Terminal,
       "plays the show again and again in the window or the terminal"},
      {"--trace", !o.bench, "writes a trace of a run"},
      {"--save-keys", !o.bench, "saves the keys of a run"},
  };
  for (const auto& e : effects) {
    // Tests `given`, not the stored value, so an option that was set to its default is refused as
    // well.
    if (e.has_effect || !given.count(e.option)) continue;
    r.error = "option '" + std::string(e.option) + "' " + e.what + "; it has no effect " + where();
    return r;
  }
  // Stricter than the table above: --scale has an effect in the default window mode and passes
  // there, but is refused here. When there are several such options, the first by name is
  // reported.
  if (!o.dump_dir.empty()) {
    for (const auto& [name, value] : given) {
      if (name == "--dump" || name == "--help" || name == "--version") continue;
      r.error = "option '--dump' writes the stored data and exits; '" + name + "' has no effect with it";
      return r;
    }
  }
  // SceneId values follow the order of the show, so they compare as positions. Equal ends are
  // allowed: --start globe --stop globe plays that one scene.
  if (o.clip.last < o.clip.first) {
    r.error = "--stop " + std::string(scene_name(o.clip.last)) + " comes before --start " +
              std::string(scene_name(o.clip.first)) + " (scenes in order: " + scene_list() + ")";
    return r;
  }
  if ((start_given || stop_given || o.at || o.until) && o.bench) {
    r.error = "--bench times the whole show; it takes no --start, --stop, --at or --until";
    return r;
  }
  if (speed_given && (o.mode == RunMode::Headless || o.mode == RunMode::Record)) {
    r.error = "--speed paces the window and the terminal; a headless run or a recording has no pace to change";
    return r;
  }
  // Both choose RunMode::Window, so set_mode() lets them through together and the clash has to be
  // caught here.
  if (!o.window_id.empty() && o.root) {
    r.error = "option '--window-id' conflicts with '--root': each names the window to draw into";
    return r;
  }
  // --scale accepts nothing below 1, so an o.scale of 0 can stand for "not given". --integer-scale
  // is left out on purpose of the test, as it also makes sense in a window of fixed size.
  if ((!o.window_id.empty() || o.root) && (o.fullscreen || o.scale)) {
    r.error = std::string("option '") + (o.root ? "--root" : "--window-id") +
              "' draws into a window that is there already; it takes no --fullscreen or --scale";
    return r;
  }
  if ((!o.window_id.empty() || o.root) && !o.keys.empty()) {
    // An Esc would end the loop and leave the show waiting for a key that
    // no one can give.
    r.error = std::string("option '") + (o.root ? "--root" : "--window-id") +
              "' plays for a screensaver, which takes no keys; it takes no --keys";
    return r;
  }
  // A screensaver plays until it is stopped.
  if (!o.window_id.empty() || o.root) o.loop = true;
  // Trace lines would land in the middle of the picture. "--save-keys -" is not refused, since
  // play() writes the keys in finish(), after it has released the host.
  if (o.mode == RunMode::Terminal && names_standard_output(o.trace_path)) {
    r.error = "option '--trace -' conflicts with '--terminal', which draws on standard output";
    return r;
  }
  if (o.look == Look::Crt && o.mode == RunMode::Terminal) {
    r.error = "option '--look crt' needs a window or a video; the terminal shows sharp or smooth";
    return r;
  }
  // The last four characters in lower case, so "Show.GIF" counts as ".gif". A longer ending is cut
  // (".webm" gives "webm"), which is enough because only ".gif" is compared. Without --record the
  // path is empty and so is this.
  const std::string extension = lower(o.record_path.size() >= 4 ? o.record_path.substr(o.record_path.size() - 4) : "");
  if (o.cfr && extension == ".gif") {
    r.error = "option '--cfr' needs a video file (.mp4, .mkv, .webm); a GIF keeps its own ticks of 1/50 s";
    return r;
  }
  if (o.look != Look::Sharp && extension == ".gif") {
    r.error = "option '--look " + std::string(look_name(o.look)) +
              "' needs a video file (.mp4, .mkv, .webm); a GIF keeps the display's 256 colours";
    return r;
  }
  // --help and --version get no shortcut: they pass the same checks, so "--help" beside an unknown
  // option is still an error.
  r.options = std::move(o);
  return r;
}

}  // namespace

ParseResult parse_command_line(const std::vector<std::string>& args) { return parse(args, nullptr); }

unsigned long x11_window_id(std::string_view text) {
  // from_chars knows no "0x" prefix, so it is cut off and base 16 chosen: "0x1a" is read as "1a",
  // which is 26. A bare "0x" is too short to count as hex; read as decimal it stops at the x and
  // yields 0.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string_view digits = hex ? text.substr(2) : text;
  unsigned long id = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id, hex ? 16 : 10);
  // unsigned long may have 64 bits while X11 ids have 32, so a larger number is refused here, not
  // cut down later.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || id > 0xFFFFFFFFul) return 0;
  return id;
}

std::vector<OptionSpec> option_table() {
  std::vector<OptionSpec> known;
  // The argument list is empty and the returned result is dropped; only the filled list matters.
  parse({}, &known);
  return known;
}

}  // namespace ag
