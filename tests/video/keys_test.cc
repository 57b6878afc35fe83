/*
 * Feeds keys to GetKey and WaitKey and checks which key comes out, which callbacks ran and what
 * state they leave behind. Keys reach the reader from the scripted keyboard, where each has a tick
 * at which it is due, or from the ring that StuffKey fills and GetKey empties first. On the way a
 * binding can replace a key, swallow it or stuff others in its place. Callbacks report through
 * variables outside the tests, which must be cleared before use.
 */
#include "video/keys.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/video/video_fixture.h"
#include "video/backend.h"
#include "video/cells.h"
#include "video/video_error.h"
#include "video/windows.h"

namespace videotest {
namespace {

using namespace video;

class KeysTest : public VideoTest {
 protected:
  // A tick of 0 stands for now, so a key cannot be scheduled for tick 0 itself.
  void Type(std::initializer_list<KeyCode> keys, std::uint32_t at = 0) {
    for (KeyCode k : keys) rec().keys.push_back({at ? at : rec().now, k});
  }
};

int calls = 0;
void Count() { ++calls; }
// Takes its own entry out of the list while GetKey is still handling the key that matched it.
void RemoveOwnBinding() {
  ++calls;
  RemoveHotkey('q');
}
void OpenStrayWindow() { OpenWindow(10, 10, 15, 40, 0, 0x4F, 0x4F); }

// The a is queued before the r is stuffed, yet the r comes out first. KeySource tells the two
// apart: 1 for the ring, 0 for the keyboard.
TEST_F(KeysTest, KeysComeFromRingFirstThenKeyboard) {
  Type({'a'});
  StuffKey('r');
  EXPECT_EQ(GetKey(), 'r');
  EXPECT_EQ(KeySource, 1);
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(KeySource, 0);
}

// The input is always k, then z. A result of z therefore means that the k was consumed, and k
// itself that it passed through unchanged.
TEST_F(KeysTest, HotKeyBindings) {
  struct Case {
    const char* what;
    void (*bind)();
    KeyCode expect;  // first key GetKey returns for the input 'k', 'z'
    int callbacks;
  };
  Case cases[] = {
      {"value returned after the callback", [] { SetHotkey('k', Count, 'v'); }, 'v', 1},
      {"value 0 consumes the key", [] { SetHotkey('k', Count, 0); }, 'z', 1},
      {"null action passes through and hides older bindings",
       [] {
         SetHotkey('k', Count, 'v');
         SetHotkey('j', nullptr, 1);  // a new entry at the head, no action
         // There are now two entries for k. The newer one has no action and is found first, so the
         // k passes and Count does not run.
         RebindHotkey('j', 'k');
       },
       'k', 0},
      {"updating a binding reuses the first entry",
       [] {
         SetHotkey('k', Count, 'v');
         SetHotkey('k', Count, 'w');
       },
       'w', 1},
      {"removal with null callback and value 0",
       [] {
         SetHotkey('k', Count, 'v');
         // Null with the value 0 removes the binding, whereas null with the value 1 in the row
         // above adds an entry.
         SetHotkey('k', nullptr, 0);
       },
       'k', 0},
      {"help key is served before the list",
       [] {
         SetHotkey('k', Count, 'v');
         HelpKey = 'k';
         // The z and the single call show that the help handler took the k and the binding on the
         // same key did not run too.
         HelpHandler = Count;
       },
       'z', 1},
  };
  for (const Case& c : cases) {
    ResetVideo();
    calls = 0;
    c.bind();
    Type({'k', 'z'});
    EXPECT_EQ(GetKey(), c.expect) << c.what;
    EXPECT_EQ(calls, c.callbacks) << c.what;
  }
}

// The value Q must still be returned although its entry is gone by the time the callback comes
// back.
TEST_F(KeysTest, CallbackMayRemoveItsOwnBinding) {
  calls = 0;
  ASSERT_EQ(SetHotkey('q', RemoveOwnBinding, 'Q'), 0);
  Type({'q', 'q'});
  EXPECT_EQ(GetKey(), 'Q');
  EXPECT_EQ(GetKey(), 'q') << "the binding is gone";
  EXPECT_EQ(calls, 1);
}

// The callback leaves its window open. The caller's window becomes active again, but the stray one
// is not closed, hence the count of 2.
TEST_F(KeysTest, CallbackKeepsCallersWindowCursorAndMode) {
  std::int32_t mine = OpenWindow(1, 1, 8, 30, 0, 0x1F, 0x17);
  SetCursorPos(MakePos(3, 3));
  SetHotkey(kKeyF1, OpenStrayWindow, 'x');
  Type({kKeyF1});
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(ActiveWindow()->handle, mine);
  EXPECT_EQ(OpenWindowCount(), 2);
  EXPECT_EQ(GetCursorPos(), ActiveWindow()->cursor) << "activating it again puts the cursor there";
  EXPECT_EQ(CursorStackDepth(), 0);
}

// The trace proves the order: category pushed, callback run with the pointer mode at 0, category
// popped. The caller's mode 3 is back afterwards.
TEST_F(KeysTest, CallbackRunsInsideHelpCategoryAndPointerModeZero) {
  static std::string trace;
  trace.clear();
  HelpCategoryPush = [] {
    trace += "push ";
    return true;
  };
  HelpCategoryPop = [] { trace += "pop"; };
  KeyboardInit(true);
  PushMouseMode(3);
  SetHotkey(kKeyF1, [] { trace += PointerMode == 0 ? "mode0 " : "mode? "; }, 'x');
  Type({kKeyF1});
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(trace, "push mode0 pop");
  EXPECT_EQ(PointerMode, 3);
  HelpCategoryPush = nullptr;
  HelpCategoryPop = nullptr;
}

TEST_F(KeysTest, MacrosStuffTheirKeysAndMayNotFeedThemselves) {
  static const KeyCode macro[] = {'a', 'b', 'c', 0};
  static const KeyCode loop[] = {'a', 'm', 0};
  // This macro contains its own key m and would stuff itself for ever, so it is refused with 1.
  EXPECT_EQ(SetHotkeyMacro('m', loop), 1);
  ASSERT_EQ(SetHotkeyMacro('m', macro), 0);
  Type({'m', 'z'});
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(GetKey(), 'b');
  EXPECT_EQ(GetKey(), 'c');
  EXPECT_EQ(GetKey(), 'z');
  EXPECT_EQ(SetHotkeyMacro('m', nullptr), 0);
  EXPECT_EQ(RemoveHotkey('m'), 1);
}

TEST_F(KeysTest, ClickRegionFiresOnlyInsideAndLetsWalkGoOn) {
  calls = 0;
  // Row 5, first column 10, width 4: columns 10 to 13 are inside. The click at 13 fires and is
  // consumed, while the one at 14 misses and is returned as a key.
  AddClickRegion(0xD411, Count, 5, 10, 4);
  AddClickRegion(0xD411, [] { calls += 100; }, 7, 0, 80);  // newer, misses row 5
  StuffKey(0xD411);
  StuffKey('z');
  ClickRow = 5;
  ClickColumn = 13;
  EXPECT_EQ(GetKey(), 'z');
  EXPECT_EQ(calls, 1);
  ClickColumn = 14;
  StuffKey(0xD411);
  EXPECT_EQ(GetKey(), 0xD411);
  EXPECT_EQ(calls, 1);
}

// Swapping in null starts an empty list and hands back the old one, so the k passes unbound.
// Swapping back returns null, since nothing was bound in between.
TEST_F(KeysTest, SwapHotkeyListGivesAListOfItsOwn) {
  SetHotkey('k', Count, 'v');
  HotkeyEntry* outer = SwapHotkeyList(nullptr);
  Type({'k'});
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_EQ(SwapHotkeyList(outer), nullptr);
  Type({'k'});
  EXPECT_EQ(GetKey(), 'v');
}

TEST_F(KeysTest, KeyRingHolds2048Keys) {
  // Values start at 1 because PopStuffedKey returns 0 for an empty ring.
  for (int i = 0; i < kKeyRingSize; ++i) ASSERT_EQ(StuffKey(static_cast<KeyCode>(i + 1)), 0);
  EXPECT_EQ(StuffKey(0x9999), 1);
  for (int i = 0; i < kKeyRingSize; ++i) ASSERT_EQ(PopStuffedKey(), i + 1);
  EXPECT_EQ(KeyRingCount(), 0);
  EXPECT_EQ(PopStuffedKey(), 0);
  // The ring wraps round.
  for (int round = 0; round < 3; ++round) {
    // Three rounds of 1500 make 4500 keys, more than twice the ring's 2048 places, so both ends
    // must wrap.
    for (int i = 0; i < 1500; ++i) StuffKey(static_cast<KeyCode>(i));
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(PopStuffedKey(), i);
  }
}

TEST_F(KeysTest, WaitKeyTimesOutAfterItsTicks) {
  std::uint32_t start = rec().now;
  EXPECT_EQ(WaitKey(37), kKeyTimeout);
  EXPECT_GE(rec().now - start, 37u);
  EXPECT_LE(rec().now - start, 39u);
}

// The r and the e are already waiting when WaitKey starts and are dropped. The l is due 10 ticks
// later, within the 37, and is returned.
TEST_F(KeysTest, WaitKeyDiscardsEarlierKeysAndReturnsLaterOnes) {
  StuffKey('r');
  Type({'e'});
  Type({'l'}, rec().now + 10);
  EXPECT_EQ(WaitKey(37), 'l');
  EXPECT_EQ(WaitKey(5), kKeyTimeout);
}

TEST_F(KeysTest, WaitKeyAcrossMidnightOrWrapNeitherEndsNorStretches) {
  struct Case {
    std::uint32_t start, jump_at, jump_to;
  } cases[] = {
      {1572470, 1572480, 0},      // the day's count restarts
      {0xFFFFFFF0u, 0, 0},        // the counter wraps round
  };
  for (const Case& c : cases) {
    ResetVideo();
    rec().now = c.start;
    rec().jump_at = c.jump_at;
    rec().jump_to = c.jump_to;
    EXPECT_EQ(WaitKey(37), kKeyTimeout);
    // Ticks that passed: up to the jump on the old count, then on the new one.
    std::uint32_t waited = c.jump_at ? (c.jump_at - c.start) + (rec().now - c.jump_to) : rec().now - c.start;
    EXPECT_GE(waited, 36u) << c.start;
    EXPECT_LE(waited, 40u) << c.start;
  }
}

TEST_F(KeysTest, FlushDropsKeyboardRingAndMouse) {
  Type({'a', 'b'});
  StuffKey('c');
  FlushKeys();
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(KeyRingCount(), 0);
}

}  // namespace
}  // namespace videotest
