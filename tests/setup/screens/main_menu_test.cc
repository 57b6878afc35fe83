// The frame of the program: the main menu leads to the screens, Esc in the
// menu asks whether to save, and the answer decides what is written before
// the program ends; the installation builds a configuration when there is
// none. The runs that end the program run in a child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "setup/screens/installation_screen.h"
#include "setup/screens/main_menu.h"
#include "tests/setup/setup_screen_fixture.h"
#include "tests/support/common/scoped_path_style.h"

namespace setuptest {
namespace {

// Letters as the main keyboard gives them: scan code and character.
constexpr video::KeyCode kKeyY = 0x1579, kKeyN = 0x314E;

class MainMenuTest : public ScreenTest {
 protected:
  // In the child: runs the menu, the screens shown going to stderr.
  void RunMenuAndExit() {
    DumpScreensAtExit();
    setup::RunMainMenu(state, {});
    std::exit(3);  // the menu itself never ends
  }
  std::string SavedFile() const { return dir.ReadFile("QVMAIL.PRM"); }
};

TEST_F(MainMenuTest, YesSavesTheEditedSettings) {
  Keys({'G', 'N'});
  Retype("Grace Sysop");
  Keys({kEnter, kEsc, kEsc, 'y'});
  EXPECT_EXIT(RunMenuAndExit(), testing::ExitedWithCode(0), "Fido->Internet Gateway(.|\n)*Leaving QVSETUP");
  const std::string saved = SavedFile();
  ASSERT_EQ(saved.size(), 8192u);
  EXPECT_EQ(saved.substr(6144, 12), std::string("Maximus 3.0") + '\0');
  records::DoorConfig config;
  records::DecodeDoorConfig(reinterpret_cast<const std::uint8_t*>(saved.data()), config);
  EXPECT_EQ(config.sysop_name, "Grace Sysop");
  EXPECT_EQ(config.bbs_name, "Quiet Harbour BBS");
}

TEST_F(MainMenuTest, NoEndsWithoutWriting) {
  Keys({kEsc, 'N'});
  EXPECT_EXIT(RunMenuAndExit(), testing::ExitedWithCode(0), "Write Current Settings to Disk\\?");
  EXPECT_FALSE(std::filesystem::exists(dir / "QVMAIL.PRM"));
}

TEST_F(MainMenuTest, EscReturnsToTheMenuAndALaterEscAsksAgain) {
  Keys({kEsc, kEsc, kDown, kEsc, kEnter});
  EXPECT_EXIT(RunMenuAndExit(), testing::ExitedWithCode(0), "Leaving QVSETUP");
  EXPECT_EQ(SavedFile().size(), 8192u);
}

TEST_F(MainMenuTest, QuitItemAsksToo) {
  Keys({'q', 'n'});
  EXPECT_EXIT(RunMenuAndExit(), testing::ExitedWithCode(0), "Quit(.|\n)*Leaving QVSETUP");
  EXPECT_FALSE(std::filesystem::exists(dir / "QVMAIL.PRM"));
}

TEST_F(MainMenuTest, ListEditorsHaveTheirItems) {
  Keys({kEsc, 'n'});
  EXPECT_EXIT(
      {
        DumpScreensAtExit();
        setup::RunMainMenu(state, setup::LinkedListEditors());
      },
      testing::ExitedWithCode(0), "Message Area Overrides(.|\n)*User File Editor");
}

TEST_F(MainMenuTest, ItemsLeadToTheirScreens) {
  const struct {
    video::KeyCode hotkey;
    const char* title;
  } items[] = {{'G', " General Information "},          {'O', " Options and Toggles "},
               {'D', " Directories and File Paths Editor "}, {'L', " Mail Session Limits "},
               {'P', " Transfer Protocol Editor "},     {'A', " Archiver Configuration Editor "},
               {'S', " NetMail and Security Settings "}, {'F', " Internet Gateway Configuration "}};
  std::string expected;
  for (const auto& item : items) {
    Keys({item.hotkey, kEsc});
    expected += std::string(expected.empty() ? "" : "(.|\n)*") + item.title;
  }
  Keys({kEsc, 'n'});
  EXPECT_EXIT(RunMenuAndExit(), testing::ExitedWithCode(0), expected);
}

class InstallationTest : public ScreenTest {
 protected:
  qvtest::ScopedEnv maximus{"MAXIMUS", "c:\\max\\max.prm"};
};

TEST_F(InstallationTest, BuildsAndWritesANewConfigurationFromTheBbs) {
  // Yes, the path from MAXIMUS, the reserved packet id and one that no
  // file could be named after (each noted with its reason, then asked
  // again), then a good one and a key for the closing window.
  Keys({kKeyY, kEnter});
  Type("quorvane");
  Keys({kEnter, ' '});
  Retype("test!bs");
  Keys({kEnter, ' '});
  Retype("harbour");
  Keys({kEnter, ' '});
  setup::RunInstallation(state, setup::Os2Edition());
  EXPECT_EQ(state.config.bbs_name, "Quiet Harbour BBS");
  EXPECT_EQ(state.config.packet_id, "HARBOUR");
  EXPECT_EQ(state.config.max_prm_path, "C:\\MAX\\MAX.PRM");
  const std::string saved = dir.ReadFile("QVMAIL.PRM");
  ASSERT_EQ(saved.size(), 8192u);
  records::DoorConfig config;
  records::DecodeDoorConfig(reinterpret_cast<const std::uint8_t*>(saved.data()), config);
  EXPECT_EQ(config.packet_id, "HARBOUR");
  EXPECT_EQ(config.archivers[0].compress_command, "zip -j -q @F @I");
  EXPECT_TRUE(std::filesystem::exists(dir / "QVDOOR.CMD"));
  EXPECT_TRUE(Shown("QVMAIL.PRM was not found in the current directory!")) << AllScreens();
  EXPECT_TRUE(Shown("(QUORVANE cannot be used)"));
  EXPECT_TRUE(Shown("Path and file name of your Maximus configuration file (MAX.PRM):"));
  EXPECT_TRUE(Shown("QUORVANE cannot be used as the mail packet name."));
  EXPECT_TRUE(Shown("Use only letters, digits and _ - $ # ~ in the mail packet name."));
  EXPECT_TRUE(Shown(" Install Successful! "));
  EXPECT_EQ(video::OpenWindowCount(), 0);
  EXPECT_EQ(escapes, 0);
}

TEST_F(InstallationTest, RefusalEndsWithoutAConfiguration) {
  Keys({'n', kKeyN});  // only the main keyboard's N answers
  EXPECT_EXIT(
      {
        DumpScreensAtExit();
        setup::RunInstallation(state, setup::DosEdition());
      },
      testing::ExitedWithCode(0), "QVMAIL.PRM was not found");
  EXPECT_FALSE(std::filesystem::exists(dir / "QVMAIL.PRM"));
}

TEST_F(InstallationTest, UnreadableBbsConfigurationIsNotedAndEnds) {
  Keys({kEnter, kHome, kCtrlU});
  Type("C:\\NONE\\MAX.PRM");
  Keys({kEnter, ' '});
  EXPECT_EXIT(
      {
        DumpScreensAtExit();
        setup::RunInstallation(state, setup::Os2Edition());
      },
      testing::ExitedWithCode(0), "Unable to open C:.NONE.MAX.PRM\\.");
  EXPECT_FALSE(std::filesystem::exists(dir / "QVMAIL.PRM"));
}

// The Linux edition without $MAXIMUS offers no path; Enter on the empty
// field asks again instead of trying to open nothing.
class MaxPrmPromptTest : public ScreenTest {
 protected:
  qvtest::ScopedEnv maximus{"MAXIMUS", nullptr};
  qvtest::ScopedPathStyle linux_paths{support::PathStyle::kLinux};
};

TEST_F(MaxPrmPromptTest, StartsWithAnEmptyMaxPrmFieldThatMustBeFilled) {
  Keys({kKeyY, kEnter});
  Type("c:\\max\\max.prm");
  Keys({kEnter, ' '});
  Type("harbour");
  Keys({kEnter, ' '});
  setup::RunInstallation(state, setup::Os2Edition());
  EXPECT_EQ(state.config.max_prm_path, "c:\\max\\max.prm");
  EXPECT_EQ(state.config.packet_id, "HARBOUR");
  EXPECT_FALSE(Shown("Unable to open")) << AllScreens();
  EXPECT_FALSE(Shown("C:\\MAX\\MAX.PRM")) << "no DOS preset in the field";
  EXPECT_TRUE(Shown(" Install Successful! ")) << AllScreens();
}

}  // namespace
}  // namespace setuptest
