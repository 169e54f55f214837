#pragma once
// A moment as the viewer writes it: seconds of show time ("31.5", "0:31.5",
// "1:02:03"), a scene's start ("globe") or a time into a scene ("globe+3.5",
// "globe+0:03"). The command line (--at, --until) and the page (t=) take
// the same forms.
#include <optional>
#include <string>
#include <string_view>

#include "driver/host.h"

namespace ag {

struct TimeSpec {
  std::optional<SceneId> scene;
  double seconds = 0;
};
// Nothing, with `error` saying why, for what is not such a moment.
std::optional<TimeSpec> parse_time_spec(std::string_view text, std::string& error);
// "globe+3.5", "31.5": the same moment as parse_time_spec reads it.
std::string format_time_spec(const TimeSpec& t);

}  // namespace ag
