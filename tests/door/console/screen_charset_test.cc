/*
 * Checks two ways to tell a caller's character set: by the columns between two cursor reports and
 * by the name of the terminal type. Both functions are called directly with table rows, so no
 * console is needed, and an empty optional stands for no verdict.
 */
#include "door/console/screen_charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace door {
namespace {

TEST(ScreenCharsetTest, ColumnsBetweenTheTwoCursorReports) {
  struct Case {
    const char* what;
    std::string answers;
    std::optional<int> columns;
  };
  // The result is the difference of the columns in two whole reports, 43 - 40 = 3 in the second
  // row. Damaged reports and stray keys are passed over, and fewer than two whole reports give no
  // number.
  const Case cases[] = {
      {"a UTF-8 terminal", "\033[5;1R\033[5;2R", 1},
      {"a CP437 terminal", "\033[12;40R\033[12;43R", 3},
      {"keys around the reports", "X\033[1;1RY\033[1;2RZ", 1},
      {"only one report", "\033[5;1R", std::nullopt},
      {"nothing", "", std::nullopt},
      {"a damaged report is skipped", "\033[5;R\033[5;1R\033[x\033[5;2R", 1},
      {"a report cut short", "\033[5;1R\033[5;", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ColumnsBetweenReports(c.answers), c.columns) << c.what;
}

TEST(ScreenCharsetTest, TerminalTypesThatSettleTheCharacterSet) {
  struct Case {
    const char* name;
    std::optional<charset::CallerCharset> set;
  };
  // Case does not matter, but the name does as a whole: "ansi" settles the set and "ANSI-BBS" does
  // not.
  const Case cases[] = {
      {"XTERM-UTF8", charset::CallerCharset::kUtf8},
      {"linux-utf-8", charset::CallerCharset::kUtf8},
      {"ANSI", charset::CallerCharset::kCp437},
      {"ansi", charset::CallerCharset::kCp437},
      {"XTERM-256COLOR", std::nullopt},
      {"ANSI-BBS", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<TerminalTypeVerdict> verdict = VerdictOfTerminalType(c.name);
    // Must hold before the values are compared, because the check below skips rows without a
    // verdict.
    ASSERT_EQ(verdict.has_value(), c.set.has_value()) << c.name;
    if (verdict) {
      EXPECT_EQ(verdict->set, *c.set) << c.name;
      EXPECT_TRUE(verdict->ansi) << c.name;
    }
  }
}

}  // namespace
}  // namespace door
