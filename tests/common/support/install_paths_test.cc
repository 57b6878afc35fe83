// Where the programs find their companions: the environment's choice of the
// shared directory, else share/qvmail and bin beside the program's own
// directory.
#include "common/support/install_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/common/temp_dir.h"

namespace {

TEST(SharedDirectory, TheEnvironmentVariableWins) {
  qvtest::TempDir dir;
  qvtest::ScopedEnv share("QV_SHARE_DIR", (dir.path() + "/share/").c_str());
  EXPECT_EQ(support::SharedDirectory(), dir.path() + "/share");
}

TEST(SharedDirectory, OtherwiseBesideTheProgramsDirectory) {
  qvtest::ScopedEnv share("QV_SHARE_DIR", nullptr);
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path expected =
      std::filesystem::weakly_canonical(program.parent_path().parent_path() / "share" / "qvmail");
  EXPECT_EQ(support::SharedDirectory(), expected.string());
  EXPECT_EQ(support::InstalledProgramDirectory(),
            std::filesystem::weakly_canonical(program.parent_path().parent_path() / "bin").string());
}

}  // namespace
