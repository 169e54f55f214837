// Where an output goes: a regular file or a new name is replaced whole at
// the end and keeps its mode; a symbolic link keeps pointing where it did
// and its target gets the output; a FIFO, a device, a socket and
// /dev/stdout are written in place and stay what they were; names at the
// file system's limit work; what a killed run left is cleared. Two outputs
// that end in the same file are refused before anything is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/failure_support.h"
#include "support/process_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::listing;
using testing::read_file;
using testing::run_program;
using testing::TempDir;

const std::string kKeys = "a-down@p5,a-up@p7,esc-down@p40";

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Reads everything that comes through a FIFO or a listening socket, on a
// thread of its own while the program writes; gives up after a while, so
// that a program that never opens it fails the test instead of hanging it.
class Reader {
 public:
  // `fd`: a FIFO opened for reading without blocking, or a listening
  // socket (`listening`), whose first connection is read.
  Reader(int fd, bool listening)
      : thread_([this, fd, listening] {
          const auto end = testing::Clock::now() + std::chrono::seconds(30);
          int from = fd;
          bool started = false;
          char buf[65536];
          while (testing::Clock::now() < end) {
            pollfd p{from, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            if (listening && from == fd) {
              from = ::accept(fd, nullptr, nullptr);
              if (from < 0) break;
              continue;
            }
            const ssize_t n = ::read(from, buf, sizeof buf);
            if (n > 0) {
              started = true;
              got_.append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 && (started || listening)) {
              break;  // the writer closed its end
            } else if (n == 0) {
              std::this_thread::sleep_for(std::chrono::milliseconds(10));  // no writer yet
            } else if (errno != EAGAIN && errno != EINTR) {
              break;
            }
          }
          if (from != fd) ::close(from);
          ::close(fd);
        }) {}
  std::string get() {
    if (thread_.joinable()) thread_.join();
    return got_;
  }
  ~Reader() { get(); }

 private:
  std::string got_;
  std::thread thread_;
};

// The output of each option when it goes to a plain new file.
struct Expected {
  std::string trace, keys;
};

const Expected& expected() {
  static const Expected e = [] {
    TempDir dir;
    const auto r = run_program(AFTERGLOW_BINARY, {"--headless", "--keys", kKeys, "--trace", "t", "--save-keys", "k"}, "",
                               dir.path.string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Expected{read_file(dir / "t"), read_file(dir / "k")};
  }();
  return e;
}

// One kind of path: made in `dir` before the run, checked after it.
struct PathCase {
  const char* name;
  // Makes what the path names; returns the path to give, or "" to skip.
  std::function<std::string(const fs::path& dir)> make;
  // Checks what is there after a run that wrote `want` to the path.
  std::function<void(const fs::path& dir, const std::string& want, const std::string& out)> check;
  std::function<std::unique_ptr<Reader>(const fs::path& dir)> reader = nullptr;
};

std::string long_name() { return std::string(250, 'n') + ".txt"; }  // 254 bytes, one short of the limit

const std::vector<PathCase>& path_cases() {
  static const std::vector<PathCase> cases = {
      {"NewName", [](const fs::path& d) { return (d / "out").string(); },
       [](const fs::path& d, const std::string& want, const std::string&) {
         EXPECT_EQ(read_file(d / "out"), want);
         EXPECT_EQ(mode_of(d / "out") & 07777, 0644u);
         EXPECT_EQ(entries(d), 1u) << listing(d);
       }},
      {"ExistingFileKeepsMode0600",
       [](const fs::path& d) {
         write(d / "out", "old contents");
         ::chmod((d / "out").c_str(), 0600);
         return (d / "out").string();
       },
       [](const fs::path& d, const std::string& want, const std::string&) {
         EXPECT_EQ(read_file(d / "out"), want);
         EXPECT_EQ(mode_of(d / "out") & 07777, 0600u);
         EXPECT_EQ(entries(d), 1u) << listing(d);
       }},
      {"SymlinkKeepsPointingAtItsTarget",
       [](const fs::path& d) {
         fs::create_directory(d / "sub");
         write(d / "sub" / "real", "old contents");
         fs::create_symlink("sub/real", d / "out");
         return (d / "out").string();
       },
       [](const fs::path& d, const std::string& want, const std::string&) {
         ASSERT_TRUE(fs::is_symlink(d / "out"));
         EXPECT_EQ(fs::read_symlink(d / "out"), "sub/real");
         EXPECT_EQ(read_file(d / "sub" / "real"), want);
         EXPECT_EQ(entries(d / "sub"), 1u) << listing(d / "sub");
       }},
      {"DanglingSymlinkCreatesItsTarget",
       [](const fs::path& d) {
         fs::create_symlink("real", d / "out");
         return (d / "out").string();
       },
       [](const fs::path& d, const std::string& want, const std::string&) {
         EXPECT_TRUE(fs::is_symlink(d / "out"));
         EXPECT_EQ(read_file(d / "real"), want);
         EXPECT_EQ(entries(d), 2u) << listing(d);
       }},
      {"FifoIsWrittenInPlace",
       [](const fs::path& d) {
         EXPECT_EQ(::mkfifo((d / "out").c_str(), 0644), 0);
         return (d / "out").string();
       },
       [](const fs::path& d, const std::string&, const std::string&) {
         EXPECT_TRUE(S_ISFIFO(mode_of(d / "out")));
         EXPECT_EQ(entries(d), 1u) << listing(d);
       },
       [](const fs::path& d) {
         return std::make_unique<Reader>(::open((d / "out").c_str(), O_RDONLY | O_NONBLOCK), false);
       }},
      {"SocketIsWrittenInPlace",
       [](const fs::path& d) {
         // Made by the reader, which listens before the run starts.
         return (d / "sock").string();
       },
       [](const fs::path& d, const std::string&, const std::string&) {
         EXPECT_TRUE(S_ISSOCK(mode_of(d / "sock")));
         EXPECT_EQ(entries(d), 1u) << listing(d);
       },
       [](const fs::path& d) {
         const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         const std::string p = (d / "sock").string();
         std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
         EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
         EXPECT_EQ(::listen(listener, 1), 0);
         return std::make_unique<Reader>(listener, true);
       }},
      {"NullDeviceStaysADevice",
       [](const fs::path& d) {
         // Only root may make a device node; elsewhere the case is skipped.
         return ::mknod((d / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 ? (d / "null").string() : "";
       },
       [](const fs::path& d, const std::string&, const std::string&) {
         EXPECT_TRUE(S_ISCHR(mode_of(d / "null")));
         EXPECT_EQ(entries(d), 1u) << listing(d);
       }},
      // A link of our own to /dev/stdout: a program that replaced links
      // would replace this one, never the system's.
      {"LinkToDevStdoutIsTheProgramsStandardOutput",
       [](const fs::path& d) {
         fs::create_symlink("/dev/stdout", d / "out");
         return (d / "out").string();
       },
       [](const fs::path& d, const std::string& want, const std::string& out) {
         EXPECT_EQ(out, want);
         EXPECT_TRUE(fs::is_symlink(d / "out"));
         EXPECT_EQ(entries(d), 1u) << listing(d);
       }},
      {"NameAtTheFileSystemsLimit", [](const fs::path& d) { return (d / long_name()).string(); },
       [](const fs::path& d, const std::string& want, const std::string&) {
         EXPECT_EQ(read_file(d / long_name()), want);
         EXPECT_EQ(entries(d), 1u) << listing(d);
       }},
  };
  return cases;
}

struct OptionCase {
  const char* option;
  std::string Expected::*want;
};

class OutputPath : public ::testing::TestWithParam<std::tuple<OptionCase, std::size_t>> {};

TEST_P(OutputPath, GetsTheOutputAndStaysWhatItWas) {
  const auto& [option, index] = GetParam();
  const PathCase& c = path_cases()[index];
  const std::string want = expected().*option.want;
  ASSERT_FALSE(want.empty());
  TempDir dir;
  const std::string path = c.make(dir.path);
  if (path.empty()) GTEST_SKIP() << "cannot make this kind of file here";
  auto reader = c.reader ? c.reader(dir.path) : nullptr;
  const auto r = run_program(AFTERGLOW_BINARY, {"--headless", "--keys", kKeys, option.option, path}, "umask 022;",
                             dir.path.string());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  if (reader) EXPECT_EQ(reader->get(), want);
  c.check(dir.path, want, r.out);
}

std::string case_name(const ::testing::TestParamInfo<OutputPath::ParamType>& info) {
  const OptionCase& option = std::get<0>(info.param);
  return std::string(std::string_view(option.option) == "--trace" ? "Trace" : "SaveKeys") +
         path_cases()[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OutputPath,
    ::testing::Combine(::testing::Values(OptionCase{"--trace", &Expected::trace}, OptionCase{"--save-keys", &Expected::keys}),
                       ::testing::Range<std::size_t>(0, 9)),
    case_name);

TEST(StaleTemporaries, WhatAKilledRunLeftIsRemovedAndALiveWritersFileKept) {
  TempDir dir;
  // A writer that is gone: a child that has exited and been reaped.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string stale = "t." + std::to_string(gone) + ".AbC123.part";
  const std::string live = "t." + std::to_string(::getpid()) + ".XyZ789.part";
  write(dir / stale, "half a trace");
  write(dir / live, "a trace being written");
  const auto r = run_program(AFTERGLOW_BINARY, {"--headless", "--keys", kKeys, "--trace", "t"}, "", dir.path.string());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir / stale));
  EXPECT_TRUE(fs::exists(dir / live));
  EXPECT_TRUE(read_file(dir / "t") == expected().trace);
  EXPECT_EQ(entries(dir.path), 2u) << listing(dir.path);
}

// Outputs that would end in one file: refused, and nothing is written.
struct Clash {
  std::vector<std::string> args;
  std::vector<std::string> names;
};

class SameFileTwice : public ::testing::TestWithParam<Clash> {};

TEST_P(SameFileTwice, IsAUsageErrorBeforeAnythingIsWritten) {
  TempDir dir;
  fs::create_directory(dir / "frames");
  write(dir / "x", "the user's file");
  fs::create_symlink("x", dir / "link");
  const auto before = listing(dir.path);
  const auto r = run_program(AFTERGLOW_BINARY, GetParam().args, "", dir.path.string());
  std::initializer_list<std::string_view> names = {GetParam().names[0], GetParam().names[1]};
  EXPECT_TRUE(testing::failed_with_one_line(r, 2, names));
  EXPECT_EQ(listing(dir.path), before);
  EXPECT_EQ(read_file(dir / "x"), "the user's file");
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, SameFileTwice,
    ::testing::Values(Clash{{"--record", "a.gif", "--trace", "a.gif"}, {"--record a.gif", "--trace a.gif"}},
                      Clash{{"--record", "b.mp4", "--save-keys", "b.mp4"}, {"--record b.mp4", "--save-keys b.mp4"}},
                      Clash{{"--headless", "--trace", "x", "--save-keys", "x"}, {"--trace x", "--save-keys x"}},
                      Clash{{"--headless", "--trace", "link", "--save-keys", "./x"}, {"--trace link", "--save-keys ./x"}},
                      Clash{{"--headless", "--trace", "new", "--save-keys", "frames/../new"}, {"--trace new", "frames/../new"}},
                      Clash{{"--frames", "frames", "--trace", "frames/t"}, {"--trace frames/t", "--frames frames"}}));

TEST(SameFileTwiceAllowed, DevicesAndStandardOutputMayTakeSeveral) {
  TempDir dir;
  fs::create_symlink("/dev/stdout", dir / "stdout");
  std::vector<std::vector<std::string>> runs = {
      {"--headless", "--trace", "-", "--save-keys", (dir / "stdout").string()}};
  // Only root may make a device node of its own.
  if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
    runs.push_back({"--headless", "--trace", (dir / "null").string(), "--save-keys", (dir / "null").string()});
  for (const auto& args : runs) {
    const auto r = testing::run_afterglow(args);
    EXPECT_EQ(r.exit_code, 0) << args[2] << ": " << r.err;
  }
}

}  // namespace
}  // namespace ag

namespace ag {
namespace {

// A recording into a FIFO: Matroska and GIF go through it front to back,
// an MP4 (which must seek back) is refused before the FIFO is opened.
TEST(RecordingInPlace, MatroskaAndGifThroughAFifoAndAnMp4Refused) {
  const struct {
    const char* name;
    std::string magic;
  } streams[] = {{"f.mkv", "\x1a\x45\xdf\xa3"}, {"f.gif", "GIF89a"}};
  for (const auto& s : streams) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / s.name).c_str(), 0644), 0);
    Reader reader(::open((dir / s.name).c_str(), O_RDONLY | O_NONBLOCK), false);
    const auto r = testing::run_afterglow({"--record", (dir / s.name).string(), "--stop", "bolts", "--size", "64x48"});
    EXPECT_EQ(r.exit_code, 0) << s.name << ": " << r.err;
    const std::string got = reader.get();
    EXPECT_GT(got.size(), 1000u) << s.name;
    EXPECT_EQ(got.substr(0, s.magic.size()), s.magic) << s.name;
    EXPECT_TRUE(S_ISFIFO(mode_of(dir / s.name))) << s.name;
    EXPECT_EQ(entries(dir.path), 1u) << listing(dir.path);
  }
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "f.mp4").c_str(), 0644), 0);
  const auto r = testing::run_afterglow({"--record", (dir / "f.mp4").string(), "--stop", "bolts"});
  EXPECT_TRUE(testing::failed_with_one_line(r, 1, {"f.mp4", "seek"}));
  EXPECT_TRUE(S_ISFIFO(mode_of(dir / "f.mp4")));
}

}  // namespace
}  // namespace ag
