// Both editions of the setup program in a real terminal, on a configuration
// that a new installation wrote: the main menu over the background, and the
// terminal given back after the quit dialog.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/common/temp_dir.h"
#include "tests/support/records/records_fixtures.h"
#include "tests/support/term/tmux_session.h"
#include "tools/help-compiler/help_file_writer.h"
#include "tools/help-compiler/help_source.h"

namespace setuptest {
namespace {

void ShowsTheMainMenuAndQuits(const std::string& program, const char* product) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  qvtest::TempDir dir;
  dir.WriteFile("run/QVMAIL.PRM", qvtest::BuildDoorConfig({}));
  const std::string command =
      qvtest::CommandBetweenModeSnapshots(dir, "cd '" + dir / "run" + "' && '" + program + "'", "setup");
  qvtest::TmuxSession tmux(command, 80, 25);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Fido->Internet Gateway")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  for (const char* item : {"General Information", "Options and Toggles", "Directories and File Paths",
                           "Limits for Mail Sessions", "Protocol Configuration", "Archiver Definitions",
                           "Security/NetMail Manager", "Quit"}) {
    EXPECT_NE(screen.find(item), std::string::npos) << item << "\n" << screen;
  }
  EXPECT_NE(screen.find(std::string(product) + " Setup Utility v3.20"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Configuration Utility"), std::string::npos) << "the title box stays";

  ASSERT_TRUE(tmux.SendKeys({"Escape"}));
  ASSERT_TRUE(tmux.WaitFor("Write Current Settings to Disk?")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"n"}));
  ASSERT_TRUE(tmux.WaitFor("shell done")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("setup exit=0"), std::string::npos) << tmux.Capture();
  qvtest::ExpectTerminalGivenBack(tmux, dir);
  EXPECT_EQ(dir.ReadFile("run/QVMAIL.PRM"), qvtest::BuildDoorConfig({})) << "No writes nothing";
}

TEST(SetupProgramTmux, Os2EditionShowsTheMainMenu) {
  ShowsTheMainMenuAndQuits(QV_SETUP_OS2, "The Quorvane Mail Door for Maximus on Linux");
}

TEST(SetupProgramTmux, DosEditionShowsTheMainMenu) {
  ShowsTheMainMenuAndQuits(QV_SETUP_DOS, "The Quorvane Mail Door/Maximus");
}

// F1 in a field shows the field's topic; a link is followed and Alt-F1
// comes back; Esc closes help and leaves the field as it was. The run
// directory holds no help file, so the program takes the one the build
// made in its shared directory.
void HelpKeyShowsTheFieldsTopic(const std::string& program) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  qvtest::TempDir dir;
  dir.WriteFile("run/QVMAIL.PRM", qvtest::BuildDoorConfig({}));
  qvtest::TmuxSession tmux("cd '" + dir / "run" + "' && '" + program + "'; sleep 30", 80, 25);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Fido->Internet Gateway")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"g"}));
  ASSERT_TRUE(tmux.WaitFor("Enter the name of your BBS.")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(tmux.SendKeys({"F1"}));
  ASSERT_TRUE(tmux.WaitFor("The name of your system, up to 51 characters.")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("Quorvane Help System"), std::string::npos) << tmux.Capture();

  ASSERT_TRUE(tmux.SendKeys({"Tab", "Enter"}));
  ASSERT_TRUE(tmux.WaitFor("Your name, up to 30 characters")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"M-F1"}));
  ASSERT_TRUE(tmux.WaitFor("The name of your system, up to 51 characters.")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("Your name, up to 30 characters"), std::string::npos) << tmux.Capture();

  ASSERT_TRUE(tmux.SendKeys({"Escape"}));
  ASSERT_TRUE(tmux.WaitFor("Enter the name of your BBS.")) << "help closed\n" << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("Quorvane Help System"), std::string::npos) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"Escape", "Escape", "Escape"}));
  ASSERT_TRUE(tmux.WaitFor("Write Current Settings to Disk?")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"n"}));
}

// A help file in the directory the program runs in (where the installation
// puts it) comes before the shared one.
void HelpFileOfTheRunDirectoryComesFirst(const std::string& program) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  qvtest::TempDir dir;
  dir.WriteFile("run/QVMAIL.PRM", qvtest::BuildDoorConfig({}));
  std::string error;
  const auto book = helpc::CompileHelpSources(
      {{"local.help", "@topic 0 index Index\nIndex.\n@topic 1001 menu Menu\nThis door's own help.\n"}}, error);
  ASSERT_TRUE(book) << error;
  dir.WriteFile("run/QVSETUP.HLP", helpc::BuildHelpFile(*book, helpc::kSetupHelpVersion));
  qvtest::TmuxSession tmux("cd '" + dir / "run" + "' && '" + program + "'; sleep 30", 80, 25);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Fido->Internet Gateway")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"F1"}));
  ASSERT_TRUE(tmux.WaitFor("This door's own help.")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"Escape", "Escape"}));
  ASSERT_TRUE(tmux.WaitFor("Write Current Settings to Disk?")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"n"}));
}

TEST(SetupProgramTmux, Os2EditionShowsTheFieldsHelp) { HelpKeyShowsTheFieldsTopic(QV_SETUP_OS2); }
TEST(SetupProgramTmux, DosEditionShowsTheFieldsHelp) { HelpKeyShowsTheFieldsTopic(QV_SETUP_DOS); }
TEST(SetupProgramTmux, Os2EditionReadsTheRunDirectorysHelpFile) { HelpFileOfTheRunDirectoryComesFirst(QV_SETUP_OS2); }
TEST(SetupProgramTmux, DosEditionReadsTheRunDirectorysHelpFile) { HelpFileOfTheRunDirectoryComesFirst(QV_SETUP_DOS); }

// PURGE from a shell, as a scheduled job runs it: the exit code tells a
// failed run from a done one, and a done one counts what it did.
TEST(SetupProgramPurge, ErrorsEndWithExitCodeOneAndARunCountsTheUsers) {
  qvtest::TempDir dir;
  qvtest::DoorUserFields gone;
  gone.login_name = "Long Gone";
  gone.last_session = 1000;
  qvtest::DoorUserFields recent;
  recent.login_name = "Here Today";
  recent.last_session = static_cast<std::int32_t>(std::time(nullptr));
  dir.WriteFile("run/QVMAIL.USR", qvtest::BuildDoorUserFile({gone, recent}));
  const auto run = [&](const std::string& args) {
    const std::string command = "cd '" + dir / "run" + "' && '" + QV_SETUP_OS2 + "' " + args + " > out.txt 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("PURGE"), 1);
  EXPECT_EQ(run("PURGE abc"), 1);
  EXPECT_EQ(run("PURGE -5"), 1);
  EXPECT_NE(dir.ReadFile("run/out.txt").find("parameter must be 30 or higher."), std::string::npos);
  EXPECT_EQ(run("PURGE 30"), 0);
  const std::string printed = dir.ReadFile("run/out.txt");
  EXPECT_NE(printed.find("Deleting user: Long Gone\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("1 user kept, 1 removed."), std::string::npos) << printed;
}

}  // namespace
}  // namespace setuptest
