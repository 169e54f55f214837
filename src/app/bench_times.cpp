/*
 * Turns recorded start times into the length of each scene, and picks the middle value of repeated
 * figures.
 */
#include "app/bench_times.h"

#include <algorithm>

namespace ag {

void SceneTimes::begins(SceneId scene, double ms) {
  const auto s = static_cast<std::size_t>(scene);
  begin_[s] = ms;
  played_[s] = true;
}

void SceneTimes::ended(double ms) { begin_[kSceneCount] = ms; }

double SceneTimes::scene_ms(std::size_t scene) const {
  // Scenes left out are skipped; when none follows, next is kSceneCount, the slot ended() fills.
  std::size_t next = scene + 1;
  while (next < kSceneCount && !played_[next]) ++next;
  return begin_[next] - begin_[scene];
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace ag
