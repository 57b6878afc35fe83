/*
 * Drives the keyboard, mouse, clock, delay and bell calls of the DOS back end against an emulated
 * PC. A test builds the PC with Make when it wants a detection routine by itself, and with Start
 * when the whole library has to be running. Input arrives as scripted terminal events or as values
 * poked into the BIOS data area, and is read back through the video calls and their global
 * variables. Those globals outlive a machine, so the loops that build several PCs set the flags
 * they depend on again for each case.
 */
#include <gtest/gtest.h>

#include "platform/dos/bios_data_area.h"
#include "platform/dos/mouse_driver.h"
#include "platform/dos/timer_chip.h"
#include "tests/dos/setup/dos_setup_fixture.h"

namespace dossetuptest {
namespace {

std::uint8_t ShiftByte(dos::Machine& pc) { return pc.Peek8({dos::bda::kSegment, dos::bda::kShiftFlags}); }

TEST_F(DosSetupTest, EnhancedKeyboardTestKeepsTheInsertState) {
  struct Case {
    bool enhanced;
    std::uint8_t shift;
  };
  // Bit 0x80 of the shift byte is the Insert state. Both values are tried with and without the
  // enhanced keyboard, so a probe that leaves the bit set, cleared or toggled fails in at least
  // one case.
  for (Case c : {Case{true, 0x00}, Case{true, 0x80}, Case{false, 0x00}, Case{false, 0x80}}) {
    dos::MachineSettings s;
    s.enhanced_keyboard = c.enhanced;
    dos::Machine& pc = Make(s);
    pc.Poke8({dos::bda::kSegment, dos::bda::kShiftFlags}, c.shift);
    video::KeyboardFlags = 0;
    EXPECT_EQ(video::DetectEnhancedKeyboard(), c.enhanced ? 1 : 0);
    EXPECT_EQ(video::KeyboardFlags, c.enhanced ? 0xC0 : 0x00);
    EXPECT_EQ(ShiftByte(pc), c.shift);
  }
}

TEST_F(DosSetupTest, KeysWithAndWithoutTheExtendedFunctions) {
  struct Case {
    std::uint8_t keyboard_flags;
    std::uint16_t terminal_key, read;
  };
  const Case cases[] = {
      {0x00, 0x48E0, 0x4800},  // plain functions: the BIOS drops the grey mark
      {0xC0, 0x48E0, 0x4800},  // extended and folded
      {0x80, 0x48E0, 0x48E0},  // extended, not folded
      {0xC0, 0xE00D, 0x1C0D},  // keypad Enter folded
  };
  for (const Case& c : cases) {
    Start();
    video::KeyboardFlags = c.keyboard_flags;
    terminal().ScriptKey(c.terminal_key);
    // PeekKey leaves the key in the queue, so ReadKey must return the same value. The peek after
    // that gives 0, which means no key is waiting.
    EXPECT_EQ(video::PeekKey(), c.read) << std::hex << c.terminal_key;
    EXPECT_EQ(video::ReadKey(), c.read);
    EXPECT_EQ(video::PeekKey(), 0);
    video::VideoLibraryExit();
  }
}

TEST_F(DosSetupTest, ShiftStateIsTheDataAreaWord) {
  dos::Machine& pc = Start();
  pc.Poke16({dos::bda::kSegment, dos::bda::kShiftFlags}, 0x0243);
  EXPECT_EQ(video::GetShiftState(), 0x0243);
  // Clears just the bits of the mask: 0x0243 without 0x40 is 0x0203, and the high byte of the word
  // stays as it was.
  video::dos_backend::SetShiftFlags(false, 0x40);
  EXPECT_EQ(video::GetShiftState(), 0x0203);
}

TEST_F(DosSetupTest, MouseOpensWithRangesForTheScreen) {
  dos::Machine& pc = Start({}, video::kOptMouse);
  EXPECT_TRUE(video::VideoFeatures & video::kFeatMouse);
  EXPECT_TRUE(video::MouseFlags & video::kMousePresent);
  // The driver counts 8 units per character cell, so the last column gives 79 * 8 = 632 and the
  // last row 24 * 8 = 192. The pointer starts at the middle cell, 40 and 12.
  EXPECT_EQ(pc.mouse().max_x(), 632);
  EXPECT_EQ(pc.mouse().max_y(), 192);
  EXPECT_EQ(video::MouseColumn, 40);
  EXPECT_EQ(video::MouseRow, 12);
  terminal().ScriptMouse({term::kMouseLeft, 7, 3});
  terminal().PeekKey();
  video::ReadMouseState();
  EXPECT_EQ(video::MouseButtons, 1);
  EXPECT_EQ(video::MouseColumn, 7);
  EXPECT_EQ(video::MouseRow, 3);
  int resets = pc.mouse().resets();
  video::VideoLibraryExit();
  EXPECT_EQ(pc.mouse().resets(), resets + 1);
  EXPECT_EQ(video::MouseFlags, 3);
}

TEST_F(DosSetupTest, NoMouseBehindAnEmptyOrIretVector) {
  for (dos::MouseKind kind : {dos::MouseKind::kNoVector, dos::MouseKind::kIretVector, dos::MouseKind::kNoDriver}) {
    dos::MachineSettings s;
    s.mouse = kind;
    dos::Machine& pc = Make(s);
    video::MouseFlags = 0x02;
    EXPECT_EQ(video::MouseDriverInit(), 0) << int(kind);
    EXPECT_FALSE(video::MouseFlags & video::kMousePresent);
    EXPECT_EQ(pc.mouse().resets(), 0);  // the driver itself never ran
  }
}

TEST_F(DosSetupTest, PointerModeStackKeepsTheFifteenNewest) {
  Start({}, video::kOptMouse);
  // The stack holds 15 entries, so the sixteenth push drops the one from i = 0. Odd rounds ask for
  // mode 2 and even rounds for mode 0; the last round, i = 15, therefore leaves the pointer shown.
  for (int i = 0; i < 16; ++i) {
    video::SetMousePos(static_cast<std::uint8_t>(i), 1);
    video::PushPointerMode(static_cast<std::uint8_t>(i % 2 ? 2 : 0));
  }
  EXPECT_EQ(video::dos_backend::PointerStackDepth(), 15);
  EXPECT_TRUE(video::MouseFlags & video::kMousePointerShown);  // the newest push asked for the pointer
  for (int i = 0; i < 15; ++i) video::PopPointerMode();
  EXPECT_EQ(video::dos_backend::PointerStackDepth(), 0);
  // The oldest kept entry came from the second push, at column 1.
  EXPECT_FALSE(video::MouseFlags & video::kMousePointerShown);
  EXPECT_EQ(video::MouseColumn, 1);
  std::uint8_t mode = video::PointerMode;
  // A pop from the empty stack must change neither the mode nor the position.
  video::PopPointerMode();
  EXPECT_EQ(video::PointerMode, mode);
  EXPECT_EQ(video::MouseColumn, 1);
}

TEST_F(DosSetupTest, ScreenSizeChangeKeepsAFullPointerStack) {
  dos::Machine& pc = Start({}, video::kOptMouse);
  for (int i = 0; i < 15; ++i) {
    video::SetMousePos(static_cast<std::uint8_t>(i + 1), 2);
    video::PushPointerMode(2);
  }
  // The size change resets the mouse driver once while the stack is full. If the pointer state
  // were saved by one more push, the entry for column 1 would fall out and the fifteen pops below
  // would end at column 2.
  int resets = pc.mouse().resets();
  video::ReadScreenSize();
  EXPECT_EQ(pc.mouse().resets(), resets + 1);
  EXPECT_EQ(video::dos_backend::PointerStackDepth(), 15);
  EXPECT_TRUE(pc.mouse().pointer_shown());
  for (int i = 0; i < 15; ++i) video::PopPointerMode();
  EXPECT_EQ(video::MouseColumn, 1);  // the oldest entry is still there
}

TEST_F(DosSetupTest, ReadTicksIsTheBiosCountAcrossMidnight) {
  dos::MachineSettings s;
  s.start_ticks = dos::bda::kTicksPerDay - 2;
  Start(s);
  EXPECT_EQ(video::ReadTicks(), dos::bda::kTicksPerDay - 2);
  // A tick lasts just under 54926 microseconds, so this is three ticks: from two before the end of
  // the day to the last tick, then 0, then 1.
  clock().Advance(3 * 54926);
  EXPECT_EQ(video::ReadTicks(), 1u);
}

TEST_F(DosSetupTest, DelayRunsOnTheTimerChipAndLeavesItInMode3) {
  dos::Machine& pc = Start();
  std::uint64_t before = clock().NowMicros();
  video::DelayMs(0);
  EXPECT_LT(clock().NowMicros() - before, 100u);
  before = clock().NowMicros();
  video::DelayMs(100);
  // Elapsed time is turned into timer counts. The lower bound is 100 ms at 1193 whole counts each,
  // 119300; the 200 above it leave room for the polling.
  std::uint64_t counts = (clock().NowMicros() - before) * dos::kTimerHz / 1000000;
  EXPECT_GE(counts, 119300u);
  EXPECT_LT(counts, 119300u + 200);
  EXPECT_EQ(pc.timer().channel0_mode(), 3);
}

TEST_F(DosSetupTest, BellThroughTheBiosTeletype) {
  Start();
  video::RingBell();
  EXPECT_EQ(terminal().bells(), 1);
}

}  // namespace
}  // namespace dossetuptest
