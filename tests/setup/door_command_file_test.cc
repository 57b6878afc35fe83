// The door command file: its exact bytes in both editions, an existing file
// left alone, and directories the command processor would read as syntax
// refused.
#include "setup/install/door_command_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/common/temp_dir.h"

namespace {

using setup::CommandFileStatus;
using setup::DosDirectory;

TEST(DoorCommandFileTest, WritesTheFourLinesOfEachEdition) {
  struct Case {
    const setup::SetupEdition& edition;
    DosDirectory directory;
    const char* file;
    const char* bytes;
  };
  const Case cases[] = {
      {setup::Os2Edition(), {'C', "\\QV"}, "QVDOOR.CMD",
       "@ECHO OFF\r\nC:\r\nCD \\QV\r\nQVMAIL2 %1 %2 %3 %4 %5 %6 %7 %8 %9\r\n"},
      {setup::DosEdition(), {'D', "\\BBS\\QV"}, "QVDOOR.BAT",
       "@ECHO OFF\r\nD:\r\nCD \\BBS\\QV\r\nQVMAIL %1 %2 %3 %4 %5 %6 %7 %8 %9\r\n"},
      {setup::Os2Edition(), {'E', ""}, "QVDOOR.CMD",
       "@ECHO OFF\r\nE:\r\nCD \\\r\nQVMAIL2 %1 %2 %3 %4 %5 %6 %7 %8 %9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    qvtest::TempDir dir;
    qvtest::ScopedChdir in(dir.path());
    EXPECT_EQ(setup::WriteDoorCommandFile(c.edition, c.directory), CommandFileStatus::kWritten);
    EXPECT_EQ(dir.ReadFile(c.file), c.bytes);
  }
}

TEST(DoorCommandFileTest, AnExistingFileIsLeftUntouched) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir in(dir.path());
  dir.WriteFile("qvdoor.cmd", "REM the sysop's own\r\n");
  EXPECT_EQ(setup::WriteDoorCommandFile(setup::Os2Edition(), {'C', "\\QV"}), CommandFileStatus::kAlreadyThere);
  EXPECT_EQ(dir.ReadFile("qvdoor.cmd"), "REM the sysop's own\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "QVDOOR.CMD"));
}

TEST(DoorCommandFileTest, APlantedLinkIsNotWrittenThrough) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir in(dir.path());
  std::filesystem::create_symlink(dir / "elsewhere", dir / "QVDOOR.CMD");
  EXPECT_NE(setup::WriteDoorCommandFile(setup::Os2Edition(), {'C', "\\QV"}), CommandFileStatus::kWritten);
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

TEST(DoorCommandFileTest, DirectoriesTheCommandProcessorWouldInterpretAreRefused) {
  const char* const unsafe[] = {
      "\\MY BBS", "\\A&DEL *.*", "\\A|B", "\\A>B", "\\A<B", "\\A^B", "\\%PATH%", "\\A\"B",
      "\\A(B)",   "\\A!B",       "\\A;B", "\\A,B", "\\A=B", "\\A\tB", "\\A\r\nDEL", "\\\xC4X",
  };
  for (const char* path : unsafe) {
    SCOPED_TRACE(path);
    qvtest::TempDir dir;
    qvtest::ScopedChdir in(dir.path());
    EXPECT_EQ(setup::WriteDoorCommandFile(setup::DosEdition(), {'C', path}), CommandFileStatus::kUnsafeDirectory);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  EXPECT_TRUE(setup::SafeForCommandFile("\\BBS_1\\QV-2.X\\~$#@{}"));
}

}  // namespace
