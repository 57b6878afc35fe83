// The video half of the OS/2 back end: adapter and mode, cursor, scrolling,
// cell runs and columns, blink control, set-up and clean-up, over VIO.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "video/backend.h"
#include "video/cells.h"
#include "video/os2/os2_backend.h"
#include "video/os2/vio.h"

namespace video {
namespace {

// The request records are made once at set-up, as the subsystem expects
// caller-owned blocks; outside set-up a local record stands in.
os2::VioConfigInfo* config_block = nullptr;
// SetupVideoBuffer allocates these blocks and VideoCleanup deletes them; while they are null, each
// reader falls back on a local record.
os2::VioModeInfo* mode_block = nullptr;
os2::VioCursorInfo* cursor_block = nullptr;


// Returns a copy, so a caller may change the result without touching the shared block.
os2::VioModeInfo ReadMode() {
  os2::VioModeInfo local;
  os2::VioModeInfo& mode = mode_block ? *mode_block : local;
  mode.length = 34;
  os2::VioGetMode(&mode);
  return mode;
}

// Underline, half block and full block shapes by adapter and screen rows.
struct ShapeRow {
  // Rows are tried from the top and the first match wins, so an entry for a certain row count has
  // to stand before the "any" entry of the same adapters.
  int adapter_low, adapter_high, rows;  // rows 0: any
  std::uint16_t shapes[3];
};
constexpr ShapeRow kShapeTable[] = {
    {8, 8, 0, {0x0607, 0x0407, 0x0007}},
    {9, 9, 43, {0x0708, 0x0408, 0x0008}},
    {9, 9, 0, {0x0B0C, 0x060C, 0x000C}},
    {10, 11, 43, {0x0708, 0x0408, 0x0008}},
    {10, 11, 50, {0x0607, 0x0407, 0x0007}},
    {10, 11, 0, {0x0D0F, 0x080F, 0x000F}},
    {0, 255, 0, {0x0B0C, 0x060C, 0x000C}},
};

// Types 1 and 2 pick the second and third shape, anything else the first. With AdapterType 11 and
// 50 rows, type 1 passes over the 43-row entry, matches the 50-row one and gives 0x0407.
std::uint16_t ShapeFor(std::int16_t type) {
  int index = type == 1 || type == 2 ? type : 0;
  for (const ShapeRow& row : kShapeTable) {
    if (AdapterType < row.adapter_low || AdapterType > row.adapter_high) continue;
    if (row.rows != 0 && row.rows != ScreenRows) continue;
    return row.shapes[index];
  }
  return kShapeTable[6].shapes[index];
}

}  // namespace

std::uint16_t GetCursorPos() {
  std::uint16_t row = 0, column = 0;
  os2::VioGetCurPos(&row, &column);
  CurrentCursor.position = MakePos(row, column);
  return CurrentCursor.position;
}

void SetCursorPos(std::uint16_t position) {
  os2::VioSetCurPos(PosRow(position), PosColumn(position));
  CurrentCursor.position = position;
}

void SetCursorXY(std::uint8_t column, std::uint8_t row) { SetCursorPos(MakePos(row, column)); }

std::uint16_t SetCursorShape(std::uint16_t shape) {
  os2::VioCursorInfo local;
  os2::VioCursorInfo& cursor = cursor_block ? *cursor_block : local;
  os2::VioGetCurType(&cursor);
  if (shape == 0) {
    if (cursor.attr == -1) return kHiddenShape;
    return static_cast<std::uint16_t>(cursor.first_line << 8 | cursor.last_line);
  }
  if (shape == kHiddenShape || shape == kHiddenShapeAdapters5To7) {
    // The record was read just before, so hiding changes attr alone and the scan lines survive.
    cursor.attr = -1;
  } else {
    cursor.first_line = shape >> 8;
    cursor.last_line = shape & 0xFF;
    cursor.width = 1;
    cursor.attr = 0;
  }
  os2::VioSetCurType(&cursor);
  return shape;
}

std::int16_t SetCursorType(std::int16_t type) {
  SetCursorShape(ShapeFor(type));
  SetCursorVisible(1);
  // The type is kept as passed, cut to a byte, even when ShapeFor drew the first shape for want of
  // a match.
  CurrentCursor.type = static_cast<std::uint8_t>(type);
  return type;
}

void ScrollRect(std::uint16_t upper_left, std::uint16_t lower_right, std::int16_t lines,
                std::uint8_t attr, std::uint8_t direction) {
  std::uint8_t cell[2] = {' ', MapMonoAttr(attr)};
  // Here 0 lines asks for the whole rectangle to be blanked, which VIO expects as -1.
  std::int16_t n = lines == 0 ? -1 : lines;
  auto scroll = direction == 0 ? os2::VioScrollDn : os2::VioScrollUp;
  scroll(PosRow(upper_left), PosColumn(upper_left), PosRow(lower_right), PosColumn(lower_right), n, cell);
}

void ReadCells() {
  // VIO counts bytes, two per cell: 80 cells make a length of 160.
  std::uint16_t length = static_cast<std::uint16_t>(CellRun.count * 2);
  os2::VioReadCellStr(CellRun.cells, &length, CellRun.row, CellRun.column);
}

void WriteCells() {
  if (CellRun.count == 0) return;
  MapMonoRun();
  os2::VioWrtCellStr(CellRun.cells, static_cast<std::uint16_t>(CellRun.count * 2), CellRun.row, CellRun.column);
}

void ReadCellColumn(std::uint8_t dbl) {
  int per_row = dbl ? 2 : 1;
  for (int r = 0; r < CellRun.count; ++r) {
    for (int c = 0; c < per_row; ++c) {
      std::uint16_t length = 2;
      // Cells lie row by row in the buffer. With two columns, row 3, column 1 is cell 3 * 2 + 1 =
      // 7, at byte 14.
      os2::VioReadCellStr(CellRun.cells + (r * per_row + c) * 2, &length,
                          static_cast<std::uint16_t>(CellRun.row + r),
                          static_cast<std::uint16_t>(CellRun.column + c));
    }
  }
}

void WriteCellColumn(std::uint8_t dbl) {
  int per_row = dbl ? 2 : 1;
  for (int r = 0; r < CellRun.count; ++r) {
    for (int c = 0; c < per_row; ++c) {
      std::uint8_t* cell = CellRun.cells + (r * per_row + c) * 2;
      // The mapped attribute is stored back into CellRun.cells, so the caller's buffer is changed
      // as well as the screen.
      cell[1] = MapMonoAttr(cell[1]);
      os2::VioWrtCellStr(cell, 2, static_cast<std::uint16_t>(CellRun.row + r),
                         static_cast<std::uint16_t>(CellRun.column + c));
    }
  }
}

// Turns the VIO adapter and display numbers into the library's own codes. Adapter 3 with display 1
// gives 11, with display 0 it gives 4; numbers from 4 to 4095 count as 11 except 8 with display 0,
// and anything above gives -1.
std::int16_t DetectAdapter() {
  os2::VioConfigInfo local;
  os2::VioConfigInfo& config = config_block ? *config_block : local;
  config.length = 32;
  os2::VioGetConfig(&config);
  switch (config.adapter) {
    case 0: return 1;
    case 1: return 8;
    case 2: return config.display == 0 ? 2 : 9;
    case 3:
    case 8: return config.display == 0 ? 4 : 11;
    default: return config.adapter >= 3 && config.adapter <= 4095 ? 11 : -1;
  }
}

std::uint8_t GetAdapterType() {
  std::int16_t adapter = DetectAdapter();
  // A plain cast would turn -1 into 255, which the AdapterType tests would take for a high
  // adapter; 0 puts an unknown one on the low side.
  return adapter == -1 ? 0 : static_cast<std::uint8_t>(adapter);
}

std::uint8_t GetVideoMode() { return ReadMode().type; }

void ReadScreenSize() {
  os2::VioModeInfo mode = ReadMode();
  // The limit is applied before the cast, so an oversized mode cannot turn negative.
  ScreenColumns = static_cast<std::int16_t>(mode.columns > kMaxColumns ? kMaxColumns : mode.columns);
  ScreenRows = static_cast<std::int16_t>(mode.rows > kMaxRows ? kMaxRows : mode.rows);
}

// The order matters: the blocks come before the first VIO query, which fills them, and AdapterType
// before the blink choice, which depends on it. A second call keeps the buffer and blocks and
// reads the adapter, mode and size again.
void SetupVideoBuffer() {
  if (CellBuffer == nullptr) {
    CellBuffer = new (std::nothrow) std::uint8_t[kCellBufferBytes];
    if (CellBuffer == nullptr) {
      std::fputs("\nVideo library cannot allocate video buffer!\a\n", stderr);
      std::exit(1);
    }
  }
  CellRun.cells = CellBuffer;
  if (config_block == nullptr) config_block = new os2::VioConfigInfo;
  if (mode_block == nullptr) mode_block = new os2::VioModeInfo;
  if (cursor_block == nullptr) cursor_block = new os2::VioCursorInfo;
  AdapterType = GetAdapterType();
  VideoMode = GetVideoMode();
  // Mode 7 needs its own test because its bit 0x01 is set, so the check further down would pass it
  // over.
  if (VideoMode == 7) VideoFlags |= kFlagMonoMap;
  ReadScreenSize();
  if (AdapterType <= 8) {
    VideoFeatures |= kFeatBlinkOn;
  } else if (VideoOptions & kOptBlinkControl) {
    SetBlinkMode(0);
  } else {
    VideoFeatures |= kFeatBlinkOn;
  }
  if (!(VideoMode & 0x01)) VideoFlags |= kFlagMonoMap;
  if (AdapterType == 8) SetScreenWriteMethod(1);
}

void SetBlinkMode(std::uint8_t on) {
  // On adapters up to 8, or with a SessionType other than 0, nothing happens and kFeatBlinkOn
  // stays as it was.
  if (AdapterType > 8 && SessionType == 0) SetBlink(on);
}

void SetBlink(std::uint8_t on) {
  os2::VioIntensity state;
  // VIO's value runs the other way: 0 means blinking, 1 bright backgrounds.
  state.value = on ? 0 : 1;
  os2::VioSetState(&state);
  if (on) {
    VideoFeatures |= kFeatBlinkOn;
  } else {
    VideoFeatures &= static_cast<std::uint16_t>(~kFeatBlinkOn);
  }
}

void VideoCleanup() {
  // Blinking is turned on again where the library had switched it off, so the display is left as
  // it started.
  if (SessionType == 0 && !(VideoFeatures & kFeatBlinkOn)) SetBlinkMode(1);
  delete[] CellBuffer;
  // The null pointers let SetupVideoBuffer allocate again, and send ReadMode and the other readers
  // back to local records.
  CellBuffer = nullptr;
  CellRun.cells = nullptr;
  delete config_block;
  delete mode_block;
  delete cursor_block;
  config_block = nullptr;
  mode_block = nullptr;
  cursor_block = nullptr;
}

namespace os2 {

void SetScreenLines(std::uint16_t font) {
  // Starting from the current mode keeps every field but rows as it is when the record goes back
  // to VioSetMode.
  VioModeInfo mode = ReadMode();
  if (font == 0x1111 || font == 0x1114) {
    mode.rows = 25;
  } else if (font == 0x1112) {
    mode.rows = mode.vertical_resolution > 350 ? 50 : 43;
  } else {
    return;
  }
  VioSetMode(&mode);
}

}  // namespace os2
}  // namespace video
