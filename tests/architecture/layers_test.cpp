// The folders under src/ are layers: each may include only the folders
// below it (and itself). A frontend reaches the show through the core and
// the shared folders, never through another frontend, and the core never
// sees a frontend. docs/architecture.md describes the same table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::set<std::string> kCore = {"display", "data", "effects", "mesh", "scenes", "driver"};

std::set<std::string> with_core(std::set<std::string> extra) {
  extra.insert(kCore.begin(), kCore.end());
  return extra;
}

// Folder -> the folders its files may include.
const std::map<std::string, std::set<std::string>>& allowed() {
  static const std::map<std::string, std::set<std::string>> table = {
      {"display", {"display"}},
      {"data", {"display", "data"}},
      {"effects", {"display", "data", "effects"}},
      {"mesh", {"display", "data", "effects", "mesh"}},
      // A scene is played by the driver's frame loop and names its scene id.
      {"scenes", kCore},
      {"driver", kCore},
      {"picture", with_core({"picture"})},
      {"app", with_core({"picture", "app", "headless"})},
      {"headless", with_core({"picture", "app", "headless"})},
      {"window", with_core({"picture", "app", "window"})},
      {"record", with_core({"picture", "app", "record"})},
      {"terminal", with_core({"picture", "app", "terminal"})},
      {"web", with_core({"picture", "app", "web"})},
  };
  return table;
}

const fs::path kSrc = fs::path(AFTERGLOW_SOURCE_DIR) / "src";

TEST(Layers, EveryFolderUnderSrcHasAPlace) {
  for (const auto& entry : fs::directory_iterator(kSrc)) {
    if (!entry.is_directory()) continue;
    EXPECT_TRUE(allowed().count(entry.path().filename().string()))
        << entry.path().filename() << " is a folder the layer table does not know";
  }
  for (const auto& [folder, _] : allowed()) EXPECT_TRUE(fs::is_directory(kSrc / folder)) << folder;
}

TEST(Layers, NoFolderIncludesALayerAboveIt) {
  const std::regex include(R"re(^\s*#\s*include\s*"([a-z_]+)/)re");
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kSrc)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), kSrc);
    const std::string folder = rel.begin()->string();
    const auto rules = allowed().find(folder);
    if (rules == allowed().end()) continue;  // reported by the test above
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      ++checked;
      EXPECT_TRUE(rules->second.count(m[1].str()))
          << rel.string() << ":" << number << " includes " << m[1] << "/ (" << folder << " may not)";
    }
  }
  EXPECT_GT(checked, 100) << "the include scan found almost nothing: is the pattern wrong?";
}

// Inside a frontend's folder the folder name is the prefix; outside it, no
// file is named for a frontend.
TEST(Layers, FrontendNamedFilesLiveInTheirFrontendsFolder) {
  const std::regex prefixed(R"(^(window|record|terminal|headless|web)_)");
  for (const auto& entry : fs::recursive_directory_iterator(kSrc)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_FALSE(std::regex_search(entry.path().filename().string(), prefixed))
        << fs::relative(entry.path(), kSrc) << " carries a frontend's prefix";
  }
}

}  // namespace
