// The setup program's command line: the configuration name forms and every
// PURGE form, with what each prints.
#include "setup/startup/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/common/temp_dir.h"

namespace {

constexpr char kPurgeBanner[] = "\n\n\nThe Quorvane Mail Door user file PURGE utility, v3.20\n";
constexpr char kFormatLine[] = "Error with command line.  Format:  QVSETUP PURGE [# of days]\n\n";
constexpr char kDaysLine[] = "[# of days] parameter must be 30 or higher.\n\n";

TEST(CommandLineTest, EveryFormSetsTheNameOrRunsPurge) {
  struct Case {
    std::vector<const char*> args;  // after the program name
    int result;
    std::string config_name;
    std::string printed;
  };
  const std::string long_name(120, 'b');
  const std::vector<Case> cases = {
      {{}, 1, "QVMAIL.PRM", ""},
      {{"mybbs"}, 1, "MYBBS.PRM", ""},
      {{"my.cfg", "ignored"}, 1, "MY.CFG", ""},
      {{"..\\bbs\\other"}, 1, "..\\BBS\\OTHER", ""},  // a dot anywhere counts as an extension
      {{long_name.c_str()}, 1, std::string(95, 'B') + ".PRM", ""},
      // Every error ends the run as failed, so that a scheduled PURGE shows it.
      {{"purge"}, -1, "QVMAIL.PRM", std::string(kPurgeBanner) + kFormatLine},
      {{"PURGE", "29"}, -1, "QVMAIL.PRM", std::string(kPurgeBanner) + kFormatLine + kDaysLine},
      {{"Purge", "many"}, -1, "QVMAIL.PRM", std::string(kPurgeBanner) + kFormatLine + kDaysLine},
      {{"PURGE", "abc"}, -1, "QVMAIL.PRM", std::string(kPurgeBanner) + kFormatLine + kDaysLine},
      {{"PURGE", "-45"}, -1, "QVMAIL.PRM", std::string(kPurgeBanner) + kFormatLine + kDaysLine},
      // No user file here: the run reports it and is not done.
      {{"purge", "30"}, -1, "QVMAIL.PRM",
       std::string(kPurgeBanner) + "\nPurging users inactive more than 30 days.\n" +
           "\nERROR:  Cannot open user file; aborting.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    qvtest::TempDir dir;
    qvtest::ScopedChdir in(dir.path());
    std::vector<const char*> argv = {"QVSETUP"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    setup::SetupState state;
    state.config_name = "stale";
    std::ostringstream out;
    EXPECT_EQ(setup::ParseSetupCommandLine(static_cast<int>(argv.size()), argv.data(), state, out,
                                           [] { return std::int64_t{1700000000}; }),
              c.result);
    EXPECT_EQ(state.config_name, c.config_name);
    EXPECT_EQ(out.str(), c.printed);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // nothing created, whatever the form
  }
}

TEST(CommandLineTest, DaysAreReadAsTheCLibraryReadsThemWithoutOverflow) {
  struct Case {
    const char* text;
    int days;
  };
  const Case cases[] = {
      {"45", 45},       {"  30", 30},          {"45days", 45},           {"+31", 31},
      {"-30", -30},     {"", 0},               {"x45", 0},               {"99999999999999", INT_MAX},
      {"-99999999999999", INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(setup::ParseDays(c.text), c.days);
  }
}

}  // namespace
