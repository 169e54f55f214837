#pragma once
// The global colour table of a GIF chosen for the whole show.
//
// The show's palette fades and changes between scenes, so the first
// frame's colours suit few of the frames after it, and every frame whose
// colours the global table lacks carries a local table (up to 768 bytes).
// Played once more before the recording starts (the show is
// deterministic), the frames tell which colours each of them needs: all of
// its colours for the first frame, those of the pixels that changed for
// the others (unchanged ones can be transparent). The table keeps the 256
// colours that let the most table bytes go, and puts the colours most of
// those frames share first: a frame whose colours all sit in the first
// 2^k entries starts its codes at k + 1 bits, as narrow as a small local
// table would, without the table.
//
// Which colours a frame needs is only a forecast: the frames are coded
// from their own canvases, and a frame whose colours the table lacks gets
// a local table as before. So the choice never changes a picture, only the
// file's size.
#include <memory>
#include <vector>

#include "display/display.h"
#include "picture/layout.h"
#include "record/gif_frame.h"

namespace ag {

// GIF frames sample the timeline every 2/100 s: the first GIF tick at or
// after the start of refresh `refresh`.
u64 gif_tick_at(u64 refresh);

// How a GIF samples the timeline, for the encoder and the survey alike (a
// survey that sampled otherwise would forecast other frames): a picture is
// a frame once a tick falls within its refreshes; a `same` picture
// continues the one before, and a repeat of a picture that has its frame
// lengthens that frame.
class GifSampling {
 public:
  struct Step {
    bool new_picture = false;  // not the picture of the refreshes before
    bool sampled = false;      // a tick falls within these refreshes
    bool new_frame = false;    // ... and the picture has no frame yet
    u64 first_tick = 0;        // the first tick at or after their start
    u64 end_tick = 0;          // the first tick after them
  };
  // `count` refreshes showing a picture; nothing when `count` is 0.
  Step add(bool same, u64 count);
  u64 refreshes() const { return refreshes_; }

 private:
  bool have_picture_ = false, picture_sent_ = false;
  u64 refreshes_ = 0;
};

// What one GIF frame will need: its distinct colours (0xRRGGBB) and how
// many source pixels show them.
struct GifFrameColours {
  std::vector<u32> colours;
  u64 pixels = 0;
};

// The colours each GIF frame of a recording will need, gathered from the
// runs of refreshes add() gets, sampled as the GIF encoder samples them.
class GifColourSurvey {
 public:
  explicit GifColourSurvey(const PictureLayout& layout);
  ~GifColourSurvey();

  // As VideoEncoder::add: `count` refreshes showing `lines`; `same`: the
  // picture of the previous call.
  void add(const ScanlineImage& lines, bool same, u64 count);
  // add() in two halves, for surveying on another thread: whether the
  // picture of these refreshes is a frame (the sampling, in the order of
  // the calls), and the survey of a frame's picture (in the same order).
  bool samples(bool same, u64 count);
  void survey(const ScanlineImage& lines);

  // The same survey of frames in any order, on any thread: what the frame
  // `now` needs after the frame `before` (nullptr for the first frame),
  // with a scratch table of the caller's, and the frames so made added in
  // their order (a frame once surveyed here or by survey()), the first
  // with the picture_fingerprint() of its picture.
  struct Scratch {
    std::vector<u64> seen;  // per slot, the frame's stamp above its colour
    u32 stamp = 0;
    std::vector<int> changed_lines;  // of the frame surveyed last
    Scratch();
  };
  GifFrameColours frame_colours(const ScanlineImage* before, const ScanlineImage& now, Scratch& scratch) const;
  void add_frame(GifFrameColours frame, u64 first_fingerprint = 0);

  // Per GIF frame so far, what it needs.
  const std::vector<GifFrameColours>& frames() const { return frames_; }
  // A fingerprint of the first frame's picture, to tell that the show
  // recorded is the one surveyed; 0 before any frame.
  u64 first_picture() const { return first_picture_; }

 private:
  std::vector<int> lines_shown_;    // scan lines the output shows, in order
  std::vector<int> columns_shown_;  // source columns the output shows
  bool all_columns_ = false;        // every one, in order
  bool bars_;
  std::unique_ptr<ScanlineImage> sent_;  // the lines shown of the last frame
  GifSampling sampling_;
  bool have_sent_ = false;
  // The colours seen in the frame being surveyed (where the stamp is its).
  static constexpr int kSeenBits = 12;
  static constexpr std::size_t kSeen = std::size_t{1} << kSeenBits;
  Scratch scratch_;  // survey()'s
  std::vector<GifFrameColours> frames_;
  u64 first_picture_ = 0;
};

// The global table for frames that need `frames` colours each: 256
// entries, the colours that spare the most local-table bytes, the ones
// most of the frames using the table share first.
GifColours choose_global_colours(const std::vector<GifFrameColours>& frames);

// The fingerprint GifColourSurvey::first_picture() gives for `lines`.
u64 picture_fingerprint(const ScanlineImage& lines);

}  // namespace ag
