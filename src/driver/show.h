#pragma once
// The show driver: the machine state, the seven scenes in order, the shared
// frame-loop pattern and the ending.
#include <functional>
#include <string>
#include <string_view>

#include "data/data_block.h"
#include "display/display.h"
#include "display/page.h"
#include "driver/host.h"

namespace ag {

struct Machine {
  DataBlock db = DataBlock::stored();
  Page back;
  Page work;
  Display display;
};

// A palette stored in the data block.
inline std::span<const u8, 768> palette_in(const DataBlock& db, u16 offset) {
  return std::span<const u8, 768>(db.region(offset, 768).data(), 768);
}

// CRC-32 as zlib computes it, 8 lowercase hex digits.
u32 crc32_of(const void* data, std::size_t size);
std::string crc_hex(u32 crc);

// The machine as a scene begins, with the show's counts then: a run can
// start again from here (seeking) and play on exactly as the whole show.
struct SceneStart {
  SceneId scene = SceneId::Bolts;
  unsigned polls = 0;
  unsigned presents = 0;
  Machine machine;
};

class Show final : private DisplayObserver {
 public:
  using TraceSink = std::function<void(std::string_view line)>;

  // Every key event a host hands the display, with the poll that sees it
  // first (1-based; one past the last poll for events of the final key
  // wait).
  using KeySink = std::function<void(unsigned poll, u8 scan_code)>;

  explicit Show(Host& host, TraceSink trace = {}, Clip clip = {});
  // A run that starts where `start` was taken, with the machine and counts
  // of then; the clip's scenes and moments are those of the whole show.
  Show(Host& host, TraceSink trace, Clip clip, const SceneStart& start);
  Show(const Show&) = delete;
  Show& operator=(const Show&) = delete;
  ~Show() override;

  // Plays the whole show and its ending; returns the exit code (always 0).
  int run();

  Machine& machine() { return m_; }
  DataBlock& db() { return m_.db; }
  Page& back() { return m_.back; }
  Page& work() { return m_.work; }
  Display& display() { return m_.display; }

  // The frame-loop pattern: the scene's set-up has stored its frame count in
  // frame_counter. Each frame runs `body`, polls Esc once (yes: returns false
  // and the show goes to its ending), counts down, and unless the count is 0
  // runs `after` before the next frame. A count of N runs exactly N frames.
  bool frame_loop(const std::function<void()>& body, const std::function<void()>& after = {});

  // The frame number the trace reports for presents (0 in a set-up).
  void set_frame(unsigned frame) { frame_ = frame; }
  unsigned frame() const { return frame_; }
  unsigned polls() const { return polls_; }
  unsigned presents() const { return presents_; }

  // Runs one scene with its trace bookkeeping; false when Esc ended the show.
  bool play_scene(SceneId id);

  void set_key_sink(KeySink sink) { keys_ = std::move(sink); }
  // Told as each scene begins, seen or not, before its set-up.
  using SceneStartSink = std::function<void(SceneId, unsigned polls, unsigned presents, const Machine&)>;
  void set_scene_start_sink(SceneStartSink sink) { starts_ = std::move(sink); }
  // The trace starts at this moment (before it, nothing is written even
  // where the host sees the show); the clip's start when not set.
  void set_trace_from(Mark m) { trace_from_ = m; }

  // Leaves the run: from a host callback, the show goes on without a
  // picture, a trace line or a host call to its next poll and stops there,
  // with no ending. run() then returns.
  void abandon();
  bool abandoned() const { return abandoned_; }
  // The show ended at an Esc poll.
  bool escaped() const { return escaped_; }
  // Whether the show has reached moment `m` (as it stands now).
  bool reached(const Mark& m) const;
  SceneId scene() const { return scene_; }

 private:
  void display_changed(Change c) override;
  void before_poll() override;
  void wait_for_key() override;
  void key_delivered(u8 scan_code) override;
  void about_to_change() override;
  void begin_seeing();
  bool traced() const;
  void emit(const std::string& line);
  std::string state_crcs() const;
  std::string screen_crcs() const;
  void finish_show();

  Machine m_;
  Host& host_;
  TraceSink trace_;
  KeySink keys_;
  SceneStartSink starts_;
  Clip clip_;
  std::optional<Mark> trace_from_;
  std::optional<SceneId> resume_at_;  // the scene a restored run starts with
  bool abandoned_ = false;
  bool escaped_ = false;
  bool seen_ = true;      // false while a clip's earlier scenes run
  bool stopped_ = false;  // the clip's last scene is over
  bool in_poll_ = false;  // inside the host's before_poll
  SceneId scene_ = SceneId::Bolts;
  unsigned frame_ = 0;
  unsigned polls_ = 0;
  unsigned presents_ = 0;
};

}  // namespace ag
