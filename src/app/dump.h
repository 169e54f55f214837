#pragma once
#include <string>

namespace ag {

// Writes the stored data block, title mask and picture store (and previews)
// into `dir`, creating it if needed. Returns false with `error` set.
bool dump_assets(const std::string& dir, std::string& error);

}  // namespace ag
