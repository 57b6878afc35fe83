// An installation as a sysop makes it: cmake --install into a fresh prefix
// puts every program, the shared files, the sample configuration and the
// manual pages where the layout says, and the installed programs answer
// --help and --version.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/records/door_config.h"
#include "tests/support/common/program_run.h"
#include "tests/support/common/temp_dir.h"

namespace {

// The check for a regular file is needed because a directory can pass the X_OK test too. stat
// follows links, so a link to a program counts.
bool IsExecutable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// One installation serves the whole suite, so tests may only read below the prefix; a change there
// would show up in the others.
class InstallTest : public ::testing::Test {
 protected:
  // cmake --install copies what the build directory already holds, so the programs have to be
  // built before this runs. The result is kept, not checked, because SetUp reports it for each
  // test.
  static void SetUpTestSuite() {
    prefix_ = new qvtest::TempDir;
    install_ = new qvtest::ProgramRun(
        qvtest::RunToCompletion({QV_CMAKE, "--install", QV_BUILD_DIR, "--prefix", prefix_->path()}, prefix_->path()));
  }
  static void TearDownTestSuite() {
    delete install_;
    delete prefix_;
  }
  // If the installation failed, each test stops here with cmake's output instead of reporting
  // missing files one by one.
  void SetUp() override { ASSERT_EQ(install_->exit_code, 0) << install_->out << install_->err; }

  static std::string Path(const std::string& relative) { return *prefix_ / relative; }

  static qvtest::TempDir* prefix_;
  static qvtest::ProgramRun* install_;
};

qvtest::TempDir* InstallTest::prefix_ = nullptr;
qvtest::ProgramRun* InstallTest::install_ = nullptr;

TEST_F(InstallTest, EveryProgramOfBothEditionsIsInBin) {
  for (const char* program : {"qvmail2", "qvsetup2", "qvproto", "QVMAIL", "QVSETUP"}) {
    EXPECT_TRUE(IsExecutable(Path(std::string("bin/") + program))) << program;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("bin/QVMAIL2.OVR"))) << "the door directory gets that name";
}

TEST_F(InstallTest, ManualPagesAndTheSampleConfiguration) {
  for (const char* page : {"qvmail2.1", "qvsetup2.1", "qvproto.1"}) {
    const std::string path = Path(std::string("share/man/man1/") + page);
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << page;
    // A manual page source opens with the .TH title macro, so this catches an empty or wrong file
    // under the right name.
    EXPECT_EQ(prefix_->ReadFile(std::string("share/man/man1/") + page).substr(0, 4), ".TH ") << page;
  }
  records::DoorConfig config;
  // The sample goes through the real configuration loader, so a syntax the loader refuses fails
  // here and not at a sysop's first start.
  EXPECT_EQ(records::LoadDoorConfigFile(Path("share/qvmail/sample/QVMAIL.PRM"), config), records::ConfigLoad::kOk);
  EXPECT_EQ(config.archivers[0].compress_command, "zip -j -q @F @I");
  EXPECT_EQ(config.packet_id, "SAMPLE");
  const std::string script = prefix_->ReadFile("share/qvmail/sample/QVDOOR.CMD");
  // The prefix is a fresh directory given only to the install command, so this path can be right
  // only if the script is filled in at install time.
  EXPECT_NE(script.find("exec '" + Path("bin/qvmail2") + "' \"$@\""), std::string::npos)
      << "the sample names the programs of this prefix:\n" << script;
  EXPECT_TRUE(IsExecutable(Path("share/qvmail/sample/QVDOOR.CMD")));
  EXPECT_FALSE(prefix_->ReadFile("share/qvmail/sample/README").empty());
}

TEST_F(InstallTest, TheHelpAndCallerFilesAreShared) {
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("share/qvmail/QVSETUP.HLP")));
  for (const char* file : {"QVMAIN.HLP", "QVCONFIG.HLP", "QVBUNDLE.HLP", "QVSHORT.HLP", "NEWUSER.HLP",
                           "QVINTRO.ANS", "QVINTRO.TXT"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(Path(std::string("share/qvmail/door/") + file))) << file;
  }
}

// The answers come on standard output with exit code 0, and nothing is
// written where the program ran.
TEST_F(InstallTest, TheInstalledProgramsAnswerHelpAndVersion) {
  struct Case {
    const char* program;
    const char* version;
  };
  const Case cases[] = {{"qvmail2", "qvmail2 3.20"}, {"qvsetup2", "qvsetup2 3.20"}, {"qvproto", "qvproto "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // A new directory for each program, shared by its two runs, so the check for emptiness at the
    // end covers both.
    qvtest::TempDir cwd;
    const qvtest::ProgramRun help = qvtest::RunToCompletion({Path(std::string("bin/") + c.program), "--help"}, cwd.path());
    EXPECT_EQ(help.exit_code, 0);
    // rfind with position 0 matches only at the start of the text. The blank after the name keeps
    // a longer program name from passing.
    EXPECT_EQ(help.out.rfind(std::string("Usage: ") + c.program + " ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const qvtest::ProgramRun version =
        qvtest::RunToCompletion({Path(std::string("bin/") + c.program), "--version"}, cwd.path());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind(c.version, 0), 0u) << version.out;
    EXPECT_EQ(version.out.back(), '\n');
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path())) << "no file touched";
  }
}

}  // namespace
