// The programs as a BBS or a script runs them, with no terminal: --help and
// --version answer wherever they stand among the arguments, and a door that
// cannot start says why on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/common/program_run.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/sample_bbs.h"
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
    bool config;  // a configuration whose log lies in the test's directory
    bool module;  // the protocol module file
    bool bbs;     // the sample BBS, whose MAX.PRM the configuration names
    std::vector<std::string> args;
    // The whole of standard error: "@" stands for the test's directory.
    const char* message;
    const char* logged;  // what the log holds after "! ", or null: no log yet
  };
  const Case cases[] = {
      {"no configuration", "qvmail2", false, false, false, {"-K"}, "Unable to open '@/QVMAIL.PRM'; aborting.\n", nullptr},
      // The Linux edition takes the name as typed and shows the path it tried.
      {"named configuration missing", "qvmail2", false, false, false, {"-Cnothere", "-K"},
       "Unable to open '@/nothere'; aborting.\n", nullptr},
      {"no protocol module", "qvmail2", true, false, false, {"-K", "-T1"}, "Unable to locate 'QVMAIL2.OVR'; aborting.\n",
       "Unable to locate 'QVMAIL2.OVR'; aborting."},
      // A DOS path that names nothing: the Linux path tried and the variable.
      {"no MAX.PRM", "qvmail2", true, true, false, {"-K", "-T1"},
       "Unable to open '@/MAX/MAX.PRM' (C:\\MAX\\MAX.PRM; drive C: is QV_DRIVE_C=@); aborting.\n",
       "Unable to open '@/MAX/MAX.PRM' (C:\\MAX\\MAX.PRM; drive C: is QV_DRIVE_C=@); aborting."},
      {"no line", "qvmail2", true, true, true, {"-T1"}, nullptr, nullptr},
      {"unknown switch", "qvmail2", true, true, false, {"-K", "-x"},
       "qvmail2: unknown switch '-x'; qvmail2 --help lists the switches\n", nullptr},
      {"unknown switch of the setup program", "qvsetup2", false, false, false, {"-x"},
       "qvsetup2: unknown switch '-x'; qvsetup2 --help lists the switches\n", nullptr},
      {"PURGE with too few days", "qvsetup2", false, false, false, {"PURGE", "29"}, "", nullptr},
      {"setup program without a terminal", "qvsetup2", false, false, false, {},
       "The screens need a terminal: standard input and output are not one.\n", nullptr},
      // The protocol module's banner stays on standard output, its reason
      // goes to standard error.
      {"protocol module, usage error", "qvproto", false, false, false, {"/SZ"},
       "Invalid command line \nNo files specified on command line.\n\n", nullptr},
      {"protocol module, no control file", "qvproto", false, false, false, {"TWCONTROLFILE", "5"},
       "Invalid command line -- Control file number specified was not found.\n\n", nullptr},
      {"protocol module, no line", "qvproto", true, false, false, {"/SZ", "-P999", "QVMAIL.PRM"},
       "Request to open port failed!\nCom port requested is invalid.\n", nullptr},
      // The DOS edition's module tells it all on standard output.
      {"DOS protocol module, usage error", "QVMAIL.OVR", false, false, false, {"/SZ"}, "", nullptr},
      // The DOS edition keeps its DOS forms.
      {"DOS edition, named configuration missing", "QVMAIL", false, false, false, {"-Cnothere", "-K"},
       "Unable to open 'NOTHERE'; aborting.\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::TempDir cwd;
    const std::string here = std::filesystem::canonical(cwd.path()).string();
    const auto placed = [&](const char* text) {
      std::string out = text;
      for (std::size_t at = out.find('@'); at != std::string::npos; at = out.find('@', at + here.size())) {
        out.replace(at, 1, here);
      }
      return out;
    };
    qvtest::ScopedEnv drive("QV_DRIVE_C", here.c_str());
    qvtest::ConfigFields fields;
    fields.log_file = "C:\\QVMAX%N.LOG";
    if (c.config) cwd.WriteFile("QVMAIL.PRM", qvtest::BuildDoorConfig(fields));
    if (c.module) cwd.WriteFile("QVMAIL2.OVR", "");
    if (c.bbs) qvtest::SampleBbs(cwd.path(), "C:").Write();
    std::vector<std::string> argv = {Program(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const qvtest::ProgramRun run = qvtest::RunToCompletion(argv, cwd.path());
    EXPECT_EQ(run.exit_code, 1);
    if (c.message != nullptr) {
      EXPECT_EQ(run.err, placed(c.message));
    } else {
      EXPECT_NE(run.err.find("start it with -P<fd>"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("OS/2"), std::string::npos) << run.err;
    }
    if (c.logged != nullptr) {
      const std::string log = cwd.ReadFile("QVMAX1.LOG");
      EXPECT_NE(log.find(" QVRN " + placed(c.logged) + "\n"), std::string::npos) << log;
      EXPECT_EQ(log.find("OS/2"), std::string::npos) << log;
      EXPECT_NE(log.front(), '\n') << "the log starts with its first entry";
    }
  }
}

TEST(ProgramAnswersTest, VersionAndUsageSpeakOfLinux) {
  qvtest::TempDir cwd;
  for (const char* program : {"qvmail2", "qvsetup2", "qvproto"}) {
    SCOPED_TRACE(program);
    for (const char* request : {"--version", "--help"}) {
      const std::string out = qvtest::RunToCompletion({Program(program), request}, cwd.path()).out;
      EXPECT_EQ(out.find("OS/2"), std::string::npos) << out;
    }
  }
  const std::string version = qvtest::RunToCompletion({Program("qvmail2"), "--version"}, cwd.path()).out;
  EXPECT_NE(version.find("for Maximus on Linux"), std::string::npos) << version;
  // The protocol module's banner and refusals, on both streams.
  cwd.WriteFile("MAILPKT.ZIP", "packet");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"/SZ"}, {"/SZ", "/UX", "MAILPKT.ZIP"}, {"TWCONTROLFILE", "5"}, {"/SZ", "-P999", "MAILPKT.ZIP"}}) {
    std::vector<std::string> argv = {Program("qvproto")};
    argv.insert(argv.end(), args.begin(), args.end());
    const qvtest::ProgramRun run = qvtest::RunToCompletion(argv, cwd.path());
    SCOPED_TRACE(run.out + run.err);
    EXPECT_NE(run.out.find("Quorvane Protocol Module"), std::string::npos) << "the banner";
    EXPECT_EQ((run.out + run.err).find("OS/2"), std::string::npos);
  }
  const std::string usage = qvtest::RunToCompletion({Program("qvproto"), "--help"}, cwd.path()).out;
  EXPECT_NE(usage.find("TELNET when the line is a telnet connection"), std::string::npos) << usage;
}

}  // namespace
