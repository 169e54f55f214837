// The heat filter: every cell of a run becomes the mean of its four
// neighbours, computed in place in rising offset order, so each new value
// feeds the cells after it (right and below) within the same call.
//
// The page is one line of 65536 bytes with rows 320 apart and every offset
// wrapping. A run is cut into stretches within which the cells, their upper
// row and their lower row each lie contiguously in the array: offsets
// 0..319 (the upper row wraps to the end of the page), 320..65215 (nothing
// wraps) and 65216..65534 (the lower row wraps to the start). Offset 65535,
// whose right neighbour is offset 0, goes alone. Every stretch computes
// exactly the serial in-place result.
//
// Why a stretch can go wide at all: within any run of consecutive cells
// shorter than a row, the right, upper and lower neighbours are fixed
// before the first of them is computed (the upper row is finished, the
// right and lower ones are not yet reached), so their sums t can be taken
// together. What stays serial is the
// left-neighbour chain v := (v + t) / 4, and nested quarterings with the
// fractions dropped compose exactly: ((v + a) / 4 + b) / 4 = (v + a + 4b) / 16
// for whole numbers. So a cell follows from the cell eight before it in one
// add and one shift, v(j) = (v(j - 8) + W(j)) / 65536 with
// W(j) = t(j - 7) + 4 t(j - 6) + ... + 4^7 t(j), and eight cells go at once.
//
// The AVX-512 loop goes further. Four quarterings take a value v (0..255)
// to floor((v + W4) / 256) with W4 = t(j - 3) + 4 t(j - 2) + 16 t(j - 1) +
// 64 t(j) < 65536, which is q or q + 1: q = W4 / 256 and one more exactly
// when v > 255 - W4 % 256. Such a step function of a byte, a pair (q, thr)
// of bytes meaning v -> q + (v > thr), composes into another one: g after f
// is (q_g + (q_f > thr_g), q_f == thr_g ? thr_f : 255) (with thr 255 meaning
// never one more). So each cell's function from the cell four before it is
// made for 64 cells at once, the functions are composed in four doubling
// steps into each cell's function from the cell 64 before it, and then all
// 64 cells follow from the previous 64 in one compare and one subtraction.
#include <algorithm>
#include <cstddef>

#include "effects/diffuse_kernels.h"
#include "effects/effects.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define AG_DIFFUSE_AVX2 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define AG_DIFFUSE_SIMD128 1
#endif

namespace ag {

namespace {

constexpr unsigned kRow = 320;
constexpr u8 kHot = 200;
constexpr unsigned kPage = 65536;
constexpr unsigned kLast = kPage - 1;
// Stretch boundaries: below kUpperWraps the upper row wraps to the end of the
// page; from kLowerWraps on the lower row wraps to the start.
constexpr unsigned kUpperWraps = kRow;
constexpr unsigned kLowerWraps = kPage - kRow;

void lay_hot_row(Page& target, u16 start) {
  for (unsigned i = 0; i < kRow; ++i) target[static_cast<u16>(start + i)] = kHot;
}

// One cell with every neighbour offset wrapped.
void cell_wrapped(Page& target, u16 p) {
  const unsigned sum = target[static_cast<u16>(p - 1)] + target[static_cast<u16>(p + 1)] +
                       target[static_cast<u16>(p - kRow)] + target[static_cast<u16>(p + kRow)];
  target[p] = static_cast<u8>(sum >> 2);
}

// A stretch: n cells from `cell`, whose right neighbours are cell[1..n],
// upper neighbours up[0..n) and lower neighbours down[0..n), all inside the
// page; `left` is the value left of the first cell.
struct Stretch {
  u8* cell;
  const u8* up;
  const u8* down;
  unsigned n;
  unsigned left;
};

// Serial, four cells per step of the chain: the fourth cell follows from v
// in one add and one shift, the three before it from the same v. Stretches
// longer than a row are cut into rows, since the sums of a row are taken
// before any of its cells is stored.
unsigned run_scalar(const Stretch& s) {
  u8* cell = s.cell;
  const u8* up = s.up;
  const u8* down = s.down;
  unsigned n = s.n;
  unsigned left = s.left;
  alignas(32) u16 partial[kRow];
  while (n > 0) {
    const unsigned len = std::min(n, kRow);
    const u8* right = cell + 1;
    for (unsigned i = 0; i < len; ++i) partial[i] = static_cast<u16>(right[i] + up[i] + down[i]);
    unsigned i = 0;
    for (; i + 4 <= len; i += 4) {
      const unsigned p1 = partial[i];
      const unsigned p2 = p1 + (unsigned{partial[i + 1]} << 2);
      const unsigned p3 = p2 + (unsigned{partial[i + 2]} << 4);
      const unsigned p4 = p3 + (unsigned{partial[i + 3]} << 6);
      cell[i] = static_cast<u8>((left + p1) >> 2);
      cell[i + 1] = static_cast<u8>((left + p2) >> 4);
      cell[i + 2] = static_cast<u8>((left + p3) >> 6);
      left = (left + p4) >> 8;
      cell[i + 3] = static_cast<u8>(left);
    }
    for (; i < len; ++i) {
      left = (left + partial[i]) >> 2;
      cell[i] = static_cast<u8>(left);
    }
    cell += len;
    up += len;
    down += len;
    n -= len;
  }
  return left;
}

#if defined(AG_DIFFUSE_AVX2) || defined(AG_DIFFUSE_SIMD128)
// The first N cells one by one, before a wide loop that needs their values
// and their sums t (taken while their right neighbours still held their
// old values); returns the last value.
template <unsigned N>
unsigned lead_in(const Stretch& s, unsigned (&t)[N]) {
  unsigned left = s.left;
  for (unsigned i = 0; i < N; ++i) {
    t[i] = s.cell[i + 1] + s.up[i] + s.down[i];
    left = (left + t[i]) >> 2;
    s.cell[i] = static_cast<u8>(left);
  }
  return left;
}

// The cells from `from` on, fewer than a wide step's worth, one by one
// after the wide loop; returns the last value.
unsigned finish_serially(const Stretch& s, unsigned from) {
  unsigned left = s.cell[from - 1];
  for (unsigned i = from; i < s.n; ++i) {
    left = (left + s.cell[i + 1] + s.up[i] + s.down[i]) >> 2;
    s.cell[i] = static_cast<u8>(left);
  }
  return left;
}
#endif

#ifdef AG_DIFFUSE_AVX2

// Eight cells computed one by one before the wide loop, so that it starts
// with the history it needs: the sums t and the values of the eight cells
// before its first one.
constexpr unsigned kLead = 8;
constexpr unsigned kChunk = 16;

// Whether the 16 cells from `cell` have no heat right of, above or below them.
__attribute__((target("avx2"))) inline bool cold16(const u8* cell, const u8* up, const u8* down) {
  const __m128i heat = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + 1)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(up))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(down)));
  return _mm_testz_si128(heat, heat);
}

// Sixteen cells per step. The weighted window W is built by doubling in
// 16-bit lanes, W2(j) = t(j-1) + 4 t(j) and W4(j) = W2(j-2) + 16 W2(j), which
// stay below 65536 (t <= 765, so W4 <= 65025), and finished in 32-bit lanes,
// W(j) = W4(j-4) + 256 W4(j) < 2^24. The chain runs on the even and the odd
// cells apart, four cells per 128-bit half: the upper half follows from the
// lower, the lower from the previous step's upper half.
__attribute__((target("avx2"))) unsigned run_avx2(const Stretch& s) {
  u8* cell = s.cell;
  const u8* up = s.up;
  const u8* down = s.down;
  unsigned left = s.left;

  // The lead-in, serially, keeping its sums in the upper half of a vector's
  // worth of history (lanes 8..15 stand for the eight cells before the
  // first wide step).
  alignas(32) u16 t_hist[kChunk] = {};
  alignas(32) u16 w2_hist[kChunk] = {};
  alignas(32) u16 w4_hist[kChunk] = {};
  for (unsigned i = 0; i < kLead; ++i) {
    const unsigned t = cell[i + 1] + up[i] + down[i];
    t_hist[kLead + i] = static_cast<u16>(t);
    left = (left + t) >> 2;
    cell[i] = static_cast<u8>(left);
  }
  // Only the lanes the first step reads need to be right: W2 of the last
  // two lead-in cells and W4 of the last four.
  for (unsigned k = 1; k < kChunk; ++k) w2_hist[k] = static_cast<u16>(t_hist[k - 1] + 4 * t_hist[k]);
  for (unsigned k = 2; k < kChunk; ++k) w4_hist[k] = static_cast<u16>(w2_hist[k - 2] + 16 * w2_hist[k]);

  __m256i t_prev = _mm256_load_si256(reinterpret_cast<const __m256i*>(t_hist));
  __m256i w2_prev = _mm256_load_si256(reinterpret_cast<const __m256i*>(w2_hist));
  __m256i w4_prev = _mm256_load_si256(reinterpret_cast<const __m256i*>(w4_hist));
  // The eight lead-in cells as the previous step's upper half: even cells
  // (0, 2, 4, 6) and odd cells (1, 3, 5, 7), one per 32-bit lane.
  const __m128i lead = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cell)));
  __m128i e_prev = _mm_and_si128(lead, _mm_set1_epi32(0xFFFF));
  __m128i o_prev = _mm_srli_epi32(lead, 16);

  // Lanes 8..15 of t_prev: the sums of the eight cells before the step.
  const __m256i upper_half = _mm256_set_epi64x(-1, -1, 0, 0);
  unsigned i = kLead;
  while (i + kChunk <= s.n) {
    // Cold cells: a cell's value is (v(j - 8) + W(j)) / 65536 with v below
    // 256, so it is 0 wherever the sums t(j - 7) .. t(j) are, and with no
    // heat right of, above or below the step's cells and none in the sums
    // of the eight cells before them, the step stores zeros and leaves all
    // the history that the next step reads at zero. Runs of such steps go
    // through a loop of their own.
    if (cold16(cell + i, up + i, down + i) && _mm256_testz_si256(t_prev, upper_half)) {
      do {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i), _mm_setzero_si128());
        i += kChunk;
      } while (i + kChunk <= s.n && cold16(cell + i, up + i, down + i));
      t_prev = w2_prev = w4_prev = _mm256_setzero_si256();
      e_prev = o_prev = _mm_setzero_si128();
      continue;
    }
    const __m256i r = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + i + 1)));
    const __m256i u = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(up + i)));
    const __m256i d = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(down + i)));
    const __m256i t = _mm256_add_epi16(_mm256_add_epi16(r, u), d);
    // alignr over [prev.hi, cur.lo] and [cur.lo, cur.hi] shifts the lanes by
    // whole elements across the 128-bit halves, carrying in the history.
    const __m256i t_shift1 = _mm256_alignr_epi8(t, _mm256_permute2x128_si256(t_prev, t, 0x21), 14);
    const __m256i w2 = _mm256_add_epi16(t_shift1, _mm256_mullo_epi16(t, _mm256_set1_epi16(4)));
    const __m256i w2_shift2 = _mm256_alignr_epi8(w2, _mm256_permute2x128_si256(w2_prev, w2, 0x21), 12);
    const __m256i w4 = _mm256_add_epi16(w2_shift2, _mm256_mullo_epi16(w2, _mm256_set1_epi16(16)));
    const __m256i w4_shift4 = _mm256_alignr_epi8(w4, _mm256_permute2x128_si256(w4_prev, w4, 0x21), 8);

    // As 32-bit lanes, lane k holds cells 2k and 2k + 1: the even cells are
    // the low halves, the odd cells the high halves, so no lanes move.
    // 256 W4 of an even cell is (lane << 8) with the odd cell's bits masked
    // off, and of an odd cell (lane >> 8), masked the same way.
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i mid16 = _mm256_set1_epi32(0xFFFF00);
    const __m256i w_even = _mm256_add_epi32(_mm256_and_si256(w4_shift4, low16),
                                            _mm256_and_si256(_mm256_slli_epi32(w4, 8), mid16));
    const __m256i w_odd = _mm256_add_epi32(_mm256_srli_epi32(w4_shift4, 16),
                                           _mm256_and_si256(_mm256_srli_epi32(w4, 8), mid16));
    // Eight cells back is four lanes back: the lower 128-bit half follows
    // from the previous step's upper half, the upper half from the lower.
    // A sum's bits 16..23 are the cell's new value.
    const __m128i e_lo_sum = _mm_add_epi32(e_prev, _mm256_castsi256_si128(w_even));
    const __m128i o_lo_sum = _mm_add_epi32(o_prev, _mm256_castsi256_si128(w_odd));
    const __m128i e_lo = _mm_srli_epi32(e_lo_sum, 16);
    const __m128i o_lo = _mm_srli_epi32(o_lo_sum, 16);
    const __m128i e_hi_sum = _mm_add_epi32(e_lo, _mm256_extracti128_si256(w_even, 1));
    const __m128i o_hi_sum = _mm_add_epi32(o_lo, _mm256_extracti128_si256(w_odd, 1));
    const __m128i e_hi = _mm_srli_epi32(e_hi_sum, 16);
    const __m128i o_hi = _mm_srli_epi32(o_hi_sum, 16);

    // Values are 0..255: even and odd cells side by side as 16-bit lanes in
    // cell order (an odd cell's value already sits in the upper half of its
    // sum), then packed to bytes.
    const __m128i high16 = _mm_set1_epi32(static_cast<int>(0xFFFF0000u));
    const __m128i cells_lo = _mm_or_si128(e_lo, _mm_and_si128(o_lo_sum, high16));
    const __m128i cells_hi = _mm_or_si128(e_hi, _mm_and_si128(o_hi_sum, high16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i), _mm_packus_epi16(cells_lo, cells_hi));

    t_prev = t;
    w2_prev = w2;
    w4_prev = w4;
    e_prev = e_hi;
    o_prev = o_hi;
    i += kChunk;
  }
  return finish_serially(s, i);
}

bool have_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

bool have_avx512() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return yes;
}

// Four cells one by one before the wide loop: the first step needs the
// values of the four cells before it and their sums t (taken while their
// right neighbours still held their old values).
constexpr unsigned kLead4 = 4;
constexpr unsigned kStep64 = 64;

// GCC's own headers fill the unused lanes of some AVX-512 intrinsics with a
// self-initialised "undefined" vector, which its uninitialised-use warning
// reports at every call.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw"))) unsigned run_avx512(const Stretch& s) {
  u8* cell = s.cell;
  const u8* up = s.up;
  const u8* down = s.down;
  const unsigned n = s.n;
  unsigned t[kLead4];
  lead_in(s, t);

  // Pair sums p(j) = t(j) + 4 t(j + 1), as 16-bit lanes: word k of `pairs_even`
  // is p(b - 1 + 2k), of `pairs_odd` p(b + 2k). Only the last word of the
  // previous step's is read: p(b - 3) and p(b - 2).
  __m512i pairs_even_prev = _mm512_set1_epi16(static_cast<short>(t[1] + 4 * t[2]));
  __m512i pairs_odd_prev = _mm512_set1_epi16(static_cast<short>(t[2] + 4 * t[3]));
  // The functions and values of the 64 cells before the step. Before the
  // first step every function is constant, and those of the lead-in cells
  // give the lead-in values, so every composition that reaches back past
  // the lead-in comes out as the true function from there.
  alignas(64) u8 lead[kStep64] = {};
  for (unsigned r = 0; r < kLead4; ++r) lead[kStep64 - kLead4 + r] = cell[r];
  __m512i v_prev = _mm512_load_si512(lead);
  __m512i q1 = v_prev, q2 = v_prev, q4 = v_prev, q8 = v_prev;  // q of each doubling step's input
  const __m512i all_ones = _mm512_set1_epi8(-1);
  __m512i thr1 = all_ones, thr2 = all_ones, thr4 = all_ones, thr8 = all_ones;

  const __m512i weights = _mm512_set1_epi16(0x0401);  // bytes 1, 4: x(j) + 4 x(j + 1)
  const __m512i low8 = _mm512_set1_epi16(0x00FF);
  const __m512i high8 = _mm512_set1_epi16(static_cast<short>(0xFF00));
  // Word k of the result is word k - 1 of the first source, word 0 the
  // second source's word 31.
  alignas(64) static constexpr u16 kBackOneWord[32] = {63, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                       10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                                       21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
  const __m512i back_one_word = _mm512_load_si512(kBackOneWord);

  const __m512i zero = _mm512_setzero_si512();
  const __m512i three = _mm512_set1_epi8(3);

  unsigned b = kLead4;
  for (; b + kStep64 <= n; b += kStep64) {
    // Cold cells (about half of them in the show): with no heat right of,
    // above or below any of the step's cells and the cell before it below
    // 4, each new value is 0, and so are the sums and the functions of the
    // step's last cells, which are all that the next step reads.
    const __m512i heat = _mm512_or_si512(_mm512_or_si512(_mm512_loadu_si512(cell + b + 1), _mm512_loadu_si512(up + b)),
                                         _mm512_loadu_si512(down + b));
    if (_mm512_test_epi8_mask(heat, heat) == 0 && (_mm512_cmpgt_epu8_mask(v_prev, three) >> 63) == 0) {
      _mm512_storeu_si512(cell + b, zero);
      pairs_even_prev = pairs_odd_prev = zero;
      q1 = q2 = q4 = q8 = v_prev = zero;
      thr1 = thr2 = thr4 = thr8 = all_ones;
      continue;
    }
    const __m512i pairs_even = _mm512_add_epi16(
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_loadu_si512(cell + b), weights),
                         _mm512_maddubs_epi16(_mm512_loadu_si512(up + b - 1), weights)),
        _mm512_maddubs_epi16(_mm512_loadu_si512(down + b - 1), weights));
    const __m512i pairs_odd = _mm512_add_epi16(
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_loadu_si512(cell + b + 1), weights),
                         _mm512_maddubs_epi16(_mm512_loadu_si512(up + b), weights)),
        _mm512_maddubs_epi16(_mm512_loadu_si512(down + b), weights));
    // W4 of cell j is p(j - 3) + 16 p(j - 1): for the even cells b + 2k from
    // pairs_even one word back, for the odd cells from pairs_odd.
    const __m512i w4_even = _mm512_add_epi16(_mm512_permutex2var_epi16(pairs_even, back_one_word, pairs_even_prev),
                                             _mm512_slli_epi16(pairs_even, 4));
    const __m512i w4_odd = _mm512_add_epi16(_mm512_permutex2var_epi16(pairs_odd, back_one_word, pairs_odd_prev),
                                            _mm512_slli_epi16(pairs_odd, 4));
    pairs_even_prev = pairs_even;
    pairs_odd_prev = pairs_odd;
    // Bytes in cell order: q = W4 / 256, thr = 255 - W4 % 256.
    __m512i q = _mm512_or_si512(_mm512_srli_epi16(w4_even, 8), _mm512_and_si512(w4_odd, high8));
    __m512i thr =
        _mm512_andnot_si512(_mm512_or_si512(_mm512_and_si512(w4_even, low8), _mm512_slli_epi16(w4_odd, 8)), all_ones);
    // Doubling: each cell's function after that of the cell 4, 8, 16, 32
    // cells before it (N dwords back, from the previous step where that
    // falls before this one).
#define AG_COMPOSE(N)                                                         \
  {                                                                           \
    const __m512i q_before = _mm512_alignr_epi32(q, q##N, 16 - (N));          \
    const __m512i thr_before = _mm512_alignr_epi32(thr, thr##N, 16 - (N));    \
    q##N = q;                                                                 \
    thr##N = thr;                                                             \
    const __mmask64 more = _mm512_cmpgt_epu8_mask(q_before, thr);             \
    const __mmask64 edge = _mm512_cmpeq_epi8_mask(q_before, thr);             \
    q = _mm512_mask_sub_epi8(q, more, q, all_ones);                           \
    thr = _mm512_mask_mov_epi8(all_ones, edge, thr_before);                   \
  }
    AG_COMPOSE(1)
    AG_COMPOSE(2)
    AG_COMPOSE(4)
    AG_COMPOSE(8)
#undef AG_COMPOSE
    const __m512i v = _mm512_mask_sub_epi8(q, _mm512_cmpgt_epu8_mask(v_prev, thr), q, all_ones);
    _mm512_storeu_si512(cell + b, v);
    v_prev = v;
  }
  return finish_serially(s, b);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

#ifdef AG_DIFFUSE_SIMD128

// The AVX-512 loop's scheme with 128-bit vectors: sixteen cells per step,
// each cell's step function from the cell four before it, composed twice
// (8, then 16 cells back), and the step's cells from the previous step's in
// one comparison. The sums are taken in 16-bit lanes with each lane holding
// an even and an odd cell (a pair of bytes, as the page holds them), so that
// the functions come out as bytes in cell order with no lanes moved and
// only seven shuffles a step. A step function is a pair of bytes (q, thr)
// meaning v -> q + (v > thr), thr 255 meaning never more.
//
// The bytes are kept as 127 - x, signed (x ^ 0x7F): the order reverses, so
// v > thr is one signed compare (thr < v), one more is one less (adding the
// compare's -1), and "never" (255) is -128, the least byte, so that the
// composed thr (thr_f where q_f == thr_g, else never) is a minimum with the
// equality mask's bytes turned into 127 or -128. WebAssembly's unsigned
// byte compares take several instructions each on x86.
constexpr unsigned kStep16 = 16;
// Four cells one by one before the wide loop, as for AVX-512.
constexpr unsigned kLead16 = 4;

// g after f: (q_g + (q_f > thr_g), q_f == thr_g ? thr_f : never), f being
// the function of the cell N before (from the previous step's functions,
// `q_prev` and `thr_prev`, where that falls before this step); the step's
// functions before composing are kept there for the next step.
template <int N>
void compose_back(v128_t& q, v128_t& thr, v128_t& q_prev, v128_t& thr_prev, v128_t never) {
  const v128_t q_before = wasm_i8x16_shuffle(q_prev, q, 16 - N, 17 - N, 18 - N, 19 - N, 20 - N, 21 - N, 22 - N,
                                             23 - N, 24 - N, 25 - N, 26 - N, 27 - N, 28 - N, 29 - N, 30 - N, 31 - N);
  const v128_t thr_before = wasm_i8x16_shuffle(thr_prev, thr, 16 - N, 17 - N, 18 - N, 19 - N, 20 - N, 21 - N, 22 - N,
                                               23 - N, 24 - N, 25 - N, 26 - N, 27 - N, 28 - N, 29 - N, 30 - N, 31 - N);
  q_prev = q;
  thr_prev = thr;
  const v128_t edge = wasm_i8x16_eq(q_before, thr);
  q = wasm_i8x16_add(q, wasm_i8x16_lt(q_before, thr));
  thr = wasm_i8x16_min(thr_before, wasm_v128_xor(edge, never));
}

unsigned run_simd128(const Stretch& s) {
  u8* cell = s.cell;
  const u8* up = s.up;
  const u8* down = s.down;
  const unsigned n = s.n;
  unsigned t[kLead16];
  lead_in(s, t);
  // Pair sums P(j) = t(j) + 4 t(j + 1). For the step of cells b .. b + 15,
  // word k of `odd_t` is t(b + 2k + 1), of `a` P(b + 2k - 1), of `pe`
  // P(b + 2k); only the last word of the previous step's is read: t(b - 1),
  // P(b - 3) and P(b - 2).
  v128_t odd_t_prev = wasm_i16x8_splat(static_cast<i16>(t[3]));
  v128_t a_prev = wasm_i16x8_splat(static_cast<i16>(t[1] + 4 * t[2]));
  v128_t pe_prev = wasm_i16x8_splat(static_cast<i16>(t[2] + 4 * t[3]));
  const v128_t flip = wasm_i8x16_const_splat(0x7F);  // x <-> 127 - x
  const v128_t never = wasm_i8x16_const_splat(-128);
  // The functions and values of the 16 cells before the step: constant
  // ones giving the lead-in values (so every composition that reaches back
  // past the lead-in is the true function from there), zero before them.
  alignas(16) u8 lead[kStep16] = {};
  for (unsigned r = 0; r < kLead16; ++r) lead[kStep16 - kLead16 + r] = cell[r];
  v128_t v_prev = wasm_v128_xor(wasm_v128_load(lead), flip);
  v128_t q4_prev = v_prev, q8_prev = v_prev;
  v128_t thr4_prev = never, thr8_prev = never;
  const v128_t low8 = wasm_i16x8_const_splat(0x00FF);
  const v128_t high8 = wasm_i16x8_const_splat(static_cast<i16>(0xFF00));

  const v128_t zero = wasm_i8x16_const_splat(0);

  unsigned b = kLead16;
  while (b + kStep16 <= n) {
    const v128_t r = wasm_v128_load(cell + b + 1);
    const v128_t u = wasm_v128_load(up + b);
    const v128_t d = wasm_v128_load(down + b);
    // Cold cells (about half of them in the show): with no heat right of,
    // above or below any of the step's cells and the cell before it below
    // 4, each new value is 0, and so are the sums and the functions of the
    // step's last cells, which are all that the next step reads. The cold
    // steps after the first go through a loop of their own that carries
    // nothing: in the step loop, which carries more vectors than there are
    // registers, the browser's compiler moves all of them at every step.
    if (!wasm_v128_any_true(wasm_v128_or(wasm_v128_or(r, u), d)) && wasm_i8x16_extract_lane(v_prev, 15) >= 127 - 3) {
      wasm_v128_store(cell + b, zero);
      b += kStep16;
      while (b + kStep16 <= n && !wasm_v128_any_true(wasm_v128_or(
          wasm_v128_or(wasm_v128_load(cell + b + 1), wasm_v128_load(up + b)), wasm_v128_load(down + b)))) {
        wasm_v128_store(cell + b, zero);
        b += kStep16;
      }
      odd_t_prev = a_prev = pe_prev = zero;
      q4_prev = q8_prev = v_prev = flip;
      thr4_prev = thr8_prev = never;
      continue;
    }
    // Odd cells' sums from the high bytes; the even cells' are what is
    // left of the three words' sum (exact: it is below 65536).
    const v128_t odd_t =
        wasm_i16x8_add(wasm_i16x8_add(wasm_u16x8_shr(r, 8), wasm_u16x8_shr(u, 8)), wasm_u16x8_shr(d, 8));
    const v128_t even_t = wasm_i16x8_sub(wasm_i16x8_add(wasm_i16x8_add(r, u), d), wasm_i16x8_shl(odd_t, 8));
    const v128_t pe = wasm_i16x8_add(even_t, wasm_i16x8_shl(odd_t, 2));
    const v128_t a = wasm_i16x8_add(wasm_i16x8_shuffle(odd_t_prev, odd_t, 7, 8, 9, 10, 11, 12, 13, 14),
                                    wasm_i16x8_shl(even_t, 2));
    // W4(j) = P(j - 3) + 16 P(j - 1), below 65536: of the even cells from
    // `a`, of the odd cells from `pe`, each with the word before.
    const v128_t w4_even =
        wasm_i16x8_add(wasm_i16x8_shuffle(a_prev, a, 7, 8, 9, 10, 11, 12, 13, 14), wasm_i16x8_shl(a, 4));
    const v128_t w4_odd =
        wasm_i16x8_add(wasm_i16x8_shuffle(pe_prev, pe, 7, 8, 9, 10, 11, 12, 13, 14), wasm_i16x8_shl(pe, 4));
    odd_t_prev = odd_t;
    a_prev = a;
    pe_prev = pe;
    // Bytes in cell order: q = W4 / 256 and thr = 255 - W4 % 256, kept as
    // 127 - q and W4 % 256 - 128.
    v128_t q = wasm_v128_xor(wasm_v128_or(wasm_u16x8_shr(w4_even, 8), wasm_v128_and(w4_odd, high8)), flip);
    v128_t thr = wasm_v128_xor(wasm_v128_or(wasm_v128_and(w4_even, low8), wasm_i16x8_shl(w4_odd, 8)), never);
    compose_back<4>(q, thr, q4_prev, thr4_prev, never);
    compose_back<8>(q, thr, q8_prev, thr8_prev, never);
    const v128_t v = wasm_i8x16_add(q, wasm_i8x16_lt(v_prev, thr));
    wasm_v128_store(cell + b, wasm_v128_xor(v, flip));
    v_prev = v;
    b += kStep16;
  }
  return finish_serially(s, b);
}

#endif

unsigned run_stretch(const Stretch& s, DiffuseKernel kernel) {
#ifdef AG_DIFFUSE_AVX2
  if ((kernel == DiffuseKernel::Best || kernel == DiffuseKernel::Avx512) && s.n >= kLead4 + kStep64 &&
      have_avx512())
    return run_avx512(s);
  if ((kernel == DiffuseKernel::Best || kernel == DiffuseKernel::Avx2) && s.n >= kLead + kChunk && have_avx2())
    return run_avx2(s);
#endif
#ifdef AG_DIFFUSE_SIMD128
  if ((kernel == DiffuseKernel::Best || kernel == DiffuseKernel::Simd128) && s.n >= kLead16 + kStep16)
    return run_simd128(s);
#endif
  (void)kernel;
  return run_scalar(s);
}

}  // namespace

bool diffuse_kernel_available(DiffuseKernel kernel) {
  switch (kernel) {
    case DiffuseKernel::Best:
    case DiffuseKernel::Scalar:
      return true;
    case DiffuseKernel::Avx2:
#ifdef AG_DIFFUSE_AVX2
      return have_avx2();
#else
      return false;
#endif
    case DiffuseKernel::Avx512:
#ifdef AG_DIFFUSE_AVX2
      return have_avx512();
#else
      return false;
#endif
    case DiffuseKernel::Simd128:
#ifdef AG_DIFFUSE_SIMD128
      return true;
#else
      return false;
#endif
  }
  return false;
}

void diffuse_with(DataBlock& db, Page& target, DiffuseKernel kernel) {
  const bool hot_rows = db.hot_rows_off() != 1;
  u16 p = db.heat_start();
  if (hot_rows) {
    lay_hot_row(target, p);
    p = static_cast<u16>(p + kRow);
  }

  u8* page = target.data();
  unsigned left = db.work_count() == 0 ? kPage : db.work_count();
  while (left > 0) {
    if (p == kLast) {
      cell_wrapped(target, p);
      p = 0;
      --left;
      continue;
    }
    const unsigned end = p < kUpperWraps ? kUpperWraps : p < kLowerWraps ? kLowerWraps : kLast;
    const unsigned n = std::min(left, end - p);
    Stretch s{};
    s.cell = page + p;
    s.up = p < kUpperWraps ? page + (p + kPage - kRow) : page + (p - kRow);
    s.down = p < kLowerWraps ? page + (p + kRow) : page + (p + kRow - kPage);
    s.n = n;
    s.left = target[static_cast<u16>(p - 1)];
    run_stretch(s, kernel);
    p = static_cast<u16>(p + n);
    left -= n;
  }
  db.work_count() = 0;

  if (hot_rows) lay_hot_row(target, p);
}

void diffuse(DataBlock& db, Page& target) { diffuse_with(db, target, DiffuseKernel::Best); }

}  // namespace ag
