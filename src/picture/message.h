#pragma once
// Messages that carry text from outside the program (a key file's lines, a
// value typed on the command line, a path, a URL parameter) go to a
// terminal or a page: a control byte in them would be obeyed by the
// terminal (a title set, the screen cleared), a NUL would cut the message
// short, and a 10 MB line would be a 10 MB message. These keep every such
// message one bounded line of printable text.
#include <cstddef>
#include <string>
#include <string_view>

namespace ag {

// Longest piece of outside text a message quotes whole.
inline constexpr std::size_t kQuotedMax = 160;
// Longest message line.
inline constexpr std::size_t kMessageMax = 1000;

// `text` escaped (control bytes, stray bytes that are not UTF-8, and the
// invisible code points that reorder or hide text, as \n, \t, \r or \xHH /
// \u{HHHH}; a backslash doubled, so that each one in a message starts an
// escape) and, when longer than `max` bytes, cut there with "..." and its
// whole length.
std::string escaped(std::string_view text, std::size_t max = kQuotedMax);
// The same between single quotes, 'text', or 'tex...' (N bytes) when cut.
std::string in_quotes(std::string_view text, std::size_t max = kQuotedMax);
// A whole message made safe to print as one line: escaped, at most
// `max` bytes.
std::string printable_line(std::string_view message, std::size_t max = kMessageMax);

}  // namespace ag
