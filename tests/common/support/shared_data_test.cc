// The shared directory: the environment's choice, else share/qvmail beside
// the program's own directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/support/shared_data.h"
#include "tests/support/common/temp_dir.h"

namespace {

TEST(SharedDataDirectory, TheEnvironmentVariableWins) {
  qvtest::TempDir dir;
  // The value carries a ".." step and a trailing slash, and the test makes no x directory. The
  // path must still come back resolved.
  qvtest::ScopedEnv share("QV_SHARE_DIR", (dir.path() + "/x/../share/").c_str());
  EXPECT_EQ(support::SharedDataDirectory(), std::filesystem::weakly_canonical(dir.path() + "/share").string());
}

TEST(SharedDataDirectory, OtherwiseBesideTheProgramsDirectory) {
  qvtest::ScopedEnv share("QV_SHARE_DIR", nullptr);
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  // The first parent_path drops the program's file name and the second its directory:
  // /a/build/prog gives /a/share/qvmail.
  const std::filesystem::path expected =
      std::filesystem::weakly_canonical(program.parent_path().parent_path() / "share" / "qvmail");
  EXPECT_EQ(support::SharedDataDirectory(), expected.string());
}

}  // namespace
