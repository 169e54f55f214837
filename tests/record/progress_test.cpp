// The progress line: a bar and figures from the start, and no guess of the
// time to go from the first second, which is mostly the encoders starting.
#include <gtest/gtest.h>

#include <string>

#include "record/progress.h"

namespace ag {
namespace {

TEST(ProgressLine, SaysItIsStartingAndGuessesTheRestOnlyAfterTheFirstSecond) {
  const struct {
    u64 done, total;
    double elapsed;
    const char* has;
    const char* lacks;
  } cases[] = {
      {0, 3400, 0.2, "starting", "real time"},
      {0, 3400, 0.2, "[....", "#"},
      {100, 3400, 0.5, "ETA --:--", nullptr},
      {1700, 3400, 2.0, "ETA 0:02", "--:--"},
      {1700, 3400, 2.0, " 50%", nullptr},
      {3400, 0, 3.0, "real time", "ETA"},
  };
  // The pace of the last seconds, where known, decides the time to go.
  EXPECT_NE(Progress::line("globe", 1000, 3400, 4.0, 100, 0, 1200.0).find("ETA 0:02"), std::string::npos);
  for (const auto& c : cases) {
    const std::string line = Progress::line("globe", c.done, c.total, c.elapsed, 100, 12345678);
    EXPECT_NE(line.find(c.has), std::string::npos) << line;
    if (c.lacks) EXPECT_EQ(line.find(c.lacks), std::string::npos) << line;
    EXPECT_LE(line.size(), 99u) << line;
  }
}

}  // namespace
}  // namespace ag
