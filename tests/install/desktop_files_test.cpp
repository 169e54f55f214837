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

// "--trace FILE" for each option line of --help ("  --trace FILE   write ...").
std::vector<std::string> help_synopses() {
  std::vector<std::string> out;
  std::istringstream in(usage_text());
  const std::regex line(R"(^  (--\S+( [A-Z][A-Za-z]*)?)(  |$).*)");
  std::smatch m;
  for (std::string l; std::getline(in, l);)
    if (std::regex_match(l, m, line)) out.push_back(m[1]);
  return out;
}

// The same from the manual's OPTIONS section: each tagged paragraph's term
// with its font changes and escapes taken out.
std::vector<std::string> manual_synopses(const std::string& troff) {
  std::vector<std::string> out;
  std::istringstream in(troff);
  bool options = false, term = false;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind(".SH ", 0) == 0) options = l == ".SH OPTIONS";
    if (!options) continue;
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

std::string name_of(const std::string& synopsis) { return synopsis.substr(0, synopsis.find_first_of(" [")); }

std::set<std::string> sorted(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

TEST(Manual, HelpAndManualNameExactlyTheOptionsOfTheCommandLine) {
  std::vector<std::string> table;
  for (const OptionSpec& o : option_table()) table.push_back(o.name);
  const auto help = help_synopses();
  const auto manual = manual_synopses(read_file(AFTERGLOW_MANPAGE));
  std::vector<std::string> help_names, manual_names;
  std::transform(help.begin(), help.end(), std::back_inserter(help_names), name_of);
  std::transform(manual.begin(), manual.end(), std::back_inserter(manual_names), name_of);
  // Each option once in each, and none missing or extra.
  EXPECT_EQ(sorted(help_names).size(), help_names.size());
  EXPECT_EQ(sorted(manual_names).size(), manual_names.size());
  EXPECT_EQ(sorted(help_names), sorted(table)) << "--help (src/app/cli.cpp) and the option table differ";
  EXPECT_EQ(sorted(manual_names), sorted(table)) << "dist/afterglow.6.txt and the option table differ";
  // Both show the same value for each, in the same order.
  EXPECT_EQ(manual, help);
  // And the value is shown as the parser takes it.
  for (const OptionSpec& o : option_table()) {
    const auto it = std::find_if(help.begin(), help.end(), [&](const auto& s) { return name_of(s) == o.name; });
    if (it == help.end()) continue;
    const std::string rest = it->substr(o.name.size());
    if (!o.takes_value)
      EXPECT_EQ(rest, "") << o.name;
    else if (o.value_optional)
      EXPECT_TRUE(std::regex_match(rest, std::regex(R"(\[=[A-Z]+\])"))) << *it;
    else
      EXPECT_TRUE(std::regex_match(rest, std::regex(" [A-Za-z]+"))) << *it;
  }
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
            "; $(complete -p afterglow | sed -n 's/.*-F \\([^ ]*\\).*/\\1/p') 2>/dev/null; printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
  return capture("sh -c " + shell_quote(line + shell_quote(script)));
}

TEST(Completion, CompletesOptionsAndTheirValues) {
  if (!testing::on_path("bash")) GTEST_SKIP() << "bash is not installed";
  TempDir dir;
  for (const char* f : {"a.mp4", "b.txt", "c.GIF", "d.webm"}) std::ofstream(dir / f) << "";
  fs::create_directory(dir / "sub");
  EXPECT_EQ(complete({"--rec"}, dir.path), "--record\n");
  EXPECT_EQ(complete({"--record", ""}, dir.path), "a.mp4\nc.GIF\nd.webm\nsub\n");
  EXPECT_EQ(complete({"--frames", ""}, dir.path), "sub\n");
  EXPECT_EQ(complete({"--terminal", "=", "s"}, dir.path), "sixels\nsymbols\n");
  // Every option of the command line is offered.
  std::string all;
  std::vector<std::string> names;
  for (const OptionSpec& o : option_table()) names.push_back(o.name);
  std::sort(names.begin(), names.end());
  for (const auto& n : names) all += n + "\n";
  EXPECT_EQ(complete({"--"}, dir.path), all);
  if (std::find(names.begin(), names.end(), "--start") != names.end()) {
    EXPECT_EQ(complete({"--sta"}, dir.path), "--start\n");
    EXPECT_EQ(complete({"--start", "g"}, dir.path), "globe\n");
  }
}

}  // namespace
}  // namespace ag
