// The first stored picture, two cartoon figures talking in speech balloons,
// and the sprite, a small figure on a flying rug. Both are drawn in the
// colours of one palette: flat shapes with dark outlines, each shaded along
// its own ramp of the palette.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "art.h"
#include "fonts.h"
#include "raster.h"

namespace artgen {

namespace {

using Colour = Canvas::Colour;

// A run of palette entries from dark to light (grey: light to dark).
struct Ramp {
  int first, count;
  std::uint8_t at(double t) const {
    const int k = std::clamp(static_cast<int>(std::floor(t * count)), 0, count - 1);
    return static_cast<std::uint8_t>(first + k);
  }
};

constexpr std::uint8_t kWhite = 0;
constexpr std::uint8_t kBack = 35;  // background, and the sprite's transparent value
constexpr std::uint8_t kInk = 68;   // outlines
constexpr std::uint8_t kDark = 69;

constexpr Ramp kSkin{1, 16};
constexpr Ramp kBlue{17, 18};
constexpr Ramp kRed{36, 16};
constexpr Ramp kGold{52, 8};
constexpr Ramp kJade{60, 8};  // sprite only
constexpr Ramp kGrey{70, 32};   // light to dark: lettering of the left balloon
constexpr Ramp kPurple{102, 32};
constexpr Ramp kGreen{134, 32};  // light to dark: lettering of the right balloon
constexpr Ramp kBrown{166, 32};
constexpr Ramp kTeal{198, 32};
constexpr Ramp kOrange{230, 18};

struct Rgb {
  int r, g, b;
};

void fill_ramp(std::vector<std::uint8_t>& pal, Ramp ramp, Rgb a, Rgb b) {
  for (int k = 0; k < ramp.count; ++k) {
    const int n = ramp.count - 1;
    auto mix = [&](int x, int y) { return static_cast<std::uint8_t>((x * (n - k) + y * k + n / 2) / n); };
    const std::size_t at = static_cast<std::size_t>(ramp.first + k) * 3;
    pal[at] = mix(a.r, b.r);
    pal[at + 1] = mix(a.g, b.g);
    pal[at + 2] = mix(a.b, b.b);
  }
}

// Light from the top: t runs from 1 at y0 to 0 at y1.
Colour vertical(Ramp ramp, double y0, double y1) {
  return [=](double, double y) { return ramp.at(1 - (y - y0) / (y1 - y0)); };
}

// A box-shaped body lit from the left as well as from the top: `side` is
// the share of the horizontal fall-off.
Colour lit_box(Ramp ramp, Box b, double side) {
  return [=](double x, double y) {
    const double tx = std::clamp((x - b.x0) / (b.x1 - b.x0), 0.0, 1.0);
    const double ty = std::clamp((y - b.y0) / (b.y1 - b.y0), 0.0, 1.0);
    return ramp.at(1 - (1 - side) * ty - side * tx);
  };
}

// A rounded body lit from the upper left: light falls off with the distance
// from a glint point.
Colour dome(Ramp ramp, Vec glint, double reach) {
  return [=](double x, double y) {
    const double d = std::sqrt((x - glint.x) * (x - glint.x) + (y - glint.y) * (y - glint.y));
    return ramp.at(1.08 - d / reach);  // a small spot at the glint takes the lightest shade
  };
}

Shape path(const char* text, double r) { return stroke(parse_path(text), r); }

void line(Canvas& c, const char* text, double r, std::uint8_t v) { c.paint(path(text, r), v); }

// A face: eyes looking towards `look` (-1 left, +1 right), brows, nose and mouth.
void face(Canvas& c, Vec centre, double look, Ramp hair_ramp, bool open_mouth) {
  const double ex = 5.5, ey = -1.5;
  for (double side : {-1.0, 1.0}) {
    const Vec eye{centre.x + side * ex + look * 1.0, centre.y + ey};
    c.paint_outlined(ellipse(eye, 2.6, 3.3), kInk, 0.6, kWhite);
    c.paint(circle({eye.x + look * 1.1, eye.y + 0.6}, 1.45), kInk);
    c.paint(capsule({eye.x - 2.6, eye.y - 5.2 - side * look * 0.4}, {eye.x + 2.4, eye.y - 5.6 + side * look * 0.4}, 0.8),
            hair_ramp.at(0.1));
    c.paint(circle({eye.x - look * 0.4, eye.y + 6.2}, 2.1), kRed.at(0.72));  // cheek
  }
  c.paint(capsule({centre.x + look * 2.2, centre.y + 1.5}, {centre.x + look * 3.2, centre.y + 4.2}, 1.2),
          kSkin.at(0.3));
  if (open_mouth) {
    c.paint_outlined(ellipse({centre.x + look * 1.5, centre.y + 8.2}, 3.4, 2.4), kInk, 0.8, kRed.at(0.25));
  } else {
    const double mx = centre.x + look * 1.5, my = centre.y + 7;
    c.paint(stroke({{{mx - 4.5, my - 0.8}, {mx - 2, my + 1.4}, {mx + 2, my + 1.4}, {mx + 4.5, my - 0.8}}}, 0.75), kInk);
  }
}

// Text in a balloon: pen lettering in dark grey, anti-aliased along the grey
// ramp against the white.
void balloon_text(Canvas& c, std::string_view text, Vec centre, double cap, Ramp ink_ramp) {
  double width = 0;
  const auto paths = letter_paths(text, 1.3, 0.12, &width);
  const double s = cap / 10;
  const Vec origin{centre.x - width * s / 2, centre.y + cap / 2};
  Coverage ink(c.width(), c.height());
  ink.add(stroke_parts(transform(paths, [&](Vec p) { return Vec{origin.x + s * p.x, origin.y - s * p.y}; }),
                       Nib{1.25, 0.85, 0.125}));
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const double k = ink.at(x, y);
      if (k > 0 && c.at(x, y) == kWhite) c.at(x, y) = ink_ramp.at(k - 0.01);
    }
}

void balloon(Canvas& c, Vec centre, double rx, double ry, Vec tail_tip, double tail_x, Ramp rim_ramp) {
  const Shape body = ellipse(centre, rx, ry);
  const double by = centre.y + ry * 0.7;
  const Shape tail = polygon({{tail_x - 9, by}, {tail_x + 9, by}, tail_tip});
  const Shape whole = unite({body, tail});
  c.paint(grow(whole, 1.4), kInk);
  c.paint(whole, [=](double x, double y) {
    // A faint grey shading towards the lower right rim.
    const double u = (x - centre.x) / rx, v = (y - centre.y) / ry;
    const double rim = u * 0.45 + v * 0.9;
    return rim > 0.78 ? rim_ramp.at((rim - 0.78) * 0.5) : kWhite;
  });
}

}  // namespace

std::vector<std::uint8_t> conversation_palette() {
  std::vector<std::uint8_t> pal(768, 0);
  auto set = [&](int i, Rgb c) {
    pal[3 * i] = static_cast<std::uint8_t>(c.r);
    pal[3 * i + 1] = static_cast<std::uint8_t>(c.g);
    pal[3 * i + 2] = static_cast<std::uint8_t>(c.b);
  };
  set(kWhite, {63, 63, 63});
  fill_ramp(pal, kSkin, {22, 11, 7}, {63, 50, 41});
  fill_ramp(pal, kBlue, {3, 5, 16}, {34, 46, 63});
  set(kBack, {27, 22, 21});
  fill_ramp(pal, kRed, {16, 2, 3}, {63, 34, 26});
  fill_ramp(pal, kGold, {28, 18, 2}, {63, 57, 22});
  fill_ramp(pal, kJade, {4, 18, 10}, {30, 60, 40});
  set(kInk, {5, 4, 4});
  set(kDark, {14, 12, 12});
  fill_ramp(pal, kGrey, {60, 60, 60}, {3, 3, 3});
  fill_ramp(pal, kPurple, {12, 4, 18}, {54, 40, 62});
  fill_ramp(pal, kGreen, {56, 62, 54}, {2, 18, 8});
  fill_ramp(pal, kBrown, {10, 5, 2}, {48, 34, 20});
  fill_ramp(pal, kTeal, {2, 14, 16}, {30, 58, 58});
  fill_ramp(pal, kOrange, {30, 10, 2}, {63, 44, 10});
  // Entries 248..255 stay black.
  return pal;
}

Picture conversation() {
  Canvas c(320, 200, kBack);

  // The balloons first: the figures stand in front of their tails.
  balloon(c, {70, 28}, 64, 23, {107, 60}, 108, kGrey);
  balloon(c, {236, 50}, 72, 27, {232, 86}, 226, kGreen);
  balloon_text(c, "WHAT A", {67, 19}, 11, kGrey);
  balloon_text(c, "SHOW!", {71, 37}, 11, kGrey);
  balloon_text(c, "AND ALL IN", {236, 40}, 11, kGreen);
  balloon_text(c, "320X200!", {238, 60}, 11, kGreen);

  // Left: a tall figure in a hat, a long teal coat, brown trousers and a
  // red scarf.
  c.paint_outlined(capsule({79, 146}, {77, 183}, 5.5), kInk, 1, vertical(kBrown, 151, 184));
  c.paint_outlined(capsule({97, 146}, {101, 183}, 5.5), kInk, 1, vertical(kBrown, 151, 184));
  for (Vec shoe : {Vec{72, 189}, Vec{106, 189}}) c.paint_outlined(ellipse(shoe, 9, 4.5), kInk, 1, kDark);
  c.paint_outlined(capsule({70, 105}, {61, 139}, 5.5), kInk, 1, vertical(kTeal, 98, 146));
  const Shape coat = unite({polygon({{69, 100}, {107, 100}, {113, 150}, {63, 150}}), circle({71, 105}, 6),
                            circle({105, 105}, 6)});
  c.paint_outlined(coat, kInk, 1, vertical(kTeal, 101, 149));
  line(c, "M88 104 L88 149", 0.6, kInk);
  for (double y : {112.0, 124.0, 136.0}) c.paint_outlined(circle({92, y}, 2), kInk, 0.6, dome(kGold, {91, y - 1}, 3));
  c.paint_outlined(stroke(parse_path("M106 106 L122 122 L132 108"), 5.5), kInk, 1, vertical(kTeal, 96, 130));
  c.paint_outlined(circle({60, 143}, 4.5), kInk, 1, dome(kSkin, {58, 141}, 9));
  c.paint_outlined(circle({134, 104}, 4.5), kInk, 1, dome(kSkin, {132, 102}, 9));
  c.paint_outlined(capsule({88, 88}, {88, 97}, 4), kInk, 1, kSkin.at(0.35));
  c.paint_outlined(unite({rounded_box({75, 93, 101, 102}, 4), polygon({{92, 99}, {99, 99}, {103, 131}, {95, 132}})}),
                   kInk, 1, vertical(kRed, 94, 131));
  for (double side : {-1.0, 1.0}) c.paint_outlined(ellipse({88 + side * 13, 80}, 3, 4.2), kInk, 1, kSkin.at(0.45));
  c.paint_outlined(ellipse({88, 79}, 13, 15), kInk, 1, dome(kSkin, {82, 73}, 24));
  // The hat: a round crown with a band over a curled brim.
  c.paint_outlined(ellipse({88, 67}, 17, 3.4), kInk, 1, vertical(kBlue, 63, 71));
  c.paint_outlined(intersect(ellipse({88, 65}, 11.5, 12), rounded_box({70, 50, 106, 66.5}, 0.5)), kInk, 1,
                   dome(kBlue, {84, 57}, 14));
  c.paint(intersect(ellipse({88, 65}, 11.5, 12), rounded_box({70, 61, 106, 64.5}, 0.5)), kRed.at(0.4));
  face(c, {88, 80}, 1, kBrown, false);

  // Right: a shorter figure in a long purple dress, with orange hair in
  // bunches.
  c.paint_outlined(capsule({224, 166}, {223, 185}, 4.2), kInk, 1, vertical(kSkin, 166, 186));
  c.paint_outlined(capsule({240, 166}, {242, 185}, 4.2), kInk, 1, vertical(kSkin, 166, 186));
  for (Vec shoe : {Vec{219, 189}, Vec{246, 189}}) c.paint_outlined(ellipse(shoe, 7.5, 4), kInk, 1, kDark);
  c.paint_outlined(capsule({218, 128}, {206, 150}, 5), kInk, 1, vertical(kPurple, 116, 158));
  const Shape dress = unite({rounded_box({215, 119, 249, 150}, 7), polygon({{216, 140}, {248, 140}, {259, 172}, {205, 172}})});
  c.paint_outlined(dress, kInk, 1, vertical(kPurple, 121, 171));
  line(c, "M222 152 L216 171 M232 152 L232 171 M242 152 L248 171", 0.5, kPurple.at(0.02));
  c.paint(rounded_box({215.5, 140, 248.5, 144}, 0.5), lit_box(kGold, {217, 140, 247, 144}, 1.0));
  c.paint_outlined(stroke(parse_path("M246 128 L259 117 L253 103"), 5), kInk, 1, vertical(kPurple, 98, 136));
  c.paint_outlined(circle({205, 154}, 4), kInk, 1, dome(kSkin, {203, 152}, 8));
  c.paint_outlined(circle({253, 100}, 4), kInk, 1, dome(kSkin, {251, 98}, 8));
  c.paint_outlined(capsule({232, 114}, {232, 121}, 3.5), kInk, 1, kSkin.at(0.35));
  for (double side : {-1.0, 1.0}) {
    c.paint_outlined(circle({232 + side * 16, 109}, 6.5), kInk, 1, dome(kOrange, {232 + side * 16 - 3, 105}, 11));
    c.paint_outlined(circle({232 + side * 10.5, 103}, 2), kInk, 0.6, dome(kGold, {232 + side * 10.5 - 1, 102}, 3));
  }
  c.paint_outlined(ellipse({232, 106}, 13, 13.5), kInk, 1, dome(kSkin, {226, 100}, 22));
  c.paint_outlined(subtract(ellipse({232, 101}, 14, 11), ellipse({230, 108}, 13, 10)), kInk, 1,
                   vertical(kOrange, 91, 106));
  face(c, {232, 107}, -1, kOrange, true);

  return Picture{c.width(), c.height(), c.pixels()};
}

Picture rug_rider() {
  Canvas c(100, 60, kBack);
  // The rug, waving as it flies: a band between two wavy edges.
  auto top = [](double x) { return 42.6 + 2.2 * sin_turns(x / 46.0) - (x - 50) * 0.03; };
  constexpr double kDepth = 8.2;
  std::vector<Vec> outline;
  for (double x = 6; x <= 94; x += 2) outline.push_back({x, top(x)});
  for (double x = 94; x >= 6; x -= 2) outline.push_back({x, top(x) + kDepth});
  // Tassels at both ends, drawn first so the rug's outline closes over them.
  for (int k = 0; k <= 4; ++k) {
    const double f = (k + 0.5) / 5;
    const double drop = 1.2 + 4.4 * f;  // the lower tassels hang further down
    c.paint(capsule({6, top(6) + f * kDepth}, {1.8, top(6) + f * kDepth + drop}, 0.7), kGold.at(0.8));
    c.paint(capsule({94, top(94) + f * kDepth}, {99.2, top(94) + f * kDepth + drop}, 0.7), kGold.at(0.8));
  }
  c.paint_outlined(polygon(outline), kInk, 1, [&](double x, double y) {
    const double v = (y - top(x)) / kDepth;  // 0 at the top edge, 1 at the bottom
    if (v < 0.2 || v > 0.8) return kGold.at(0.9 - std::abs(v - 0.5));
    const double zig = std::abs(std::fmod(x + 400, 8.0) - 4.0) / 4.0;  // 0..1 saw-tooth
    if (std::abs((v - 0.3) / 0.4 - zig) < 0.22) return kJade.at(1 - v);
    return kRed.at(0.95 - v);
  });

  // The rider, sitting cross-legged with one hand waving high and the
  // scarf streaming back.
  const auto at = [](double x, double y) { return Vec{x, y + 4}; };
  c.paint_outlined(polygon({at(46, 19), at(31, 14), at(20, 17), at(12, 12.5), at(21, 21.5), at(31, 19.5), at(45, 24)}),
                   kInk, 1, vertical(kJade, 14, 28));
  c.paint_outlined(ellipse(at(52, 36.5), 13, 5), kInk, 1, vertical(kBlue, 35, 46));
  c.paint_outlined(rounded_box({43, 22, 61, 41}, 5), kInk, 1, vertical(kBlue, 20, 42));
  c.paint_outlined(capsule(at(45, 23), at(40, 33), 3), kInk, 1, vertical(kBlue, 22, 40));
  c.paint_outlined(circle(at(40, 35), 2.6), kInk, 1, kSkin.at(0.6));
  c.paint_outlined(stroke({{at(59, 23), at(66, 16), at(69.5, 5)}}, 3), kInk, 1, vertical(kBlue, 8, 30));
  c.paint_outlined(circle(at(70, 0.3), 2.7), kInk, 1, dome(kSkin, at(69, -0.7), 5));
  c.paint_outlined(rounded_box({44, 20, 60, 25.5}, 2.6), kInk, 1, vertical(kJade, 19, 26));
  c.paint_outlined(circle(at(52, 11), 7.6), kInk, 1, dome(kSkin, at(49, 8), 13));
  c.paint_outlined(intersect(circle(at(52, 10.4), 8.3), rounded_box({40, 5, 64, 13}, 0.5)), kInk, 1,
                   vertical(kRed, 6, 13));
  c.paint_outlined(circle(at(52, 3.4), 1.8), kInk, 0.8, kGold.at(0.9));
  for (double side : {-1.0, 1.0}) {
    c.paint(circle(at(52 + side * 3 + 0.8, 11.5), 1.5), kWhite);
    c.paint(circle(at(52 + side * 3 + 1.3, 11.8), 0.8), kInk);
  }
  c.paint(stroke({{at(48.5, 15), at(51, 16.6), at(54, 16.6), at(56.5, 15)}}, 0.55), kInk);

  return Picture{c.width(), c.height(), c.pixels()};
}

}  // namespace artgen
