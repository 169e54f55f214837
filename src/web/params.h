#pragma once
// The page's URL parameters. Each one either stands for an option of the
// command line, which then parses and checks it exactly as there (the same
// key-script syntax, the same ranges), or belongs to the page alone. A new
// parameter is one line of the table in params.cpp.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/cli.h"

namespace ag {

struct PageOptions {
  Options run;                 // fps, keys, integer scale: as the command line has them
  bool trace = false;          // trace=1: the trace goes into the page at the end
  unsigned bench = 0;          // bench=N: play the show N times unpaced, report the times
  bool bench_seek = false;     // bench=seek: time seeks to moments spread over the show
};

// The longest query the page takes, its '?' included: 4 MiB. A key list of
// as many events as the command line takes (100,000), each as long as
// "scrolllock-down%40p4294967295,", is 3 MB. The page's script hands the
// program no more than this and one byte, so that a longer URL neither
// fills the page's memory nor passes for a shorter one.
inline constexpr std::size_t kPageQueryLimit = std::size_t{4} << 20;

// Parses a query string ("?fps=0&keys=esc-down@p300", the '?' optional);
// names and values are percent-decoded. On a bad or unknown parameter, or a
// query over kPageQueryLimit, returns nothing with `error` set to one line
// naming it; the text of the URL that it quotes is cut short and its bytes
// outside printable ASCII are escaped.
std::optional<PageOptions> parse_page_query(std::string_view query, std::string& error);

// One line per parameter, for the page's message on a bad one.
std::string page_parameter_help();

// A message of the command line's in the page's words: "--at 99" and
// "--fps 35" become "t=99" and "fps=35".
std::string in_page_words(std::string message);

}  // namespace ag
