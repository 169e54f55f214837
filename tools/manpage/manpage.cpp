// Turns the manual page's source (dist/afterglow.6.txt, a small plain-text
// markup that is easy to extend) into troff for man(1):
//
//   # NAME            a section heading
//   ## TERM           a tagged paragraph: TERM, then the lines after it as
//                     its text; further paragraphs stay indented under it
//                     until the next heading or term
//   text              running text; a blank line ends a paragraph
//       text          (four spaces) a literal block, lines kept as they are
//   **bold** `bold`   literal words (options, commands, file names)
//   *italic*          words the user replaces (FILE, N)
//
//   afterglow_manpage SOURCE OUTPUT VERSION DATE
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One character of the source as troff: backslashes and minus signs
// escaped (so that options can be copied from the page), a few typographic
// characters by name.
std::string troff_char(const std::string& text, std::size_t& i) {
  static const struct {
    const char* utf8;
    const char* troff;
  } named[] = {{"\u00d7", "\\(mu"}, {"\u2014", "\\(em"}, {"\u2013", "\\(en"}, {"\u2026", "\\&..."},
               {"\u00b7", "\\(md"}, {"\u2192", "\\(->"}};
  for (const auto& n : named) {
    const std::string u = n.utf8;
    if (text.compare(i, u.size(), u) == 0) {
      i += u.size() - 1;
      return n.troff;
    }
  }
  const char c = text[i];
  if (c == '\\') return "\\e";
  if (c == '-') return "\\-";
  if (static_cast<unsigned char>(c) >= 0x80) throw std::runtime_error("a character troff may not show: " + text);
  return std::string(1, c);
}

// A line of running text with its inline markup as font changes.
std::string inline_text(const std::string& text) {
  std::string out;
  bool bold = false, italic = false, code = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '`') {
      code = !code;
      out += code ? "\\fB" : "\\fR";
    } else if (code) {
      out += troff_char(text, i);
    } else if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      bold = !bold;
      out += bold ? "\\fB" : "\\fR";
      ++i;
    } else if (c == '*') {
      italic = !italic;
      out += italic ? "\\fI" : "\\fR";
    } else {
      out += troff_char(text, i);
    }
  }
  if (bold || italic || code) throw std::runtime_error("unclosed markup in: " + text);
  // A control character at the start of a line would be read as a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

std::string literal_text(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) out += troff_char(text, i);
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: afterglow_manpage SOURCE OUTPUT VERSION DATE\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "afterglow_manpage: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream out;
  out << ".\\\" Made from " << std::string(argv[1]).substr(std::string(argv[1]).rfind('/') + 1)
      << " by the build; edit that file.\n";
  out << ".TH AFTERGLOW 6 \"" << argv[4] << "\" \"afterglow " << argv[3] << "\" \"Games\"\n";
  // Option names and paths read better whole than hyphenated.
  out << ".nh\n";
  enum { Start, Text, Break, Literal } state = Start;
  bool in_term = false;
  std::string line;
  int number = 0;
  try {
    while (std::getline(in, line)) {
      ++number;
      if (line.rfind("    ", 0) == 0) {
        if (state != Literal) out << (state == Start ? "" : in_term ? ".IP\n" : ".PP\n") << ".RS 4\n.nf\n";
        out << literal_text(line.substr(4)) << "\n";
        state = Literal;
        continue;
      }
      if (state == Literal) out << ".fi\n.RE\n";
      if (line.empty()) {
        if (state != Start) state = Break;
      } else if (line.rfind("## ", 0) == 0) {
        out << ".TP\n" << inline_text(line.substr(3)) << "\n";
        in_term = true;
        state = Start;
      } else if (line.rfind("# ", 0) == 0) {
        out << ".SH " << literal_text(line.substr(2)) << "\n";
        in_term = false;
        state = Start;
      } else {
        if (state == Break) out << (in_term ? ".IP\n" : ".PP\n");
        out << inline_text(line) << "\n";
        state = Text;
      }
    }
    if (state == Literal) out << ".fi\n.RE\n";
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], number, e.what());
    return 1;
  }
  const std::string temp = std::string(argv[2]) + ".part";
  std::ofstream file(temp, std::ios::binary);
  file << out.str();
  file.close();
  if (!file || std::rename(temp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "afterglow_manpage: cannot write %s\n", argv[2]);
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
