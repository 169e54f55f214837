// What the installed program brings besides itself: the manual page, which
// must name every option the command line has, just as --help does; the
// menu entry and AppStream data, checked by their own validators; the bash
// completion, run in a real bash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/keys.h"
#include "support/process_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

namespace fs = std::filesystem;
using testing::capture;
using testing::read_file;
using testing::shell_quote;
using testing::TempDir;

const fs::path kSource = AFTERGLOW_SOURCE_DIR;

// What `command` writes to standard error (its output goes nowhere).
std::string errors_of(const std::string& command, int* exit_code) {
  return capture("sh -c " + shell_quote(command + " 2>&1 >/dev/null"), exit_code);
}

// The entries of --help: each option line's synopsis ("--trace FILE",
// "--keys @FILE") and, under "Keys ...", each key line's keys ("F7, F8"),
// in the order shown.
struct HelpEntries {
  std::vector<std::string> options, keys;
};
HelpEntries help_entries() {
  HelpEntries out;
  std::istringstream in(usage_text());
  const std::regex option(R"(^  (--[a-z-]+(\[=[A-Z]+\])?( \S+)?)(  .*)?$)");
  const std::regex key(R"(^  (\S+(, \S+)*)  +\S.*$)");
  bool keys = false;
  std::smatch m;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("Keys ", 0) == 0) keys = true;
    if (!keys && std::regex_match(l, m, option)) out.options.push_back(m[1]);
    if (keys && std::regex_match(l, m, key)) out.keys.push_back(m[1]);
  }
  return out;
}

// The terms of the tagged paragraphs of one section of the manual, with
// their font changes and escapes taken out.
std::vector<std::string> manual_terms(const std::string& troff, const std::string& section) {
  std::vector<std::string> out;
  std::istringstream in(troff);
  bool inside = false, term = false;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind(".SH ", 0) == 0) inside = l == ".SH " + section;
    if (!inside) continue;
    if (term) {
      for (const char* font : {"\\fB", "\\fI", "\\fR"})
        for (auto at = l.find(font); at != std::string::npos; at = l.find(font)) l.erase(at, 3);
      for (auto at = l.find("\\-"); at != std::string::npos; at = l.find("\\-")) l.erase(at, 1);
      out.push_back(l);
    }
    term = l == ".TP";
  }
  return out;
}

// The troff of one section, up to the next.
std::string manual_section(const std::string& troff, const std::string& section) {
  const auto from = troff.find(".SH " + section + "\n");
  if (from == std::string::npos) return "";
  return troff.substr(from, troff.find("\n.SH ", from + 1) - from);
}

std::string name_of(const std::string& synopsis) { return synopsis.substr(0, synopsis.find_first_of(" [")); }

std::set<std::string> sorted(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

TEST(Manual, HelpAndManualListTheSameOptionsAndKeys) {
  const std::vector<OptionSpec> specs = option_table();
  std::vector<std::string> table;
  for (const OptionSpec& o : specs) table.push_back(o.name);
  const HelpEntries help = help_entries();
  const std::string troff = read_file(AFTERGLOW_MANPAGE);
  const auto manual = manual_terms(troff, "OPTIONS");
  std::vector<std::string> help_names;
  std::transform(help.options.begin(), help.options.end(), std::back_inserter(help_names), name_of);
  // Every option of the parser is in --help, and nothing else is.
  EXPECT_EQ(sorted(help_names), sorted(table)) << "--help (src/app/cli.cpp) and the option table differ";
  // Each synopsis once, and the manual has the same ones in the same order
  // (two for --keys: a LIST and @FILE).
  EXPECT_EQ(sorted(help.options).size(), help.options.size());
  EXPECT_EQ(manual, help.options) << "dist/afterglow.6.txt and --help differ in their options";
  // The value is shown as the parser takes it.
  for (const std::string& synopsis : help.options) {
    const auto o = std::find_if(table.begin(), table.end(), [&](const auto& n) { return n == name_of(synopsis); });
    if (o == table.end()) continue;
    const OptionSpec& spec = specs[static_cast<std::size_t>(o - table.begin())];
    const std::string rest = synopsis.substr(spec.name.size());
    if (!spec.takes_value)
      EXPECT_EQ(rest, "") << synopsis;
    else if (spec.value_optional)
      EXPECT_TRUE(std::regex_match(rest, std::regex(R"(\[=[A-Z]+\])"))) << synopsis;
    else
      EXPECT_TRUE(std::regex_match(rest, std::regex(" @?[A-Za-z]+"))) << synopsis;
  }
  // The viewer's keys: the same, in the same order, with F5 to F9 among them.
  ASSERT_FALSE(help.keys.empty()) << usage_text();
  EXPECT_EQ(manual_terms(troff, "KEYS"), help.keys) << "dist/afterglow.6.txt and --help differ in their keys";
  std::string keys;
  for (const auto& k : help.keys) keys += k + ", ";
  for (const char* f : {"F5,", "F6,", "F7,", "F8,", "F9,", "F11,", "F12,"})
    EXPECT_NE(keys.find(std::string(" ") + f), std::string::npos) << f << " is not among the keys: " << keys;
}

// The key scripts' section names every key a --keys list takes (letters
// and digits as their ranges, every longer name as a bold word).
TEST(Manual, KeyScriptsNameEveryKeyName) {
  const std::string section = manual_section(read_file(AFTERGLOW_MANPAGE), "KEY SCRIPTS");
  ASSERT_FALSE(section.empty());
  EXPECT_NE(section.find("a to z, 0 to 9"), std::string::npos);
  int named = 0;
  for (unsigned code = 1; code < 0x80; ++code) {
    const std::string name = key_name(static_cast<u8>(code));
    ASSERT_EQ(scan_code_of(name), code) << name;
    if (name.size() == 1 || std::regex_match(name, std::regex("x[0-9a-f]{2}"))) continue;
    ++named;
    EXPECT_NE(section.find("\\fB" + name + "\\fR"), std::string::npos) << name << " is not in KEY SCRIPTS";
  }
  EXPECT_GT(named, 40);
  EXPECT_NE(section.find("\\fBx\\fR\\fIHH\\fR"), std::string::npos);
}

TEST(Manual, ManRendersItWithoutWarningsAndWhatisFindsItsName) {
  for (const char* tool : {"man", "lexgrog"})
    if (!testing::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  const std::string page = shell_quote(AFTERGLOW_MANPAGE);
  int code = -1;
  // man's own check (its default warnings, as lintian runs it), then groff
  // with every warning it has.
  EXPECT_EQ(errors_of("MANWIDTH=80 man --warnings -l " + page, &code), "");
  EXPECT_EQ(code, 0);
  if (testing::on_path("groff")) {
    EXPECT_EQ(errors_of("groff -man -ww -z " + page, &code), "");
    EXPECT_EQ(code, 0);
  }
  const std::string text = capture("env MANWIDTH=80 man -l " + page);
  EXPECT_NE(text.find("--trace FILE"), std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("EXIT STATUS"), std::string::npos);
  EXPECT_EQ(capture("lexgrog " + page), std::string(AFTERGLOW_MANPAGE) + ": \"afterglow - a real-time graphics show "
                                                                         "for a 320x200, 256-colour VGA display\"\n");
}

// The page's source is plain text: what troff would take as a request or an
// escape must come out as text, and a mistake in the markup stops the build.
TEST(Manual, TheSourceMarkupBecomesTroffThatShowsItsTextAsWritten) {
  TempDir dir;
  std::ofstream(dir / "page.txt") << "# NAME\n"
                                     "x - y\n"
                                     "# OPTIONS\n"
                                     "## **--size** *W*x*H*\n"
                                     ".dots and 'quotes at the start, a \\ and `--code *not italic*`\n"
                                     "\n"
                                     "second paragraph\n"
                                     "    literal --line\n";
  std::ofstream(dir / "bad.txt") << "# NAME\nline 2\nan *unclosed italic\n";
  const std::string tool = shell_quote(AFTERGLOW_MANPAGE_TOOL);
  int code = -1;
  capture(tool + " " + shell_quote((dir / "page.txt").string()) + " " + shell_quote((dir / "page.6").string()) +
              " 1.2 2026-01-01",
          &code);
  ASSERT_EQ(code, 0);
  const std::string troff = read_file(dir / "page.6");
  for (const char* want : {".TH AFTERGLOW 6 \"2026-01-01\" \"afterglow 1.2\" \"Games\"\n", ".SH NAME\nx \\- y\n",
                           ".TP\n\\fB\\-\\-size\\fR \\fIW\\fRx\\fIH\\fR\n",
                           "\\&.dots and 'quotes at the start, a \\e and \\fB\\-\\-code *not italic*\\fR\n.IP\n",
                           ".IP\n.RS 4\n.nf\nliteral \\-\\-line\n.fi\n.RE\n"})
    EXPECT_NE(troff.find(want), std::string::npos) << want << "\nin:\n" << troff;
  const std::string err = errors_of(
      tool + " " + shell_quote((dir / "bad.txt").string()) + " " + shell_quote((dir / "bad.6").string()) + " 1 2026-01-01",
      &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("bad.txt:3: unclosed markup"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "bad.6"));
}

TEST(DesktopFiles, TheMenuEntryAndTheAppStreamDataValidate) {
  for (const char* tool : {"desktop-file-validate", "appstreamcli"})
    if (!testing::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  int code = -1;
  const std::string desktop = (kSource / "dist" / "afterglow.desktop").string();
  EXPECT_EQ(errors_of("desktop-file-validate " + shell_quote(desktop), &code), "");
  EXPECT_EQ(code, 0);
  const std::string out = capture("appstreamcli validate --no-net --pedantic " + shell_quote(AFTERGLOW_METAINFO) + " 2>&1", &code);
  EXPECT_EQ(code, 0) << out;
  // It names the menu entry that is installed, and a screenshot.
  const std::string xml = read_file(AFTERGLOW_METAINFO);
  EXPECT_NE(xml.find("<launchable type=\"desktop-id\">afterglow.desktop</launchable>"), std::string::npos);
  EXPECT_TRUE(std::regex_search(xml, std::regex("<image>https://[^<]+\\.png</image>")));
}

// Completion as bash runs it: COMP_WORDS as typed, the function that the
// script registers for afterglow, then COMPREPLY.
std::string complete(const std::vector<std::string>& words, const fs::path& cwd) {
  std::string line = "cd " + shell_quote(cwd.string()) + " && PATH=" + shell_quote(fs::path(AFTERGLOW_BINARY).parent_path().string()) +
                     ":$PATH bash --norc --noprofile -c " ;
  std::string script = "source " + shell_quote((kSource / "dist" / "afterglow.bash-completion").string()) +
                       "; COMP_WORDS=(afterglow";
  for (const auto& w : words) script += " " + shell_quote(w);
  script += "); COMP_CWORD=" + std::to_string(words.size()) +
            "; $(complete -p afterglow | sed -n 's/.*-F \\([^ ]*\\).*/\\1/p') 2>/dev/null; for w in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$w\"; done | sort";
  return capture("sh -c " + shell_quote(line + shell_quote(script)));
}

TEST(Completion, CompletesOptionsAndTheirValues) {
  if (!testing::on_path("bash")) GTEST_SKIP() << "bash is not installed";
  TempDir dir;
  for (const char* f : {"a.mp4", "b.txt", "c.GIF", "d.webm"}) std::ofstream(dir / f) << "";
  fs::create_directory(dir / "sub");
  const struct {
    std::vector<std::string> words;
    std::string want;
  } cases[] = {
      {{"--sta"}, "--start\n"},
      {{"--rec"}, "--record\n"},
      {{"--s"}, "--save-keys\n--scale\n--size\n--speed\n--start\n--stop\n"},
      {{"--start", "g"}, "globe\n"},
      {{"--stop", ""}, "bolts\ncardflip\ndrift\nglobe\nnoisereveal\nspiral\nterrain\n"},
      {{"--look", ""}, "crt\nsharp\nsmooth\n"},
      {{"--look", "=", "s"}, "sharp\nsmooth\n"},
      {{"--record", ""}, "a.mp4\nc.GIF\nd.webm\nsub\n"},
      {{"--frames", ""}, "sub\n"},
      {{"--keys", "@"}, "@a.mp4\n@b.txt\n@c.GIF\n@d.webm\n@sub\n"},
      {{"--save-keys", "b"}, "b.txt\n"},
      {{"--terminal", "=", "s"}, "sixels\nsymbols\n"},
      {{"--speed", ""}, ""},
      {{"--headless", "--trace", "-", "--h"}, "--headless\n--help\n"},
  };
  for (const auto& c : cases) {
    std::string typed;
    for (const auto& w : c.words) typed += w + " ";
    EXPECT_EQ(complete(c.words, dir.path), c.want) << typed;
  }
  // Every option of the command line is offered, each once.
  std::vector<std::string> names;
  for (const OptionSpec& o : option_table()) names.push_back(o.name);
  std::sort(names.begin(), names.end());
  std::string all;
  for (const auto& n : names) all += n + "\n";
  EXPECT_EQ(complete({"--"}, dir.path), all);
}

}  // namespace
}  // namespace ag
