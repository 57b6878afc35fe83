// The programs as a BBS or a script runs them, with no terminal: --help and
// --version answer wherever they stand among the arguments, and a door that
// cannot start says why on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/common/program_run.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/records/records_fixtures.h"

namespace {

std::string Program(const char* name) { return std::string(QV_BUILD_BIN) + "/" + name; }

TEST(ProgramAnswersTest, HelpAndVersionAmongOtherArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* starts;
  };
  const Case cases[] = {
      {{Program("qvmail2"), "-K", "--help"}, "Usage: qvmail2 "},
      {{Program("qvmail2"), "-P3", "-T2", "--version"}, "qvmail2 3.20"},
      {{Program("qvsetup2"), "PURGE", "--help"}, "Usage: qvsetup2 "},
      {{Program("qvproto"), "TWCONTROLFILE", "1", "--version"}, "qvproto "},
      {{Program("QVMAIL"), "--version"}, "QVMAIL 3.20"},
      {{Program("QVSETUP"), "--help"}, "Usage: QVSETUP "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    qvtest::TempDir cwd;
    const qvtest::ProgramRun run = qvtest::RunToCompletion(c.args, cwd.path());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.rfind(c.starts, 0), 0u) << run.out;
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
  }
}

TEST(ProgramAnswersTest, TheDoorsUsageNamesEverySwitch) {
  qvtest::TempDir cwd;
  const std::string usage = qvtest::RunToCompletion({Program("qvmail2"), "--help"}, cwd.path()).out;
  for (const char* word : {"-P<fd>", "-T<node>", "-L<rate>", "-K", "-D ", "-U ", "-INSTANT", "-COUNT", "-C<file>",
                           "-M<file>", "-S=<file>", "-DOWN=", "-UPLOAD=", "-WORK=", "-LOG=", "-DIRECT", "-FAST",
                           "-NOR", "-MONO", "-XTX", "-XRX", "-CTS", "-NOCD"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

// Standard output and error go to files, as when a BBS starts the door
// without a terminal: the reason reaches standard error all the same.
TEST(ProgramAnswersTest, AStartUpFailureIsPrintedOnStandardError) {
  struct Case {
    const char* what;
    const char* program;
    bool config;
    std::vector<std::string> args;
    // What follows "Unable to ...": "@" stands for the test's directory.
    const char* message;
  };
  const Case cases[] = {
      {"no configuration", "qvmail2", false, {"-K"}, "Unable to open '@/QVMAIL.PRM'; aborting.\n"},
      // The Linux edition takes the name as typed and shows the path it tried.
      {"named configuration missing", "qvmail2", false, {"-Cnothere", "-K"}, "Unable to open '@/nothere'; aborting.\n"},
      {"no protocol module", "qvmail2", true, {"-K"}, "Unable to locate 'QVMAIL2.OVR'; aborting.\n"},
      // The DOS edition keeps its DOS forms.
      {"DOS edition, named configuration missing", "QVMAIL", false, {"-Cnothere", "-K"},
       "Unable to open 'NOTHERE'; aborting.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::TempDir cwd;
    if (c.config) cwd.WriteFile("QVMAIL.PRM", qvtest::BuildDoorConfig({}));
    std::vector<std::string> argv = {Program(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const qvtest::ProgramRun run = qvtest::RunToCompletion(argv, cwd.path());
    std::string message = c.message;
    const std::size_t at = message.find('@');
    if (at != std::string::npos) message.replace(at, 1, std::filesystem::canonical(cwd.path()).string());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, message);
  }
}

}  // namespace
