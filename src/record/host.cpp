// The record frontend: plays the show off screen on virtual time, as fast
// as the machine allows, into a video file (--record) and/or a directory of
// PNG frames (--frames). See timeline.h for which picture each video
// frame shows and video.h for the file kinds.
//
// --frames writes
// - one picture per present, PPPPP-scene.png (P: the present's number from
//   1): the raw 320 x 200 screen as palette indices, with the palette in
//   force at that present;
// - one picture for every refresh of the timeline whose picture is not the
//   one last written (each step of the palette morph, each step of the
//   scan-line stretch, a scene's new palette on the previous scene's last
//   frame), PPPPP.SSSSSS-scene-kind.png: S counts them from 1 after present
//   P, kind says what differs: "palette" (the raw screen with the new
//   colours), "stretch" (the scan-line height: the 320 x 400 scan-line image
//   in true colour) or "screen" (screen rows cleared, a mode set). A picture
//   replaced at the instant it was made (such as the stretch's last step,
//   undone at once by the mode set) is never shown and gets no file.
// All names sort in show order.
#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "driver/show.h"
#include "app/app.h"
#include "app/modules.h"
#include "app/keys.h"
#include "picture/message.h"
#include "picture/png_writer.h"
#include "record/progress.h"
#include "record/frames.h"
#include "record/image.h"
#include "record/memory.h"
#include "record/timeline.h"
#include "record/video.h"
#include "app/signals.h"

namespace ag {

namespace {

using Change = DisplayObserver::Change;

// Frames are written by the thousand: favour speed over the last byte.
constexpr PngCompression kFrameCompression = PngCompression::Fast;

// Whether each run of frames shows the picture of the run before (a run
// may change nothing that shows). Told from the display states, not their
// scan lines: the encoders that need lines draw them on their own threads,
// and only for the pictures they keep.
class SameAsBefore {
 public:
  bool operator()(const FrameRun& run) {
    const bool same = have_ && (run.changes == 0 || same_scanlines(*last_, run.picture));
    if (!same) {
      *last_ = run.picture;
      have_ = true;
    }
    return same;
  }

 private:
  std::unique_ptr<Display> last_ = std::make_unique<Display>();
  bool have_ = false;
};

// Plays the show once more without output: to learn its length in
// refreshes, for the progress bar, or to hand an encoder every run of
// frames ahead. Same keys, same pacing: the same show. A signal ends it
// (`signals`: as the recording's callbacks end, else by ReplayStopped,
// leaving the signal for the recording to notice).
struct ReplayStopped {};
class ReplayHost final : public Host {
 public:
  ReplayHost(std::vector<KeyEvent> keys, RefreshTimeline::Sink sink, bool throw_signals)
      : script_(std::move(keys)), timeline_(std::move(sink)), throw_signals_(throw_signals) {}
  void shown(const Display& d, Change c) override {
    notice_signals();
    timeline_.changed(d, c);
  }
  void before_poll(Display& d, unsigned poll) override {
    notice_signals();
    script_.apply(d, poll);
  }
  void wait_for_key(Display& d) override { script_.apply_rest(d); }
  void shown_from(const Display& d, unsigned) override { timeline_.start_at(d); }
  void show_ended(const Display& d) override {
    timeline_.finish(d);
    refreshes = timeline_.frames();
  }
  u64 refreshes = 0;

 private:
  void notice_signals() {
    if (throw_signals_)
      check_signals();
    else if (pending_signal() != 0)
      throw ReplayStopped{};
  }

  KeyScript script_;
  RefreshTimeline timeline_;
  bool throw_signals_;
};

u64 replay_show(const std::vector<KeyEvent>& keys, u64 present_hold, Clip clip, RefreshTimeline::Sink sink,
                bool throw_signals = true) {
  ReplayHost host(keys, std::move(sink), throw_signals);
  auto show = std::make_unique<Show>(host, Show::TraceSink{}, clip);
  show->display().set_present_hold(present_hold);
  show->run();
  return host.refreshes;
}

u64 show_length(const std::vector<KeyEvent>& keys, u64 present_hold, Clip clip) {
  return replay_show(keys, present_hold, clip, [](const FrameRun&) {});
}

std::string present_name(unsigned present, SceneId scene) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%05u-%s.png", present, std::string(scene_name(scene)).c_str());
  return buf;
}

std::string refresh_name(unsigned present, unsigned step, SceneId scene, const char* kind) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "%05u.%06u-%s-%s.png", present, step, std::string(scene_name(scene)).c_str(), kind);
  return buf;
}

class RecordHost final : public Host {
 public:
  RecordHost(const Options& options, std::unique_ptr<VideoEncoder> video, std::unique_ptr<FrameDirectory> frames,
             std::unique_ptr<Progress> progress)
      : keys_(options.keys),
        clip_(options.clip),
        script_(options.keys),
        present_hold_(present_hold_cycles(options.fps)),
        video_path_(options.record_path),
        video_(std::move(video)),
        frames_(std::move(frames)),
        progress_(std::move(progress)),
        timeline_([this](const FrameRun& run) { on_run(run); }) {
    // With a video the bar follows the frames the encoders have coded, which
    // may run behind the show; while the show waits for them, a signal is
    // still noticed at once.
    if (video_)
      video_->on_written([this](u64) {
        check_signals();
        if (!progress_) return;
        const u64 done = video_->coded();
        progress_->update(done, scene_name(scene_at(done)), output_bytes());
      });
  }

  void shown(const Display& d, Change c) override {
    check_signals();
    guard([&] {
      now_ = d.cycles();
      start_progress();
      timeline_.changed(d, c);
      if (c == Change::Present) {
        ++presents_;
        steps_ = 0;
        if (frames_) {
          write_indexed(present_name(presents_, scene_), d);
          written_ = d;
          written_.set_observer(nullptr);
        }
      }
      changes_scene_ = scene_;
    });
  }

  void before_poll(Display& d, unsigned poll) override {
    check_signals();
    script_.apply(d, poll);
  }

  void wait_for_key(Display& d) override { script_.apply_rest(d); }

  // A clip: the picture on screen when it begins is where the recording
  // starts; the frames of the present on screen then are in the whole
  // show's directory already, under the earlier scene.
  void shown_from(const Display& d, unsigned presents) override {
    guard([&] {
      now_ = d.cycles();
      presents_ = presents;
      timeline_.start_at(d);
      written_ = d;
      written_.set_observer(nullptr);
    });
  }

  void scene_begins(SceneId s) override {
    guard([&] {
      scene_ = s;
      const u64 refresh = now_ / Display::kCyclesPerRefresh;
      scene_starts_.push_back({refresh > timeline_.origin() ? refresh - timeline_.origin() : 0, s});
      start_progress();
    });
  }

  void show_ended(const Display& d) override {
    check_signals();
    guard([&] {
      timeline_.finish(d);
      if (video_) video_->finish();
      std::string error;
      if (frames_ && !frames_->commit(error)) fail(error);
      if (progress_) progress_->close(summary());
    });
  }

 private:
  void start_progress() {
    if (!progress_ || !progress_->live() || length_known_) return;
    length_known_ = true;
    progress_->update(0, scene_name(scene_));
    progress_->set_total(show_length(keys_, present_hold_, clip_));
  }

  // The scene that was playing in refresh `frame`.
  SceneId scene_at(u64 frame) const {
    SceneId s = SceneId::Bolts;
    for (const auto& [first, scene] : scene_starts_)
      if (first <= frame) s = scene;
    return s;
  }

  [[noreturn]] void fail(const std::string& message) {
    if (progress_) progress_->clear();
    throw HostFailure{message};
  }

  // Runs a part of a callback: a failure clears the progress bar first,
  // and running out of memory, here or on a worker thread (whose
  // exceptions the pools carry here), is a failure like any other, so that
  // the files are removed as the show unwinds.
  template <typename F>
  void guard(F&& f) {
    try {
      f();
    } catch (const HostFailure& failure) {
      fail(failure.message);
    } catch (const std::bad_alloc&) {
      fail(out_of_memory_message());
    } catch (const std::system_error& e) {
      // No thread could be started: no room for its stack.
      if (e.code() != std::errc::resource_unavailable_try_again) throw;
      fail(out_of_memory_message());
    }
  }

  std::string out_of_memory_message() const {
    return out_of_memory(video_path_, frames_ ? frames_->path() : std::string());
  }

  void on_run(const FrameRun& run) {
    const bool same = same_as_before_(run);
    if (video_) video_->add(run.picture, same, run.count);
    if (frames_ && run.changes != 0) write_refresh(run.picture);
    if (progress_ && !video_) progress_->update(run.first + run.count, scene_name(scene_), output_bytes());
  }

  // A refresh whose picture differs from the picture last written gets
  // one of its own.
  void write_refresh(const Display& d) {
    const bool screen = !std::ranges::equal(d.screen(), written_.screen()) || d.mode() != written_.mode();
    const bool palette = d.dac() != written_.dac();
    const bool height = d.crtc9() != written_.crtc9();
    if (!screen && !palette && !height) return;
    const bool stretched = height || d.crtc9() != Display::kNormalCrtc9;
    ++steps_;
    written_ = d;
    if (stretched) {
      const std::string path = frames_->stage(refresh_name(presents_, steps_, changes_scene_, "stretch"));
      std::string error;
      render_scanlines(d, *stretch_lines_);
      if (!write_png_rgb(path, kWidth, kScanLines, *stretch_lines_, error, kFrameCompression)) fail(error);
      count_frame_file(path);
      return;
    }
    write_indexed(refresh_name(presents_, steps_, changes_scene_, screen ? "screen" : "palette"), d);
  }

  void write_indexed(const std::string& name, const Display& d) {
    const std::string path = frames_->stage(name);
    std::string error;
    if (!write_png_indexed(path, kWidth, kHeight, d.screen(), rgb_palette(d), error, kFrameCompression)) fail(error);
    count_frame_file(path);
  }

  void count_frame_file(const std::string& path) {
    if (!progress_) return;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) frame_bytes_ += size;
  }

  // What the recording has written so far, for the progress bar.
  u64 output_bytes() const { return (video_ ? video_->bytes() : 0) + frame_bytes_; }

  std::string summary() const {
    const double took = progress_->elapsed_seconds();
    const u64 frames = timeline_.frames();
    char buf[256];
    std::string what;
    if (video_) what = in_quotes(video_path_);
    if (frames_) {
      if (!what.empty()) what += " and ";
      what += std::to_string(frames_->files()) + " PNG frames in " + in_quotes(frames_->path());
    }
    std::snprintf(buf, sizeof buf, " (%s) in %.1f s, %.1fx real time", size_text(output_bytes()).c_str(), took,
                  took > 0 ? refresh_seconds(frames) / took : 0.0);
    char head[128];
    std::snprintf(head, sizeof head, "afterglow: recorded %llu refreshes (%.1f s of show) to ",
                  static_cast<unsigned long long>(frames), refresh_seconds(frames));
    return head + what + buf;
  }

  std::vector<KeyEvent> keys_;
  Clip clip_;
  KeyScript script_;
  u64 present_hold_;
  std::string video_path_;
  std::unique_ptr<VideoEncoder> video_;
  std::unique_ptr<FrameDirectory> frames_;
  std::unique_ptr<Progress> progress_;
  RefreshTimeline timeline_;
  SameAsBefore same_as_before_;
  std::unique_ptr<ScanlineImage> stretch_lines_ = std::make_unique<ScanlineImage>();  // a stretch picture's
  SceneId scene_ = SceneId::Bolts;
  SceneId changes_scene_ = SceneId::Bolts;  // the scene of the changes not yet handed out
  unsigned presents_ = 0;
  unsigned steps_ = 0;  // pictures written since the last present
  Display written_;     // the picture of the last frame file
  bool length_known_ = false;
  u64 frame_bytes_ = 0;  // of the frame files written
  u64 now_ = 0;  // virtual time of the latest change
  std::vector<std::pair<u64, SceneId>> scene_starts_;  // first refresh of each scene
};

}  // namespace

namespace {

// Under an address-space limit the main thread's stack grows only while
// there is room, and a stack that cannot grow is a segmentation fault:
// just when memory runs out, unwinding the failure (the C++ runtime, the
// dynamic linker resolving what it calls) needs more stack than the show
// did. So the stack is made that much deeper before the recording starts.
[[gnu::noinline]] void deepen_stack() {
  rlimit r{};
  if (::getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return;
  volatile char pad[256 * 1024];
  for (std::size_t i = 0; i < sizeof pad; i += 1024) pad[i] = 0;
}

std::unique_ptr<Host> open_record_host(const Options& options, std::string& error) {
  deepen_stack();
  if (options.record_path.empty() && options.frames_dir.empty()) {
    error = "nothing to record: give --record FILE or --frames DIR";
    return nullptr;
  }
  std::unique_ptr<VideoEncoder> video;
  if (!options.record_path.empty()) {
    // An encoder that plans the whole file (a GIF's colour table) sees the
    // show once ahead.
    const u64 present_hold = present_hold_cycles(options.fps);
    // Before the recording a signal only stops it early: the recording
    // then notices the signal at once and ends as it does.
    auto replay = [&options, present_hold](const VideoEncoder::FrameSink& sink) {
      SameAsBefore same_as_before;
      try {
        replay_show(
            options.keys, present_hold, options.clip,
            [&](const FrameRun& run) { sink(run.picture, same_as_before(run), run.count); },
            false);
      } catch (const ReplayStopped&) {
        return false;
      }
      return true;
    };
    video = VideoEncoder::open(options.record_path, static_cast<int>(options.width), static_cast<int>(options.height),
                               options.jobs, error, options.look, options.cfr, replay);
    if (!video) return nullptr;
  }
  std::unique_ptr<FrameDirectory> frames;
  if (!options.frames_dir.empty()) {
    frames = std::make_unique<FrameDirectory>();
    if (!frames->open(options.frames_dir, error)) return nullptr;
  }
  auto progress = std::make_unique<Progress>(stderr, ::isatty(STDERR_FILENO) != 0);
  return std::make_unique<RecordHost>(options, std::move(video), std::move(frames), std::move(progress));
}

}  // namespace

std::unique_ptr<Host> make_record_host(const Options& options, std::string& error) {
  try {
    return open_record_host(options, error);
  } catch (const std::bad_alloc&) {
  } catch (const std::system_error& e) {
    if (e.code() != std::errc::resource_unavailable_try_again) throw;
  }
  error = out_of_memory(options.record_path, options.frames_dir);
  return nullptr;
}

namespace {
// Makes this frontend known to the program when its module is loaded.
[[maybe_unused]] const bool registered = register_frontend(RunMode::Record, make_record_host);
}  // namespace

}  // namespace ag
