// The DOS runner and its swapper, with shell scripts as the children.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "door/console/caller_console.h"
#include "door/runner/program_runner.h"
#include "dos/door/dos_runner.h"
#include "dos/door/swapper.h"
#include "tests/dos/door/dos_door_fixture.h"

namespace door {
namespace {

namespace fs = std::filesystem;

// Gives each test a search path of two empty directories followed by the system ones, which the
// child scripts need for commands such as stat, touch and rm. Swap files go to SWAP or to the
// temporary directory itself, where SwapFilesLeft() looks for them.
class DosRunnerTest : public DosDoorTest {
 protected:
  DosRunnerTest() : path_("PATH", (dir_ / "bin1" + ":" + dir_ / "bin2" + ":/usr/bin:/bin").c_str()) {
    fs::create_directories(dir_ / "bin1");
    fs::create_directories(dir_ / "bin2");
    fs::create_directories(dir_ / "SWAP");
  }

  // A shell script child, executable.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = dir_.WriteFile(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Sets up the door's memory and fills the part that is swapped out with a known pattern, to be
  // compared with DoorImageNow() after a child has run. The size leaves out 0x70 paragraphs of 16
  // bytes, so a block of 0x170 paragraphs would give 4096 bytes. The bytes run 3, 10, 17 and so on
  // and repeat only after 256, so a block put back a few paragraphs off does not match.
  std::vector<std::uint8_t> FillDoorImage() {
    PrepareDoorImage();
    const DoorImage image = DoorImageLayout();
    std::vector<std::uint8_t> pattern(static_cast<std::size_t>(image.block_paragraphs - 0x70) * 16);
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 7 + 3);
    Pc().WriteBlock({image.first_swapped, 0}, pattern.data(), pattern.size());
    return pattern;
  }

  // Reads from the same start as FillDoorImage() writes to, so the size has to be that of its
  // pattern.
  std::vector<std::uint8_t> DoorImageNow(std::size_t size) {
    std::vector<std::uint8_t> now(size);
    Pc().ReadBlock({DoorImageLayout().first_swapped, 0}, now.data(), size);
    return now;
  }

  // Both directories are searched because a swap file falls back to the current one when the swap
  // directory cannot be used.
  bool SwapFilesLeft() {
    for (const auto& entry : fs::directory_iterator(dir_.path() + "/SWAP")) {
      if (entry.path().extension() == ".$QV") return true;
    }
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().extension() == ".$QV") return true;
    }
    return false;
  }

  qvtest::ScopedEnv path_;
};

TEST_F(DosRunnerTest, ProgramSearchTriesEachExtensionAlongThePathInTurn) {
  // With only this file in place the search has to get past .COM before it finds the .EXE; the
  // .COM added next, though later on the path, then wins.
  dir_.WriteFile("bin1/TOOL.EXE", "");
  EXPECT_EQ(FindSwapProgram("TOOL"), dir_ / "bin1/TOOL.EXE");
  dir_.WriteFile("bin2/TOOL.COM", "");
  EXPECT_EQ(FindSwapProgram("tool"), dir_ / "bin2/TOOL.COM") << ".COM is looked for in every directory first";
  dir_.WriteFile("TOOL.BAT", "");
  EXPECT_EQ(FindSwapProgram("TOOL.BAT"), dir_ / "TOOL.BAT") << "a name with a dot as given, here first";
  dir_.WriteFile("bin2/plain", "");
  EXPECT_EQ(FindSwapProgram("plain"), dir_ / "bin2/plain") << "a program without extension last";
  EXPECT_EQ(FindSwapProgram("MISSING"), "");
  // A program that is not found gives -1, a value apart from the exit codes the children here
  // return.
  EXPECT_EQ(SwapLaunch("", "MISSING", {"MISSING"}), -1);
}

TEST_F(DosRunnerTest, SwapFileNameIsHexInTheSwapDirectoryOrHere) {
  EXPECT_EQ(MakeSwapFileName("SWAP", 0x65A1B2C3), "SWAP\\65A1B2C3.$QV");
  dir_.WriteFile("SWAP/65A1B2C3.$QV", "taken");
  // The trailing backslash is not doubled, and 65A1B2C3 being taken makes the next number
  // 65A1B2C4.
  EXPECT_EQ(MakeSwapFileName("SWAP\\", 0x65A1B2C3), "SWAP\\65A1B2C4.$QV") << "counted up past a taken name";
  // A directory that does not exist is treated like an empty name, and the number is written
  // without leading zeros.
  EXPECT_EQ(MakeSwapFileName("NOWHERE", 0x1F), ".\\1F.$QV");
  EXPECT_EQ(MakeSwapFileName("", 0x1F), ".\\1F.$QV");
}

TEST_F(DosRunnerTest, DiskSwapHoldsTheDoorInAnOwnerOnlyFileWhileTheChildRuns) {
  // The child itself records the mode of the swap file, since the file exists only while the child
  // runs. The backslash keeps the shell from reading $QV as a variable.
  Script("child.sh", "stat -c %a SWAP/*.\\$QV > seen.txt; exit 7");
  Session().swap_method = kSwapDiskOnly;
  const std::vector<std::uint8_t> pattern = FillDoorImage();
  EXPECT_EQ(SwapLaunch("SWAP", "child.sh", {"child.sh"}), 7);
  EXPECT_EQ(LastSwapStatus(), kSwapStatusOk);
  EXPECT_EQ(LastSwapMedium(), 'D');
  EXPECT_EQ(dir_.ReadFile("seen.txt"), "600\n") << "the swap file existed, readable by its owner only";
  EXPECT_FALSE(SwapFilesLeft()) << "deleted afterwards";
  // Compared inside EXPECT_TRUE so that a mismatch does not print the two memory images.
  EXPECT_TRUE(DoorImageNow(pattern.size()) == pattern) << "the door's memory came back";
}

TEST_F(DosRunnerTest, MediaAreTriedInTurnAndAMissingOneRunsNoChild) {
  Script("child.sh", "touch ran.txt");
  struct Case {
    const char* name;
    bool ems, xms;
    bool empty;  // the managers hold no free memory
    int method;
    int result;
    char medium;
  };
  // Automatic tries expanded memory, then extended memory, then the disk, and a manager with
  // nothing free is passed over like a missing one. A method that names one medium does not fall
  // back: it ends with -1 and medium 0, and the child is not run.
  const Case cases[] = {
      {"automatic, no managers", false, false, false, kSwapAutomatic, 0, 'D'},
      {"automatic, both managers", true, true, false, kSwapAutomatic, 0, 'E'},
      {"automatic, extended memory only", false, true, false, kSwapAutomatic, 0, 'X'},
      {"automatic, managers that hold nothing", true, true, true, kSwapAutomatic, 0, 'D'},
      {"method above 3 is automatic", false, false, false, 7, 0, 'D'},
      {"EMS only", true, true, false, kSwapEmsOnly, 0, 'E'},
      {"XMS only", true, true, false, kSwapXmsOnly, 0, 'X'},
      {"EMS only, no EMS", false, false, false, kSwapEmsOnly, -1, 0},
      {"XMS only, no XMS", false, false, false, kSwapXmsOnly, -1, 0},
      {"EMS only, nothing free", true, true, true, kSwapEmsOnly, -1, 0},
  };
  for (const Case& c : cases) {
    // The reset comes before the memory is filled, so that each case starts from a fresh machine
    // and its pattern is written to the one the launch will use.
    ResetPcForTests();
    PcSettings().ems = c.ems;
    PcSettings().xms = c.xms;
    if (c.empty) {
      PcSettings().ems_pages_free = 0;
      PcSettings().xms_free_kb = 0;
    }
    const std::vector<std::uint8_t> pattern = FillDoorImage();
    // A marker left by the case before would look as if this child had run.
    fs::remove(dir_ / "ran.txt");
    Session().swap_method = c.method;
    EXPECT_EQ(SwapLaunch("SWAP", "child.sh", {"child.sh"}), c.result) << c.name;
    EXPECT_EQ(LastSwapMedium(), c.medium) << c.name;
    EXPECT_EQ(fs::exists(dir_ / "ran.txt"), c.result == 0) << c.name;
    if (c.result != 0) {
      EXPECT_EQ(LastSwapStatus(), kSwapStatusNoMedium) << c.name;
    } else {
      EXPECT_TRUE(DoorImageNow(pattern.size()) == pattern) << c.name << ": the door's memory came back";
    }
    EXPECT_FALSE(SwapFilesLeft()) << c.name;
  }
}

TEST_F(DosRunnerTest, BatchFilesAndRedirectionGoThroughTheCommandProcessor) {
  // Stands in for the command processor and records its arguments, which tells a launch through it
  // from a direct one.
  const std::string comspec = Script("comspec.sh", "echo \"$*\" > args.txt");
  const qvtest::ScopedEnv env("COMSPEC", comspec.c_str());
  dir_.WriteFile("RUN.BAT", "");
  Script("child.sh", "echo direct > args.txt");
  Session().swap_method = kSwapDiskOnly;
  EXPECT_EQ(SwapLaunch("", "RUN", {"RUN", "A", "B"}), 0);
  EXPECT_EQ(dir_.ReadFile("args.txt"), "/C " + dir_ / "RUN.BAT" + " A B\n");
  // The program is no batch file, but an argument with a redirection sign is enough to send it
  // through the command processor. The script there only records the sign as text.
  EXPECT_EQ(SwapLaunch("", "child.sh", {"child.sh", ">OUT"}), 0);
  EXPECT_EQ(dir_.ReadFile("args.txt"), "/C " + dir_ / "child.sh" + " >OUT\n");
  // The same program with a plain argument is started directly and overwrites the file with its
  // own text.
  EXPECT_EQ(SwapLaunch("", "child.sh", {"child.sh", "x"}), 0);
  EXPECT_EQ(dir_.ReadFile("args.txt"), "direct\n");
}

TEST_F(DosRunnerTest, CommandTailIsCutTo127Characters) {
  Script("child.sh", "echo \"$*\" > args.txt");
  Session().swap_method = kSwapDiskOnly;
  std::vector<std::string> argv = {"child.sh"};
  std::string tail;
  // The words, each with its leading blank, come to 270 characters: ten of 6 and thirty of 7.
  for (int i = 0; i < 40; ++i) {
    argv.push_back("word" + std::to_string(i));
    tail += " " + argv.back();
  }
  ASSERT_GT(tail.size(), 200u);
  EXPECT_EQ(SwapLaunch("", "child.sh", argv), 0);
  // The leading blank is one of the 127 characters, so 126 are left for the child to see. word0 to
  // word9 take 60, word10 to word18 another 63, and the last four are a blank and "wor".
  EXPECT_EQ(dir_.ReadFile("args.txt"), tail.substr(1, 126) + "\n");
}

TEST_F(DosRunnerTest, AnArenaThatIsNotTheDoorsRunsNoChild) {
  Script("child.sh", "touch ran.txt");
  Session().swap_method = kSwapDiskOnly;
  PrepareDoorImage();
  const DoorImage image = DoorImageLayout();
  // The paragraph below the PSP is the memory control block of DOS, with the owner's segment at
  // offset 1. Another value there means the block is not the door's, and the swap must stop before
  // the child is started.
  Pc().Poke16({static_cast<std::uint16_t>(image.psp - 1), 1}, 0x1234);  // another owner
  EXPECT_EQ(SwapLaunch("SWAP", "child.sh", {"child.sh"}), -1);
  // The status tells this refusal from the lack of a medium, which returns -1 as well.
  EXPECT_EQ(LastSwapStatus(), kSwapStatusArena);
  EXPECT_FALSE(fs::exists(dir_ / "ran.txt"));
}

TEST_F(DosRunnerTest, ReloadFailureEndsTheProcessWith255) {
  // In this style the test binary is started afresh for the death test, so the child process does
  // not inherit the state of other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(sizeof kReloadFailureText - 1, 52u);
  // The child deletes the swap file, which leaves the door nothing to be reloaded from when the
  // child ends.
  Script("child.sh", "rm -f SWAP/*.\\$QV");
  Session().swap_method = kSwapDiskOnly;
  // The launch ends the process, so it runs in a child of the test, which has to exit with 255 and
  // print the text on its error output.
  EXPECT_EXIT(SwapLaunch("SWAP", "child.sh", {"child.sh"}), ::testing::ExitedWithCode(255),
              "Swapper Fatal Error: Unable to reload program!");
}

TEST_F(DosRunnerTest, RunnerSwapsUnlessSwappingIsOffAndTakesTheLineBack) {
  OpenLine();
  Script("child.sh", "exit 3");
  struct Case {
    int method;
    bool swapping_shown;
  };
  // Both ways of running must return the child's exit code; only the message on the local screen
  // tells them apart.
  for (const Case& c : {Case{kSwapNone, false}, Case{kSwapDiskOnly, true}}) {
    Session().swap_method = c.method;
    // The screen text adds up over both rounds, so each search starts where its own round began.
    const std::size_t before = local_->Text().size();
    EXPECT_EQ(DosRunProgram("child.sh one two", "ARCHIVER", ""), 3);
    EXPECT_EQ(local_->Text().find("\r\nSwapping...\r\n", before) != std::string::npos, c.swapping_shown);
    ASSERT_NE(CurrentFossilPort(), nullptr) << "the port is open again";
  }
  // Written after both runs, this shows that the reopened port still leads to the same caller, who
  // must not have seen a hang-up in between.
  Comm().writeString("after");
  EXPECT_NE(line_.WaitFor("after"), std::string::npos);
  EXPECT_FALSE(line_.HungUp());
  const std::string log = Log();
  EXPECT_NE(log.find("QVRN Executing 'child.sh one two'\n"), std::string::npos) << log;
  EXPECT_NE(log.find("QVRN DOS Exit Code From ARCHIVER=3\n"), std::string::npos) << log;
}

TEST_F(DosRunnerTest, TheProtocolModuleIsKnownByItsDosName) {
  // The name matches in lower case and with arguments after it, while QVMAIL2.OVR, which begins
  // the same way, must not be taken for it.
  EXPECT_TRUE(IsProtocolModuleCommand("qvmail.ovr -p1"));
  EXPECT_FALSE(IsProtocolModuleCommand("QVMAIL2.OVR -p1"));
}

}  // namespace
}  // namespace door
