/*
 * Checks the emulated display adapter through the routes a program has to it: direct writes to
 * video memory, INT 10h calls and I/O ports. Results are read back from the recording terminal,
 * from video memory or from registers. The displayed picture is brought up to date by a flush,
 * which Pc::Row does itself, so a test that looks at displayed() has to call Row or Flush first.
 */
#include <gtest/gtest.h>

#include "platform/dos/video_card.h"
#include "tests/platform/dos/pc_fixture.h"

namespace dostest {
namespace {

TEST(VideoCardTest, DirectWritesShowAtTheModesSegment) {
  struct Case {
    std::uint8_t mode;
    dos::Adapter adapter;
    std::uint16_t segment;
  };
  for (Case c : {Case{3, dos::Adapter::kVgaColour, 0xB800}, Case{7, dos::Adapter::kMonochrome, 0xB000}}) {
    dos::MachineSettings s;
    s.video_mode = c.mode;
    s.adapter = c.adapter;
    Pc pc(s);
    const std::uint8_t cells[] = {'H', 0x1E, 'i', 0x1E};
    // Row 2, column 5 is cell 165, so offset 330; a cell is a character byte followed by its
    // attribute byte.
    pc.machine.WriteBlock({c.segment, (80 * 2 + 5) * 2}, cells, sizeof cells);
    EXPECT_EQ(pc.Row(2).substr(5, 2), "Hi") << int(c.mode);
    // Row has just flushed the terminal, so displayed() is current here.
    EXPECT_EQ(pc.terminal.displayed().At(2, 6).attr, 0x1E);
    // The other segment is not the screen.
    std::uint16_t other = c.segment == 0xB800 ? 0xB000 : 0xB800;
    pc.machine.WriteBlock({other, 0}, cells, sizeof cells);
    EXPECT_EQ(pc.Row(0).substr(0, 2), "  ");
  }
}

TEST(VideoCardTest, BiosWritesAndScrollsGoThroughVideoMemory) {
  Pc pc;
  pc.Call(0x10, 0x0200, 0, 0, 0x0102);     // cursor row 1, column 2
  pc.Call(0x10, 0x0941, 0x0017, 3);         // "AAA" in 0x17
  EXPECT_EQ(pc.Row(1).substr(2, 4), "AAA ");
  // Row 1, column 2 is cell 82, offset 164. Read as a little-endian word, the attribute 17h stands
  // above the character 41h.
  EXPECT_EQ(pc.machine.Peek16({0xB800, (80 + 2) * 2}), 0x1741);
  // Function 09h does not move the cursor, so function 08h reads the first A, not the blank after
  // the third.
  dos::Registers read = pc.Call(0x10, 0x0800);
  EXPECT_EQ(read.ax, 0x1741);
  // Up by one line over rows 0-1: row 1 moves to row 0, row 1 comes in blank.
  pc.Call(0x10, 0x0601, 0x7000, 0x0000, 0x014F);
  // The window ran from CX = 0000h to DX = 014Fh, row 1, column 79, and BH = 70h is the attribute
  // of the line that comes in.
  EXPECT_EQ(pc.Row(0).substr(2, 3), "AAA");
  EXPECT_EQ(pc.Row(1).substr(2, 3), "   ");
  EXPECT_EQ(pc.terminal.displayed().At(1, 2).attr, 0x70);
}

TEST(VideoCardTest, CursorFollowsBiosAndCrtController) {
  Pc pc;
  pc.Call(0x10, 0x0200, 0, 0, 0x0A05);
  // CH = 1 and CL = 7 are the first and last scan lines, enough of the cell to count as a full
  // block.
  pc.Call(0x10, 0x0100, 0, 0x0107);
  pc.terminal.Flush();
  EXPECT_EQ(pc.terminal.screen().cursor().row, 10);
  EXPECT_EQ(pc.terminal.screen().cursor().column, 5);
  EXPECT_EQ(pc.terminal.screen().cursor().shape, term::CursorShape::kFullBlock);
  EXPECT_EQ(pc.Call(0x10, 0x0300).cx, 0x0107);
  // Bit 5 of CH, the 20h within 30h, turns the cursor off.
  pc.Call(0x10, 0x0100, 0, 0x3000);
  EXPECT_FALSE(pc.terminal.screen().cursor().visible);
  // Start 3, end 10 straight into the controller: a half block, shown.
  pc.machine.OutWord(0x3D4, 0x030A);
  pc.machine.OutWord(0x3D4, 0x0A0B);
  EXPECT_TRUE(pc.terminal.screen().cursor().visible);
  EXPECT_EQ(pc.terminal.screen().cursor().shape, term::CursorShape::kHalfBlock);
  EXPECT_EQ(pc.machine.video().CrtcRegister(0x0A), 0x03);
}

TEST(VideoCardTest, AdapterAnswersTheDetectionCalls) {
  struct Case {
    dos::Adapter adapter;
    std::uint8_t combination_al;  // 1Ah when the BIOS knows the call
    std::uint8_t combination_code;
    std::uint8_t ega_bl;  // 10h when the EGA call is unknown
    std::uint8_t equipment_video;
  };
  const Case cases[] = {
      {dos::Adapter::kVgaColour, 0x1A, 0x08, 0x03, 0},  {dos::Adapter::kVgaMono, 0x1A, 0x07, 0x03, 3},
      {dos::Adapter::kMcgaColour, 0x1A, 0x0C, 0x10, 0}, {dos::Adapter::kEgaColour, 0x00, 0, 0x03, 0},
      {dos::Adapter::kCga, 0x00, 0, 0x10, 2},           {dos::Adapter::kMonochrome, 0x00, 0, 0x10, 3},
  };
  for (const Case& c : cases) {
    dos::MachineSettings s;
    s.adapter = c.adapter;
    // An adapter that reports 3 drives a monochrome display, so its machine has to start in mode
    // 7.
    if (c.equipment_video == 3) s.video_mode = 7;
    Pc pc(s);
    dos::Registers comb = pc.Call(0x10, 0x1A00);
    EXPECT_EQ(comb.al(), c.combination_al) << int(c.adapter);
    // BL means something only when AL comes back as 1Ah, so it is not checked otherwise.
    if (c.combination_al == 0x1A) {
      EXPECT_EQ(comb.bl(), c.combination_code);
    }
    EXPECT_EQ(pc.Call(0x10, 0x1200, 0x0010).bl(), c.ega_bl) << int(c.adapter);
    // Bits 4 and 5 of the equipment word hold the video type: 30h gives 3, 20h gives 2.
    EXPECT_EQ((pc.Call(0x11, 0).ax >> 4) & 3, c.equipment_video) << int(c.adapter);
  }
}

TEST(VideoCardTest, HerculesStatusPortTogglesRetraceAndCarriesItsId) {
  struct Case {
    dos::Adapter adapter;
    bool toggles;
    std::uint8_t id;
  };
  for (Case c : {Case{dos::Adapter::kMonochrome, false, 0}, Case{dos::Adapter::kHercules, true, 0x00},
                 Case{dos::Adapter::kHerculesPlus, true, 0x10}, Case{dos::Adapter::kHerculesInColor, true, 0x50}}) {
    dos::MachineSettings s;
    s.adapter = c.adapter;
    Pc pc(s);
    std::uint8_t first = pc.machine.In(0x3BA);
    bool changed = false;
    // XOR with the first sample shows when bit 7 differs from it. The limit of 32767 reads ends
    // the loop on the plain monochrome card, whose bit does not move.
    for (int i = 0; i < 32767 && !changed; ++i) changed = ((pc.machine.In(0x3BA) ^ first) & 0x80) != 0;
    EXPECT_EQ(changed, c.toggles) << int(c.adapter);
    // The mask 70h takes the id from bits 4 to 6 and leaves out the moving retrace bit.
    EXPECT_EQ(pc.machine.In(0x3BA) & 0x70, c.id);
  }
}

TEST(VideoCardTest, ShadowBufferShowsOnlyAfterTheUpdateCall) {
  dos::MachineSettings s;
  s.desqview = true;
  Pc pc(s);
  dos::Registers regs;
  dos::SegmentRegisters sregs;
  regs.ax = 0xFE00;
  sregs.es = 0xB800;
  // Function FEh takes the screen's segment in ES and hands back there the segment to write to
  // instead.
  pc.machine.Int86(0x10, regs, sregs);
  ASSERT_EQ(sregs.es, dos::VideoCard::kShadowSegment);
  const std::uint8_t cells[] = {'D', 0x07, 'V', 0x07};
  pc.machine.WriteBlock({sregs.es, 20}, cells, sizeof cells);
  EXPECT_EQ(pc.Row(0).substr(10, 2), "  ");
  regs.ax = 0xFF00;
  // DI is a byte offset, 20 for column 10, while CX counts cells.
  regs.di = 20;
  regs.cx = 2;
  pc.machine.Int86(0x10, regs, sregs);
  EXPECT_EQ(pc.Row(0).substr(10, 2), "DV");
  EXPECT_EQ(pc.machine.log().shadow_updates, 1);
}

TEST(VideoCardTest, BlinkSwitchReachesTheTerminalOnEgaAndLater) {
  Pc pc;
  pc.Call(0x10, 0x1003, 0);
  EXPECT_FALSE(pc.machine.video().blinking());
  dos::MachineSettings s;
  s.adapter = dos::Adapter::kCga;
  Pc cga(s);
  // This call came with the EGA, so on a CGA it changes nothing and blinking stays on.
  cga.Call(0x10, 0x1003, 0);
  EXPECT_TRUE(cga.machine.video().blinking());
}

}  // namespace
}  // namespace dostest

namespace dostest {
namespace {

TEST(VideoCardTest, ModeSetReshapesTheScreen) {
  Pc pc;
  pc.machine.WriteBlock({0xB800, 0}, "x\x07", 2);
  pc.Call(0x10, 0x0001);
  dos::Registers mode = pc.Call(0x10, 0x0F00);
  EXPECT_EQ(mode.al(), 1);
  EXPECT_EQ(mode.ah(), 40);
  EXPECT_EQ(pc.terminal.screen().columns(), 40);
  EXPECT_EQ(pc.Row(0)[0], ' ');  // a mode set clears the screen
  // A monochrome card knows only its own mode.
  dos::MachineSettings s;
  s.adapter = dos::Adapter::kMonochrome;
  Pc mono(s);
  mono.Call(0x10, 0x0003);
  EXPECT_EQ(mono.Call(0x10, 0x0F00).al(), 7);
}

}  // namespace
}  // namespace dostest
