#include "record/gif_palette.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <unordered_map>

namespace ag {

GifColourSurvey::GifColourSurvey(const PictureLayout& layout)
    : bars_(layout.picture() != PictureRect{0, 0, layout.width(), layout.height()}),
      sent_(std::make_unique<ScanlineImage>()) {
  // Output rows and columns repeat source ones in order: each distinct one
  // once is all the output shows.
  for (int y = 0; y < layout.height(); ++y)
    if (const int l = layout.line_of(y); l >= 0 && (lines_shown_.empty() || lines_shown_.back() != l))
      lines_shown_.push_back(l);
  for (int x = 0; x < layout.width(); ++x)
    if (const int c = layout.column_of(x); c >= 0 && (columns_shown_.empty() || columns_shown_.back() != c))
      columns_shown_.push_back(c);
  all_columns_ = columns_shown_.size() == static_cast<std::size_t>(kWidth);
  static_assert(kWidth % 8 == 0);
}

GifColourSurvey::~GifColourSurvey() = default;

GifColourSurvey::Scratch::Scratch() : seen(kSeen, 0) {}

void GifColourSurvey::add(const ScanlineImage& lines, bool same, u64 count) {
  if (samples(same, count)) survey(lines);
}

GifSampling::Step GifSampling::add(bool same, u64 count) {
  Step step;
  if (count == 0) return step;
  if (!same || !have_picture_) {
    have_picture_ = true;
    picture_sent_ = false;
    step.new_picture = true;
  }
  step.first_tick = gif_tick_at(refreshes_);
  refreshes_ += count;
  step.end_tick = gif_tick_at(refreshes_);
  step.sampled = step.end_tick > step.first_tick;
  step.new_frame = step.sampled && !picture_sent_;
  if (step.new_frame) picture_sent_ = true;
  return step;
}

bool GifColourSurvey::samples(bool same, u64 count) {
  // A `same` picture is the one before: nothing of it need be kept until
  // it is a frame.
  return sampling_.add(same, count).new_frame;
}

void GifColourSurvey::survey(const ScanlineImage& lines) {
  GifFrameColours frame = frame_colours(have_sent_ ? sent_.get() : nullptr, lines, scratch_);
  // Only the lines shown are compared, so only they are kept: all of them
  // after the first frame, then those that changed.
  if (!have_sent_)
    for (int line : lines_shown_)
      std::memcpy(sent_->data() + static_cast<std::size_t>(line) * kWidth,
                  lines.data() + static_cast<std::size_t>(line) * kWidth, kWidth * sizeof(u32));
  for (int line : scratch_.changed_lines)
    std::memcpy(sent_->data() + static_cast<std::size_t>(line) * kWidth,
                lines.data() + static_cast<std::size_t>(line) * kWidth, kWidth * sizeof(u32));
  add_frame(std::move(frame), have_sent_ ? 0 : picture_fingerprint(lines));
}

void GifColourSurvey::add_frame(GifFrameColours frame, u64 first_fingerprint) {
  if (!have_sent_) first_picture_ = first_fingerprint;
  have_sent_ = true;
  frames_.push_back(std::move(frame));
}

GifFrameColours GifColourSurvey::frame_colours(const ScanlineImage* before, const ScanlineImage& now,
                                               Scratch& scratch) const {
  GifFrameColours frame;
  std::vector<u32>& colours = frame.colours;
  colours.reserve(256);
  u64 pixels = 0;
  // Distinct colours, in a set of open addressing emptied by a new stamp
  // per frame: a frame has few.
  ++scratch.stamp;
  // Each slot holds a colour with the stamp of the frame that saw it: one
  // load tells a colour seen in this frame, which most are.
  const u64 stamp = static_cast<u64>(scratch.stamp) << 32;
  u64* seen = scratch.seen.data();
  auto add_colour = [&](u32 c) {
    for (std::size_t s = (c * 2654435761u) >> (32 - kSeenBits);; s = (s + 1) & (kSeen - 1)) {
      const u64 slot = seen[s];
      if (slot == (stamp | c)) return;
      if ((slot & ~u64{0xFFFFFFFF}) != stamp) {
        if (colours.size() >= kSeen / 2) return;
        seen[s] = stamp | c;
        colours.push_back(c);
        return;
      }
    }
  };
  if (!before && bars_) add_colour(0);
  // A line the same as the one before it in both frames (a row of the
  // picture doubled into two scan lines) takes that one's count without
  // being looked at again.
  std::vector<int>& changed_lines = scratch.changed_lines;
  changed_lines.clear();
  const u32* before_line = nullptr;
  const u32* now_line = nullptr;
  u64 line_pixels = 0;
  for (int line : lines_shown_) {
    const u32* b = now.data() + static_cast<std::size_t>(line) * kWidth;
    const u32* a = before ? before->data() + static_cast<std::size_t>(line) * kWidth : nullptr;
    if (!before) {
      for (int c : columns_shown_) add_colour(b[c]);
      pixels += columns_shown_.size();
    } else {
      if (std::memcmp(a, b, kWidth * sizeof(u32)) == 0) continue;
      changed_lines.push_back(line);
      if (now_line && std::memcmp(b, now_line, kWidth * sizeof(u32)) == 0 &&
          std::memcmp(a, before_line, kWidth * sizeof(u32)) == 0) {
        pixels += line_pixels;
        continue;
      }
      line_pixels = 0;
      if (all_columns_) {
        // Eight at a time: most of a changed line is mostly unchanged.
        for (int x = 0; x < kWidth; x += 8) {
          bool differ = false;
          for (int k = 0; k < 8; ++k) differ |= a[x + k] != b[x + k];
          if (!differ) continue;
          for (int k = x; k < x + 8; ++k)
            if (a[k] != b[k]) {
              add_colour(b[k]);
              ++line_pixels;
            }
        }
      } else {
        for (int c : columns_shown_)
          if (a[c] != b[c]) {
            add_colour(b[c]);
            ++line_pixels;
          }
      }
      pixels += line_pixels;
      before_line = a;
      now_line = b;
    }
  }
  frame.pixels = pixels;
  return frame;
}

u64 picture_fingerprint(const ScanlineImage& lines) {
  // FNV-1a over the pixels; never 0.
  u64 h = 14695981039346656037ull;
  for (u32 p : lines) h = (h ^ p) * 1099511628211ull;
  return h | 1;
}

GifColours choose_global_colours(const std::vector<GifFrameColours>& frames) {
  // Colours as dense ids, in the order they first appear.
  std::unordered_map<u32, u32> id_of;
  std::vector<u32> colour_of;
  std::vector<std::vector<u32>> frame_ids(frames.size());
  for (std::size_t f = 0; f < frames.size(); ++f)
    for (u32 c : frames[f].colours) {
      auto [it, fresh] = id_of.emplace(c, static_cast<u32>(colour_of.size()));
      if (fresh) colour_of.push_back(c);
      frame_ids[f].push_back(it->second);
    }
  const std::size_t n = colour_of.size();
  // What a frame spares by fitting the table: the local table it would
  // carry, its colours and a transparent entry, a power of two long.
  std::vector<u64> weight(frames.size(), 0);
  std::vector<char> fits(frames.size(), 0);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const std::size_t entries = frame_ids[f].size() + 1;
    if (entries > 257) continue;  // never fits
    std::size_t size = 2;
    while (size < entries) size *= 2;
    weight[f] = 3 * std::min<std::size_t>(size, 256);
    fits[f] = 1;
  }
  std::vector<std::vector<u32>> frames_of(n);
  std::vector<u64> score(n, 0);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    if (!fits[f]) continue;
    for (u32 c : frame_ids[f]) {
      frames_of[c].push_back(static_cast<u32>(f));
      score[c] += weight[f];
    }
  }
  // Takes away the colour whose loss costs the fewest bytes until 256 are
  // left; a loss shuts its frames out, which makes their other colours
  // worth less (scores only fall, so a stale entry of the queue is
  // pushed again with its score now).
  std::vector<char> kept(n, 1);
  std::size_t left = n;
  using Entry = std::pair<u64, u32>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  for (std::size_t c = 0; c < n; ++c) queue.push({score[c], static_cast<u32>(c)});
  while (left > 256 && !queue.empty()) {
    const auto [s, c] = queue.top();
    queue.pop();
    if (!kept[c]) continue;
    if (s != score[c]) {
      queue.push({score[c], c});
      continue;
    }
    kept[c] = 0;
    --left;
    for (u32 f : frames_of[c]) {
      if (!fits[f]) continue;
      fits[f] = 0;
      for (u32 d : frame_ids[f]) score[d] -= weight[f];
    }
  }
  // The order: a frame's codes start as narrow as its highest entry
  // allows, which pays most on large frames of few colours, all near the
  // front. So a colour's claim to the front is the pixels of the frames
  // using it, shared out over their colours.
  std::vector<double> density(n, 0.0);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    if (!fits[f]) continue;
    const double share = static_cast<double>(frames[f].pixels) / static_cast<double>(frame_ids[f].size());
    for (u32 c : frame_ids[f]) density[c] += share;
  }
  std::vector<u32> order;
  for (std::size_t c = 0; c < n; ++c)
    if (kept[c]) order.push_back(static_cast<u32>(c));
  std::stable_sort(order.begin(), order.end(), [&](u32 a, u32 b) { return density[a] > density[b]; });
  GifColours table{};
  for (std::size_t e = 0; e < order.size() && e < table.size(); ++e) table[e] = colour_of[order[e]];
  return table;
}

}  // namespace ag
