/*
 * Checks the emulated keyboard (INT 16h), mouse (INT 33h), timer and multitasker calls. Keys and
 * mouse reports are scripted on the recording terminal and come back out through interrupt calls.
 * In tests built on Pc, time moves when the manual clock is advanced or when port reads cost bus
 * time. One test builds the machine without that clock, and there the tick count follows the
 * terminal's own time.
 */
#include <gtest/gtest.h>

#include "platform/dos/bios_data_area.h"
#include "platform/dos/keyboard_bios.h"
#include "platform/dos/mouse_driver.h"
#include "platform/dos/timer_chip.h"
#include "tests/platform/dos/pc_fixture.h"

namespace dostest {
namespace {

TEST(KeyboardBiosTest, PlainFunctionsGiveCompatibleCodes) {
  struct Case {
    std::uint16_t terminal_key, plain, extended;
  };
  const Case cases[] = {
      {0x48E0, 0x4800, 0x48E0},  // grey Up
      {0xE00D, 0x1C0D, 0xE00D},  // keypad Enter
      {0x1E61, 0x1E61, 0x1E61},  // 'a'
      {0x3B00, 0x3B00, 0x3B00},  // F1
  };
  for (const Case& c : cases) {
    Pc pc;
    pc.terminal.ScriptKey(c.terminal_key);
    // The key is queued twice because each read removes one: for 48E0h, function 00h takes the
    // first as 4800h and function 10h the second as 48E0h.
    pc.terminal.ScriptKey(c.terminal_key);
    EXPECT_EQ(pc.Call(0x16, 0x0000).ax, c.plain) << std::hex << c.terminal_key;
    EXPECT_EQ(pc.Call(0x16, 0x1000).ax, c.extended) << std::hex << c.terminal_key;
  }
}

TEST(KeyboardBiosTest, PlainReadSkipsKeysOnlyTheExtendedFunctionsKnow) {
  Pc pc;
  pc.terminal.ScriptKey(0x8500);  // F11
  pc.terminal.ScriptKey(0x1C0D);
  EXPECT_EQ(pc.Call(0x16, 0x0000).ax, 0x1C0D);
}

TEST(KeyboardBiosTest, PeekLeavesTheKeyAndSetsZeroWhenNone) {
  Pc pc;
  dos::Registers none = pc.Call(0x16, 0x0100);
  EXPECT_TRUE(none.zero);
  pc.terminal.ScriptKey(0x011B);
  dos::Registers peek = pc.Call(0x16, 0x0100);
  EXPECT_FALSE(peek.zero);
  EXPECT_EQ(peek.ax, 0x011B);
  EXPECT_EQ(pc.Call(0x16, 0x0000).ax, 0x011B);
  EXPECT_TRUE(pc.Call(0x16, 0x0100).zero);
}

TEST(KeyboardBiosTest, ExtendedShiftStatusOnlyOnAnEnhancedKeyboard) {
  dos::MachineSettings plain;
  plain.enhanced_keyboard = false;
  Pc old(plain);
  // The flags are poked straight into the BIOS data area, so the status calls have to read them
  // from there.
  old.machine.Poke8({dos::bda::kSegment, dos::bda::kShiftFlags}, 0x80);
  EXPECT_EQ(old.Call(0x16, 0x1200).ax, 0x1200);  // unknown: AX as it came
  EXPECT_EQ(old.Call(0x16, 0x0200).al(), 0x80);
  Pc pc;
  pc.machine.Poke8({dos::bda::kSegment, dos::bda::kShiftFlags}, 0x80);
  EXPECT_EQ(pc.Call(0x16, 0x1200).al(), 0x80);
}

TEST(MouseDriverTest, VectorKindsDecideWhatAResetSees) {
  struct Case {
    dos::MouseKind kind;
    std::uint16_t ax, bx;
  };
  for (Case c : {Case{dos::MouseKind::kNoVector, 0, 0x1234}, Case{dos::MouseKind::kIretVector, 0, 0x1234},
                 Case{dos::MouseKind::kNoDriver, 0, 0x1234}, Case{dos::MouseKind::kTwoButtons, 0xFFFF, 2},
                 Case{dos::MouseKind::kThreeButtons, 0xFFFF, 3}}) {
    dos::MachineSettings s;
    s.mouse = c.kind;
    Pc pc(s);
    // BX goes in as 1234h, so a reset that nobody answers shows as BX unchanged, while a driver
    // overwrites it with its button count.
    dos::Registers r = pc.Call(0x33, 0, 0x1234);
    EXPECT_EQ(r.ax, c.ax) << int(c.kind);
    EXPECT_EQ(r.bx, c.bx) << int(c.kind);
  }
}

TEST(MouseDriverTest, ReportsBecomePixelPositionsAndPressCounts) {
  Pc pc;
  pc.Call(0x33, 0);
  pc.terminal.ScriptMouse({term::kMouseLeft, 12, 4});
  pc.terminal.ScriptMouse({0, 13, 4});
  pc.terminal.PeekKey();  // lets the terminal take its input
  dos::Registers presses = pc.Call(0x33, 5, 0);
  EXPECT_EQ(presses.bx, 1);
  EXPECT_EQ(presses.ax, 0);  // released again
  // A text cell counts as 8 by 8 pixels, so column 13 is 104 and row 4 is 32.
  EXPECT_EQ(presses.cx, 13 * 8);
  EXPECT_EQ(presses.dx, 4 * 8);
  EXPECT_EQ(pc.Call(0x33, 5, 0).bx, 0);  // reading cleared it
  // Releases have a count of their own, which reading the press count left alone.
  EXPECT_EQ(pc.Call(0x33, 6, 0).bx, 1);
}

TEST(MouseDriverTest, SoftwarePointerAppliesItsMasksToTheCellUnderIt) {
  Pc pc;
  pc.Call(0x33, 0);
  const std::uint8_t cell[] = {'X', 0x17};
  // Row 12, column 40 is cell 1000, and at two bytes a cell that is offset 2000.
  pc.machine.WriteBlock({0xB800, (12 * 80 + 40) * 2}, cell, 2);
  // The mask FFFFh in CX keeps the whole cell, then 7700h in DX is XORed in: attribute 17h becomes
  // 60h, and the character, XORed with 00h, stays X.
  pc.Call(0x33, 0x0A, 0, 0xFFFF, 0x7700);
  pc.Call(0x33, 1);
  pc.terminal.Flush();
  EXPECT_EQ(pc.terminal.displayed().At(12, 40).ch, 'X');
  EXPECT_EQ(pc.terminal.displayed().At(12, 40).attr, 0x17 ^ 0x77);
  pc.Call(0x33, 2);
  pc.terminal.Flush();
  EXPECT_EQ(pc.terminal.displayed().At(12, 40).attr, 0x17);
  // Video memory itself never holds the pointer.
  EXPECT_EQ(pc.machine.Peek16({0xB800, (12 * 80 + 40) * 2}), 0x1758);
}

TEST(TimerChipTest, TickCountFollowsTheClockAndWrapsAtMidnight) {
  dos::MachineSettings s;
  // One tick short of midnight: the first tick wraps the count to 0 and the second makes it 1.
  s.start_ticks = dos::bda::kTicksPerDay - 1;
  Pc pc(s);
  EXPECT_EQ(pc.machine.Peek32({dos::bda::kSegment, dos::bda::kTickCount}), dos::bda::kTicksPerDay - 1);
  // A tick is 65536 / 1.193182 MHz = 54925.4 microseconds; rounding up makes sure that the second
  // one is complete.
  pc.clock.Advance(2 * 54926);  // two ticks of 65536 counts
  EXPECT_EQ(pc.machine.Peek32({dos::bda::kSegment, dos::bda::kTickCount}), 1u);
  dos::Registers r = pc.Call(0x1A, 0x0000);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.dx, 1);
  EXPECT_EQ(r.al(), 1);  // midnight passed
  EXPECT_EQ(pc.Call(0x1A, 0x0000).al(), 0);  // and the flag is taken
  // Function 01h sets the count from CX:DX, here 10000h, so the next read has 1 in CX.
  pc.Call(0x1A, 0x0100, 0, 0x0001, 0x0000);
  EXPECT_EQ(pc.Call(0x1A, 0x0000).cx, 1);
}

TEST(TimerChipTest, ChannelZeroCountsDownByTheModesStep) {
  Pc pc;
  auto latch = [&] {
    // The latch command freezes the count, so the two reads, low byte first, belong to one value
    // although time passes between them.
    pc.machine.Out(0x43, 0x00);
    std::uint8_t low = pc.machine.In(0x40);
    return static_cast<std::uint16_t>(low | pc.machine.In(0x40) << 8);
  };
  EXPECT_EQ(pc.machine.timer().channel0_mode(), 3);
  pc.machine.Out(0x43, 0x34);
  EXPECT_EQ(pc.machine.timer().channel0_mode(), 2);
  // The counter runs down, so a - b cut to 16 bits is the elapsed count even when it passes zero
  // in between.
  std::uint16_t a = latch();
  pc.clock.Advance(1000);  // 1193 counts
  std::uint16_t b = latch();
  // Each read also costs a microsecond of bus time.
  EXPECT_NEAR(static_cast<std::uint16_t>(a - b), 1193 + 2, 2);
  // Mode 3 takes two off the count for each input clock, so the same 1000 microseconds now show
  // 2386 counts, and the bus time counts double as well.
  pc.machine.Out(0x43, 0x36);
  a = latch();
  pc.clock.Advance(1000);
  b = latch();
  EXPECT_NEAR(static_cast<std::uint16_t>(a - b), 2 * (1193 + 2), 4);
}

}  // namespace
}  // namespace dostest

namespace dostest {
namespace {

TEST(TimerChipTest, DefaultClockHandsPollingTimeToTheTerminal) {
  term::RecordingTerminal terminal(term::TerminalSize{80, 25});
  dos::Machine machine(terminal, dos::MachineSettings{});
  // Polling the status port for two ticks' worth of bus time.
  for (int i = 0; i < 2 * 55000; ++i) machine.In(0x3DA);
  // 110000 reads at one microsecond each make 110 ms, which holds two ticks of about 54.9 ms.
  EXPECT_EQ(terminal.now_ms(), 110u);
  EXPECT_EQ(machine.Peek32({dos::bda::kSegment, dos::bda::kTickCount}), 2u);
  // Time the terminal spends waiting for keys counts as well.
  terminal.ReadKey(550);
  // 110 + 550 = 660 ms, and 660 / 54.925 is 12.02, so the twelfth tick has just passed.
  EXPECT_EQ(machine.Peek32({dos::bda::kSegment, dos::bda::kTickCount}), 12u);
}

TEST(HostServicesTest, DesqviewTimeSliceOnlyUnderDesqview) {
  for (bool desqview : {false, true}) {
    dos::MachineSettings s;
    s.desqview = desqview;
    Pc pc(s);
    pc.Call(0x15, 0x1000);
    EXPECT_EQ(pc.machine.log().time_slices, desqview ? 1 : 0);
  }
}

}  // namespace
}  // namespace dostest
