// Saved sessions: --save-keys writes the key events the show saw as a key
// list, --keys @FILE reads one back, and the replay is the same show.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/keys.h"
#include "support/failure_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

using testing::read_file;
using testing::run_afterglow;
using testing::TempDir;

// Binary mode keeps line endings exactly as the test spells them, and the temporary stream closes
// at the end of the statement, so the file is complete before the program is run on it.
void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

TEST(KeyNames, EveryMakeCodeHasANameThatReadsBack) {
  // Zero is left out and 0x80 is the release bit, so the make codes run from 1 to 0x7F.
  for (unsigned code = 1; code < 0x80; ++code) {
    const std::string name = key_name(static_cast<u8>(code));
    EXPECT_EQ(scan_code_of(name), code) << name;
  }
  EXPECT_EQ(key_name(0x01), "esc");
  EXPECT_EQ(key_name(0x3F), "f5");
  EXPECT_EQ(key_name(0x58), "f12");
  EXPECT_EQ(key_name(0x48), "up");
  // A code without a name of its own is written as x and two hex digits, which reads back too.
  EXPECT_EQ(key_name(0x54), "x54");
  EXPECT_EQ(key_name(0x81), "esc") << "a release names its key";
  // 0x9E is 0x1E, the A key, with the release bit set, hence "-up"; the 12 is the poll.
  EXPECT_EQ(format_key_event({12, 0x9E}), "a-up@p12");
  // The first two lie just outside the range, the next two are not two hex digits, and "F5" shows
  // that case matters.
  for (const char* bad : {"x00", "x80", "xg1", "x1", "F5", ""}) EXPECT_FALSE(scan_code_of(bad)) << bad;
}

TEST(KeyFile, OneEventALineOrCommasWithBlanksAndComments) {
  std::string error;
  // Esc comes first in the text but at poll 9, so it must move behind both A events; x54 shares
  // that poll and must stay after it.
  auto events = parse_key_file("# a session\r\nesc-down@p9\n\n  a-down@p2, a-up@p3  \nx54-down@p9\n", error);
  ASSERT_TRUE(events) << error;
  ASSERT_EQ(events->size(), 4u);
  EXPECT_EQ(key_file(*events), "a-down@p2\na-up@p3\nesc-down@p9\nx54-down@p9\n") << "sorted by poll, stable";
  auto empty = parse_key_file("# nothing pressed\n", error);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(parse_key_file("esc-down@p1\n\nesc-down@0\n", error));
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  EXPECT_NE(error.find("esc-down@0"), std::string::npos) << error;
}

TEST(KeyFile, AMalformedLineIsNamedWithItsNumberAndNothingIsWritten) {
  TempDir dir;
  // Two good lines come first, so output started before the whole list was read would show up as a
  // file below.
  write(dir / "keys.txt", "esc-down@p3\nesc-up@p4\nspace-down@x\n");
  auto r = run_afterglow({"--headless", "--keys", "@" + (dir / "keys.txt").string(), "--trace",
                          (dir / "t.txt").string(), "--save-keys", (dir / "saved.txt").string()});
  EXPECT_TRUE(testing::failed_with_one_line(r, 2, {"keys.txt", "line 3", "space-down@x"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "t.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "saved.txt"));
}

// A session saved to a file and to standard output, replayed from the file:
// the same events and the same trace.
TEST(SavedSession, ReplaysToTheSameTraceAndSavesTheSameList) {
  TempDir dir;
  const std::string keys = "a-down@p5,a-up@p7,esc-down@p150,esc-up@p151,space-down@p152";
  auto first = run_afterglow({"--headless", "--keys", keys, "--trace", (dir / "first.txt").string(), "--save-keys",
                              (dir / "session.keys").string()});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  // Esc at poll 150 ends the show, and its press in the queue ends the key
  // wait: the show never sees the rest.
  EXPECT_EQ(read_file(dir / "session.keys"), "a-down@p5\na-up@p7\nesc-down@p150\n");
  // The list goes to standard output and the trace to a file, so the output can be compared whole
  // with the saved session.
  auto replay = run_afterglow({"--headless", "--keys", "@" + (dir / "session.keys").string(), "--trace",
                               (dir / "replay.txt").string(), "--save-keys", "-"});
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(replay.out, read_file(dir / "session.keys"));
  EXPECT_EQ(read_file(dir / "replay.txt"), read_file(dir / "first.txt"));
  // Equal traces alone would also result if both runs ignored their keys; this line proves that
  // the Esc took effect.
  EXPECT_NE(read_file(dir / "first.txt").find("escape terrain 50 poll=150"), std::string::npos);
}

TEST(SavedSession, NoKeysSavesAnEmptyListThatReplays) {
  TempDir dir;
  auto r = run_afterglow({"--headless", "--stop", "bolts", "--save-keys", (dir / "none.keys").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The file must exist even with nothing to record, because the replay below opens it by name.
  ASSERT_TRUE(std::filesystem::exists(dir / "none.keys"));
  EXPECT_EQ(read_file(dir / "none.keys"), "");
  auto replay = run_afterglow({"--headless", "--stop", "bolts", "--keys", "@" + (dir / "none.keys").string()});
  EXPECT_EQ(replay.exit_code, 0) << replay.err;
}

}  // namespace
}  // namespace ag
