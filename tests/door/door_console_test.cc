/*
 * Checks what the caller and the sysop each see of the console's output, and how keys from either
 * side become lines, menu choices and sysop actions. Apart from the colour table, the tests run
 * against a live comm layer: bytes sent on the line or keys queued locally are picked up by its
 * worker threads, and the test's thread reads them through the console calls. Output reaches the
 * caller's end asynchronously, so a test waits for a closing text before it compares all that was
 * received. Received text piles up over a test, so repeated cases measure from a mark.
 */
#include "door/console/caller_console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "door/comm/input_ring.h"
#include "door/console/sysop_side.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"
#include "tests/support/door/live_comm.h"

namespace door {
namespace {

struct ColorCase {
  int attribute;
  int graphics;
  std::string sent;
};

TEST(ColorSequenceTest, AttributesBecomeAnsiOrAvatarCodes) {
  // 0x1B is background 1 and foreground 3 with the bright bit. ANSI numbers the colours
  // differently, so 3 becomes 36 and 1 becomes 44. A background of 0 sends no code of its own, and
  // attribute 0, black on black, goes out as 7 so that text stays visible.
  const ColorCase cases[] = {
      {0x1B, kGraphicsAnsi, "\033[1;36;44m"},
      {0x1B, kGraphicsAvatar, "\x16\x01\x1B"},
      {12, kGraphicsAnsi, "\033[1;31m"},
      {0, kGraphicsAnsi, "\033[0;37m"},
      {0, kGraphicsAvatar, "\x16\x01\x07"},
      {0x8C, kGraphicsAnsi, "\033[1;31m"},  // blink dropped
      {0x9C, kGraphicsAvatar, "\x16\x01\x1C"},
      {0x06, kGraphicsAnsi, "\033[0;33m"},
      {0x1B, kGraphicsPlain, ""},
  };
  for (const ColorCase& c : cases) {
    EXPECT_EQ(ColorSequence(c.attribute, c.graphics), c.sent) << c.attribute << " kind " << c.graphics;
  }
  EXPECT_EQ(LocalAttribute(0x1B, false), 0x1B);
  // With the second argument true only brightness survives: 0x1B has the bright bit and gives 15,
  // 0x03 has not and gives 7.
  EXPECT_EQ(LocalAttribute(0x1B, true), 15);
  EXPECT_EQ(LocalAttribute(0x03, true), 7);
  EXPECT_EQ(LocalAttribute(0, false), 7);
}

// Real ticks, sleeps and waits, so the comm workers run as in a session,
// under a calendar that stands still: a count of minutes left cannot see a
// second turn however slowly the test runs.
class StillCalendarClock final : public os2::Clock {
 public:
  static constexpr std::int64_t kNow = 1700000000;
  std::int64_t NowSeconds() override { return kNow; }
  std::uint64_t TickMs() override { return os2::SystemClock().TickMs(); }
  void SleepMs(std::uint32_t ms) override { os2::SystemClock().SleepMs(ms); }
  void WaitForWake(std::uint64_t ticket, std::uint64_t deadline_tick) override {
    std::unique_lock<std::mutex> lock(mutex_);
    // A wake that came before the lock was taken has already changed the count, so the wait ends
    // at once; a spurious wakeup leaves it unchanged and the wait goes on.
    const auto woken = [&] { return wakes_ != ticket; };
    // No deadline is a marker and not a tick, so it must not reach the subtraction below.
    if (deadline_tick == os2::kNoDeadline) {
      changed_.wait(lock, woken);
      return;
    }
    const std::uint64_t now = TickMs();
    // A deadline already passed returns without waiting; the comparison also keeps the unsigned
    // difference from wrapping round.
    if (deadline_tick > now) changed_.wait_for(lock, std::chrono::milliseconds(deadline_tick - now), woken);
  }
};

class LiveConsoleTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running on a line that never opened.
  void SetUp() override { ASSERT_TRUE(live_.opened()); }
  qvtest::DoorLine& line() { return live_.line(); }
  // The editor and the menu purge the line's input first, as a caller's
  // typing ahead is dropped: type, then wait until the keys are in the ring.
  void Type(const std::string& keys) {
    std::size_t expected = Ring().count.load();
    // The ring drops zero bytes, so counting them would make the wait below run out. Each byte of
    // an escape sequence counts as one.
    for (char c : keys) expected += c != 0;
    line().Send(keys);
    for (int i = 0; i < 5000 && Ring().count.load() < expected; ++i) os2::DosSleep(1);
    // A failure here returns from Type only; the calling test goes on.
    ASSERT_EQ(Ring().count.load(), expected);
  }
  // Installed before the comm layer starts its workers and made its
  // semaphores, which keep the clock they were made on.
  StillCalendarClock clock_;
  // Members are destroyed in reverse order, so live_ goes first, while the clock its workers use
  // is still in place.
  os2::ScopedClock scoped_clock_{clock_};
  qvtest::LiveComm live_;
};

TEST_F(LiveConsoleTest, LineEditorKeepsSizeMinusOneUpperCasedCharacters) {
  Type("abcdefghijklmnopqrstuvwxyz\r");
  // A size of 21 keeps 20 characters, A to T. The remaining letters are discarded, but the Enter
  // after them still ends the line.
  EXPECT_EQ(ReadLine(21), "ABCDEFGHIJKLMNOPQRST");
  ASSERT_NE(line().WaitFor("ABCDEFGHIJKLMNOPQRST\r\n"), std::string::npos);
  EXPECT_EQ(line().Received().find('U'), std::string::npos) << "the 21st key is not echoed";
}

TEST_F(LiveConsoleTest, BackspaceEditsAndEmptyLineBackspaceSendsNothing) {
  Type("\bab\bc\r");
  EXPECT_EQ(ReadLine(10), "AC");
  ASSERT_NE(line().WaitFor("C\r\n"), std::string::npos);
  // The first backspace finds an empty line and sends nothing. The second erases B by stepping
  // back, writing a blank and stepping back again, and C then takes its place.
  EXPECT_EQ(line().Received(), "AB \b\b \bC\r\n");
  EXPECT_EQ(live_.local().Text(), "AB\b \bC\r\n");
}

// Backspace comes as BS or as DEL, from the caller's line or the local
// keyboard; either edits the same way and echoes the same erase.
TEST_F(LiveConsoleTest, DeleteIsBackspaceFromEitherSide) {
  struct Case {
    const char* what;
    std::string remote;    // typed on the line
    std::vector<int> local;  // PC key codes typed on the local keyboard
  };
  const Case cases[] = {
      {"remote DEL", "xyz\x7f\x7f\x7fr\r", {}},
      {"remote BS and DEL mixed", "xy\bz\x7f\x7fr\r", {}},
      {"local DEL", "", {'x', 'y', 'z', 0x7F, 0x7F, 0x7F, 'r', '\r'}},
      {"local Backspace key", "", {'x', 'y', 'z', 0x0E08, 0x0E08, 0x0E08, 'r', '\r'}},
  };
  for (const Case& c : cases) {
    const std::size_t sent_before = line().Received().size();
    const std::size_t shown_before = live_.local().Text().size();
    if (!c.remote.empty()) Type(c.remote);
    for (int key : c.local) live_.local().QueueKey(key);
    EXPECT_EQ(ReadLine(10), "R") << c.what;
    ASSERT_NE(line().WaitFor("R\r\n", 5000, sent_before), std::string::npos) << c.what;
    const std::string sent = line().Received().substr(sent_before);
    EXPECT_EQ(sent.find('\x7f'), std::string::npos) << c.what << ": DEL is never echoed";
    // This is the end of one erase joined to the start of the next, so it appears only when two
    // follow each other directly, as they do in each case.
    EXPECT_NE(sent.find(" \b\b \b"), std::string::npos) << c.what;
    const std::string shown = live_.local().Text().substr(shown_before);
    EXPECT_EQ(shown.find('\x7f'), std::string::npos) << c.what;
    EXPECT_NE(shown.find("\b \b"), std::string::npos) << c.what;
  }
}

// The cursor keys of either side edit inside the line: the grey End and
// Delete at the local keyboard, the terminal's cursor sequences from the
// caller; a sequence the editor does not know types nothing.
TEST_F(LiveConsoleTest, CursorKeysEditInsideTheLine) {
  // Extended keys carry the scan code in the high byte and zero in the low byte, unlike
  // Backspace's 0x0E08 above, whose low byte is the character.
  constexpr int kEnd = 0x4F00, kDel = 0x5300;
  struct Case {
    const char* what;
    std::string remote;
    std::vector<int> local;
    std::string line;
  };
  // In the first case two Lefts from the end of ABC put the cursor on B, and Delete takes B out.
  // In the Backspace case Home and Right put it just after A, so A goes and BC is left.
  const Case cases[] = {
      {"remote Left, local Delete", "abc\x1b[D\x1b[D", {kDel, '\r'}, "AC"},
      {"local Delete at the end deletes nothing", "", {'a', 'b', kDel, '\r'}, "AB"},
      {"remote Home, local Delete, End and more", "ab\x1b[H", {kDel, kEnd, 'c', '\r'}, "BC"},
      {"remote Left Left Delete", "abc\x1b[D\x1b[D\x1b[3~\r", {}, "AC"},
      {"remote Left then typing inserts", "ac\x1b[Db\r", {}, "ABC"},
      {"remote Home Right Backspace", "abc\x1b[H\x1b[C\x7f\r", {}, "BC"},
      {"remote application-mode Left", "ab\x1bODx\r", {}, "AXB"},
      {"remote Home and End as numbers", "bc\x1b[1~a\x1b[4~d\r", {}, "ABCD"},
      {"an unknown sequence types nothing", "a\x1b[5~b\r", {}, "AB"},
      {"Right at the end moves nothing", "a\x1b[Cb\r", {}, "AB"},
  };
  for (const Case& c : cases) {
    // Type returns once the caller's keys are in the ring, so in the mixed cases they come before
    // the local ones.
    if (!c.remote.empty()) Type(c.remote);
    for (int key : c.local) live_.local().QueueKey(key);
    EXPECT_EQ(ReadLine(10), c.line) << c.what;
  }
}

TEST_F(LiveConsoleTest, DeletingInsideTheLineRedrawsItsTail) {
  Type("abc\x1b[D\x1b[D\x1b[3~\r");
  EXPECT_EQ(ReadLine(10), "AC");
  ASSERT_NE(line().WaitFor("\r\n"), std::string::npos);
  // Two steps back reach B. Deleting it writes the tail C, a blank over the old last letter, and
  // two steps back to where the cursor was.
  EXPECT_EQ(line().Received(), "ABC\b\bC \b\b\r\n");
  const std::size_t before = line().Received().size();
  Type("xy\x1b[D\x1b[3~\r");
  EXPECT_EQ(ReadMaskedLine(10), "X");
  ASSERT_NE(line().WaitFor("\r\n", 5000, before), std::string::npos);
  // Y is the last character, so there is no tail to redraw: one step back for Left, then a blank
  // and a step back for Delete.
  EXPECT_EQ(line().Received().substr(before), "**\b \b\r\n") << "masked, no letter shows";
}

TEST_F(LiveConsoleTest, MaskedAnswersEchoStars) {
  Type("secret\r");
  EXPECT_EQ(ReadMaskedLine(21), "SECRET");
  ASSERT_NE(line().WaitFor("******\r\n"), std::string::npos);
  EXPECT_EQ(line().Received().find("SECRET"), std::string::npos);
}

TEST_F(LiveConsoleTest, MenuChoiceByHotkeyOrByLine) {
  Session().hotkeys = true;
  // With hotkeys on, the single key is the answer and no Enter follows it.
  Type("d");
  EXPECT_EQ(GetMenuChoice(), 'D');
  Session().hotkeys = false;
  Type("x\r");
  EXPECT_EQ(GetMenuChoice(), 'X');
  Type("\r");
  EXPECT_EQ(GetMenuChoice(), 0);
}

TEST_F(LiveConsoleTest, ZeroBytesFromTheLineAreDropped) {
  // The length is given because a plain literal would end at its zero byte; three of the four
  // bytes reach the ring.
  Type(std::string("a\0b\r", 4));
  EXPECT_EQ(ReadLine(10), "AB");
}

TEST_F(LiveConsoleTest, TimeLeftCountsTheMinuteUnderWay) {
  struct Case {
    int seconds;
    const char* shown;
  };
  // The carrier thread warns once, when under three minutes are left: the
  // warning is let through first so that it cannot land inside a showing.
  Session().session_end.store(os2::NowSeconds() + 59);
  ASSERT_NE(line().WaitFor("You only have 3 minutes remaining!\r\n\r\n"), std::string::npos) << line().Received();
  // The seconds are divided by 60 and one is added: 59 shows 1, 61 shows 2 and a full hour shows
  // 61.
  for (const Case c : {Case{59, "1"}, Case{61, "2"}, Case{3600, "61"}}) {
    Session().session_end.store(os2::NowSeconds() + c.seconds);
    const std::size_t mark = line().Received().size();
    ShowTimeLeft();
    PrintLine("|");
    const std::size_t end = line().WaitFor("|\r\n", 5000, mark);
    ASSERT_NE(end, std::string::npos) << c.seconds;
    // WaitFor returns the position just after the text it found, so the slice includes the closing
    // bar and line end.
    EXPECT_EQ(line().Received().substr(mark, end - mark), std::string("\033[1;33m") + c.shown + "|\r\n")
        << c.seconds;
  }
}

TEST_F(LiveConsoleTest, ColorsAndClearScreenReachTheCaller) {
  SetColor(0x1B);
  ClearScreen();
  PrintCentered("Main Menu");
  ASSERT_NE(line().WaitFor("Main Menu\r\n"), std::string::npos);
  // ClearScreen puts the colour back to 0;37 before it clears, whatever was set before. The 36
  // blanks centre nine letters in 80 columns, with 35 left over.
  EXPECT_EQ(line().Received(),
            "\033[1;36;44m\033[0;37m\033[2J\033[H" + std::string(36, ' ') + "Main Menu\r\n");
}

TEST_F(LiveConsoleTest, OnlyAnsiClearsWithEscapeSequencesAndHomesTheCursor) {
  const struct {
    int kind;
    std::string sent;
  } cases[] = {
      {kGraphicsAnsi, "\033[0;37m\033[2J\033[H"},
      {kGraphicsAvatar, "\x16\x01\x07\f"},
      {kGraphicsPlain, "\f"},
  };
  for (const auto& c : cases) {
    Session().graphics_kind = c.kind;
    const std::size_t mark = line().Received().size();
    ClearScreen();
    PrintText("|");
    ASSERT_NE(line().WaitFor("|", 5000, mark), std::string::npos);
    EXPECT_EQ(line().Received().substr(mark), c.sent + "|") << "kind " << c.kind;
  }
}

TEST_F(LiveConsoleTest, LocalExtendedKeysNeverReachTheKeyReader) {
  const std::int64_t end = Session().session_end.load();
  live_.local().QueueKey(kScanPgUp << 8);
  live_.local().QueueKey('q');
  // PgUp was queued first, so once Q comes back the time key has already been dealt with and its
  // effect can be checked without a wait.
  EXPECT_EQ(GetInputKey(), 'Q');
  EXPECT_EQ(Session().session_end.load(), end + 600) << "PgUp ran on the input thread";
  EXPECT_NE(live_.local().Text().find("Time raised by 10 minutes; "), std::string::npos);
}

// Thrown in place of ending the process, so the exit code can be checked and the test program
// lives on.
struct ProgramEnded {
  int code;
};

TEST_F(LiveConsoleTest, HangupKeyEndsTheSessionFromTheMainThreadsKeyWait) {
  SetProcessEnderForTests([](int code) { throw ProgramEnded{code}; });
  // The test's thread takes the part of the main thread, whose key wait is where the session is to
  // end.
  MarkMainThread();
  live_.local().QueueKey(kScanAltH << 8);
  try {
    GetInputKey();
    ADD_FAILURE() << "the key reader returned";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
  // The ender is process-wide; left in place, it would throw in a later test that ends the
  // program.
  SetProcessEnderForTests(nullptr);
  EXPECT_EQ(Session().keep_dtr.load(), 0);
  EXPECT_EQ(Session().exit_reason.load(), kExitNormal);
  EXPECT_NE(live_.local().Text().find("Activating HANGUP sequence . . . POOF!"), std::string::npos);
  EXPECT_EQ(line().Received().find("HANGUP"), std::string::npos) << "local screen only";
}

}  // namespace
}  // namespace door

namespace door {
namespace {

TEST_F(LiveConsoleTest, LongLinesAreCutToTheWriteBuffer) {
  PrintLine(std::string(600, 'x'));
  ASSERT_NE(line().WaitFor("\r\n"), std::string::npos);
  // 497 characters and the line end make 499 bytes; the other 103 characters are dropped, not sent
  // on a further line.
  EXPECT_EQ(line().Received(), std::string(497, 'x') + "\r\n");
}

TEST_F(LiveConsoleTest, ColourSequencesOfTwoThreadsNeverInterleave) {
  std::thread worker([] {
    for (int i = 0; i < 300; ++i) {
      SetColor(0x1C);
      PrintText("w");
    }
  });
  for (int i = 0; i < 300; ++i) {
    SetColor(0x0A);
    PrintLine("main");
  }
  worker.join();
  // Printed after the join, so by the time it arrives everything from both threads has arrived
  // before it.
  PrintLine("END");
  ASSERT_NE(line().WaitFor("END\r\n"), std::string::npos);
  const std::string sent = line().Received();
  std::size_t sequences = 0;
  for (std::size_t at = sent.find('\033'); at != std::string::npos; at = sent.find('\033', at + 1)) {
    // Ten bytes hold the longer of the two sequences whole; the shorter is matched as a prefix. A
    // sequence broken into by the other thread would match neither.
    const std::string piece = sent.substr(at, 10);
    ASSERT_TRUE(piece.rfind("\033[1;31;44m", 0) == 0 || piece.rfind("\033[1;32m", 0) == 0) << at;
    ++sequences;
  }
  // 300 from each thread: a colour is sent each time it is set, even when the same thread set the
  // same one just before.
  EXPECT_EQ(sequences, 600u);
}

}  // namespace
}  // namespace door
