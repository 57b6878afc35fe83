// The state every back end shares and the operations that are plain code in
// every edition.
#include "video/backend.h"

#include "video/cells.h"

namespace video {

// The request record for the cell operations, which take their position, count and buffer from
// here. There is just one, so a caller must finish with its run before another is aimed.
CellRunRecord CellRun;
// Null at start. PutCell and the string writers store through it unchecked, so it must point to a
// line buffer before they run.
std::uint8_t* CellBuffer = nullptr;
CursorRecord CurrentCursor;
std::int16_t ScreenColumns = 80;
std::int16_t ScreenRows = 25;
std::uint8_t AdapterType = 0;
std::uint8_t VideoMode = 0;
std::uint8_t VideoFlags = 0;
std::uint16_t VideoOptions = 0xFFFF;
std::uint16_t VideoFeatures = 0;
std::uint8_t SessionType = 0;
std::uint8_t KeyboardFlags = 0;
std::uint8_t MouseFlags = 0x02;
std::uint8_t MouseButtons = 0;
std::uint8_t MouseColumn = 0;
std::uint8_t MouseRow = 0;
std::uint8_t PointerMode = 0;
std::uint8_t ClickColumn = 0;
std::uint8_t ClickRow = 0;

namespace {
// The shape the cursor had when it was hidden, given back when it shows.
std::uint16_t hidden_shape_store = 0;
}  // namespace

// Asks for the shape first, so hiding twice keeps the stored shape: 0x0607 lacks bit 0x2000 and is
// stored, but both hiding shapes contain that bit and the second call skips the store. The result
// is the state before the call.
std::int16_t SetCursorVisible(std::int16_t mode) {
  std::uint16_t shape = SetCursorShape(0);
  bool visible = !(shape & kInvisibleBit);
  if (mode == 0 && visible) {
    hidden_shape_store = shape;
    SetCursorShape(AdapterType >= 5 && AdapterType <= 7 ? kHiddenShapeAdapters5To7 : kHiddenShape);
  } else if (mode == 1 && !visible) {
    hidden_shape_store = SetCursorShape(hidden_shape_store);
  }
  if (mode >= 0) CurrentCursor.visible = mode != 0;
  return visible ? 1 : 0;
}

void FillRunChars(std::uint8_t ch) {
  for (int i = 0; i < CellRun.count; ++i) CellRun.cells[2 * i] = ch;
}

void FillRunAttrs(std::uint8_t attr) {
  for (int i = 0; i < CellRun.count; ++i) CellRun.cells[2 * i + 1] = attr;
}

void FillRunCells(std::uint16_t cell) {
  for (int i = 0; i < CellRun.count; ++i) {
    CellRun.cells[2 * i] = static_cast<std::uint8_t>(cell & 0xFF);
    CellRun.cells[2 * i + 1] = static_cast<std::uint8_t>(cell >> 8);
  }
}

// Mapping a run twice does no harm, as mapped values map to themselves: 0x70 stays 0x70 and 0x0F
// stays 0x0F.
void MapMonoRun() {
  if (!(VideoFlags & kFlagMonoMap)) return;
  for (int i = 0; i < CellRun.count; ++i) CellRun.cells[2 * i + 1] = MapMonoAttr(CellRun.cells[2 * i + 1]);
}

// Methods 0 to 2 exclude one another, so each clears the flags of the others; 3 and 4 switch mono
// mapping independently. A refused call leaves VideoFlags unchanged.
std::int16_t SetScreenWriteMethod(std::int16_t method) {
  switch (method) {
    case 0:
      VideoFlags &= static_cast<std::uint8_t>(~(kFlagSnow | kFlagBios));
      return 0;
    case 1:
      if (AdapterType != 8 || (VideoFlags & kFlagShadowBuffer)) return 1;
      VideoFlags = static_cast<std::uint8_t>((VideoFlags | kFlagSnow) & ~kFlagBios);
      return 0;
    case 2:
      if (VideoFlags & kFlagShadowBuffer) return 1;
      VideoFlags = static_cast<std::uint8_t>((VideoFlags | kFlagBios) & ~kFlagSnow);
      return 0;
    case 3:
      VideoFlags |= kFlagMonoMap;
      return 0;
    case 4:
      VideoFlags &= static_cast<std::uint8_t>(~kFlagMonoMap);
      return 0;
    default:
      return 1;
  }
}

}  // namespace video
