#pragma once
// What the benches of the program (--bench) and of the page (bench=N) take
// of an unpaced run of the show, so that their figures mean the same: when
// each scene began and when the show ended, and the medians over runs.
#include <array>
#include <cstddef>
#include <vector>

#include "driver/host.h"

namespace ag {

class SceneTimes {
 public:
  // Times in milliseconds, on any one clock.
  void begins(SceneId scene, double ms);
  void ended(double ms);

  bool played(std::size_t scene) const { return played_[scene]; }
  // From the scene's set-up to the next scene's that played (or to the
  // end of the show).
  double scene_ms(std::size_t scene) const;

 private:
  std::array<double, kSceneCount + 1> begin_{};  // [kSceneCount]: the end
  std::array<bool, kSceneCount> played_{};
};

// The middle value (the mean of the two middle ones for an even count); 0
// for none.
double median(std::vector<double> values);

}  // namespace ag
