// Carrier, time limit, inactivity and the sysop keys found by polling.
#include "door/console/caller_console.h"
#include "door/console/sysop_keys.h"
#include "door/runner/program_runner.h"
#include "tests/dos/door/dos_door_fixture.h"

namespace door {
namespace {

class PolledSupervisionTest : public DosDoorTest {
 protected:
  // The port is open before each test body runs, so output and key waits poll a live line from the
  // first call.
  PolledSupervisionTest() { OpenLine(); }

  std::int64_t Now() { return os2::NowSeconds(); }

  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search goes on one character after the last match, so overlapping matches count too:
    // "aa" is found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(PolledSupervisionTest, TheEndTimeItselfIsNotOverOneSecondLaterItIs) {
  Session().session_end.store(Now());
  // The end time is set to the present second. EndCode gives -1 when the body returns without
  // ending the door, so time is up only once the clock has passed the end, here by the 1000 ms
  // added below.
  EXPECT_EQ(EndCode([] { PrintLine("still here"); }), -1);
  clock_.Advance(1000);
  EXPECT_EQ(EndCode([] { PrintLine("too late"); }), 1);
  EXPECT_EQ(Session().exit_reason.load(), kExitTimeLimit);
  EXPECT_NE(line_.WaitFor("\r\n\nYour daily time limit has expired.\r\n"), std::string::npos);
  // The limit is checked before the line is written, so the text that triggered the check never
  // reaches the caller.
  EXPECT_EQ(line_.Received().find("too late"), std::string::npos);
  EXPECT_NE(Log().find("QVRN TIME LIMIT EXPIRED\n"), std::string::npos);
}

TEST_F(PolledSupervisionTest, ThreeMinuteWarningComesOnceAfterItsMark) {
  // With 181 seconds left "one" brings no warning. Two seconds later 179 are left and the warning
  // precedes "two". At 178, "three" must not repeat it.
  Session().session_end.store(Now() + 181);
  PrintLine("one");
  ASSERT_NE(line_.WaitFor("one\r\n"), std::string::npos);
  EXPECT_EQ(line_.Received().find("3 minutes"), std::string::npos);
  clock_.Advance(2000);
  PrintLine("two");
  clock_.Advance(1000);
  PrintLine("three");
  ASSERT_NE(line_.WaitFor("three\r\n"), std::string::npos);
  EXPECT_EQ(Count(line_.Received(), "\r\nYou only have 3 minutes remaining!\r\n"), 1u) << line_.Received();
  EXPECT_LT(line_.Received().find("3 minutes"), line_.Received().find("two")) << "before the line that found it";
}

TEST_F(PolledSupervisionTest, IdleCallerSeesTheCountdownAndTheDoorEndsWithCodeZero) {
  // The clock moves in 50 ms steps, so the whole inactivity period passes without a real wait of
  // that length. Inactivity ends the door with 0, whereas the time limit and a lost carrier end it
  // with 1.
  clock_.set_step_ms(50);
  EXPECT_EQ(EndCode([] { DosGetInputKey(); }), 0);
  EXPECT_EQ(Session().exit_reason.load(), kExitInactivity);
  const std::size_t end = line_.WaitFor("Please come back when you wake up!\r\n");
  ASSERT_NE(end, std::string::npos) << line_.Received();
  const std::string got = line_.Received();
  std::string countdown;
  // Each number is wiped before the next by one backspace, blank, backspace per digit: 20 to 10
  // take two, 9 to 1 take one. The count stops after 1, and no 0 is shown.
  for (int n = 20; n > 0; --n) countdown += std::to_string(n) + (n < 10 ? "\b \b" : "\b \b\b \b");
  EXPECT_NE(got.find("Please respond!  Press [ENTER] to continue  " + countdown + "\r\n\nPlease come back"),
            std::string::npos)
      << got;
  EXPECT_NE(Log().find("QVRN INPUT TIMEOUT.\n"), std::string::npos);
}

TEST_F(PolledSupervisionTest, AKeyDuringTheCountdownEndsItAndIsRead) {
  struct Case {
    bool local;
    int expected;
  };
  for (const Case& c : {Case{false, 'X'}, Case{true, 'K'}}) {
    // The first pass leaves the clock minutes further on, so the activity time is renewed to give
    // the second pass a full idle period of its own.
    Session().last_activity.store(Now());
    clock_.set_step_ms(50);
    const std::int64_t start = Now() - SteppingClock::kStart;
    // The moment is counted from the clock's start, so the time already elapsed is added. 250
    // seconds of idling falls after the prompt has appeared and before the door gives up.
    clock_.At(start + 250, [&] {
      if (c.local) {
        local_->QueueKey('k');
      } else {
        line_.Send("x");
      }
    });
    int key = 0;
    EXPECT_EQ(EndCode([&] { key = DosGetInputKey(); }), -1);
    EXPECT_EQ(key, c.expected);
    EXPECT_NE(line_.WaitFor("Please respond!"), std::string::npos);
  }
  EXPECT_EQ(line_.Received().find("Please come back"), std::string::npos);
}

TEST_F(PolledSupervisionTest, FlowControlBytesNeverBecomeKeysAndTheLocalKeyboardGoesFirst) {
  // XON (11h) and XOFF (13h) sit in front of the 'q' and must be skipped. The caller's bytes are
  // sent first, yet the local 'l' is returned first, so the order of arrival does not decide
  // between the two sides.
  line_.Send("\x11\x13q");
  local_->QueueKey('l');
  EXPECT_EQ(DosGetInputKey(), 'L');
  EXPECT_EQ(DosGetInputKey(), 'Q');
}

TEST_F(PolledSupervisionTest, AWaitingKeyThatStopsADisplayIsTakenFromEitherSide) {
  EXPECT_FALSE(TakeWaitingKey());
  line_.Send("\x13");
  EXPECT_FALSE(TakeWaitingKey()) << "XOFF is no key";
  line_.Send("a");
  EXPECT_TRUE(TakeWaitingKey());
  // An extended key has its scan code in the high byte and 0 in the low byte. Up normally adds a
  // minute to the session, so an unchanged end time proves that the key was only consumed.
  local_->QueueKey(kScanUp << 8);
  const std::int64_t end = Session().session_end.load();
  EXPECT_TRUE(TakeWaitingKey());
  EXPECT_EQ(Session().session_end.load(), end) << "taken, not run";
  EXPECT_FALSE(TakeWaitingKey());
}

TEST_F(PolledSupervisionTest, LostCarrierIsNoticedUnlessNotWatched) {
  line_.CloseCallerEnd();
  // With the watch off, CheckCarrier returns even though the caller has already gone. Once it is
  // on, a mere change of colour is enough to notice the loss.
  Session().carrier_watch = false;
  EXPECT_EQ(EndCode([] { CheckCarrier(); }), -1) << "NOCD";
  Session().carrier_watch = true;
  EXPECT_EQ(EndCode([] { SetColor(7); }), 1);
  EXPECT_EQ(Session().exit_reason.load(), kExitCarrierLost);
  EXPECT_NE(local_->Text().find("LOST CARRIER"), std::string::npos);
}

TEST_F(PolledSupervisionTest, SysopKeysRunDuringOutputAndOtherLocalKeysAreDropped) {
  const std::int64_t end = Session().session_end.load();
  local_->QueueKey(kScanUp << 8);
  PrintLine("a line");
  // One press of Up is worth 60 seconds. The second press, made during the key wait below, brings
  // the total to 120.
  EXPECT_EQ(Session().session_end.load(), end + 60) << "Up raised the time";
  local_->QueueKey('z');
  PrintText("some text");
  EXPECT_FALSE(local_->KeyWaiting()) << "a plain local key during output is dropped";
  local_->QueueKey(kScanUp << 8);
  line_.Send("y");
  EXPECT_EQ(DosGetInputKey(), 'Y') << "the key wait runs sysop keys and goes on waiting";
  EXPECT_EQ(Session().session_end.load(), end + 120);
}

TEST_F(PolledSupervisionTest, StatusBarIsRedrawnEveryTenSeconds) {
  const std::int64_t before = Session().last_status_refresh.load();
  clock_.Advance(10000);
  PrintLine("x");
  // The redraw needs more than ten seconds since the last one: at 10 nothing happens, at 11 it
  // does. The stored time becomes the moment of the redraw, not the old time plus ten, hence
  // `before + 11`.
  EXPECT_EQ(Session().last_status_refresh.load(), before) << "not after exactly ten seconds";
  clock_.Advance(1000);
  PrintLine("y");
  EXPECT_EQ(Session().last_status_refresh.load(), before + 11);
}

}  // namespace
}  // namespace door
