// What comes from outside is bounded and checked: key files and key lists
// have limits that are named when reached, a key file that cannot be read
// is a failure with its reason, standard output that takes nothing fails
// every option that prints, messages never carry control bytes or
// unbounded text, and running out of memory is one line and exit 1.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/keys.h"
#include "picture/message.h"
#include "support/failure_support.h"
#include "support/process_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

using testing::entries;
using testing::listing;
using testing::read_file;
using testing::shell_quote;
using testing::TempDir;

void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// One line of printable text, however hostile what it quotes.
::testing::AssertionResult one_clean_line(const std::string& err, std::size_t max = kMessageMax + 32) {
  if (err.empty() || err.back() != '\n') return ::testing::AssertionFailure() << "no line";
  for (std::size_t i = 0; i + 1 < err.size(); ++i) {
    const auto c = static_cast<unsigned char>(err[i]);
    if (c < 0x20 || c == 0x7F) return ::testing::AssertionFailure() << "control byte " << int(c) << " at " << i;
  }
  if (err.size() > max) return ::testing::AssertionFailure() << err.size() << " bytes";
  return ::testing::AssertionSuccess();
}

std::string events(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "a-down@p" + std::to_string(i + 1) + "\n";
  return text;
}

TEST(KeyFileLimits, ReachedLimitsAndFailedReadsAreNamed) {
  TempDir dir;
  write(dir / "most.keys", events(kMaxKeyEvents));
  write(dir / "too-many.keys", events(kMaxKeyEvents + 1));
  write(dir / "huge.keys", std::string(kMaxKeyFileBytes + 1, '#'));
  const struct {
    std::string file;
    int exit_code;
    const char* names;
  } cases[] = {
      {"too-many.keys", 2, "100000 key events"},
      {"huge.keys", 2, "4 MiB"},
      // A device that never ends must not fill the memory.
      {"/dev/zero", 2, "4 MiB"},
      // A read that fails is not an empty session.
      {"/proc/self/mem", 1, "Input/output error"},
      {"missing.keys", 1, "No such file"},
  };
  for (const auto& c : cases) {
    const std::string path = c.file[0] == '/' ? c.file : (dir / c.file).string();
    const auto r = testing::run_afterglow({"--headless", "--trace", (dir / "t").string(), "--keys", "@" + path});
    EXPECT_TRUE(testing::failed_with_one_line(r, c.exit_code, {c.names})) << c.file;
    EXPECT_FALSE(std::filesystem::exists(dir / "t")) << c.file;
  }
  // The limit itself is a session like any other.
  const auto r = testing::run_afterglow({"--headless", "--keys", "@" + (dir / "most.keys").string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(KeyListLimits, MoreEventsThanALimitAreRefusedInAListAndAFile) {
  std::string list;
  for (std::size_t i = 0; i <= kMaxKeyEvents; ++i) list += (i ? ",a-up@p" : "a-up@p") + std::to_string(i + 1);
  std::string error;
  EXPECT_FALSE(parse_keys(list, error));
  EXPECT_NE(error.find("100000"), std::string::npos) << error;
  EXPECT_FALSE(parse_key_file(events(kMaxKeyEvents + 1), error));
  EXPECT_NE(error.find("100000"), std::string::npos) << error;
  EXPECT_TRUE(parse_key_file(events(kMaxKeyEvents), error));
}

TEST(Messages, OutsideTextIsEscapedAndCutInEveryMessage) {
  TempDir dir;
  const std::string hostile = "\x1b]0;owned\x07\x1b[2J\r\xc2\x9b" "31m\xe2\x80\xae";
  write(dir / "escapes.keys", "esc-down@p1\n" + hostile + "-down@p2\n");
  write(dir / "nul.keys", std::string("zz\0zz-down@p1\n", 14));
  write(dir / "long.keys", std::string(3 * 1024 * 1024, 'q') + "-down@p1\n");
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> names;
  } cases[] = {
      {{"--keys", "@" + (dir / "escapes.keys").string()}, {"line 2", "\\x1B]0;owned\\x07", "\\u{202E}"}},
      // A NUL no longer cuts the reason off.
      {{"--keys", "@" + (dir / "nul.keys").string()}, {"zz\\x00zz", "unknown key name"}},
      {{"--keys", "@" + (dir / "long.keys").string()}, {"line 1", "bytes)"}},
      {{"--keys", hostile + "-down@p1"}, {"\\x1B[2J\\r"}},
      {{"--start", hostile}, {"--start", "\\x1B"}},
      {{"--look", std::string(100000, 'x')}, {"--look", "(100000 bytes)"}},
      {{"--trace", (dir / "no-such-dir" / hostile).string()}, {"cannot write", "\\x07"}},
      {{"--fr\x1b[2James", "x"}, {"unknown option", "\\x1B[2J"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = testing::run_afterglow(args);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_TRUE(one_clean_line(r.err)) << r.err.substr(0, 300);
    for (const auto& name : c.names) EXPECT_NE(r.err.find(name), std::string::npos) << name << " in " << r.err.substr(0, 300);
  }
}

TEST(Messages, EscapedKeepsPrintableTextAndUtf8AndCutsAtTheLimit) {
  EXPECT_EQ(escaped("Grüße, 世界 'x'"), "Grüße, 世界 'x'");
  EXPECT_EQ(escaped("a\\x41"), "a\\\\x41");
  EXPECT_EQ(escaped(std::string("a\0b\n\t\x7f\xff", 7)), "a\\x00b\\n\\t\\x7F\\xFF");
  // An overlong encoding and a lone continuation byte are not UTF-8.
  EXPECT_EQ(escaped("\xc0\xaf\x80"), "\\xC0\\xAF\\x80");
  const std::string cut = escaped(std::string(500, 'z'), 100);
  EXPECT_LE(cut.size(), 100u);
  EXPECT_NE(cut.find("(500 bytes)"), std::string::npos) << cut;
  EXPECT_EQ(in_quotes(std::string(500, 'z'), 100).find("...' (500 bytes)"), 100u - 32u);
  EXPECT_EQ(printable_line("a \\x1B b\x1b"), "a \\x1B b\\x1B");
  EXPECT_LE(printable_line(std::string(50000, '\x01')).size(), kMessageMax);
}

// Standard output that takes nothing (full, closed) fails every option
// that prints to it.
TEST(StandardOutputChecked, FullOrClosedIsExitOneWithOneLine) {
  for (const char* redirect : {">/dev/full", ">&-"}) {
    for (const char* option : {"--help", "--version", "--bench", "--headless --trace -",
                               "--headless --keys a-down@p5 --save-keys -"}) {
      const auto r = testing::run_command_line(shell_quote(AFTERGLOW_BINARY) + " " + option + " " + redirect);
      EXPECT_TRUE(testing::failed_with_one_line(r, 1, {"standard output"})) << option << " " << redirect;
    }
  }
}

// Under any address-space limit the run either plays or stops with one
// line saying the memory ran out; it never crashes and leaves no file.
TEST(OutOfMemory, AnyLimitEndsInTheShowOrOneLineAndNoFile) {
#if defined(AFTERGLOW_SANITIZED)
  GTEST_SKIP() << "AddressSanitizer's shadow memory is beyond any such limit";
#endif
  TempDir dir;
  write(dir / "keys", events(kMaxKeyEvents));
  bool ran_out = false, played = false;
  for (long limit_mb = 4; limit_mb <= 64; limit_mb += 2) {
    TempDir out;
    const std::string err_path = (out / "err").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!std::freopen(err_path.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout)) ::_exit(126);
      const rlim_t limit = static_cast<rlim_t>(limit_mb) * 1024 * 1024;
      const rlimit rl{limit, limit};
      ::setrlimit(RLIMIT_AS, &rl);
      std::vector<std::string> args = {AFTERGLOW_BINARY, "--headless", "--trace", (out / "t").string(),
                                       "--save-keys", (out / "k").string(), "--keys", "@" + (dir / "keys").string()};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << limit_mb << " MB: killed by signal " << WTERMSIG(status);
    const std::string err = read_file(err_path);
    // Too little for the program's own libraries to be loaded.
    if (WEXITSTATUS(status) == 127) continue;
    if (WEXITSTATUS(status) == 0) {
      played = true;
      EXPECT_TRUE(std::filesystem::exists(out / "t") && std::filesystem::exists(out / "k"));
      continue;
    }
    ran_out = true;
    EXPECT_EQ(WEXITSTATUS(status), 1) << limit_mb << " MB: " << err;
    EXPECT_EQ(err, "afterglow: out of memory\n") << limit_mb << " MB";
    EXPECT_EQ(entries(out.path), 1u) << limit_mb << " MB: " << listing(out.path);  // only err
  }
  EXPECT_TRUE(ran_out) << "no limit was tight enough";
  EXPECT_TRUE(played) << "no limit was loose enough";
}

}  // namespace
}  // namespace ag
