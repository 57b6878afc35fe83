// The sysop chat: both sides' keys, the word wrap, the chat key's redraw
// and the session's end during a chat.
#include "door/console/sysop_chat.h"

#include <gtest/gtest.h>

#include <thread>

#include "door/comm/os2_comm.h"
#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/console/sysop_keys.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"
#include "platform/os2/event_sem.h"
#include "tests/door/console/console_bench.h"

namespace door {
namespace {

constexpr int kEsc = 27;

// One thing that happens while the chat idles: a key at the local
// keyboard, bytes from the caller, or the session's end.
struct ChatStep {
  // The kind decides which field counts: key for kSysop, bytes for kCaller, neither for
  // kSessionEnds.
  enum Kind { kSysop, kCaller, kSessionEnds } kind;
  int key = 0;
  std::string bytes;
};

ChatStep Sysop(int key) { return {ChatStep::kSysop, key, ""}; }
ChatStep Caller(const std::string& bytes) { return {ChatStep::kCaller, 0, bytes}; }

std::vector<ChatStep> SysopTypes(const std::string& text) {
  std::vector<ChatStep> steps;
  // The cast keeps characters above 127 from turning into negative key codes.
  for (char c : text) steps.push_back(Sysop(static_cast<unsigned char>(c)));
  return steps;
}

class SysopChatTest : public ::testing::Test {
 protected:
  // Each step comes once the chat has taken the one before.
  void Script(std::vector<ChatStep> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    bench_.clock().on_sleep = [this](std::uint32_t) {
      // Waiting until both the local keyboard and the line are empty fixes the order of the two
      // sides' keys, which the expected strings depend on. After the last step the hook does
      // nothing more, so a script has to finish with a step that ends the chat.
      const bool taken = !Local().KeyWaiting() && Os2InputWaiting() == 0;
      if (!taken || next_ >= steps_.size()) return;
      const ChatStep& step = steps_[next_++];
      switch (step.kind) {
        case ChatStep::kSysop:
          bench_.LocalKey(step.key);
          break;
        case ChatStep::kCaller:
          bench_.line().Send(step.bytes);
          break;
        case ChatStep::kSessionEnds:
          os2::DosPostEventSem(Semaphores().exit);
          break;
      }
    };
  }
  std::uint32_t ChatPosts() {
    std::uint32_t posts = 0;
    // Querying reads the number of posts without resetting it, so the check does not change the
    // semaphore.
    os2::DosQueryEventSem(Semaphores().chat, &posts);
    return posts;
  }

  // ANSI graphics, so that the colour changes show up in what the caller receives.
  qvtest::ConsoleBench bench_{kGraphicsAnsi};
  std::vector<ChatStep> steps_;
  std::size_t next_ = 0;
};

TEST_F(SysopChatTest, BothSidesTypeInTheirColoursAndOnlyTheSysopsEscEnds) {
  Script({Sysop('h'), Sysop('i'), Caller("yo\033\x11\x13"), Sysop(13), Caller("\033"), Sysop(0x2E00), Sysop('!'),
          Sysop(kEsc)});
  // Set well back in time, so that the later check fails if the chat leaves the activity time
  // alone.
  Session().last_activity.store(os2::NowSeconds() - 200);
  SysopChat();
  // A colour is sent when the typing side changes, not per key: "hi", then "yo", then the sysop's
  // Enter. The caller's ESC and the two control bytes leave no output, and neither does 0x2E00, a
  // key with a scan code but no character.
  EXPECT_EQ(bench_.CallerSaw(),
            "\033[1;33m\r\nChat mode engaged:\r\n\033[1;37m"
            "\033[1;37mhi\033[1;36myo\033[1;37m\r\n!"
            "\033[1;33m\r\nChat mode ends:\r\n\r\n");
  EXPECT_NE(bench_.local().Text().find("Press ESC to exit:\r\n"), std::string::npos);
  EXPECT_FALSE(ChatRunning());
  EXPECT_GT(ChatPosts(), 0u) << "the input thread may read again";
  EXPECT_EQ(Session().last_activity.load(), os2::NowSeconds()) << "chat keys count as activity";
}

TEST_F(SysopChatTest, BackspaceEditsTheLineAndStopsAtItsStart) {
  Script({Caller("ab\b\b\bc"), Sysop(kEsc)});
  SysopChat();
  const std::string saw = bench_.CallerSaw();
  // Of the three backspaces two rub out b and a; the third finds the line empty and sends nothing,
  // so c follows directly.
  EXPECT_NE(saw.find("\033[1;36mab\b \b\b \bc\033[1;37m"), std::string::npos) << saw;
}

TEST_F(SysopChatTest, ThePastColumn77WordMovesToANewLineOnBothScreens) {
  std::vector<ChatStep> steps = SysopTypes(std::string(70, 'a') + " bcdefgh" + "ij");
  for (const ChatStep& step : SysopTypes(std::string(78, 'x'))) steps.push_back(step);
  steps.push_back(Sysop(kEsc));
  Script(steps);
  SysopChat();
  // Seventy a's, the blank and "bcdefg" fill 77 columns, and the h is one too many. Seven
  // backspaces and seven blanks wipe the blank and the word's start, which then begins the next
  // line and takes h, i and j.
  const std::string wrapped = std::string(70, 'a') + " bcdefg" + std::string(7, '\b') + std::string(7, ' ') +
                              "\r\nbcdefghij";
  // The moved word already takes 9 columns, so 77 - 9 = 68 x's still fit. The next one starts a
  // new line with nothing moved down, as the run of x's has no blank to break at before the limit.
  const std::string unbroken = std::string(77 - 9, 'x') + "\r\n" + "x";
  const std::string saw = bench_.CallerSaw();
  EXPECT_NE(saw.find(wrapped), std::string::npos) << saw;
  EXPECT_NE(saw.find(wrapped + unbroken), std::string::npos) << "a line without a blank just ends";
  EXPECT_NE(bench_.local().Text().find(wrapped + unbroken), std::string::npos);
}

TEST_F(SysopChatTest, TheSessionsEndDuringChatEndsTheProgram) {
  struct Ended {
    int code;
  };
  Script({Sysop('a'), {ChatStep::kSessionEnds, 0, ""}, Sysop('b')});
  SetProcessEnderForTests([](int code) { throw Ended{code}; });
  int code = -1;
  // The exception is caught inside the thread, because one that left the thread's function would
  // terminate the whole test program. The join below makes code ready to read.
  std::thread main_thread([&code] {
    MarkMainThread();
    try {
      SysopChat();
    } catch (const Ended& ended) {
      code = ended.code;
    }
  });
  main_thread.join();
  SetProcessEnderForTests(nullptr);
  EXPECT_EQ(code, 0);
  // Leaving the chat through the program's end must clear its state just as the sysop's Esc does.
  EXPECT_FALSE(ChatRunning());
  EXPECT_GT(ChatPosts(), 0u) << "the input thread is not left held";
}

TEST_F(SysopChatTest, ChatKeyRedrawsTheSessionsScreenForTheCaller) {
  bench_.UseTerminalScreen();
  SetColor(10);
  PrintLine("Hello");
  SetColor(12);
  PrintText("ab");
  // The result is dropped on purpose: reading it moves the bench's mark past the session's own
  // output, so the next call returns only what the chat key caused.
  bench_.CallerSaw();
  // Esc is scripted beforehand because HandleSysopKey returns only after the chat it starts has
  // ended.
  Script({Sysop(kEsc)});
  HandleSysopKey(kScanAltC);
  const std::string saw = bench_.CallerSaw();
  // The first row is sent as 5 letters and 74 blanks, 79 columns in all, one short of the full
  // width. The second row stops after "ab", in the colour last set, so the session can go on from
  // there.
  const std::string redraw = "\033[0;37m\033[2J\033[H\033[0;37m\033[1;32mHello\033[0;37m" + std::string(74, ' ') +
                             "\r\n\033[1;31mab";
  // Without this, a shorter output would wrap the unsigned subtraction below and make substr
  // throw.
  ASSERT_GE(saw.size(), redraw.size());
  EXPECT_EQ(saw.substr(saw.size() - redraw.size()), redraw) << saw;
}

}  // namespace
}  // namespace door
