/*
 * Turns the page's query string into PageOptions, driven by the table kParams. parse_page_query
 * splits and decodes each item, finds its row, and then either builds a command-line argument or
 * sets a field of PageOptions through the row's member pointer. Arguments are parsed twice: each
 * alone, so that an error can name its parameter, then all together to catch clashes, and page.run
 * comes from that second pass. Errors of either pass are reworded from options to parameters
 * before they are returned.
 */
#include "web/params.h"

#include "picture/message.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace ag {

namespace {

// How a parameter's value reaches the options.
enum class Takes {
  OptionValue,  // --option=VALUE
  OptionFlag,   // --option when the value is 1 (or empty), nothing when 0
  PageFlag,     // 0 or 1, handled by the page
  PageNumber,   // a whole number, handled by the page
};

// takes decides which other fields are read: option for the two Option kinds, flag for PageFlag,
// number and max for PageNumber. A page row must set its member pointer, because parse_page_query
// dereferences it without a check.
struct Param {
  std::string_view name;
  Takes takes;
  std::string_view option;  // the command line's option, for Option*
  bool PageOptions::*flag = nullptr;
  unsigned PageOptions::*number = nullptr;
  unsigned max = 0;
  std::string_view help;
};

// The order of the rows is the order of the help text and of the known names in the error for an
// unknown one.
const std::array kParams = std::to_array<Param>({
    {"fps", Takes::OptionValue, "--fps", nullptr, nullptr, 0,
     "fps=N        presents per second (default 35; 0 = unpaced)"},
    {"keys", Takes::OptionValue, "--keys", nullptr, nullptr, 0,
     "keys=LIST    scripted keys, NAME-down@pN or NAME-up@pN, comma-separated"},
    {"start", Takes::OptionValue, "--start", nullptr, nullptr, 0,
     "start=SCENE  play from this scene (the earlier ones run unseen)"},
    {"stop", Takes::OptionValue, "--stop", nullptr, nullptr, 0,
     "stop=SCENE   end after this scene"},
    {"t", Takes::OptionValue, "--at", nullptr, nullptr, 0,
     "t=TIME       start at this moment: seconds (31.5), M:SS (0:31.5), a scene (globe) or globe+3.5"},
    {"loop", Takes::OptionFlag, "--loop", nullptr, nullptr, 0,
     "loop=1       at the end start again (Esc still ends)"},
    {"speed", Takes::OptionValue, "--speed", nullptr, nullptr, 0,
     "speed=X      pacing speed from 0.25 to 4 (F7 halves, F8 doubles)"},
    {"look", Takes::OptionValue, "--look", nullptr, nullptr, 0,
     "look=NAME    sharp, smooth or crt (F9 cycles)"},
    {"integer", Takes::OptionFlag, "--integer-scale", nullptr, nullptr, 0,
     "integer=1    start with whole-multiple scaling"},
    {"trace", Takes::PageFlag, "", &PageOptions::trace, nullptr, 0,
     "trace=1      put the trace into the page when the show ends"},
    {"bench", Takes::PageNumber, "", nullptr, &PageOptions::bench, 100,
     "bench=N      play the show N times unpaced (after 2 s not counted) and report the times;\n"
     "bench=seek   seek to 50 moments spread over the show and report the times to the new picture"},
});

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded: '+' is a space, %XX a byte.
std::optional<std::string> decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // Two digits must follow the '%': "%41" has size 3 and passes at i = 0, "%4" has size 2 and
      // fails.
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%2B" gives 2 * 16 + 11 = 43, a real '+'. The skip below passes over both digits, so the
      // result is not read again and turned into a space.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The command line's message names its option; the page names its parameter.
std::string as_parameter_error(const Param& p, std::string message) {
  const std::string option = "option '" + std::string(p.option) + "'";
  // "option '--at'" becomes "parameter 't'", at its first place only. A message without that
  // phrase gets the parameter's name in front, so the name is there either way.
  if (const auto at = message.find(option); at != std::string::npos)
    return message.replace(at, option.size(), "parameter '" + std::string(p.name) + "'");
  return "parameter '" + std::string(p.name) + "': " + message;
}

}  // namespace

// A row's help may hold a line break of its own, as that of bench does, so one row can give two
// lines.
std::string page_parameter_help() {
  std::string out;
  for (const Param& p : kParams) {
    out += p.help;
    out += '\n';
  }
  return out;
}

std::string in_page_words(std::string message) {
  for (const Param& p : kParams) {
    if (p.takes != Takes::OptionValue) continue;
    // The space after the option is part of the match, so that "--stop globe" becomes
    // "stop=globe". Flags are skipped above, since they take no value to join with '='.
    const std::string from = std::string(p.option) + " ", to = std::string(p.name) + "=";
    // The search goes on behind the text just put in, so a replacement is never itself searched.
    for (std::size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + to.size()))
      message.replace(at, from.size(), to);
  }
  return message;
}

std::optional<PageOptions> parse_page_query(std::string_view query, std::string& error) {
  // Measured before the '?' is removed, so that it counts; a query of exactly the limit passes.
  if (query.size() > kPageQueryLimit) {
    error = "the URL's parameters are longer than the page takes (" + std::to_string(kPageQueryLimit >> 20) + " MiB)";
    return std::nullopt;
  }
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  PageOptions page;
  std::vector<std::string> args;
  while (!query.empty()) {
    // Splitting comes before decoding, so a "%26" in a value becomes an '&' there and doesn't
    // start a new parameter. Without a further '&', find gives npos and substr takes all that is
    // left.
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (item.empty()) continue;  // "?a=1&&b=2", a trailing '&'
    const std::size_t eq = item.find('=');
    const auto name = decode(item.substr(0, eq));
    // Only the first '=' divides, so a value may hold more of them. "loop" without '=' has an
    // empty value, which a flag takes as 1.
    const auto value = decode(eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1));
    if (!name || !value) {
      error = "bad percent escape in parameter " + in_quotes(item);
      return std::nullopt;
    }
    const Param* p = nullptr;
    for (const Param& candidate : kParams)
      if (candidate.name == *name) p = &candidate;
    if (!p) {
      std::string known;
      for (const Param& candidate : kParams) known += (known.empty() ? "" : ", ") + std::string(candidate.name);
      error = "unknown parameter " + in_quotes(*name) + " (known: " + known + ")";
      return std::nullopt;
    }
    const bool one = value->empty() || *value == "1";
    if ((p->takes == Takes::OptionFlag || p->takes == Takes::PageFlag) && !one && *value != "0") {
      error = "parameter '" + *name + "' takes 0 or 1, not " + in_quotes(*value);
      return std::nullopt;
    }
    // The test looks at the decoded value, so "%40" at the front is refused just like '@'.
    if (p->option == "--keys" && !value->empty() && value->front() == '@') {
      // The page reads no files.
      error = "parameter 'keys' takes a key list, not a file";
      return std::nullopt;
    }
    switch (p->takes) {
      case Takes::OptionValue:
      case Takes::OptionFlag: {
        std::string arg = std::string(p->option);
        std::string v = *value;
        // "t=globe+3.5" as typed: the '+' of a moment arrives as a space,
        // which no moment has.
        if (p->option == "--at") std::replace(v.begin(), v.end(), ' ', '+');
        // "fps=30" becomes "--fps=30". A flag goes in bare, and with 0 the break leaves the switch
        // before anything is added to args.
        if (p->takes == Takes::OptionValue) arg += "=" + v;
        else if (!one) break;
        // Checked alone first, so that an error names this parameter.
        const ParseResult alone = parse_command_line({arg});
        if (!alone.options) {
          error = as_parameter_error(*p, alone.error);
          return std::nullopt;
        }
        args.push_back(std::move(arg));
        break;
      }
      case Takes::PageFlag:
        page.*(p->flag) = one;
        break;
      case Takes::PageNumber: {
        // The word is taken for bench alone; page.bench is left as it was.
        if (p->number == &PageOptions::bench && *value == "seek") {
          page.bench_seek = true;
          break;
        }
        unsigned n = 0;
        // from_chars stops at the first character that is no digit, so "12x" is caught by ptr,
        // while a number too big for unsigned is caught by ec. A sign or a leading space fails
        // too. For bench, 100 passes and 101 is over max.
        const auto [ptr, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
        if (value->empty() || ec != std::errc() || ptr != value->data() + value->size() || n > p->max) {
          error = "parameter '" + *name + "' needs a whole number from 0 to " + std::to_string(p->max) +
                  (p->number == &PageOptions::bench ? " or 'seek'" : "") + ", not " + in_quotes(*value);
          return std::nullopt;
        }
        page.*(p->number) = n;
        break;
      }
    }
  }
  // Each argument has passed alone by now, so what can still fail is their combination. This also
  // runs with args empty, so page.run is what the command line gives without options.
  ParseResult all = parse_command_line(args);
  if (!all.options) {
    // A clash between options ("--stop globe comes before --start drift"),
    // told in the page's words.
    error = in_page_words(all.error);
    return std::nullopt;
  }
  page.run = std::move(*all.options);
  return page;
}

}  // namespace ag
