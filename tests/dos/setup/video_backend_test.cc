/*
 * Checks the screen side of the DOS back end: which adapter and video segment it picks, the ways
 * cells reach the screen, and the handling of cursor, blinking and UltraVision. Cells travel
 * through the global CellRun, which holds the position, the count and pairs of character and
 * attribute; a test fills it, calls a write, and looks at the row the terminal shows. Port writes,
 * BIOS cell calls and shadow updates are logged by the machine, which tells apart paths that give
 * the same picture. Loops over several PCs end the library before they start it again.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/dos/video_card.h"
#include "tests/dos/setup/dos_setup_fixture.h"
#include "video/cells.h"

namespace dossetuptest {
namespace {

using dos::Adapter;

TEST_F(DosSetupTest, AdapterTypeFromTheBiosAndTheStatusPort) {
  struct Case {
    Adapter adapter;
    std::uint8_t type;
  };
  const Case cases[] = {
      {Adapter::kVgaColour, 11}, {Adapter::kVgaMono, 4},   {Adapter::kEgaColour, 9},
      {Adapter::kEgaMono, 2},    {Adapter::kMcgaColour, 10}, {Adapter::kMcgaMono, 3},
      {Adapter::kCga, 8},        {Adapter::kMonochrome, 1}, {Adapter::kHercules, 5},
      {Adapter::kHerculesPlus, 6}, {Adapter::kHerculesInColor, 7},
  };
  for (const Case& c : cases) {
    dos::MachineSettings s;
    s.adapter = c.adapter;
    Make(s);
    // The library is not started here, so the equipment word is decoded by hand before the adapter
    // is asked for.
    video::dos_backend::DecodeEquipmentList();
    EXPECT_EQ(video::GetAdapterType(), c.type) << int(c.adapter);
  }
}

TEST_F(DosSetupTest, ModeDecidesSegmentAndMonochromeMapping) {
  struct Case {
    Adapter adapter;
    std::uint8_t mode;
    std::uint16_t segment;
    bool mono_map;
  };
  // Mode 2 is the 80-column text mode without colour. On a colour card it keeps the segment 0xB800
  // but still needs the monochrome mapping, so the two results cannot be derived from each other.
  for (Case c : {Case{Adapter::kVgaColour, 3, 0xB800, false}, Case{Adapter::kVgaColour, 2, 0xB800, true},
                 Case{Adapter::kMonochrome, 7, 0xB000, true}}) {
    dos::MachineSettings s;
    s.adapter = c.adapter;
    s.video_mode = c.mode;
    Start(s);
    EXPECT_EQ(video::dos_backend::VideoSegment(), c.segment) << int(c.mode);
    EXPECT_EQ((video::VideoFlags & video::kFlagMonoMap) != 0, c.mono_map) << int(c.mode);
    video::VideoLibraryExit();
    // Start does not clear these flags, so the mapping bit of one mode could otherwise show up in
    // the next case.
    video::VideoFlags = 0;
  }
}

// Writes text in one attribute through CellRun. The count is in cells, not bytes: "snow" is 4
// cells and fills 8 bytes. The text has to fit the buffer, as no length is checked here, and
// whatever CellRun held before is overwritten.
void WriteRow(int row, int column, const char* text, std::uint8_t attr) {
  int n = static_cast<int>(std::char_traits<char>::length(text));
  video::CellRun.row = static_cast<std::uint8_t>(row);
  video::CellRun.column = static_cast<std::uint8_t>(column);
  video::CellRun.count = static_cast<std::uint16_t>(n);
  for (int i = 0; i < n; ++i) {
    video::CellRun.cells[i * 2] = static_cast<std::uint8_t>(text[i]);
    video::CellRun.cells[i * 2 + 1] = attr;
  }
  video::WriteCells();
}

TEST_F(DosSetupTest, DirectAndBiosWritesGiveTheSameScreen) {
  Start();
  WriteRow(3, 10, "direct", 0x1F);
  video::SetCursorPos(video::MakePos(20, 5));
  // Method 2 sends the cells through the BIOS, and 0 means the change was accepted. The same text
  // and attribute then go to the next row, so the two rows can be compared.
  ASSERT_EQ(video::SetScreenWriteMethod(2), 0);
  WriteRow(4, 10, "direct", 0x1F);
  EXPECT_GT(machine().log().bios_cell_calls, 0);
  EXPECT_EQ(Row(3).substr(10, 6), "direct");
  EXPECT_EQ(Row(4).substr(10, 6), "direct");
  EXPECT_EQ(terminal().displayed().At(4, 12).attr, terminal().displayed().At(3, 12).attr);
  // Reading back through the BIOS leaves the cursor where it was.
  video::CellRun.row = 3;
  video::CellRun.column = 10;
  video::CellRun.count = 6;
  // The BIOS reads a cell at the cursor, so the cursor must travel along the run and be put back
  // afterwards. The position set before the BIOS writes has to survive both the write and this
  // read.
  video::ReadCells();
  EXPECT_EQ(video::CellRun.cells[0], 'd');
  EXPECT_EQ(video::CellRun.cells[1], 0x1F);
  EXPECT_EQ(video::GetCursorPos(), video::MakePos(20, 5));
}

TEST_F(DosSetupTest, ColumnsMoveOneOrTwoCellsPerRow) {
  Start();
  video::CellRun.row = 2;
  video::CellRun.column = 70;
  video::CellRun.count = 3;
  const char* cells = "aAbBcC";
  for (int i = 0; i < 6; ++i) {
    video::CellRun.cells[i * 2] = static_cast<std::uint8_t>(cells[i]);
    video::CellRun.cells[i * 2 + 1] = 0x07;
  }
  // The argument 1 moves two cells per row and 0 moves one; the count is the number of rows. The
  // six cells therefore land as aA in row 2, bB in row 3 and cC in row 4.
  video::WriteCellColumn(1);
  EXPECT_EQ(Row(2).substr(70, 2), "aA");
  EXPECT_EQ(Row(4).substr(70, 2), "cC");
  // Clears the 12 bytes of the six cells, so that the letters found afterwards come from the
  // screen and not from the write. With one cell per row they stand at bytes 0, 2 and 4.
  std::fill_n(video::CellRun.cells, 12, 0);
  video::ReadCellColumn(0);
  EXPECT_EQ(video::CellRun.cells[0], 'a');
  EXPECT_EQ(video::CellRun.cells[2], 'b');
  EXPECT_EQ(video::CellRun.cells[4], 'c');
}

TEST_F(DosSetupTest, CgaWritesWaitForTheRetraceWithTheDisplayOff) {
  dos::MachineSettings s;
  s.adapter = Adapter::kCga;
  Start(s);
  ASSERT_TRUE(video::VideoFlags & video::kFlagSnow);
  // Drops the port writes made while the library started, so that those of the single run are
  // left.
  machine().log().port_writes.clear();
  WriteRow(0, 0, "snow", 0x07);
  const auto& writes = machine().log().port_writes;
  ASSERT_EQ(writes.size(), 2u);
  // 0x3D8 is the mode register of the CGA, and its bit 0x08 turns the picture on. It is clear in
  // 0x25 and set in 0x29, so the display goes off for the move and on again after it.
  EXPECT_EQ(writes[0], std::make_pair(std::uint16_t{0x3D8}, std::uint8_t{0x25}));
  EXPECT_EQ(writes[1], std::make_pair(std::uint16_t{0x3D8}, std::uint8_t{0x29}));
  // The move happened inside the vertical blank.
  EXPECT_GE(clock().NowMicros() % 16667, 15000u);
  EXPECT_EQ(Row(0).substr(0, 4), "snow");
}

TEST_F(DosSetupTest, UnderDesqviewWritesGoToTheShadowWithOneUpdatePerRun) {
  dos::MachineSettings s;
  s.adapter = Adapter::kCga;
  s.desqview = true;
  Start(s);
  EXPECT_EQ(video::dos_backend::VideoSegment(), dos::VideoCard::kShadowSegment);
  EXPECT_TRUE(video::VideoFlags & video::kFlagShadowBuffer);
  EXPECT_FALSE(video::VideoFlags & video::kFlagSnow);
  // With the shadow buffer in use the BIOS method is refused, which the result 1 tells; the same
  // call returns 0 on a plain PC.
  EXPECT_EQ(video::SetScreenWriteMethod(2), 1);
  int before = machine().log().shadow_updates;
  WriteRow(1, 0, "shadow", 0x07);
  // One update covers the whole run of six cells, not one for each cell.
  EXPECT_EQ(machine().log().shadow_updates, before + 1);
  EXPECT_EQ(Row(1).substr(0, 6), "shadow");
}

TEST_F(DosSetupTest, CursorShapesByAdapterAndRows) {
  struct Case {
    Adapter adapter;
    std::uint8_t rows;
    std::int16_t type;
    std::uint16_t shape;  // 0: through the CRT controller
    std::uint8_t crtc_start, crtc_end;
  };
  const Case cases[] = {
      {Adapter::kVgaColour, 25, 2, 0x0107, 0, 0}, {Adapter::kMonochrome, 25, 2, 0x010C, 0, 0},
      {Adapter::kEgaColour, 25, 0, 0x0607, 0, 0}, {Adapter::kVgaColour, 50, 1, 0x0407, 0, 0},
      {Adapter::kEgaColour, 43, 0, 0, 6, 0},      {Adapter::kEgaColour, 43, 2, 0, 0, 10},
  };
  for (const Case& c : cases) {
    dos::MachineSettings s;
    s.adapter = c.adapter;
    s.rows = c.rows;
    if (c.adapter == Adapter::kMonochrome) s.video_mode = 7;
    Start(s);
    // Kept for the cases that go through the controller: the BIOS must still report the shape it
    // had before.
    std::uint16_t bios_before = Call(0x10, 0x0300).cx;
    video::SetCursorType(c.type);
    if (c.shape != 0) {
      EXPECT_EQ(Call(0x10, 0x0300).cx, c.shape) << int(c.adapter) << " " << int(c.rows);
    } else {
      EXPECT_EQ(machine().video().CrtcRegister(0x0A), c.crtc_start);
      EXPECT_EQ(machine().video().CrtcRegister(0x0B), c.crtc_end);
      EXPECT_EQ(Call(0x10, 0x0300).cx, bios_before);  // the BIOS is not told
    }
    EXPECT_EQ(video::CurrentCursor.type, c.type);
    video::VideoLibraryExit();
  }
}

TEST_F(DosSetupTest, HiddenCursorReadsBackHiddenAndReturnsItsShape) {
  Start();
  video::SetCursorType(1);
  // SetCursorVisible returns the state before the call, 1 here and 0 when the cursor is shown
  // again.
  EXPECT_EQ(video::SetCursorVisible(0), 1);
  // An argument of 0 reads the shape and leaves it alone. Bit 0x2000 marks the cursor as hidden;
  // the shape of type 1, 0x0407, is kept meanwhile and comes back below.
  EXPECT_TRUE(video::SetCursorShape(0) & 0x2000);
  terminal().Flush();
  EXPECT_FALSE(terminal().screen().cursor().visible);
  EXPECT_EQ(video::SetCursorVisible(1), 0);
  EXPECT_EQ(video::SetCursorShape(0), 0x0407);
}

TEST_F(DosSetupTest, BlinkSwitchedOffOnRequestAndBackAtExit) {
  dos::MachineSettings s;
  Start(s, video::kOptBlinkControl);
  EXPECT_FALSE(video::VideoFeatures & video::kFeatBlinkOn);
  EXPECT_FALSE(machine().video().blinking());
  // Blinking was on before the start, so the exit has to turn it on again.
  video::VideoLibraryExit();
  EXPECT_TRUE(machine().video().blinking());
}

TEST_F(DosSetupTest, UltraVisionOnRequest) {
  dos::MachineSettings s;
  s.ultravision = true;
  s.ultravision_mode = 0x11;
  // The bit 0x0004 goes in as an option and comes back as a feature once UltraVision has been
  // found.
  Start(s, 0x0004);
  EXPECT_EQ(video::dos_backend::UltraVisionFlags() & 0xC0, 0xC0);
  EXPECT_TRUE(video::VideoFeatures & 0x0004);
  EXPECT_EQ(video::dos_backend::SetUltraVisionMode(0x12), 0);
  EXPECT_EQ(machine().video().ultravision_mode(), 0x12);
}

}  // namespace
}  // namespace dossetuptest
