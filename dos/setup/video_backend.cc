// The video half of the DOS back end: adapter, mode and screen size from
// the BIOS, cells through video memory (with the CGA snow avoided when
// asked) or the BIOS, DESQview's shadow buffer, cursor and blink control.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "dos/setup/dos_backend.h"
#include "platform/dos/bios_data_area.h"
#include "video/backend.h"
#include "video/cells.h"

namespace video {
namespace {

using ::dos::FarPtr;
using ::dos::Registers;
using ::dos::SegmentRegisters;
namespace bda = ::dos::bda;

// Already includes the start of the active page, so cell addresses count from 0. GetVideoMode sets
// it from the mode, and SetupVideoBuffer may replace it with DESQview's buffer.
std::uint16_t video_segment = 0xB800;
std::uint8_t active_page = 0;
std::uint8_t ultravision_state = 0;
std::uint8_t ultravision_answer = 0;
std::uint8_t ultravision_mode = 0;

constexpr std::uint8_t kUltraVisionPresent = 0x80;
constexpr std::uint8_t kUltraVisionActive = 0x40;

// CGA ports for the snow avoidance.
constexpr std::uint16_t kCgaStatus = 0x3DA;
constexpr std::uint16_t kCgaModeControl = 0x3D8;
constexpr std::uint8_t kDisplayOff80x25 = 0x25;
constexpr std::uint8_t kDisplayOn80x25Blink = 0x29;
constexpr int kRetraceConfirmReads = 6;
constexpr int kHerculesPolls = 32767;

::dos::Machine& Pc() { return dos_backend::LinkedMachine(); }

std::uint8_t BdaByte(std::uint16_t offset) { return Pc().Peek8({bda::kSegment, offset}); }
std::uint16_t BdaWord(std::uint16_t offset) { return Pc().Peek16({bda::kSegment, offset}); }

Registers VideoCall(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  return dos_backend::Call(0x10, ax, bx, cx, dx);
}

// The BIOS takes the page number in BH, leaving BL free for an attribute.
std::uint16_t PageBx() { return static_cast<std::uint16_t>(active_page << 8); }

// Cursor shapes for underline, half block and full block by adapter.
struct ShapeRow {
  int adapter_low, adapter_high;
  bool only_25_rows;
  std::uint16_t shapes[3];
};
// The high byte is the first scan line of the cursor and the low byte the last: 0607h is the
// bottom two lines of an 8-line cell.
constexpr ShapeRow kShapeTable[] = {
    {8, 8, false, {0x0607, 0x0407, 0x0107}},
    {10, 11, false, {0x0607, 0x0407, 0x0107}},
    {9, 9, true, {0x0607, 0x0407, 0x0107}},
};
constexpr std::uint16_t kOtherShapes[3] = {0x0B0C, 0x060C, 0x010C};
// The EGA outside 25 rows: the CRT controller's start and end registers
// (index in the low byte, value in the high byte).
constexpr std::uint16_t kEgaCrtcWords[3][2] = {{0x060A, 0x000B}, {0x030A, 0x0A0B}, {0x000A, 0x0A0B}};

// Any type other than 0 or 1, negative ones included, gives the full block.
int ShapeIndex(std::int16_t type) { return type == 0 ? 0 : type == 1 ? 1 : 2; }

// The snow on a CGA comes from writes while the display reads: wait for the
// vertical retrace and switch the display off around the move.
void BeginSnowFree() {
  ::dos::Machine& pc = Pc();
  for (;;) {
    for (;;) {
      // Waits for a moment when the display is blanked (bit 0) but the vertical sync (bit 3) has
      // not begun, to have as much of the blank period left as possible.
      std::uint8_t status = pc.In(kCgaStatus);
      if (!(status & 0x08) && (status & 0x01)) break;
    }
    // An interrupt between the reads could let one horizontal retrace end and another begin
    // unseen, and the two would pass for one long blank.
    pc.SetInterrupts(false);
    bool stayed = true;
    for (int i = 0; i < kRetraceConfirmReads && stayed; ++i) stayed = (pc.In(kCgaStatus) & 0x01) != 0;
    pc.SetInterrupts(true);
    if (stayed) break;  // a horizontal retrace ends sooner
  }
  // The screen stays dark until EndSnowFree, so the two must be paired. Both write fixed values
  // for 80-column text.
  pc.Out(kCgaModeControl, kDisplayOff80x25);
}

void EndSnowFree() { Pc().Out(kCgaModeControl, kDisplayOn80x25Blink); }

// Two bytes to a cell: on 80 columns, row 2, column 5 lies at (160 + 5) * 2 = 330.
FarPtr CellAddress(int row, int column) {
  return {video_segment, static_cast<std::uint16_t>((ScreenColumns * row + column) * 2)};
}

// One cell through the BIOS at a position.
void BiosCell(bool write, int row, int column, std::uint8_t* cell) {
  VideoCall(0x0200, PageBx(), 0, MakePos(row, column));
  if (write) {
    VideoCall(static_cast<std::uint16_t>(0x0900 | cell[0]), static_cast<std::uint16_t>(PageBx() | cell[1]), 1);
  } else {
    Registers r = VideoCall(0x0800, PageBx());
    cell[0] = r.al();
    cell[1] = r.ah();
  }
}

// Moves count runs of per_row cells, row by row from the run's position
// (a run of one row when column is false).
void MoveCells(bool write, bool column, int per_row) {
  // A column run has count rows of one or two cells; a plain run has one row of count cells. With
  // count 5 and double cells, five rows of two are moved and the buffer advances four bytes a row.
  int rows = column ? CellRun.count : 1;
  int cells_per_row = column ? per_row : CellRun.count;
  bool bios = (VideoFlags & kFlagBios) != 0;
  bool shadow = (VideoFlags & kFlagShadowBuffer) != 0;
  // The BIOS route does its own writing, and column runs on a shadow buffer do not touch the
  // display directly, so neither waits for the retrace.
  bool snow = !bios && (VideoFlags & kFlagSnow) && !(column && shadow);
  std::uint16_t kept_cursor = 0;
  // BiosCell moves the cursor to reach a cell, so the position is kept here and set again after
  // the last one.
  if (bios) kept_cursor = VideoCall(0x0300, PageBx()).dx;
  if (snow) BeginSnowFree();
  for (int r = 0; r < rows; ++r) {
    std::uint8_t* cells = CellRun.cells + r * cells_per_row * 2;
    int row = CellRun.row + r;
    if (bios) {
      for (int c = 0; c < cells_per_row; ++c) BiosCell(write, row, CellRun.column + c, cells + c * 2);
      continue;
    }
    FarPtr at = CellAddress(row, CellRun.column);
    std::size_t size = static_cast<std::size_t>(cells_per_row) * 2;
    if (!write) {
      Pc().ReadBlock(at, cells, size);
      continue;
    }
    Pc().WriteBlock(at, cells, size);
    // DESQview has to be told which cells changed before it shows them. The rows of a column are
    // not adjacent in memory, so each is reported separately; a plain run is reported once at the
    // end.
    if (shadow && column) {
      Registers regs;
      SegmentRegisters sregs;
      regs.ax = 0xFF00;
      regs.cx = static_cast<std::uint16_t>(cells_per_row);
      regs.di = at.offset;
      sregs.es = at.segment;
      dos_backend::Interrupt(0x10, regs, sregs);
    }
  }
  if (snow) EndSnowFree();
  if (bios) VideoCall(0x0200, PageBx(), 0, kept_cursor);
  if (write && shadow && !column && !bios) {
    Registers regs;
    SegmentRegisters sregs;
    FarPtr at = CellAddress(CellRun.row, CellRun.column);
    regs.ax = 0xFF00;
    regs.cx = CellRun.count;
    regs.di = at.offset;
    sregs.es = at.segment;
    dos_backend::Interrupt(0x10, regs, sregs);
  }
}

}  // namespace

std::uint16_t GetCursorPos() {
  CurrentCursor.position = VideoCall(0x0300, PageBx()).dx;
  return CurrentCursor.position;
}

void SetCursorPos(std::uint16_t position) {
  CurrentCursor.position = position;
  VideoCall(0x0200, PageBx(), 0, position);
}

void SetCursorXY(std::uint8_t column, std::uint8_t row) { SetCursorPos(MakePos(row, column)); }

// Shape 0 is a query that returns the current shape and changes nothing, so 0 itself cannot be set
// this way.
std::uint16_t SetCursorShape(std::uint16_t shape) {
  if (shape == 0) return VideoCall(0x0300, PageBx()).cx;
  VideoCall(0x0100, 0, shape);
  return shape;
}

std::int16_t SetCursorType(std::int16_t type) {
  int index = ShapeIndex(type);
  const std::uint16_t* shapes = kOtherShapes;
  // With other than 25 rows, adapter 9 matches no row of the table; the shape words chosen below
  // are then unused and the controller values apply.
  bool crtc = AdapterType == 9 && ScreenRows != 25;
  for (const ShapeRow& row : kShapeTable) {
    if (AdapterType < row.adapter_low || AdapterType > row.adapter_high) continue;
    if (row.only_25_rows && ScreenRows != 25) continue;
    shapes = row.shapes;
    break;
  }
  if (crtc) {
    // The EGA BIOS reshapes the cursor for its 8-line font wrongly; the
    // controller is programmed directly and the BIOS not told.
    dos_backend::WriteCrtc(kEgaCrtcWords[index][0], kEgaCrtcWords[index][1]);
  } else {
    SetCursorShape(shapes[index]);
  }
  SetCursorVisible(1);
  CurrentCursor.type = static_cast<std::uint8_t>(type);
  return type;
}

void ScrollRect(std::uint16_t upper_left, std::uint16_t lower_right, std::int16_t lines, std::uint8_t attr,
                std::uint8_t direction) {
  // Function 07h scrolls down and 06h up. Only the low byte of lines is passed, and a count of 0
  // makes the BIOS blank the whole rectangle.
  std::uint16_t function = direction == 0 ? 0x0700 : 0x0600;
  VideoCall(static_cast<std::uint16_t>(function | (lines & 0xFF)), static_cast<std::uint16_t>(MapMonoAttr(attr) << 8),
            upper_left, lower_right);
}

void ReadCells() { MoveCells(false, false, 1); }

void WriteCells() {
  if (CellRun.count == 0) return;
  MapMonoRun();
  MoveCells(true, false, 1);
}

void ReadCellColumn(std::uint8_t dbl) { MoveCells(false, true, dbl ? 2 : 1); }

void WriteCellColumn(std::uint8_t dbl) {
  int cells = CellRun.count * (dbl ? 2 : 1);
  // The attributes are mapped in the buffer itself, so it holds the mapped values after the write.
  for (int i = 0; i < cells; ++i) CellRun.cells[i * 2 + 1] = MapMonoAttr(CellRun.cells[i * 2 + 1]);
  MoveCells(true, true, dbl ? 2 : 1);
}

std::int16_t DetectAdapter() {
  Registers r = VideoCall(0x1A00);
  // AL comes back as 1Ah only when the BIOS knows this function. Otherwise the EGA call below
  // decides: BL still at 10h means no EGA BIOS either, and BH tells colour (0) from monochrome.
  if (r.al() == 0x1A) {
    // The VGA codes fall back on the EGA answer when the BIOS flags show
    // no VGA behind them.
    auto vga_or_ega = [](std::int16_t vga) -> std::int16_t {
      if (BdaByte(bda::kVgaFlags) & 0x90) return vga;
      return VideoCall(0x1200, 0x0010).bh() == 0 ? 9 : 2;
    };
    switch (r.bl()) {
      case 0x00: return -1;
      case 0x01: return 1;
      case 0x04: return 9;
      case 0x05: return 2;
      case 0x07: return vga_or_ega(4);
      case 0x08: return vga_or_ega(11);
      case 0x0B: return 3;
      case 0x0A:
      case 0x0C: return 10;
      default: return 8;
    }
  }
  Registers ega = VideoCall(0x1200, 0x0010);
  if (ega.bl() == 0x10) return -1;
  return ega.bh() == 0 ? 9 : 2;
}

// Falls back on the equipment flags when DetectAdapter gives -1, so DecodeEquipmentList must have
// run; with no flags set the answer is 0. Plain monochrome adapters get the Hercules test as well.
std::uint8_t GetAdapterType() {
  std::int16_t result = DetectAdapter();
  if (result == -1) {
    std::uint8_t equipment = dos_backend::EquipmentFlags();
    if (equipment & 0x30) return 8;
    if (equipment & 0x40) return static_cast<std::uint8_t>(dos_backend::DetectHercules());
    return 0;
  }
  if (result == 1) return static_cast<std::uint8_t>(dos_backend::DetectHercules());
  return static_cast<std::uint8_t>(result);
}

std::uint8_t GetVideoMode() {
  // Bit 7 only records that the screen was not cleared at the mode change.
  std::uint8_t mode = VideoCall(0x0F00).al() & 0x7F;
  if (!(VideoFlags & kFlagShadowBuffer)) {
    // The page start is a byte offset, and 16 bytes make one segment step: a page at 1000h in
    // colour gives B900h. With a shadow buffer the segment is left alone, since it is not the
    // adapter's.
    video_segment = static_cast<std::uint16_t>((mode == 7 ? 0xB000 : 0xB800) + BdaWord(bda::kRegenStart) / 16);
  }
  active_page = BdaByte(bda::kActivePage);
  return mode;
}

void ReadScreenSize() {
  int columns = BdaWord(bda::kColumns);
  // These adapters have no BIOS that keeps the row count in the data area, so 25 is assumed.
  bool fixed_rows = AdapterType == 1 || (AdapterType >= 5 && AdapterType <= 8);
  int rows = fixed_rows ? 25 : BdaByte(bda::kRowsMinusOne) + 1;
  ScreenColumns = static_cast<std::int16_t>(columns > kMaxColumns ? kMaxColumns : columns);
  ScreenRows = static_cast<std::int16_t>(rows > kMaxRows ? kMaxRows : rows);
  // The mouse limits depend on the size just stored, so they are set again here.
  dos_backend::MouseResetForScreen();
}

// The adapter type comes first because the row count depends on it, and the mode before the
// DESQview query, which needs the segment. A buffer that already exists is used again.
void SetupVideoBuffer() {
  if (CellBuffer == nullptr) {
    CellBuffer = new (std::nothrow) std::uint8_t[kCellBufferBytes];
    if (CellBuffer == nullptr) {
      std::fputs("\nVideo library cannot allocate video buffer!\a\n", stderr);
      std::exit(254);
    }
  }
  CellRun.cells = CellBuffer;
  AdapterType = GetAdapterType();
  VideoMode = GetVideoMode();
  if (VideoMode == 7) VideoFlags |= kFlagMonoMap;
  ReadScreenSize();
  std::uint16_t segment = dos_backend::DetectDesqview(video_segment);
  if (segment != video_segment) {
    video_segment = segment;
    // The shadow buffer is ordinary memory, so neither the snow wait nor the BIOS route is needed.
    VideoFlags = static_cast<std::uint8_t>((VideoFlags | kFlagShadowBuffer) & ~(kFlagSnow | kFlagBios));
  }
  if (VideoMode == 2) VideoFlags |= kFlagMonoMap;
  ultravision_state = 0;
  if (VideoOptions & 0x0004) dos_backend::DetectUltraVision();
  if (AdapterType > 8 && (VideoOptions & kOptBlinkControl)) {
    SetBlinkMode(0);
  } else {
    VideoFeatures |= kFeatBlinkOn;
  }
  if (AdapterType == 8) SetScreenWriteMethod(1);
}

// Does nothing for adapter types up to 8. The feature bit records the state, and VideoCleanup uses
// it to turn blinking back on.
void SetBlinkMode(std::uint8_t on) {
  if (AdapterType <= 8) return;
  SetBlink(on);
  if (on) {
    VideoFeatures |= kFeatBlinkOn;
  } else {
    VideoFeatures &= static_cast<std::uint16_t>(~kFeatBlinkOn);
  }
}

void SetBlink(std::uint8_t on) { VideoCall(0x1003, on ? 1 : 0); }

void VideoCleanup() {
  if (!(VideoFeatures & kFeatBlinkOn)) SetBlinkMode(1);
  delete[] CellBuffer;
  // The null pointer makes a later SetupVideoBuffer allocate afresh.
  CellBuffer = nullptr;
  CellRun.cells = nullptr;
}

namespace dos_backend {

std::uint16_t VideoSegment() { return video_segment; }

std::uint8_t ActivePage() { return active_page; }

// On a Hercules card bit 7 of the status port changes with the retrace; on a plain monochrome
// adapter it stands still, and after 32767 polls the answer is 1. Bits 4 to 6 then tell the card's
// variants apart.
std::int16_t DetectHercules() {
  ::dos::Machine& pc = Pc();
  std::uint8_t first = pc.In(0x3BA) & 0x80;
  for (int i = 0; i < kHerculesPolls; ++i) {
    if ((pc.In(0x3BA) & 0x80) != first) {
      std::uint8_t id = pc.In(0x3BA) & 0x70;
      if (id == 0x00) return 5;
      if (id == 0x10) return 6;
      return 7;
    }
  }
  return 1;
}

std::uint16_t DetectDesqview(std::uint16_t segment) {
  Registers regs;
  // This is the set-date call with an impossible date (month 53h), which plain DOS refuses with AL
  // = FFh. Any other answer means that DESQview took the call.
  regs.ax = 0x2B01;
  regs.cx = 0x4445;
  regs.dx = 0x5351;
  Interrupt(0x21, regs);
  if (regs.al() != 0xFF) VideoFlags |= kFlagShadowBuffer;
  Registers video;
  SegmentRegisters sregs;
  video.ax = 0xFE00;
  // The handler replaces ES when there is a shadow buffer; otherwise the segment comes back
  // unchanged and the caller sees no difference.
  sregs.es = segment;
  video.di = 0;
  Interrupt(0x10, video, sregs);
  return sregs.es;
}

void WriteCrtc(std::uint16_t first, std::uint16_t second) {
  std::uint16_t port = BdaWord(bda::kCrtcPort);
  // A word write puts the low byte in the index port and the high byte in the data port after it:
  // 060Ah sets register 0Ah to 6.
  Pc().OutWord(port, first);
  Pc().OutWord(port, second);
}

std::uint8_t DetectUltraVision() {
  Registers r = VideoCall(0xCC00);
  if (r.cx != 0xABCD) return 0;
  ultravision_state |= kUltraVisionPresent | kUltraVisionActive;
  if (r.al() != 0) ultravision_state &= static_cast<std::uint8_t>(~kUltraVisionActive);
  ultravision_answer = r.ah();
  ultravision_mode = VideoCall(0xCD04).al();
  return ultravision_mode;
}

std::uint8_t UltraVisionFlags() { return ultravision_state; }

std::int16_t SetUltraVisionMode(std::uint8_t mode) {
  if (VideoCall(static_cast<std::uint16_t>(0xCD00 | mode)).ax == 0xCDCD) return -1;
  // The mode is read back from the driver rather than assumed, and the screen size is read again
  // because it may have changed with the mode.
  ultravision_mode = VideoCall(0xCD04).al();
  ReadScreenSize();
  return 0;
}

}  // namespace dos_backend
}  // namespace video
