// The work directory made ready for a caller's archive, and cleared of what
// the archive made besides plain files.
#include "door/reply/unpack_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "door/log/door_log.h"
#include "tests/support/common/temp_dir.h"

namespace door {
namespace {

namespace fs = std::filesystem;

class UnpackDirectoryTest : public ::testing::Test {
 protected:
  // Changing into the temporary root makes the relative work_, written in DOS form, name the WORK
  // directory created here.
  UnpackDirectoryTest() : chdir_(dir_.path()) {
    ResetLogForTests();
    fs::create_directories(dir_ / "WORK");
    dir_.WriteFile("outside/keep.txt", "not the door's");
  }
  ~UnpackDirectoryTest() override { ResetLogForTests(); }

  // Counts directory entries without entering or following them, so a dangling link counts as one
  // and a subdirectory with files in it also counts as one.
  std::size_t Entries() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "WORK")) ++n;
    return n;
  }

  // dir_ must stay declared before chdir_, because members are initialised in declaration order
  // and chdir_ takes dir_.path().
  qvtest::TempDir dir_;
  qvtest::ScopedChdir chdir_;
  std::string work_ = "WORK\\";
};

TEST_F(UnpackDirectoryTest, FilesAndLinksGoAndTheDirectoryBecomesPrivate) {
  dir_.WriteFile("WORK/OLD.UPL", "x");
  dir_.WriteFile("WORK/NODOT", "x");
  fs::create_symlink(dir_ / "outside/keep.txt", dir_ / "WORK/MSG1.TXT");
  fs::create_symlink(dir_ / "outside", dir_ / "WORK/LINKDIR");
  // The target does not exist, so a check that follows links would report nothing here, yet
  // Entries() still counts the link.
  fs::create_symlink(dir_ / "nowhere", dir_ / "WORK/DANGLING");
  ASSERT_TRUE(PrepareUnpackDirectory(work_));
  EXPECT_EQ(Entries(), 0u);
  EXPECT_EQ(dir_.ReadFile("outside/keep.txt"), "not the door's");
  const fs::perms perms = fs::status(dir_ / "WORK").permissions();
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(UnpackDirectoryTest, ADirectoryWithSubdirectoriesIsNotTouched) {
  dir_.WriteFile("WORK/QVMAIL.PRM", "the configuration");
  fs::create_directories(dir_ / "WORK/MSG");
  EXPECT_FALSE(PrepareUnpackDirectory(work_));
  EXPECT_EQ(dir_.ReadFile("WORK/QVMAIL.PRM"), "the configuration");
}

TEST_F(UnpackDirectoryTest, LeftoversAreLinksAndDirectoriesNeverWhatTheyLeadTo) {
  dir_.WriteFile("WORK/MSG1.TXT", "text");
  dir_.WriteFile("WORK/sub/deeper/file", "x");
  fs::create_symlink(dir_ / "outside", dir_ / "WORK/sub/out");
  fs::create_symlink(dir_ / "outside", dir_ / "WORK/out");
  RemoveUnpackedLeftovers(work_);
  // Three entries were made in WORK (MSG1.TXT, sub and out); the one left is the plain file.
  EXPECT_EQ(Entries(), 1u);
  EXPECT_EQ(dir_.ReadFile("WORK/MSG1.TXT"), "text");
  EXPECT_EQ(dir_.ReadFile("outside/keep.txt"), "not the door's");
}

}  // namespace
}  // namespace door
