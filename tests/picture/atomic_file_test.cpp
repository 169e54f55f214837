// Whole files or none: a file written atomically appears complete under its
// name or not at all, and a new file never takes the place of one that is
// there.
#include "picture/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_binary.h"

namespace ag {
namespace {

using testing::read_file;
using testing::TempDir;

// Checks the atomic writers against real files in a temporary directory by contents, number of
// entries and mode. The first test drops an AtomicFile before its commit, then replaces the file
// in one call. The other two make the buffer writers fail, on a taken name and on a missing
// directory. The entry count catches a leftover temporary whatever its name.
int entries(const std::filesystem::path& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(AtomicFile, ReplacesTheOldFileOnlyOnCommit) {
  TempDir dir;
  const std::string path = (dir / "out.bin").string();
  { std::ofstream(path) << "old"; }
  std::string error;
  {
    AtomicFile f;
    ASSERT_TRUE(f.open(path, error)) << error;
    std::fputs("half", f.stream());
    // Pushes the text out of the stdio buffer; otherwise the next check would pass even if the
    // stream wrote straight into out.bin.
    std::fflush(f.stream());
    EXPECT_EQ(read_file(path), "old") << "nothing shows before the commit";
  }  // dropped without a commit
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(entries(dir.path), 1) << "no temporary file left";

  ASSERT_TRUE(write_file_atomically(path, "new", 3, error)) << error;
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(entries(dir.path), 1);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Group read is the telling bit: 0600 lacks it, while 0644, from a umask of 022, has it.
  EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "the mode of a plain new file, not the temporary's 0600";
}

TEST(AtomicFile, WriteNewFileRefusesAnExistingName) {
  TempDir dir;
  const std::string path = (dir / "x.png").string();
  { std::ofstream(path) << "old"; }
  bool exists = false;
  std::string error;
  const unsigned char data[] = {9, 9};
  EXPECT_FALSE(write_new_file(path, data, sizeof data, exists, error));
  EXPECT_TRUE(exists);
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(entries(dir.path), 1) << "no temporary file left";

  const std::string fresh = (dir / "y.png").string();
  ASSERT_TRUE(write_new_file(fresh, data, sizeof data, exists, error)) << error;
  // Still true from the refused call, so the success has to reset it.
  EXPECT_FALSE(exists);
  EXPECT_EQ(read_file(fresh), std::string("\x09\x09"));
}

TEST(AtomicFile, AMissingDirectoryIsAnErrorNamingThePath) {
  std::string error;
  // Starts true so that the check below proves a failure of another kind clears it.
  bool exists = true;
  const std::string path = "/nonexistent-dir-for-afterglow/x.bin";
  EXPECT_FALSE(write_new_file(path, "x", 1, exists, error));
  EXPECT_FALSE(exists);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  // Emptied so that the path found next cannot be left from the first call.
  error.clear();
  EXPECT_FALSE(write_file_atomically(path, "x", 1, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

}  // namespace
}  // namespace ag
