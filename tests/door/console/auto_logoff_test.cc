// The countdown logoff on the bench's clock: no second passes for real.
#include "door/console/auto_logoff.h"

#include <gtest/gtest.h>

#include "door/comm/input_ring.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"
#include "tests/door/console/console_bench.h"

namespace door {
namespace {

const std::string kOpening = "\r\n\nAuto-Logoff requested... Press [ENTER] to abort logoff  ";

// Each number is rubbed out with one backspace, blank, backspace group per digit, so 10 is
// followed by two groups and 9 to 1 by one each. A from below down_to gives an empty string.
std::string CountedFrom(int from, int down_to) {
  std::string out;
  for (int n = from; n >= down_to; --n) out += std::to_string(n) + (n >= 10 ? "\b \b\b \b" : "\b \b");
  return out;
}

TEST(AutoLogoffTest, CountdownThatRunsOutThanksTheCallerAndDropsTheLine) {
  qvtest::ConsoleBench bench;
  const std::uint64_t start = bench.clock().TickMs();
  AutoLogoff(false);
  EXPECT_EQ(bench.CallerSaw(), kOpening + CountedFrom(10, 1) +
                                   "\r\nThank you for using The Quorvane Mail Door, Ada Caller.\r\n"
                                   "Please call again soon!\r\n");
  EXPECT_EQ(Session().keep_dtr.load(), 0);
  // The bench's clock moves only through sleeps, so this is the exact sum of the pauses: eleven
  // seconds for ten numbers.
  EXPECT_EQ(bench.clock().TickMs() - start, 11000u);
  // Activity was last stored one second before the clock's present time, so the countdown itself
  // does not count as activity up to its end.
  EXPECT_EQ(Session().last_activity.load(), os2::NowSeconds() - 1);
  EXPECT_NE(bench.Log().find("= "), std::string::npos);
  EXPECT_NE(bench.Log().find("Auto-Logoff requested... "), std::string::npos);
}

TEST(AutoLogoffTest, AnyKeyOnEitherSideAbortsAndIsConsumed) {
  struct Case {
    int seconds_before_key;
    bool extended;
  };
  // With 3, the key comes in the third sleep, when 10, 9 and 8 have been shown, and 11 - 3 = 8 is
  // the last number expected. With 0 the counter never matches, as it is already 1 at the first
  // sleep; that key is queued before the call instead.
  for (const Case c : {Case{0, false}, Case{3, false}, Case{9, true}}) {
    qvtest::ConsoleBench bench;
    int sleeps = 0;
    bench.clock().on_sleep = [&](std::uint32_t) {
      if (++sleeps != c.seconds_before_key) return;
      if (c.extended) {
        bench.ExtendedKey(0x2E);
      } else {
        bench.Keys("q");
      }
    };
    if (c.seconds_before_key == 0) bench.Keys("\r");
    AutoLogoff(true);  // returns: an aborted countdown never ends the program
    EXPECT_EQ(bench.CallerSaw(), kOpening + (c.seconds_before_key ? CountedFrom(10, 11 - c.seconds_before_key) : ""))
        << c.seconds_before_key;
    // An extended key puts two bytes in the ring, so zero here means that the scan code went along
    // with its leading 0.
    EXPECT_EQ(Ring().count.load(), 0u);
    EXPECT_EQ(Session().keep_dtr.load(), 1);
    EXPECT_EQ(Session().last_activity.load(), os2::NowSeconds());
    EXPECT_NE(bench.Log().find("Auto-Logoff Aborted."), std::string::npos);
  }
}

TEST(AutoLogoffTest, EndsTheProgramOnlyWhenAsked) {
  struct Ended {
    int code;
  };
  qvtest::ConsoleBench bench;
  // Throwing takes the place of the process exit and brings control back here; otherwise the test
  // program itself would end.
  SetProcessEnderForTests([](int code) { throw Ended{code}; });
  // Starts at a value other than the expected 0, so an ender that is never called fails the check.
  int code = -1;
  try {
    AutoLogoff(true);
  } catch (const Ended& ended) {
    code = ended.code;
  }
  SetProcessEnderForTests(nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Session().keep_dtr.load(), 0);
}

}  // namespace
}  // namespace door
