#include "picture/look.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <mutex>
#include <system_error>
#include <thread>

#include "picture/cores.h"

namespace ag {

namespace {
using i64 = std::int64_t;
}  // namespace

// ---- Names ----

std::pair<int, int> changed_lines(std::span<const u32, kScanlinePixels> a, std::span<const u32, kScanlinePixels> b) {
  int first = -1, last = -1;
  for (int line = 0; line < kScanLines; ++line) {
    const std::size_t at = static_cast<std::size_t>(line) * kWidth;
    if (std::memcmp(a.data() + at, b.data() + at, kWidth * sizeof(u32)) == 0) continue;
    if (first < 0) first = line;
    last = line;
  }
  return {first, last};
}

// ---- Light ----

namespace {

// The sRGB curve, worked out once and written down so that no maths
// library takes part: component v in linear light, 32768 = full.
constexpr std::array<u16, 256> kLinear{
    0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 99, 110, 120, 132, 144, 157,
    170, 184, 198, 213, 229, 246, 263, 281, 299, 319, 338, 359, 381, 403, 425, 449,
    473, 498, 524, 551, 578, 606, 635, 665, 695, 727, 759, 792, 825, 860, 895, 931,
    969, 1006, 1045, 1085, 1125, 1167, 1209, 1252, 1296, 1341, 1386, 1433, 1481, 1529, 1578, 1629,
    1680, 1732, 1785, 1839, 1894, 1950, 2007, 2065, 2123, 2183, 2244, 2306, 2368, 2432, 2496, 2562,
    2629, 2696, 2765, 2834, 2905, 2977, 3049, 3123, 3198, 3273, 3350, 3428, 3507, 3587, 3668, 3750,
    3833, 3917, 4002, 4089, 4176, 4264, 4354, 4444, 4536, 4629, 4723, 4818, 4914, 5011, 5109, 5209,
    5309, 5411, 5514, 5618, 5723, 5829, 5936, 6045, 6155, 6265, 6377, 6490, 6605, 6720, 6837, 6954,
    7073, 7193, 7315, 7437, 7561, 7686, 7812, 7939, 8068, 8197, 8328, 8460, 8593, 8728, 8864, 9001,
    9139, 9278, 9419, 9561, 9704, 9848, 9994, 10141, 10289, 10438, 10589, 10741, 10894, 11048, 11204, 11361,
    11519, 11679, 11839, 12001, 12165, 12329, 12495, 12663, 12831, 13001, 13172, 13344, 13518, 13693, 13870, 14047,
    14226, 14407, 14588, 14771, 14956, 15141, 15328, 15517, 15706, 15897, 16090, 16284, 16479, 16675, 16873, 17072,
    17273, 17474, 17678, 17882, 18088, 18296, 18504, 18715, 18926, 19139, 19353, 19569, 19786, 20005, 20225, 20446,
    20669, 20893, 21118, 21345, 21574, 21803, 22035, 22267, 22501, 22737, 22974, 23212, 23452, 23693, 23936, 24180,
    24425, 24672, 24921, 25171, 25422, 25675, 25929, 26185, 26442, 26701, 26961, 27223, 27486, 27750, 28016, 28284,
    28553, 28823, 29095, 29369, 29644, 29920, 30198, 30478, 30759, 31041, 31325, 31611, 31898, 32186, 32476, 32768};
// The linear light, 65536 = full, halfway between components v and v + 1.
constexpr std::array<u16, 255> kMidpoint{
    10, 30, 50, 70, 90, 109, 129, 149, 169, 189, 209, 230, 252, 276, 300, 326,
    353, 382, 411, 442, 475, 508, 543, 580, 618, 657, 697, 739, 783, 828, 874, 922,
    971, 1022, 1075, 1129, 1184, 1241, 1300, 1360, 1422, 1485, 1550, 1617, 1685, 1755, 1827, 1900,
    1975, 2051, 2130, 2210, 2292, 2375, 2460, 2548, 2636, 2727, 2819, 2914, 3010, 3107, 3207, 3309,
    3412, 3517, 3624, 3733, 3844, 3957, 4071, 4188, 4306, 4427, 4549, 4674, 4800, 4928, 5058, 5190,
    5325, 5461, 5599, 5739, 5882, 6026, 6172, 6321, 6471, 6623, 6778, 6935, 7094, 7254, 7417, 7582,
    7750, 7919, 8090, 8264, 8440, 8618, 8798, 8980, 9165, 9351, 9540, 9731, 9925, 10120, 10318, 10518,
    10720, 10925, 11131, 11340, 11552, 11765, 11981, 12199, 12420, 12642, 12867, 13095, 13324, 13556, 13791, 14027,
    14266, 14508, 14752, 14998, 15246, 15497, 15751, 16006, 16264, 16525, 16788, 17053, 17321, 17591, 17864, 18139,
    18417, 18697, 18979, 19264, 19552, 19842, 20134, 20429, 20727, 21027, 21329, 21634, 21942, 22252, 22564, 22879,
    23197, 23517, 23840, 24166, 24494, 24824, 25157, 25493, 25832, 26173, 26516, 26862, 27211, 27563, 27917, 28273,
    28633, 28995, 29359, 29727, 30097, 30469, 30845, 31223, 31603, 31987, 32373, 32762, 33153, 33548, 33944, 34344,
    34747, 35152, 35560, 35970, 36384, 36800, 37219, 37640, 38065, 38492, 38922, 39355, 39791, 40229, 40670, 41114,
    41561, 42011, 42463, 42919, 43377, 43838, 44302, 44768, 45238, 45710, 46185, 46664, 47145, 47628, 48115, 48605,
    49097, 49593, 50091, 50593, 51097, 51604, 52114, 52627, 53143, 53662, 54183, 54708, 55236, 55766, 56300, 56837,
    57376, 57919, 58464, 59013, 59564, 60118, 60676, 61236, 61800, 62366, 62936, 63508, 64084, 64662, 65244};

constexpr int kQ13Full = 8192;    // the index of the encoding tables
constexpr int kOne = 4096;        // weights: Q12
constexpr i64 kUnit = 65536;      // positions: Q16

}  // namespace

u16 to_linear(u8 component) { return kLinear[component]; }

u8 from_linear_q13(int linear) {
  const i64 at = static_cast<i64>(std::clamp(linear, 0, kQ13Full)) * 8;  // to 65536 = full
  // The first midpoint above the value ends the component's range.
  return static_cast<u8>(std::upper_bound(kMidpoint.begin(), kMidpoint.end(), at,
                                          [](i64 v, u16 m) { return v < static_cast<i64>(m); }) -
                         kMidpoint.begin());
}

// ---- Threads ----

// A few threads that draw bands of rows together; the caller's thread takes
// a band too.
struct LookRenderer::Pool {
  explicit Pool(unsigned n) {
    // Where no more threads can be started (no room for their stacks),
    // the parts are fewer: the picture is the same. (The browser build has
    // no exceptions, and no threads here.)
    for (unsigned i = 1; i < n; ++i) {
#if defined(__cpp_exceptions)
      try {
        threads_.emplace_back([this, i] { work(i); });
      } catch (const std::system_error&) {
        break;
      }
#else
      threads_.emplace_back([this, i] { work(i); });
#endif
    }
    parts_ = static_cast<unsigned>(threads_.size()) + 1;
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    start_.notify_all();
    for (auto& t : threads_) t.join();
  }
  unsigned parts() const { return parts_; }
  // Calls job(part) for every part 0 .. parts - 1, on as many threads.
  void run(const std::function<void(unsigned)>& job) {
    {
      std::lock_guard lock(mutex_);
      job_ = &job;
      ++generation_;
      running_ = static_cast<unsigned>(threads_.size());
    }
    start_.notify_all();
    job(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return running_ == 0; });
    job_ = nullptr;
  }

 private:
  void work(unsigned part) {
    unsigned seen = 0;
    for (;;) {
      const std::function<void(unsigned)>* job = nullptr;
      {
        std::unique_lock lock(mutex_);
        start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        job = job_;
      }
      (*job)(part);
      {
        std::lock_guard lock(mutex_);
        --running_;
      }
      done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  unsigned parts_ = 1;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::function<void(unsigned)>* job_ = nullptr;
  unsigned generation_ = 0;
  unsigned running_ = 0;
  bool stopping_ = false;
};

namespace {

// Splits [begin, end) into `parts` bands and gives band `part`.
std::pair<int, int> band(int begin, int end, unsigned part, unsigned parts) {
  const i64 n = end - begin;
  return {begin + static_cast<int>(n * part / parts), begin + static_cast<int>(n * (part + 1) / parts)};
}

// The output span [lo, hi) of a picture span [offset, offset + size) inside
// an output of `total`.
std::pair<int, int> inside(int offset, int size, int total) {
  return {std::clamp(offset, 0, total), std::clamp(offset + size, 0, total)};
}

}  // namespace

// ---- smooth ----

namespace {

// One output column or row of the smooth look: source index a, and b
// mixed in by f / 256 (f = 0: a alone); a < 0 on a bar.
struct Mix {
  int a = -1, b = -1, f = 0;
};

// The mixes of an axis of `n` source units drawn over `size` output units
// starting at `offset`, for an output of `total` units.
std::vector<Mix> smooth_axis(int n, int offset, int size, int total) {
  std::vector<Mix> mixes(static_cast<std::size_t>(std::max(total, 0)));
  if (size <= 0) return mixes;
  const i64 k = size >= n ? (size + n - 1) / n : 1;  // the whole-multiple step
  const i64 steps = n * k;
  const auto [lo, hi] = inside(offset, size, total);
  for (int o = lo; o < hi; ++o) {
    const i64 i = o - offset;
    // The output unit's centre in the enlarged image, in 1/256 units.
    i64 at = (2 * i + 1) * steps * 256 / (2 * size) - 128;
    at = std::clamp<i64>(at, 0, (steps - 1) * 256);
    const i64 step = at >> 8;
    Mix m;
    m.a = static_cast<int>(step / k);
    m.b = static_cast<int>(std::min(step + 1, steps - 1) / k);
    m.f = m.b == m.a ? 0 : static_cast<int>(at & 255);
    if (m.f == 0) m.b = m.a;
    mixes[static_cast<std::size_t>(o)] = m;
  }
  return mixes;
}

inline u32 mix(u32 a, u32 b, u32 f) {
  const u32 g = 256 - f;
  const u32 rb = (((a & 0xFF00FFu) * g + (b & 0xFF00FFu) * f + 0x800080u) >> 8) & 0xFF00FFu;
  const u32 gg = (((a & 0xFF00u) * g + (b & 0xFF00u) * f + 0x8000u) >> 8) & 0xFF00u;
  return rb | gg;
}

// o = mix(a, b, f) for n pixels, byte by byte (the same sums as mix's, whose
// fields never carry into each other) so that the compiler can use 16-bit
// vector lanes. The pixels' top bytes are zero and stay so.
void mix_rows(const u32* a, const u32* b, u32 f, int n, u32* o) {
  const auto* pa = reinterpret_cast<const unsigned char*>(a);
  const auto* pb = reinterpret_cast<const unsigned char*>(b);
  auto* po = reinterpret_cast<unsigned char*>(o);
  const u16 wb = static_cast<u16>(f), wa = static_cast<u16>(256 - f);
  for (int i = 0; i < 4 * n; ++i) po[i] = static_cast<unsigned char>(static_cast<u16>(pa[i] * wa + pb[i] * wb + 128) >> 8);
}

}  // namespace

struct LookRenderer::Smooth {
  Smooth(int out_w, int out_h, PictureRect p)
      : width(out_w), columns(smooth_axis(kWidth, p.x, p.w, out_w)), rows(smooth_axis(kScanLines, p.y, p.h, out_h)) {}

  // Output row mixes of line `line` horizontally.
  void line_row(std::span<const u32, kScanlinePixels> in, int line, u32* out) const {
    const u32* src = in.data() + static_cast<std::size_t>(line) * kWidth;
    for (int x = 0; x < width; ++x) {
      const Mix& c = columns[static_cast<std::size_t>(x)];
      out[x] = c.a < 0 ? 0u : c.f == 0 ? src[c.a] : mix(src[c.a], src[c.b], static_cast<u32>(c.f));
    }
  }

  void draw(std::span<const u32, kScanlinePixels> in, u32* out, std::ptrdiff_t stride, int y0, int y1) const {
    // The rows of the last two lines made: lines go down with the rows, so
    // the one of the lower line is the one to replace.
    std::array<std::vector<u32>, 2> slot{std::vector<u32>(static_cast<std::size_t>(width)),
                                         std::vector<u32>(static_cast<std::size_t>(width))};
    std::array<int, 2> slot_line{-1, -1};
    auto row_of = [&](int line, int keep) {
      for (int s = 0; s < 2; ++s)
        if (slot_line[static_cast<std::size_t>(s)] == line) return s;
      const int s = keep >= 0 ? 1 - keep : (slot_line[0] <= slot_line[1] ? 0 : 1);
      line_row(in, line, slot[static_cast<std::size_t>(s)].data());
      slot_line[static_cast<std::size_t>(s)] = line;
      return s;
    };
    for (int y = y0; y < y1; ++y) {
      u32* o = out + y * stride;
      const Mix& r = rows[static_cast<std::size_t>(y)];
      if (r.a < 0) {
        std::fill_n(o, width, 0u);
        continue;
      }
      const int sa = row_of(r.a, -1);
      const u32* a = slot[static_cast<std::size_t>(sa)].data();
      if (r.f == 0) {
        std::copy_n(a, width, o);
        continue;
      }
      const u32* b = slot[static_cast<std::size_t>(row_of(r.b, sa))].data();
      mix_rows(a, b, static_cast<u32>(r.f), width, o);
    }
  }

  std::pair<int, int> rows_showing(int first, int last) const {
    int lo = -1, hi = -1;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
      const Mix& r = rows[static_cast<std::size_t>(y)];
      if (r.a < 0 || r.b < first || r.a > last) continue;
      if (lo < 0) lo = y;
      hi = y + 1;
    }
    return lo < 0 ? std::pair{0, 0} : std::pair{lo, hi};
  }

  int width;
  std::vector<Mix> columns, rows;
};

// ---- crt ----

namespace {

// The beam's profile across its line is the biweight (1 - t^2)^2 on
// |t| < 1, a bell like a Gaussian that ends; this is the share of its light
// below t (Q16 in, Q16 out).
i64 bell_below(i64 t) {
  if (t <= -kUnit) return 0;
  if (t >= kUnit) return kUnit;
  const i64 t2 = t * t >> 16, t3 = t2 * t >> 16, t5 = t3 * t2 >> 16;
  // 15/16 (t - 2t^3/3 + t^5/5) + 1/2
  return (15 * (t - 2 * t3 / 3 + t5 / 5)) / 16 + kUnit / 2;
}

// The light of a bell of half-width w centred at c that falls in [a, b)
// (all Q16), as a share of its whole (Q16).
i64 bell_between(i64 a, i64 b, i64 c, i64 w) {
  return bell_below((b - c) * kUnit / w) - bell_below((a - c) * kUnit / w);
}

// Beam half-widths in scan lines (Q16): a black line's and a full one's.
// Dark lines light about half their height, bright ones reach into the
// neighbours' and leave only a faint gap.
constexpr i64 kNarrowBeam = kUnit / 2;
constexpr i64 kWideBeam = kUnit;
// Half-width of the spot's horizontal softness, in source pixels (Q16).
constexpr i64 kSpot = kUnit * 6 / 10;
// The aperture grille: each output column is one stripe of a red, green,
// blue triad; a stripe lets through all of its own colour and this share
// (Q12) of the other two.
constexpr int kGrilleOther = kOne * 7 / 10;

// The weights of a tap window: for each output unit, the first source
// unit and `taps` Q12 weights from there.
struct TapWindow {
  int taps = 0;
  std::vector<int> first;  // per output unit of the picture
  std::vector<int> weights;  // taps per unit
};

// Makes the weights of each output unit sum to kOne exactly (so flat
// colours stay flat) by giving the rounding's remainder to the largest.
void normalise(int* w, int taps) {
  int sum = 0, best = 0;
  for (int k = 0; k < taps; ++k) {
    sum += w[k];
    if (w[k] > w[best]) best = k;
  }
  if (sum > 0) w[best] += kOne - sum;
}

// Puts the weights of one output unit, given per source unit from `lo`,
// into the window, moving it so it stays inside [0, n).
void place(TapWindow& win, std::size_t unit, int lo, const std::vector<int>& w, int n) {
  int start = lo;
  // Skip leading zeros, so the window needs fewer taps.
  std::size_t skip = 0;
  while (skip < w.size() && w[skip] == 0) ++skip;
  start += static_cast<int>(skip);
  start = std::clamp(start, 0, std::max(0, n - win.taps));
  win.first[unit] = start;
  for (std::size_t k = skip; k < w.size(); ++k) {
    if (w[k] == 0) continue;
    const int at = lo + static_cast<int>(k) - start;
    if (at >= 0 && at < win.taps) win.weights[unit * static_cast<std::size_t>(win.taps) + static_cast<std::size_t>(at)] = w[k];
  }
}

// Horizontal: source pixel c lights [c, c + 1) smeared by the spot; each
// output column averages that over its width at eight points.
TapWindow crt_columns(int size) {
  TapWindow win;
  std::vector<std::vector<int>> per(static_cast<std::size_t>(size));
  std::vector<int> lows(static_cast<std::size_t>(size));
  constexpr int kPoints = 8;
  for (int i = 0; i < size; ++i) {
    const i64 u0 = static_cast<i64>(i) * kWidth * kUnit / size, u1 = static_cast<i64>(i + 1) * kWidth * kUnit / size;
    const int lo = std::max(0, static_cast<int>((u0 - kSpot) >> 16) - 1);
    const int hi = std::min(kWidth - 1, static_cast<int>((u1 + kSpot) >> 16) + 1);
    std::vector<int> w(static_cast<std::size_t>(hi - lo + 1), 0);
    i64 total = 0;
    std::vector<i64> raw(w.size(), 0);
    for (int s = 0; s < kPoints; ++s) {
      const i64 u = u0 + (2 * s + 1) * (u1 - u0) / (2 * kPoints);
      for (int c = lo; c <= hi; ++c) {
        // The smeared pixel: the spot's light between c and c + 1 seen from u.
        const i64 v = bell_between(u - (static_cast<i64>(c) + 1) * kUnit, u - static_cast<i64>(c) * kUnit, 0, kSpot);
        raw[static_cast<std::size_t>(c - lo)] += v;
        total += v;
      }
    }
    for (std::size_t k = 0; k < w.size(); ++k) w[k] = total > 0 ? static_cast<int>(raw[k] * kOne / total) : 0;
    normalise(w.data(), static_cast<int>(w.size()));
    // Trim zeros at both ends.
    int first_nz = 0, last_nz = static_cast<int>(w.size()) - 1;
    while (first_nz < last_nz && w[static_cast<std::size_t>(first_nz)] == 0) ++first_nz;
    while (last_nz > first_nz && w[static_cast<std::size_t>(last_nz)] == 0) --last_nz;
    per[static_cast<std::size_t>(i)].assign(w.begin() + first_nz, w.begin() + last_nz + 1);
    lows[static_cast<std::size_t>(i)] = lo + first_nz;
    win.taps = std::max(win.taps, last_nz - first_nz + 1);
  }
  win.first.assign(static_cast<std::size_t>(size), 0);
  win.weights.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(win.taps), 0);
  for (int i = 0; i < size; ++i)
    place(win, static_cast<std::size_t>(i), lows[static_cast<std::size_t>(i)], per[static_cast<std::size_t>(i)], kWidth);
  return win;
}

}  // namespace

// ---- crt kernels ----
//
// The loops that run for every output pixel, built twice: for the baseline
// processor and, chosen at run time, for AVX2. Both give the same integers.

namespace {

// Columns in groups of eight that share their first pixel, each column's
// taps placed at its distance from there (zero weights around them), taken
// two at a time: for pair q, column g * 8 + i adds
// w[((g * pairs + q) * 8 + i) * 2 + t] * l[first[g] + 2q + t] for t = 0, 1,
// so one pair of pixels meets eight pairs of weights and no lane loads on
// its own. The light is kept less 16384 so that it fits 16 bits with its
// sign; `bias` gives that back (16384 times the column's weights) plus the
// rounding. Light Q15 times weights Q12 back to Q15; `out` has room for
// whole groups.
constexpr int kGroup = 8;
constexpr i32 kLightBias = 16384;
[[gnu::always_inline]] inline void spread_groups(const std::int16_t* l, const int* first, const std::int16_t* w,
                                                 const i32* bias, int pairs, int groups, u16* out) {
  for (int g = 0; g < groups; ++g) {
    i32 a[kGroup];
    for (int i = 0; i < kGroup; ++i) a[i] = bias[g * kGroup + i];
    const std::int16_t* src = l + first[g];
    const std::int16_t* wg = w + static_cast<std::ptrdiff_t>(g) * pairs * kGroup * 2;
    for (int q = 0; q < pairs; ++q)
      for (int i = 0; i < kGroup; ++i)
        a[i] += wg[(q * kGroup + i) * 2] * src[2 * q] + wg[(q * kGroup + i) * 2 + 1] * src[2 * q + 1];
    for (int i = 0; i < kGroup; ++i) out[g * kGroup + i] = static_cast<u16>(a[i] >> 12);
  }
}

// v[x] += l[x] * (narrow + l[x] * spread / 32768): a line's light in a row
// (the first line's sets v, from the rounding's half).
[[gnu::always_inline]] inline void light_kernel(const u16* l, i32 narrow, i32 spread, int n, i32* v, bool first) {
  constexpr i32 kHalf = i32{1} << 13;
  if (spread == 0) {
    if (first)
      for (int x = 0; x < n; ++x) v[x] = kHalf + i32{l[x]} * narrow;
    else
      for (int x = 0; x < n; ++x) v[x] += i32{l[x]} * narrow;
    return;
  }
  // The beam widens with the line's level: its weight moves from the
  // narrow bell's towards the wide one's.
  if (first)
    for (int x = 0; x < n; ++x) {
      const i32 level = l[x];
      v[x] = kHalf + level * (narrow + ((level * spread) >> 15));
    }
  else
    for (int x = 0; x < n; ++x) {
      const i32 level = l[x];
      v[x] += level * (narrow + ((level * spread) >> 15));
    }
}

// Light (Q13 after the shift) to pixels: colour ch of column x is
// table[min(v[ch][x] >> 14, full) + at[ch][x]], `at` picking the table of
// the column's stripe.
[[gnu::always_inline]] inline void encode_kernel(const i32* v, const i32* at, const u8* table, int n, u32* out) {
  const i32 *g = v + n, *b = g + n, *at_g = at + n, *at_b = at_g + n;
  auto index = [](i32 light, i32 base) { return static_cast<std::size_t>(std::min(light >> 14, kQ13Full) + base); };
  for (int x = 0; x < n; ++x)
    out[x] = u32{table[index(v[x], at[x])]} << 16 | u32{table[index(g[x], at_g[x])]} << 8 |
             u32{table[index(b[x], at_b[x])]};
}

struct Kernels {
  void (*spread_groups)(const std::int16_t*, const int*, const std::int16_t*, const i32*, int, int, u16*);
  void (*light)(const u16*, i32, i32, int, i32*, bool);
  void (*encode)(const i32*, const i32*, const u8*, int, u32*);
};

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] inline __m256i round_q12(__m256i a) { return _mm256_srli_epi32(a, 12); }
// Eight values below 65536 to eight u16.
[[gnu::target("avx2")]] inline void store_u16(u16* out, __m256i a) {
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, a), 0b1000);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
}

// The spread by hand: the compiler's own vectors for it mix up the groups'
// lanes.
[[gnu::target("avx2")]] void spread_groups_x86(const std::int16_t* l, const int* first, const std::int16_t* w,
                                               const i32* bias, int pairs, int groups, u16* out) {
  for (int g = 0; g < groups; ++g) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bias + g * kGroup));
    const std::int16_t* src = l + first[g];
    const std::int16_t* wg = w + static_cast<std::ptrdiff_t>(g) * pairs * kGroup * 2;
    for (int q = 0; q < pairs; ++q) {
      i32 pair;
      std::memcpy(&pair, src + 2 * q, sizeof pair);
      const __m256i wq = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wg + q * kGroup * 2));
      a = _mm256_add_epi32(a, _mm256_madd_epi16(wq, _mm256_set1_epi32(pair)));
    }
    store_u16(out + g * kGroup, round_q12(a));
  }
}

[[gnu::target("avx2")]] void encode_x86(const i32* v, const i32* at, const u8* table, int n, u32* out) {
  // Gathers are slow on the processors at hand: the indices are made eight
  // at a time, the bytes read one by one.
  constexpr int kChunk = 64;
  alignas(32) i32 index[3][kChunk];
  const __m256i full = _mm256_set1_epi32(kQ13Full);
  int x = 0;
  for (; x + kChunk <= n; x += kChunk) {
    for (int ch = 0; ch < 3; ++ch) {
      const i32* l = v + ch * n + x;
      const i32* o = at + ch * n + x;
      for (int i = 0; i < kChunk; i += 8) {
        const __m256i light = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + i));
        const __m256i li = _mm256_min_epi32(_mm256_srai_epi32(light, 14), full);
        _mm256_store_si256(reinterpret_cast<__m256i*>(index[ch] + i),
                           _mm256_add_epi32(li, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + i))));
      }
    }
    for (int i = 0; i < kChunk; ++i)
      out[x + i] = u32{table[index[0][i]]} << 16 | u32{table[index[1][i]]} << 8 | u32{table[index[2][i]]};
  }
  for (; x < n; ++x) {
    auto at_of = [](i32 light, i32 b) { return static_cast<std::size_t>(std::min(light >> 14, kQ13Full) + b); };
    out[x] = u32{table[at_of(v[x], at[x])]} << 16 | u32{table[at_of(v[n + x], at[n + x])]} << 8 |
             u32{table[at_of(v[2 * n + x], at[2 * n + x])]};
  }
}
#endif

void spread_groups_base(const std::int16_t* l, const int* f, const std::int16_t* w, const i32* bias, int p, int g,
                        u16* o) {
  spread_groups(l, f, w, bias, p, g, o);
}
void light_base(const u16* l, i32 a, i32 b, int n, i32* v, bool f) { light_kernel(l, a, b, n, v, f); }
void encode_base(const i32* v, const i32* at, const u8* t, int n, u32* o) { encode_kernel(v, at, t, n, o); }
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void light_x86(const u16* l, i32 a, i32 b, int n, i32* v, bool f) {
  light_kernel(l, a, b, n, v, f);
}
#endif

bool simd_kernels() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// The kernels in use; set_look_simd changes them.
std::atomic<const Kernels*> current_kernels{nullptr};

const Kernels& chosen_kernels(bool simd) {
  static const Kernels base{spread_groups_base, light_base, encode_base};
#if defined(__x86_64__) || defined(__i386__)
  static const Kernels x86{spread_groups_x86, light_x86, encode_x86};
  if (simd && simd_kernels()) return x86;
#else
  (void)simd;
#endif
  return base;
}

const Kernels& kernels() {
  const Kernels* k = current_kernels.load(std::memory_order_relaxed);
  return k ? *k : chosen_kernels(true);
}

}  // namespace

struct LookRenderer::Crt {
  Crt(int out_w, int out_h, PictureRect p) : width(out_w), height(out_h), picture(p) {
    std::tie(x0, x1) = inside(p.x, p.w, out_w);
    std::tie(y0, y1) = inside(p.y, p.h, out_h);
    columns = x1 - x0;
    if (columns <= 0 || y1 <= y0) return;
    make_columns();
    make_rows();
    make_grille();
    // Each line's light has room for whole groups of columns.
    line_stride = static_cast<std::size_t>((columns + kGroup - 1) / kGroup * kGroup);
    lines.assign(static_cast<std::size_t>(kScanLines) * 3 * line_stride, 0);
    alias.assign(kScanLines, -1);
    same_as_above.assign(kScanLines, 0);
  }

  void make_columns() {
    const TapWindow all = crt_columns(picture.w);
    column_taps = all.taps;
    const std::size_t skip = static_cast<std::size_t>(x0 - picture.x);
    column_first.assign(all.first.begin() + static_cast<std::ptrdiff_t>(skip),
                        all.first.begin() + static_cast<std::ptrdiff_t>(skip) + columns);
    // Weights by tap, then column; make_groups puts them as the spread reads them.
    column_weights.assign(static_cast<std::size_t>(column_taps) * static_cast<std::size_t>(columns), 0);
    for (int k = 0; k < column_taps; ++k)
      for (int x = 0; x < columns; ++x)
        column_weights[static_cast<std::size_t>(k) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x)] =
            static_cast<u16>(all.weights[(skip + static_cast<std::size_t>(x)) * static_cast<std::size_t>(column_taps) +
                                         static_cast<std::size_t>(k)]);
    make_groups();
  }

  // The columns go in groups of eight (see spread_groups).
  void make_groups() {
    groups = (columns + kGroup - 1) / kGroup;
    group_first.assign(static_cast<std::size_t>(groups), 0);
    group_taps = 1;
    for (int g = 0; g < groups; ++g) {
      const int a = g * kGroup, b = std::min(columns, a + kGroup);
      int lo = kWidth, hi = 0;
      for (int x = a; x < b; ++x) {
        lo = std::min(lo, column_first[static_cast<std::size_t>(x)]);
        hi = std::max(hi, column_first[static_cast<std::size_t>(x)] + column_taps);
      }
      group_first[static_cast<std::size_t>(g)] = lo;
      group_taps = std::max(group_taps, hi - lo);
    }
    group_pairs = (group_taps + 1) / 2;
    const std::size_t pairs = static_cast<std::size_t>(group_pairs);
    group_weights.assign(static_cast<std::size_t>(groups) * pairs * kGroup * 2, 0);
    group_bias.assign(static_cast<std::size_t>(groups) * kGroup, 0);
    for (int x = 0; x < columns; ++x) {
      const std::size_t g = static_cast<std::size_t>(x / kGroup), i = static_cast<std::size_t>(x % kGroup);
      const int shift = column_first[static_cast<std::size_t>(x)] - group_first[g];
      i32 sum = 0;
      for (int k = 0; k < column_taps; ++k) {
        const std::size_t j = static_cast<std::size_t>(shift + k);
        const u16 w =
            column_weights[static_cast<std::size_t>(k) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x)];
        group_weights[((g * pairs + j / 2) * kGroup + i) * 2 + j % 2] = static_cast<std::int16_t>(w);
        sum += w;
      }
      group_bias[g * kGroup + i] = kOne / 2 + kLightBias * sum;
    }
  }




  // Vertical: output row i of the picture covers scan lines [v0, v1). A
  // line's light there is the share of its beam in that span (narrow for
  // black, wide for full; in between a mix by the line's level), which at
  // fewer than three rows per line gives way to the plain share of the
  // line's own height in the span: no structure finer than the rows.
  void make_rows() {
    const i64 h = picture.h;
    // Scan-line strength, Q12: full from 3 rows per line, none below 2.5,
    // where the beam's overtones would alias into slow bands.
    strength = static_cast<int>(std::clamp<i64>((h * kOne / kScanLines - kOne * 5 / 2) * 2, 0, kOne));
    struct Row {
      int lo;
      std::vector<int> narrow, wide;
    };
    std::vector<Row> made;
    row_taps = 0;
    for (int y = y0; y < y1; ++y) {
      const i64 i = y - picture.y;
      const i64 v0 = i * kScanLines * kUnit / h, v1 = (i + 1) * kScanLines * kUnit / h;
      const i64 span = v1 - v0;
      const int lo = std::max(0, static_cast<int>((v0 - kWideBeam - kUnit / 2) >> 16) - 1);
      const int hi = std::min(kScanLines - 1, static_cast<int>((v1 + kWideBeam) >> 16) + 1);
      Row r{lo, std::vector<int>(static_cast<std::size_t>(hi - lo + 1)), {}};
      std::vector<int> box(r.narrow.size());
      r.wide = r.narrow;
      for (int j = lo; j <= hi; ++j) {
        const i64 top = static_cast<i64>(j) * kUnit, bottom = top + kUnit;
        box[static_cast<std::size_t>(j - lo)] =
            static_cast<int>(std::max<i64>(0, std::min(v1, bottom) - std::max(v0, top)) * kOne / span);
      }
      normalise(box.data(), static_cast<int>(box.size()));
      for (int j = lo; j <= hi; ++j) {
        const std::size_t k = static_cast<std::size_t>(j - lo);
        const i64 c = static_cast<i64>(j) * kUnit + kUnit / 2;
        const i64 narrow = strength ? bell_between(v0, v1, c, kNarrowBeam) * kOne / span : 0;
        const i64 wide = strength ? bell_between(v0, v1, c, kWideBeam) * kOne / span : 0;
        r.narrow[k] = static_cast<int>((strength * narrow + (kOne - strength) * box[k]) / kOne);
        r.wide[k] = static_cast<int>((strength * wide + (kOne - strength) * box[k]) / kOne);
      }
      // Trim lines that give nothing.
      std::size_t a = 0, b = r.narrow.size();
      while (a < b && r.narrow[a] == 0 && r.wide[a] == 0) ++a;
      while (b > a && r.narrow[b - 1] == 0 && r.wide[b - 1] == 0) --b;
      r.lo += static_cast<int>(a);
      r.narrow.assign(r.narrow.begin() + static_cast<std::ptrdiff_t>(a), r.narrow.begin() + static_cast<std::ptrdiff_t>(b));
      r.wide.assign(r.wide.begin() + static_cast<std::ptrdiff_t>(a), r.wide.begin() + static_cast<std::ptrdiff_t>(b));
      row_taps = std::max(row_taps, static_cast<int>(r.narrow.size()));
      made.push_back(std::move(r));
    }
    row_taps = std::max(row_taps, 1);
    const std::size_t rows = made.size(), taps = static_cast<std::size_t>(row_taps);
    row_first.assign(rows, 0);
    row_narrow.assign(rows * taps, 0);
    row_spread.assign(rows * taps, 0);
    for (std::size_t r = 0; r < rows; ++r) {
      const Row& m = made[r];
      const int start = std::clamp(m.lo, 0, kScanLines - row_taps);
      row_first[r] = start;
      for (std::size_t k = 0; k < m.narrow.size(); ++k) {
        const std::size_t at = r * taps + static_cast<std::size_t>(m.lo - start) + k;
        row_narrow[at] = m.narrow[k];
        row_spread[at] = m.wide[k] - m.narrow[k];
      }
    }
  }

  // The grille fades out from three columns per pixel to one and a half,
  // where its triads would beat against the pixels. Its gain keeps the
  // average light of each colour.
  void make_grille() {
    const int grille = static_cast<int>(
        std::clamp<i64>((static_cast<i64>(picture.w) * kOne / kWidth - kOne * 3 / 2) * 2 / 3, 0, kOne));
    const i64 other = kOne - static_cast<i64>(grille) * (kOne - kGrilleOther) / kOne;  // Q12
    const i64 gain = 3 * kOne * kOne / (kOne + 2 * other);                             // Q12
    const i64 levels[2] = {gain, gain * other / kOne};
    for (int m = 0; m < 2; ++m)
      for (int i = 0; i <= kQ13Full; ++i)
        encode[static_cast<std::size_t>(m * kTable + i)] =
            from_linear_q13(static_cast<int>(std::min<i64>(i * levels[m] / kOne, kQ13Full)));
    // Triads start at the picture's left edge: column x is stripe
    // (x + stripe0) % 3, which lets its own colour through whole and takes
    // the other table for the other two.
    const int stripe0 = (x0 - picture.x) % 3;
    table_at.assign(static_cast<std::size_t>(columns) * 3, 0);
    for (int x = 0; x < columns; ++x)
      for (int ch = 0; ch < 3; ++ch)
        table_at[static_cast<std::size_t>(ch) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x)] =
            (x + stripe0) % 3 == ch ? 0 : kTable;
  }

  u16* line_light(int line, int channel) {
    return lines.data() + (static_cast<std::size_t>(line) * 3 + static_cast<std::size_t>(channel)) * line_stride;
  }

  // What make_line works in, one per thread.
  struct LineScratch {
    std::vector<std::int16_t> lit;  // three colours, `stride` apart, less kLightBias
    std::size_t stride = 0;
  };
  LineScratch line_scratch() const {
    LineScratch s;
    // Room after the line for taps that reach past it with zero weight.
    s.stride = static_cast<std::size_t>(kWidth + 2 * group_pairs + kGroup);
    s.lit.assign(3 * s.stride, 0);
    return s;
  }

  // One line to linear light, spread over the output columns.
  void make_line(std::span<const u32, kScanlinePixels> in, int line, LineScratch& scratch) {
    const Kernels& k = kernels();
    std::int16_t* lit[3] = {scratch.lit.data(), scratch.lit.data() + scratch.stride,
                            scratch.lit.data() + 2 * scratch.stride};
    const u32* src = in.data() + static_cast<std::size_t>(line) * kWidth;
    for (int c = 0; c < kWidth; ++c) {
      lit[0][c] = static_cast<std::int16_t>(kLinear[(src[c] >> 16) & 255] - kLightBias);
      lit[1][c] = static_cast<std::int16_t>(kLinear[(src[c] >> 8) & 255] - kLightBias);
      lit[2][c] = static_cast<std::int16_t>(kLinear[src[c] & 255] - kLightBias);
    }
    for (int ch = 0; ch < 3; ++ch) {
      const std::int16_t* l = lit[ch];
      u16* out = line_light(line, ch);
      k.spread_groups(l, group_first.data(), group_weights.data(), group_bias.data(), group_pairs, groups, out);
    }
  }

  // Takes the picture whose lines [first, last] may have changed, `changed`
  // telling which did; marks in `dirty` the lines whose light or sharing
  // changed (some past `last` when their sharing did).
  void update(std::span<const u32, kScanlinePixels> in, int first, int last, const std::vector<char>& changed,
              std::vector<char>& dirty, Pool* pool) {
    if (columns <= 0 || y1 <= y0) {
      for (int j = first; j <= last; ++j) dirty[static_cast<std::size_t>(j)] = changed[static_cast<std::size_t>(j)];
      return;
    }
    // Lines equal to the one above share its light (the 200 rows are drawn
    // twice each), which also lets rows that mix them be copies.
    std::vector<int> fresh;
    for (int j = std::max(first, 0); j < kScanLines; ++j) {
      const std::size_t at = static_cast<std::size_t>(j);
      // Whether a line equals the one above changes only with one of them.
      const bool touched = j > 0 && j <= last + 1 && (changed[at - 1] || (j <= last && changed[at]));
      if (touched)
        same_as_above[at] = std::memcmp(in.data() + at * kWidth, in.data() + (at - 1) * kWidth,
                                        kWidth * sizeof(u32)) == 0;
      const bool same = same_as_above[at] != 0;
      const int now = same ? alias[at - 1] : j;
      if (j > last && now == alias[at]) break;
      const bool moved = now != alias[at];
      const bool new_light = j <= last && changed[at];
      if (now == j && (new_light || moved)) fresh.push_back(j);
      if (new_light || moved) dirty[at] = 1;
      alias[at] = now;
    }
    const bool share = pool && fresh.size() > 16;
    const unsigned parts = share ? pool->parts() : 1;
    auto job = [&](unsigned part) {
      const auto [a, b] = band(0, static_cast<int>(fresh.size()), part, parts);
      if (a == b) return;
      LineScratch scratch = line_scratch();
      for (int i = a; i < b; ++i) make_line(in, fresh[static_cast<std::size_t>(i)], scratch);
    };
    if (share) pool->run(job);
    else job(0);
  }

  // The lines mixed into a row, equal lines merged: shared light plus its
  // weights.
  struct Mixture {
    std::vector<int> line, narrow, spread;
    bool operator==(const Mixture&) const = default;
  };

  void mixture_of(int y, Mixture& m) const {
    const std::size_t r = static_cast<std::size_t>(y - y0), taps = static_cast<std::size_t>(row_taps);
    m.line.clear();
    m.narrow.clear();
    m.spread.clear();
    for (std::size_t k = 0; k < taps; ++k) {
      const int nw = row_narrow[r * taps + k], sp = row_spread[r * taps + k];
      if (nw == 0 && sp == 0) continue;
      const int line = alias[static_cast<std::size_t>(row_first[r]) + k];
      if (!m.line.empty() && m.line.back() == line) {
        m.narrow.back() += nw;
        m.spread.back() += sp;
        continue;
      }
      m.line.push_back(line);
      m.narrow.push_back(nw);
      m.spread.push_back(sp);
    }
  }

  // The light of one row for one colour, before the grille.
  void row_light(const Mixture& m, int ch, i32* v) const {
    // Light (Q15) times weights (Q12), rounded to the tables' Q13.
    if (m.line.empty()) std::fill_n(v, columns, i32{1} << 13);
    const Kernels& k = kernels();
    for (std::size_t t = 0; t < m.line.size(); ++t) {
      const u16* l = lines.data() + (static_cast<std::size_t>(m.line[t]) * 3 + static_cast<std::size_t>(ch)) * line_stride;
      k.light(l, m.narrow[t], m.spread[t], columns, v, t == 0);
    }
  }

  void draw_row(const Mixture& m, u32* out, std::vector<i32>& scratch) const {
    scratch.resize(static_cast<std::size_t>(columns) * 3);
    for (int ch = 0; ch < 3; ++ch)
      row_light(m, ch, scratch.data() + static_cast<std::size_t>(ch) * static_cast<std::size_t>(columns));
    encode_row(scratch.data(), out);
  }

  // Linear light (Q13 before the grille) to pixels, through the table of
  // each column's stripe.
  void encode_row(const i32* light, u32* out) const {
    kernels().encode(light, table_at.data(), encode.data(), columns, out);
  }

  void draw(u32* out, std::ptrdiff_t stride, int from, int to, bool fill_bars) const {
    Mixture previous, current;
    std::vector<i32> scratch;
    bool have_previous = false;
    const u32* previous_row = nullptr;
    for (int y = from; y < to; ++y) {
      u32* o = out + y * stride;
      if (y < y0 || y >= y1 || columns <= 0) {
        std::fill_n(o, width, 0u);
        have_previous = false;
        continue;
      }
      if (fill_bars) {
        std::fill_n(o, x0, 0u);
        std::fill(o + x1, o + width, 0u);
      }
      mixture_of(y, current);
      if (have_previous && current == previous) std::copy_n(previous_row, columns, o + x0);
      else draw_row(current, o + x0, scratch);
      std::swap(previous, current);
      have_previous = true;
      previous_row = o + x0;
    }
  }

  // Output rows that show any of lines [first, last].
  std::pair<int, int> rows_showing(int first, int last) const {
    int lo = -1, hi = -1;
    for (int y = y0; y < y1; ++y) {
      const std::size_t r = static_cast<std::size_t>(y - y0);
      const int a = row_first[r], b = a + row_taps - 1;
      if (b < first || a > last) continue;
      if (lo < 0) lo = y;
      hi = y + 1;
    }
    return lo < 0 ? std::pair{0, 0} : std::pair{lo, hi};
  }

  int width, height;
  PictureRect picture;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0, columns = 0;
  int strength = 0;
  int column_taps = 0;
  std::vector<int> column_first;
  std::vector<u16> column_weights;
  // The same in groups (make_groups).
  int groups = 0, group_taps = 0, group_pairs = 0;
  std::vector<int> group_first;
  std::vector<std::int16_t> group_weights;  // see spread_groups
  std::vector<i32> group_bias;
  int row_taps = 0;
  std::vector<int> row_first, row_narrow, row_spread;
  // Light to 8 bits: a colour's own stripe from 0, the others from kTable.
  static constexpr int kTable = kQ13Full + 1;
  std::array<u8, 2 * kTable> encode{};
  std::vector<i32> table_at;  // per colour and column (kept as the light is)
  std::vector<u16> lines;  // linear light per line, colour, output column
  std::size_t line_stride = 0;
  std::vector<int> alias;  // the line whose light each line shares
  std::vector<char> same_as_above;  // of the last picture given
};

// ---- The renderer ----

LookRenderer::LookRenderer(Look look, int width, int height, PictureRect picture, unsigned threads)
    : look_(look), layout_(width, height, picture) {
  if (look == Look::Smooth) smooth_ = std::make_unique<Smooth>(layout_.width(), layout_.height(), picture);
  if (look == Look::Crt) crt_ = std::make_unique<Crt>(layout_.width(), layout_.height(), picture);
  if (threads == 0) {
    // Below a million pixels a frame is quick enough on one thread, and
    // waking others would cost more than it saves.
    const i64 pixels = static_cast<i64>(layout_.width()) * layout_.height();
    threads = look == Look::Sharp || pixels < 1'000'000 ? 1 : std::clamp(usable_cores(), 1u, 4u);
  }
  if (threads > 1) pool_ = std::make_unique<Pool>(threads);
}

LookRenderer::~LookRenderer() = default;

std::pair<int, int> LookRenderer::update(std::span<const u32, kScanlinePixels> in, int first_line, int last_line) {
  changed_rows_.clear();
  first_line = std::max(first_line, 0);
  last_line = std::min(last_line, kScanLines - 1);
  if (last_line < first_line) return {0, 0};
  // Which of the lines said to have changed did, against the last picture.
  std::vector<char> changed(kScanLines, 0), dirty(kScanLines, 0);
  for (int j = first_line; j <= last_line; ++j) {
    const std::size_t at = static_cast<std::size_t>(j) * kWidth;
    if (last_ && std::memcmp(in.data() + at, last_->data() + at, kWidth * sizeof(u32)) == 0) continue;
    changed[static_cast<std::size_t>(j)] = 1;
  }
  if (!last_) last_ = std::make_unique<ScanlineImage>();
  std::copy(in.begin() + static_cast<std::ptrdiff_t>(first_line) * kWidth,
            in.begin() + static_cast<std::ptrdiff_t>(last_line + 1) * kWidth,
            last_->begin() + static_cast<std::ptrdiff_t>(first_line) * kWidth);
  if (crt_) crt_->update(in, first_line, last_line, changed, dirty, pool_.get());
  else dirty = changed;
  // Each run of changed lines to the rows showing it; runs whose rows meet
  // are merged.
  for (int j = 0; j < kScanLines;) {
    if (!dirty[static_cast<std::size_t>(j)]) {
      ++j;
      continue;
    }
    int end = j;
    while (end + 1 < kScanLines && dirty[static_cast<std::size_t>(end + 1)]) ++end;
    const auto rows = crt_ ? crt_->rows_showing(j, end) : smooth_ ? smooth_->rows_showing(j, end)
                                                                  : layout_.rows_showing(j, end);
    if (rows.first < rows.second) {
      if (!changed_rows_.empty() && rows.first <= changed_rows_.back().second)
        changed_rows_.back().second = std::max(changed_rows_.back().second, rows.second);
      else
        changed_rows_.push_back(rows);
    }
    j = end + 1;
  }
  if (changed_rows_.empty()) return {0, 0};
  return {changed_rows_.front().first, changed_rows_.back().second};
}

void LookRenderer::draw_rows(std::span<const u32, kScanlinePixels> in, u32* out, std::ptrdiff_t stride, int y0,
                             int y1) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height());
  if (y0 >= y1) return;
  if (!smooth_ && !crt_) {
    layout_.scale_rows(in, out, stride, u32{0}, y0, y1);
    return;
  }
  const bool share = pool_ && y1 - y0 >= 64;
  const unsigned parts = share ? pool_->parts() : 1;
  auto job = [&](unsigned part) {
    const auto [a, b] = band(y0, y1, part, parts);
    if (smooth_) smooth_->draw(in, out, stride, a, b);
    else crt_->draw(out, stride, a, b, true);
  };
  if (share) pool_->run(job);
  else job(0);
}

void draw_look(Look look, std::span<const u32, kScanlinePixels> scanlines, int w, int h, std::vector<u32>& out) {
  out.assign(static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0)), 0u);
  if (w <= 0 || h <= 0) return;
  LookRenderer renderer(look, w, h, PictureRect{0, 0, w, h});
  renderer.draw(scanlines, out.data(), w);
}

bool set_look_simd(bool on) {
  current_kernels.store(&chosen_kernels(on));
  return on && simd_kernels();
}

}  // namespace ag
