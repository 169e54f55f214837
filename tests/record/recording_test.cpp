// The recorder as the program runs it: the real show, errors, interruption,
// and the progress bar on a terminal.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "driver/show.h"
#include "support/failure_support.h"
#include "app/app.h"
#include "app/keys.h"
#include "app/signals.h"
#include "support/png_support.h"
#include "support/process_support.h"
#include "record/video.h"
#include "record_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

using testing::decode_video;
using testing::read_png;
using testing::run_afterglow;
using testing::TempDir;
using testing::Witness;

std::size_t entries(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

using BadRecording = testing::BadRun;

class RecordErrors : public ::testing::TestWithParam<BadRecording> {};

TEST_P(RecordErrors, OneLineTheRightExitCodeAndNoFileLeft) {
  TempDir dir;
  { std::ofstream(dir / "plain") << "x"; }
  auto r = run_afterglow(testing::with_dir(GetParam().args, dir.path));
  EXPECT_TRUE(testing::failed_with_one_line(r, GetParam().exit_code, {GetParam().names}));
  EXPECT_EQ(entries(dir.path), 1u) << "only the file the test made";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordErrors,
    ::testing::Values(BadRecording{{"--record", "@DIR/show.avi"}, 1, "show.avi"},
                      BadRecording{{"--record", "@DIR/show"}, 1, "unknown file type"},
                      BadRecording{{"--record", "@DIR/no/such/show.mp4"}, 1, "no/such/show.mp4"},
                      BadRecording{{"--frames", "@DIR/no/such/frames"}, 1, "no/such/frames"},
                      BadRecording{{"--frames", "@DIR/plain"}, 1, "not a directory"},
                      BadRecording{{"--record", "@DIR/a.gif", "--frames", "@DIR/plain"}, 1, "not a directory"},
                      BadRecording{{"--record", "@DIR/a.mp4", "--size", "100"}, 2, "--size"}));

// Too little memory for the recording asked for: one line that says so,
// exit 1, no file left and the file already at that path kept. An 8K
// picture needs more than a GB of address space even with one worker.
TEST(RecordApp, TooLittleMemoryIsOneLineExit1AndNoFileLeft) {
#if defined(AFTERGLOW_SANITIZED)
  GTEST_SKIP() << "AddressSanitizer's shadow memory is beyond any such limit";
#endif
  if (!testing::on_path("prlimit")) GTEST_SKIP() << "no prlimit";
  for (const char* file : {"show.gif", "show.mp4"}) {
    SCOPED_TRACE(file);
    TempDir dir;
    { std::ofstream(dir / file) << "an earlier recording"; }
    auto r = run_afterglow({"--record", (dir / file).string(), "--size", "7680x4320", "--keys", "esc-down@p20"},
                           "prlimit --as=1000000000");
    EXPECT_TRUE(testing::failed_with_one_line(r, 1, {file, "memory"}));
    EXPECT_EQ(entries(dir.path), 1u) << testing::listing(dir.path);
    EXPECT_EQ(testing::read_file(dir / file), "an earlier recording");
  }
}

// The show itself, played in-process with the same keys and pacing.
std::unique_ptr<Witness> witness_of(const std::string& keys, unsigned fps) {
  auto w = std::make_unique<Witness>();
  struct Keyed : Host {
    Witness& w;
    KeyScript script;
    Keyed(Witness& wit, std::vector<KeyEvent> k) : w(wit), script(std::move(k)) {}
    void shown(const Display& d, DisplayObserver::Change c) override { w.shown(d, c); }
    void before_poll(Display& d, unsigned poll) override { script.apply(d, poll); }
    void wait_for_key(Display& d) override { script.apply_rest(d); }
    void scene_begins(SceneId s) override { w.scene_begins(s); }
    void show_ended(const Display& d) override { w.show_ended(d); }
  };
  std::string error;
  auto parsed = keys.empty() ? std::vector<KeyEvent>{} : parse_keys(keys, error);
  EXPECT_TRUE(parsed) << error;
  Keyed host(*w, parsed.value_or(std::vector<KeyEvent>{}));
  auto show = std::make_unique<Show>(host);
  show->display().set_present_hold(present_hold_cycles(fps));
  show->run();
  return w;
}

TEST(RecordApp, TheShowShortenedByEscIntoVideoAndFramesMatchesTheCore) {
  TempDir dir;
  const std::string keys = "esc-down@p40";
  auto r = run_afterglow({"--record", (dir / "show.mp4").string(), "--frames", (dir / "frames").string(), "--size",
                          "160x120", "--keys", keys});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // No bar where standard error is not a terminal, only one closing line
  // that says what was written.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.rfind("afterglow: recorded 80 refreshes (1.1 s of show) to ", 0), 0u) << r.err;
  for (const char* part : {"show.mp4", "40 PNG frames", " MB) in "}) EXPECT_NE(r.err.find(part), std::string::npos) << part;
  auto w = witness_of(keys, 35);

  auto v = decode_video((dir / "show.mp4").string());
  ASSERT_TRUE(v.ok) << v.error;
  const double rate = static_cast<double>(Display::kDotClock) / static_cast<double>(Display::kCyclesPerRefresh);
  EXPECT_NEAR(v.duration, static_cast<double>(w->end_cycles) / static_cast<double>(Display::kDotClock), 1.0 / rate)
      << "the show's virtual duration, within one frame";
  ASSERT_FALSE(v.frames.empty());
  for (u64 k : {u64{0}, w->frames() / 2, w->frames() - 1}) {
    const auto expected = testing::scaled(w->at_refresh(k), 160, 120);
    EXPECT_LT(testing::rms(v.frames[testing::frame_in_refresh(v, k)].rgb, expected), 9.0) << "refresh " << k;
  }

  std::vector<std::string> presents;
  for (const auto& e : std::filesystem::directory_iterator(dir / "frames")) {
    const std::string name = e.path().filename().string();
    if (name.find('.') == 5) continue;  // a picture between presents
    presents.push_back(name);
  }
  std::sort(presents.begin(), presents.end());
  ASSERT_EQ(presents.size(), w->presents.size());
  if (!presents.empty()) {
    const auto& last = w->presents.back();
    auto png = read_png((dir / "frames" / presents.back()).string());
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.indices, last.screen);
    EXPECT_EQ(png.palette, last.palette);
    EXPECT_NE(presents.back().find(std::string(scene_name(last.scene))), std::string::npos);
  }
}

// --jobs 1 codes the video with one encoder of one thread: the same frames
// at the same times as on every core, and the same pictures.
TEST(RecordApp, WithJobs1TheVideoHasTheSameFramesAtTheSameTimes) {
  TempDir dir;
  std::vector<testing::DecodedVideo> videos;
  for (const char* jobs : {"1", "64"}) {
    const std::string path = (dir / (std::string("show") + jobs + ".mp4")).string();
    auto r = run_afterglow({"--record", path, "--size", "160x120", "--keys", "esc-down@p40", "--jobs", jobs});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    videos.push_back(decode_video(path));
    ASSERT_TRUE(videos.back().ok) << videos.back().error;
  }
  const auto& one = videos[0];
  const auto& all = videos[1];
  EXPECT_DOUBLE_EQ(one.duration, all.duration);
  ASSERT_EQ(one.frames.size(), all.frames.size());
  ASSERT_GT(one.frames.size(), 10u);
  for (std::size_t i = 0; i < one.frames.size(); ++i) {
    EXPECT_EQ(testing::start_refresh(one, one.frames[i]), testing::start_refresh(all, all.frames[i])) << "frame " << i;
    EXPECT_LT(testing::rms(one.frames[i].rgb, all.frames[i].rgb), 3.0) << "frame " << i;
  }
}

// A video is the same byte for byte from run to run, whatever --jobs says
// and however many processors the program may use: no random identifiers
// in the container, and every encoder's settings (its thread count too)
// follow from the kind and the size alone. The show runs long enough for
// more segments than the encoders coding at once.
TEST(RecordApp, EveryVideoKindIsTheSameByteForByteWhateverTheJobsAndProcessors) {
  TempDir dir;
  struct Run {
    const char* name;
    std::vector<std::string> options;
    std::string prefix;  // before the program on its command line
  };
  std::vector<Run> runs = {{"default", {}, ""}, {"default again", {}, ""}, {"--jobs 1", {"--jobs", "1"}, ""},
                           {"--jobs 3", {"--jobs", "3"}, ""}};
  if (testing::on_path("taskset")) runs.push_back({"one processor", {}, "taskset -c 0"});
  for (const char* kind : {"mp4", "mkv", "webm"}) {
    std::string first;
    for (const Run& run : runs) {
      SCOPED_TRACE(std::string(kind) + ", " + run.name);
      const std::string path = (dir / (std::string("show.") + kind)).string();
      std::vector<std::string> args = {"--record", path, "--size", "480x360", "--keys", "esc-down@p150"};
      args.insert(args.end(), run.options.begin(), run.options.end());
      auto r = run_afterglow(args, run.prefix);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      const std::string bytes = testing::read_file(path);
      ASSERT_GT(bytes.size(), 10000u);
      if (first.empty()) {
        first = bytes;
        // More segments than encoders: some encoders code a later one.
        const auto v = decode_video(path);
        ASSERT_TRUE(v.ok) << v.error;
        EXPECT_TRUE(testing::segments_begin_with_key_frames(v, kSegmentFrames));
      } else
        EXPECT_TRUE(bytes == first) << "differs from the first run";
    }
  }
}

TEST(RecordApp, TheShortenedShowAsGifHasTheCoresExactColoursAtEveryTick) {
  TempDir dir;
  const std::string keys = "esc-down@p60";
  auto r = run_afterglow({"--record", (dir / "show.gif").string(), "--size", "96x72", "--keys", keys});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto w = witness_of(keys, 35);
  auto v = decode_video((dir / "show.gif").string());
  ASSERT_TRUE(v.ok) << v.error;
  constexpr u64 kTick = Display::kDotClock / 50;
  const u64 ticks = (w->frames() * Display::kCyclesPerRefresh + kTick - 1) / kTick;
  std::size_t f = 0;
  for (u64 j = 0; j < ticks; ++j) {
    while (f + 1 < v.frames.size() && v.frames[f + 1].pts <= static_cast<int64_t>(2 * j)) ++f;
    ASSERT_EQ(v.frames[f].rgb, testing::scaled(w->at_refresh(j * kTick / Display::kCyclesPerRefresh), 96, 72))
        << "tick " << j;
  }
}

// The whole show as a GIF: at every tick the core's picture, each frame
// starting at a tick where the picture changed and lasting until the next.
// Where a palette changes under pixels that keep their entries (the noise
// reveal's fade), unchanged entries still show the new colours.
TEST(RecordApp, TheWholeShowAsGifHasTheCoresPictureAtEveryTickAndAFrameForEachChange) {
  TempDir dir;
  const std::string path = (dir / "show.gif").string();
  auto r = run_afterglow({"--record", path, "--size", "64x48"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto w = witness_of("", 35);
  auto v = decode_video(path);
  ASSERT_TRUE(v.ok) << v.error;
  constexpr u64 kTick = Display::kDotClock / 50;
  const u64 ticks = (w->frames() * Display::kCyclesPerRefresh + kTick - 1) / kTick;
  std::size_t f = 0;
  testing::Image previous;
  for (u64 j = 0; j < ticks; ++j) {
    while (f + 1 < v.frames.size() && v.frames[f + 1].pts <= static_cast<int64_t>(2 * j)) ++f;
    const auto picture = testing::scaled(w->at_refresh(j * kTick / Display::kCyclesPerRefresh), 64, 48);
    ASSERT_EQ(v.frames[f].rgb, picture) << "tick " << j;
    if (j > 0 && picture != previous) ASSERT_EQ(v.frames[f].pts, static_cast<int64_t>(2 * j)) << "tick " << j;
    previous = picture;
  }
  for (std::size_t i = 0; i + 1 < v.frames.size(); ++i)
    EXPECT_EQ(v.frames[i].duration, v.frames[i + 1].pts - v.frames[i].pts) << "frame " << i;
  EXPECT_NEAR(v.duration, static_cast<double>(ticks) / 50.0, 0.011);
}

// A clip of the Globe scene: its first frame is the whole show's frame of
// the refresh in which the clip begins, it lasts the scene's share of the
// show's timeline, and its PNG frames are the whole show's files of the
// scene, byte for byte.
TEST(RecordApp, AClipStartsWithTheWholeShowsFrameThereAndHoldsItsFrameFiles) {
  TempDir dir;
  auto r = run_afterglow({"--record", (dir / "globe.gif").string(), "--frames", (dir / "clip").string(), "--size",
                          "96x72", "--start", "globe", "--stop", "globe"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto whole = run_afterglow({"--frames", (dir / "whole").string(), "--stop", "cardflip"});
  ASSERT_EQ(whole.exit_code, 0) << whole.err;

  // Where the clip begins and ends on the whole show's timeline.
  struct Bounds : Host {
    u64 begin = 0, end = 0;
    void shown_from(const Display& d, unsigned) override { begin = d.cycles(); }
    void show_ended(const Display& d) override { end = d.cycles(); }
  } bounds;
  Show clip(bounds, {}, Clip{SceneId::Globe, SceneId::Globe});
  clip.display().set_present_hold(present_hold_cycles(35));
  clip.run();
  ASSERT_GT(bounds.begin, 0u);
  const u64 first = (bounds.begin + testing::kC - 1) / testing::kC;
  const u64 last = (bounds.end + testing::kC - 1) / testing::kC;
  auto w = witness_of("", 35);

  auto v = decode_video((dir / "globe.gif").string());
  ASSERT_TRUE(v.ok) << v.error;
  ASSERT_FALSE(v.frames.empty());
  EXPECT_EQ(v.frames[0].rgb, testing::scaled(w->at_refresh(first), 96, 72));
  // The last frame the clip shows is the whole show's at the clip's end.
  EXPECT_EQ(v.frames.back().rgb, testing::scaled(w->at_refresh(last - 1), 96, 72));
  const double rate = static_cast<double>(Display::kDotClock) / static_cast<double>(testing::kC);
  EXPECT_NEAR(v.duration, static_cast<double>(last - first) / rate, 0.03);

  std::vector<std::string> clip_files;
  for (const auto& e : std::filesystem::directory_iterator(dir / "clip")) clip_files.push_back(e.path().filename());
  std::sort(clip_files.begin(), clip_files.end());
  std::size_t in_whole = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir / "whole")) {
    const std::string name = e.path().filename();
    if (name.find("-globe") != std::string::npos) ++in_whole;
  }
  EXPECT_EQ(clip_files.size(), in_whole);
  ASSERT_FALSE(clip_files.empty());
  EXPECT_EQ(clip_files.front().find("globe"), 6u) << clip_files.front();
  for (const auto& name : clip_files)
    EXPECT_EQ(testing::read_file(dir / "clip" / name), testing::read_file(dir / "whole" / name)) << name;
}

// Ctrl-C or SIGTERM arriving during the recording: the program stops with
// 128 + signal and leaves neither the video nor any frame behind.
class RecordInterrupted : public ::testing::TestWithParam<int> {};

TEST_P(RecordInterrupted, ExitsWithTheSignalsCodeAndLeavesNothing) {
  TempDir dir;
  const std::string video = (dir / "show.mkv").string();
  const std::string frames = (dir / "frames").string();
  const int sig = GetParam();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The signal is caught and waits for the show's next callback.
    install_signal_handlers();
    std::raise(sig);
    std::vector<std::string> args = {"afterglow", "--record", video, "--frames", frames, "--size", "64x48"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    _exit(run_app(static_cast<int>(args.size()), argv.data()));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
  EXPECT_EQ(entries(dir.path), 0u);
}

INSTANTIATE_TEST_SUITE_P(Signals, RecordInterrupted, ::testing::Values(SIGINT, SIGTERM));

TEST(RecordApp, DrawsProgressOnATerminalAndEndsWithASummary) {
  TempDir dir;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave_name = ptsname(master);
  const std::string video = (dir / "show.gif").string();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) _exit(99);
    dup2(slave, STDERR_FILENO);
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    execl(AFTERGLOW_BINARY, "afterglow", "--record", video.c_str(), "--size", "64x48", "--keys", "esc-down@p20",
          static_cast<char*>(nullptr));
    _exit(98);
  }
  // Read while it runs, so that a full terminal buffer never blocks it.
  std::string out;
  int status = 0;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) break;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("\r"), std::string::npos) << out;
  EXPECT_NE(out.find("bolts"), std::string::npos) << out;
  EXPECT_NE(out.find("x real time"), std::string::npos) << out;
  EXPECT_NE(out.find("afterglow: recorded "), std::string::npos) << out;
  EXPECT_NE(out.find(video), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(video));
}

// A large GIF's colour table comes from playing the show once ahead,
// before the recording starts: a signal then ends the program as it does
// during the recording (its code, no file), not with an abort.
TEST(RecordApp, ASignalWhileTheGifsShowIsPlayedAheadEndsWithItsCodeAndLeavesNothing) {
  TempDir dir;
  const auto out = dir / "out";
  std::filesystem::create_directory(out);
  const std::string gif = (out / "show.gif").string();
  testing::Child app;
  ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--record", gif, "--size", "1920x1440"}, {}, dir.path));
  // Past the start (the handlers are set) and within the replay, which
  // takes about a second at this size.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  ASSERT_TRUE(app.running()) << app.err();
  app.signal(SIGINT);
  auto code = app.wait(std::chrono::seconds(30));
  ASSERT_TRUE(code) << "still recording after the signal";
  EXPECT_FALSE(app.killed_by_signal()) << app.err();
  EXPECT_EQ(*code, 128 + SIGINT) << app.err();
  EXPECT_EQ(testing::listing(out), "");
}

}  // namespace
}  // namespace ag
