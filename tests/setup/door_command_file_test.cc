// The door command file: the DOS edition's batch file byte for byte, the
// Linux edition's shell script run by a real shell, an existing file left
// alone, and directories the command processor would read as syntax
// refused.
#include "setup/install/door_command_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/common/temp_dir.h"

namespace {

using setup::CommandFileStatus;
using setup::DosDirectory;

// The tests move into a fresh temporary directory before calling the writer, because it puts its
// file in the current directory and not in the one it is given. They then compare the returned
// status with what is really on disk: the exact bytes, the script's behaviour under sh, or the
// absence of any file. The directory argument supplies the drive and path lines of the DOS batch
// file, while the shell script takes its directory from where it was written.
TEST(DoorCommandFileTest, TheDosEditionWritesTheFourLinesOfItsBatchFile) {
  struct Case {
    DosDirectory directory;
    const char* bytes;
  };
  const Case cases[] = {
      {{'D', "\\BBS\\QV", ""}, "@ECHO OFF\r\nD:\r\nCD \\BBS\\QV\r\nQVMAIL %1 %2 %3 %4 %5 %6 %7 %8 %9\r\n"},
      {{'E', "", ""}, "@ECHO OFF\r\nE:\r\nCD \\\r\nQVMAIL %1 %2 %3 %4 %5 %6 %7 %8 %9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    qvtest::TempDir dir;
    qvtest::ScopedChdir in(dir.path());
    EXPECT_EQ(setup::WriteDoorCommandFile(setup::DosEdition(), c.directory), CommandFileStatus::kWritten);
    EXPECT_EQ(dir.ReadFile("QVDOOR.BAT"), c.bytes);
  }
}

// The script is run by sh as a BBS would run it: it must enter the door
// directory, whatever characters that holds, and hand every argument on
// unchanged to the door program.
TEST(DoorCommandFileTest, TheLinuxEditionWritesAnExecutableScriptThatRunsTheDoorInItsDirectory) {
  qvtest::TempDir dir;
  const std::string door = dir.WriteFile("bin/fake door", "#!/bin/sh\npwd > \"$HOME/ran\"\nfor a; do echo \"[$a]\"; done >> \"$HOME/ran\"\n");
  std::filesystem::permissions(door, std::filesystem::perms::owner_all);
  // The last two names break naive quoting: an apostrophe ends a single-quoted word, and the
  // command substitutions would create a file named x if a shell expanded them.
  for (const char* name : {"door", "it's a door", "$(touch x) `y` \"z\""}) {
    SCOPED_TRACE(name);
    const std::string door_dir = dir / name;
    std::filesystem::create_directories(door_dir);
    {
      qvtest::ScopedChdir in(door_dir);
      // \IGNORED must not turn up anywhere: the script has to enter the directory that is current
      // at this moment.
      ASSERT_EQ(setup::WriteDoorCommandFile(setup::Os2Edition(), {'C', "\\IGNORED", ""}, door),
                CommandFileStatus::kWritten);
    }
    const std::string script = door_dir + "/QVDOOR.CMD";
    struct stat st;
    ASSERT_EQ(::stat(script.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u) << "executable";
    EXPECT_EQ(dir.ReadFile(std::string(name) + "/QVDOOR.CMD").substr(0, 10), "#!/bin/sh\n");
    qvtest::ScopedEnv home("HOME", dir.path().c_str());
    // Starting the script from another directory means the recorded path can only be right if the
    // script changes directory itself.
    qvtest::ScopedChdir elsewhere(dir.path());
    // An unquoted argument list in the script would expand the star, split the two words and lose
    // the empty argument.
    const std::string command = setup::ShellQuoted(script) + " -P5 -T1 'two words' '*' ''";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(dir.ReadFile("ran"), std::filesystem::canonical(door_dir).string() + "\n[-P5]\n[-T1]\n[two words]\n[*]\n[]\n");
    // Both places are checked because a substitution could run before or after the script changes
    // directory.
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
    EXPECT_FALSE(std::filesystem::exists(door_dir + "/x"));
  }
}

TEST(DoorCommandFileTest, AScriptWhoseDirectoryIsGoneEndsWithoutRunningTheDoor) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "door");
  {
    qvtest::ScopedChdir in(dir / "door");
    // With touch as the door, a script that carried on after the failed change of directory would
    // create the file named by its argument.
    ASSERT_EQ(setup::WriteDoorCommandFile(setup::Os2Edition(), {'C', "\\X", ""}, "/bin/touch"),
              CommandFileStatus::kWritten);
  }
  // The script must be moved out first: remove() deletes a directory only when it is empty.
  std::filesystem::rename(dir / "door/QVDOOR.CMD", dir / "QVDOOR.CMD");
  std::filesystem::remove(dir / "door");
  qvtest::ScopedChdir in(dir.path());
  const std::string command = "sh QVDOOR.CMD made 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "made"));
}

TEST(DoorCommandFileTest, AnExistingFileIsLeftUntouched) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir in(dir.path());
  // The existing file has a lower-case name, so on a case-sensitive file system the writer has to
  // compare names without case to notice it.
  dir.WriteFile("qvdoor.cmd", "REM the sysop's own\r\n");
  EXPECT_EQ(setup::WriteDoorCommandFile(setup::Os2Edition(), {'C', "\\QV", ""}, "/bin/true"),
            CommandFileStatus::kAlreadyThere);
  EXPECT_EQ(dir.ReadFile("qvdoor.cmd"), "REM the sysop's own\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "QVDOOR.CMD"));
}

TEST(DoorCommandFileTest, APlantedLinkIsNotWrittenThrough) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir in(dir.path());
  // The link's target does not exist, so an open that follows links would create it. The test
  // leaves the exact status open and only rules out kWritten.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "QVDOOR.CMD");
  EXPECT_NE(setup::WriteDoorCommandFile(setup::Os2Edition(), {'C', "\\QV", ""}, "/bin/true"),
            CommandFileStatus::kWritten);
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

TEST(DoorCommandFileTest, DirectoriesTheCommandProcessorWouldInterpretAreRefused) {
  // The list covers blanks and other delimiters, command joining, redirection, escapes, variable
  // expansion, quotes, brackets, control characters and one byte above ASCII.
  const char* const unsafe[] = {
      "\\MY BBS", "\\A&DEL *.*", "\\A|B", "\\A>B", "\\A<B", "\\A^B", "\\%PATH%", "\\A\"B",
      "\\A(B)",   "\\A!B",       "\\A;B", "\\A,B", "\\A=B", "\\A\tB", "\\A\r\nDEL", "\\\xC4X",
  };
  for (const char* path : unsafe) {
    SCOPED_TRACE(path);
    qvtest::TempDir dir;
    qvtest::ScopedChdir in(dir.path());
    EXPECT_EQ(setup::WriteDoorCommandFile(setup::DosEdition(), {'C', path, ""}), CommandFileStatus::kUnsafeDirectory);
    // The refusal has to come before the file is created, not after.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  // The accepted counterpart: punctuation that may stay in a directory name, so that the check
  // does not become too strict.
  EXPECT_TRUE(setup::SafeForCommandFile("\\BBS_1\\QV-2.X\\~$#@{}"));
}

}  // namespace
