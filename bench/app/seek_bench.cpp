// How long a seek takes, from the viewer's key to the new picture: the run
// left, the moment's scene played again unseen from its start, and the
// picture drawn at the window's default size. Fifty moments spread over the
// whole show, visited out of order (forwards and back), beside the time of
// the whole show played headless, in the same process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "app/app.h"
#include "app/player.h"
#include "picture/look.h"

namespace ag {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMoments = 50;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Seeks to each moment in turn as soon as the last one has landed and its
// picture is drawn.
class Seeker final : public Host, public SeekingHost {
 public:
  explicit Seeker(std::vector<double> moments) : moments_(std::move(moments)), scan_(kScanlinePixels) {}
  void attach(Player& p) override { player_ = &p; }
  void shown(const Display& d, DisplayObserver::Change) override {
    if (next_ == 0) seek_next(d);
  }
  void shown_from(const Display& d, unsigned) override {
    render_scanlines(d, std::span<u32, kScanlinePixels>(scan_.data(), scan_.size()));
    draw_look(Look::Sharp, std::span<const u32, kScanlinePixels>(scan_.data(), scan_.size()), 960, 720, picture_);
    latencies.push_back(ms_since(asked_));
    if (next_ >= moments_.size()) throw Interrupted{0};
    seek_next(d);
  }
  std::vector<double> latencies;

 private:
  void seek_next(const Display& d) {
    asked_ = Clock::now();
    player_->seek(SeekRequest{SeekKind::Time, moments_[next_++]}, d.cycles());
  }
  std::vector<double> moments_;
  std::size_t next_ = 0;
  Player* player_ = nullptr;
  Clock::time_point asked_;
  std::vector<u32> scan_, picture_;
};

void BM_Seek(benchmark::State& state) {
  const auto map = std::make_shared<const ShowMap>(map_show(35, Clip{}));
  const double length = static_cast<double>(map->last().cycles) / Display::kDotClock;
  // Spread evenly, visited with a stride so that seeks go both ways.
  std::vector<double> moments;
  for (int i = 0; i < kMoments; ++i) moments.push_back(length * ((i * 17) % kMoments + 0.5) / kMoments);
  std::vector<double> seeks, whole;
  for (auto _ : state) {
    {
      struct Quiet final : Host {} quiet;
      const auto t0 = Clock::now();
      Show show(quiet);
      show.display().set_present_hold(present_hold_cycles(35));
      show.run();
      whole.push_back(ms_since(t0));
    }
    Seeker seeker(moments);
    SessionRecord record;
    Player player(seeker, record, Player::Config{Clip{}, 35, false, map});
    seeker.attach(player);
    try {
      player.run();
    } catch (const Interrupted&) {
    }
    seeks.insert(seeks.end(), seeker.latencies.begin(), seeker.latencies.end());
  }
  std::sort(seeks.begin(), seeks.end());
  std::sort(whole.begin(), whole.end());
  state.counters["seek_median_ms"] = seeks[seeks.size() / 2];
  state.counters["seek_max_ms"] = seeks.back();
  state.counters["whole_show_ms"] = whole[whole.size() / 2];
  state.counters["seeks"] = static_cast<double>(seeks.size());
}

BENCHMARK(BM_Seek)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace ag
