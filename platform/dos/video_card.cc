// Video memory is the truth; the terminal's shadow follows it cell by cell
// as it is written, with the mouse pointer laid over the cell it is on.
#include "platform/dos/video_card.h"

#include <algorithm>

#include "platform/dos/bios_data_area.h"
#include "platform/dos/machine.h"
#include "platform/dos/mouse_driver.h"
#include "platform/dos/service_table.h"
#include "platform/term/terminal.h"

namespace dos {
namespace {

constexpr FarPtr Bda(std::uint16_t offset) { return {bda::kSegment, offset}; }

// EGA and VGA cards on a monochrome display are not counted here, so LoadMode keeps the mode
// configured for them instead of forcing mode 7.
bool IsMonoAdapter(Adapter a) {
  return a == Adapter::kMonochrome || a == Adapter::kHercules || a == Adapter::kHerculesPlus ||
         a == Adapter::kHerculesInColor;
}
bool IsHercules(Adapter a) {
  return a == Adapter::kHercules || a == Adapter::kHerculesPlus || a == Adapter::kHerculesInColor;
}
// VGA counts too, as it answers the EGA calls; MCGA does not.
bool HasEgaBios(Adapter a) {
  return a == Adapter::kEgaMono || a == Adapter::kEgaColour || a == Adapter::kVgaMono || a == Adapter::kVgaColour;
}
bool HasCombinationBios(Adapter a) {
  return a == Adapter::kVgaMono || a == Adapter::kVgaColour || a == Adapter::kMcgaMono || a == Adapter::kMcgaColour;
}
// Adapters whose BIOS keeps a row count in the data area.
bool KeepsRows(Adapter a) { return HasEgaBios(a) || HasCombinationBios(a); }

// The display combination code the BIOS reports for each adapter.
struct CombinationRow {
  Adapter adapter;
  std::uint8_t code;
};
// The code goes whole into BX, so a colour VGA reports BX 0008h with BH zero.
constexpr CombinationRow kCombinationCodes[] = {
    {Adapter::kMonochrome, 0x01}, {Adapter::kHercules, 0x01},     {Adapter::kHerculesPlus, 0x01},
    {Adapter::kHerculesInColor, 0x01}, {Adapter::kCga, 0x02},     {Adapter::kEgaColour, 0x04},
    {Adapter::kEgaMono, 0x05},    {Adapter::kVgaMono, 0x07},      {Adapter::kVgaColour, 0x08},
    {Adapter::kMcgaMono, 0x0B},   {Adapter::kMcgaColour, 0x0C},
};

// Hercules cards tell themselves apart by bits 4-6 of their status port.
std::uint8_t HerculesId(Adapter a) {
  if (a == Adapter::kHerculesPlus) return 0x10;
  if (a == Adapter::kHerculesInColor) return 0x50;
  return 0x00;
}

// A scan-line shape as the terminal's cursor styles.
term::CursorShape StyleOf(int start, int end) {
  if (start <= 1) return term::CursorShape::kFullBlock;
  if (end < start || end - start < 3) return term::CursorShape::kUnderline;
  return term::CursorShape::kHalfBlock;
}

constexpr ServiceRow<VideoCard> kVideoServices[] = {
    {0x00, &VideoCard::SetMode},          {0x01, &VideoCard::SetCursorShape},
    {0x02, &VideoCard::SetCursorPosition}, {0x03, &VideoCard::GetCursor},
    {0x06, &VideoCard::ScrollUp},         {0x07, &VideoCard::ScrollDown},
    {0x08, &VideoCard::ReadCell},         {0x09, &VideoCard::WriteCell},
    {0x0E, &VideoCard::Teletype},         {0x0F, &VideoCard::GetMode},
    {0x10, &VideoCard::Palette},          {0x12, &VideoCard::EgaInfo},
    {0x1A, &VideoCard::DisplayCombination}, {0xCC, &VideoCard::UltraVisionState},
    {0xCD, &VideoCard::UltraVisionMode},  {0xFE, &VideoCard::ShadowBuffer},
    {0xFF, &VideoCard::ShadowUpdate},
};

}  // namespace

// LoadMode draws the first screen, so the machine must already be able to hand out its settings,
// memory, terminal and mouse when this runs.
VideoCard::VideoCard(Machine& machine) : machine_(machine) {
  const MachineSettings& s = machine_.settings();
  std::uint8_t field = 0;  // the equipment word's video bits
  if (IsMonoAdapter(s.adapter) || s.video_mode == 7) {
    field = 3;
  } else if (s.adapter == Adapter::kCga) {
    field = s.video_mode <= 1 ? 1 : 2;
  }
  // The video bits sit at bits 4-5: a monochrome card gives 0231h, a CGA in 80 columns 0221h, in
  // 40 columns 0211h, and the other adapters 0201h unless they start in mode 7.
  machine_.Poke16(Bda(bda::kEquipment), static_cast<std::uint16_t>(0x0201 | field << 4));
  machine_.Poke8(Bda(bda::kEgaInfo), HasEgaBios(s.adapter) ? 0x60 : 0);
  bool vga = s.adapter == Adapter::kVgaMono || s.adapter == Adapter::kVgaColour;
  machine_.Poke8(Bda(bda::kVgaFlags), vga ? 0x11 : 0);
  ultravision_mode_ = s.ultravision_mode;
  LoadMode(s.video_mode, s.rows);
}

// Puts the data area, the CRT registers, the terminal's size and the video memory into the state
// of a fresh mode. The data area comes first, because ScreenSegment, Columns and Rows read the
// mode and size back from it, and the clearing and redrawing below depend on them.
void VideoCard::LoadMode(std::uint8_t mode, std::uint8_t rows) {
  Adapter adapter = machine_.settings().adapter;
  if (IsMonoAdapter(adapter)) mode = 7;
  // Adapters without a row count in the data area have 25 rows whatever is asked, and so does a
  // request for zero rows.
  if (!KeepsRows(adapter) || rows < 1) rows = 25;
  int columns = mode <= 1 ? 40 : 80;
  machine_.Poke8(Bda(bda::kVideoMode), mode);
  machine_.Poke16(Bda(bda::kColumns), static_cast<std::uint16_t>(columns));
  // 80 columns by 25 rows take 4000 bytes, two for each cell. This is also the distance between
  // pages in CellAddress.
  machine_.Poke16(Bda(bda::kRegenSize), static_cast<std::uint16_t>(columns * rows * 2));
  machine_.Poke16(Bda(bda::kRegenStart), 0);
  for (int page = 0; page < 8; ++page) SetCursorWord(static_cast<std::uint8_t>(page), 0);
  machine_.Poke8(Bda(bda::kActivePage), 0);
  machine_.Poke16(Bda(bda::kCrtcPort), mode == 7 ? 0x3B4 : 0x3D4);
  machine_.Poke8(Bda(bda::kRowsMinusOne), static_cast<std::uint8_t>(rows - 1));
  std::uint16_t shape = mode == 7 ? 0x0B0C : 0x0607;
  machine_.Poke16(Bda(bda::kCursorShape), shape);
  // The shape is kept twice: the data area's word is what GetCursor returns, while ShowCursor
  // draws from these registers.
  crtc_[0x0A] = static_cast<std::uint8_t>(shape >> 8);
  crtc_[0x0B] = static_cast<std::uint8_t>(shape);
  // The terminal takes its new size before memory is cleared, so that cells drawn from here on fit
  // it.
  machine_.terminal().screen().Resize(columns, rows);
  // A mode set clears the screen memory to blanks.
  std::vector<std::uint8_t> blank(static_cast<std::size_t>(columns * rows * 2));
  for (std::size_t i = 0; i < blank.size(); i += 2) {
    blank[i] = ' ';
    blank[i + 1] = 0x07;
  }
  machine_.WriteBlock({ScreenSegment(), 0}, blank.data(), blank.size());
  RedrawAll();
}

void VideoCard::Service(Registers& regs, SegmentRegisters& sregs) {
  DispatchService(kVideoServices, regs.ah(), *this, regs, sregs);
}

int VideoCard::Columns() const { return machine_.Peek16(Bda(bda::kColumns)); }

// The data area holds the last row's number, hence the one added. Adapters that keep no row count
// ignore whatever stands in that byte.
int VideoCard::Rows() const {
  if (!KeepsRows(machine_.settings().adapter)) return 25;
  return machine_.Peek8(Bda(bda::kRowsMinusOne)) + 1;
}

std::uint8_t VideoCard::Page() const { return machine_.Peek8(Bda(bda::kActivePage)); }

// The top bit of the mode byte is masked off, so 87h still selects the monochrome segment.
std::uint16_t VideoCard::ScreenSegment() const {
  return (machine_.Peek8(Bda(bda::kVideoMode)) & 0x7F) == 7 ? 0xB000 : 0xB800;
}

// The row is in the high byte and the column in the low one: 0503h is row 5, column 3. The page is
// cut to 0-7, so the access stays within the eight words of the table.
std::uint16_t VideoCard::CursorWord(std::uint8_t page) const {
  return machine_.Peek16(Bda(static_cast<std::uint16_t>(bda::kCursorPositions + (page & 7) * 2)));
}

void VideoCard::SetCursorWord(std::uint8_t page, std::uint16_t position) {
  machine_.Poke16(Bda(static_cast<std::uint16_t>(bda::kCursorPositions + (page & 7) * 2)), position);
}

// Gives the linear address of a cell in a page, whether or not that page is on the screen. With 80
// columns and 4000-byte pages, page 1, row 2, column 5 of a colour screen is B8000h + 4000 + 330 =
// B90EAh. Callers split it into a segment (the address over 16) and an offset of 0-15.
std::uint32_t VideoCard::CellAddress(std::uint8_t page, int row, int column) const {
  std::uint32_t base = static_cast<std::uint32_t>(ScreenSegment()) << 4;
  base += static_cast<std::uint32_t>(page) * machine_.Peek16(Bda(bda::kRegenSize));
  return base + static_cast<std::uint32_t>((row * Columns() + column) * 2);
}

// Turns a byte range into the cells it touches and redraws those. The range is first cut to the
// part of memory on display, which begins at the regen start; a write wholly outside it draws
// nothing.
void VideoCard::MemoryWritten(std::size_t linear, std::size_t size) {
  std::size_t base = (static_cast<std::size_t>(ScreenSegment()) << 4) + machine_.Peek16(Bda(bda::kRegenStart));
  std::size_t cells = static_cast<std::size_t>(Columns() * Rows());
  std::size_t end = base + cells * 2;
  if (linear + size <= base || linear >= end) return;
  std::size_t first = (std::max(linear, base) - base) / 2;
  // The last byte written decides the last cell, hence the minus one: two bytes written at offset
  // 1 touch offsets 1 and 2, so cells 0 and 1 are both redrawn.
  std::size_t last = (std::min(linear + size, end) - base - 1) / 2;
  for (std::size_t cell = first; cell <= last; ++cell) {
    RedrawCell(static_cast<int>(cell) / Columns(), static_cast<int>(cell) % Columns());
  }
}

void VideoCard::RedrawCell(int row, int column) {
  // Positions off the screen are ignored, so a caller need not clip them first.
  if (row < 0 || column < 0 || row >= Rows() || column >= Columns()) return;
  std::size_t at = (static_cast<std::size_t>(ScreenSegment()) << 4) + machine_.Peek16(Bda(bda::kRegenStart)) +
                   static_cast<std::size_t>((row * Columns() + column) * 2);
  std::uint8_t bytes[2];
  machine_.ReadBlock({static_cast<std::uint16_t>(at >> 4), static_cast<std::uint16_t>(at & 0x0F)}, bytes, 2);
  std::uint16_t word = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  // The pointer is laid over this copy and not written back to video memory, so redrawing the cell
  // once the pointer has gone restores what was there.
  word = machine_.mouse().Overlay(row, column, word);
  term::Cell cell{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
  machine_.terminal().screen().Put(row, column, &cell, 1);
}

void VideoCard::RedrawAll() {
  for (int r = 0; r < Rows(); ++r) {
    for (int c = 0; c < Columns(); ++c) RedrawCell(r, c);
  }
  ShowCursor();
}

// Brings the terminal's cursor in line with the active page's position and the CRT registers.
// Whatever changes either of them must call this afterwards.
void VideoCard::ShowCursor() {
  std::uint16_t position = CursorWord(Page());
  term::ScreenShadow& screen = machine_.terminal().screen();
  screen.SetCursorPosition(position >> 8, position & 0xFF);
  // Bit 20h of the start register hides the cursor; the low five bits of each register are the
  // scan line.
  screen.SetCursorVisible(!(crtc_[0x0A] & 0x20));
  screen.SetCursorShape(StyleOf(crtc_[0x0A] & 0x1F, crtc_[0x0B] & 0x1F));
}

void VideoCard::SetMode(Registers& regs, SegmentRegisters&) {
  // The row count comes from the settings, so a mode set returns to the configured size.
  LoadMode(regs.al() & 0x7F, machine_.settings().rows);
}

void VideoCard::SetCursorShape(Registers& regs, SegmentRegisters&) {
  machine_.Poke16(Bda(bda::kCursorShape), regs.cx);
  crtc_[0x0A] = regs.ch();
  crtc_[0x0B] = regs.cl();
  ShowCursor();
}

void VideoCard::SetCursorPosition(Registers& regs, SegmentRegisters&) {
  SetCursorWord(regs.bh(), regs.dx);
  // Each page has its own cursor. A move on a page that is not shown is only stored.
  if (regs.bh() == Page()) ShowCursor();
}

void VideoCard::GetCursor(Registers& regs, SegmentRegisters&) {
  regs.dx = CursorWord(regs.bh());
  regs.cx = machine_.Peek16(Bda(bda::kCursorShape));
}

// Moves the rows of a window on the active page and blanks those left empty with the attribute in
// BH. CH, CL is the top left corner and DH, DL the bottom right, which is cut to the screen. AL is
// the number of lines, and zero or anything from the window's height up clears the whole window.
void VideoCard::Scroll(Registers& regs, bool up) {
  int top = regs.ch(), left = regs.cl();
  int bottom = std::min<int>(regs.dh(), Rows() - 1), right = std::min<int>(regs.dl(), Columns() - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  int lines = regs.al() == 0 || regs.al() >= height ? height : regs.al();
  std::uint8_t page = Page();
  int width = right - left + 1;
  std::vector<std::uint8_t> row_bytes(static_cast<std::size_t>(width * 2));
  auto row_at = [&](int r) {
    std::uint32_t a = CellAddress(page, r, left);
    return FarPtr{static_cast<std::uint16_t>(a >> 4), static_cast<std::uint16_t>(a & 0x0F)};
  };
  // Rows are filled starting from the side the text moves towards, so each source row is read
  // before it is overwritten. Scrolling rows 0-24 up by one copies row 1 to 0, then 2 to 1, and so
  // on; row 24 would need row 25, outside the window, and is blanked.
  for (int i = 0; i < height; ++i) {
    int r = up ? top + i : bottom - i;
    int source = up ? r + lines : r - lines;
    if (source >= top && source <= bottom) {
      machine_.ReadBlock(row_at(source), row_bytes.data(), row_bytes.size());
    } else {
      for (int c = 0; c < width; ++c) {
        row_bytes[static_cast<std::size_t>(c * 2)] = ' ';
        row_bytes[static_cast<std::size_t>(c * 2 + 1)] = regs.bh();
      }
    }
    machine_.WriteBlock(row_at(r), row_bytes.data(), row_bytes.size());
  }
}

void VideoCard::ScrollUp(Registers& regs, SegmentRegisters&) { Scroll(regs, true); }

void VideoCard::ScrollDown(Registers& regs, SegmentRegisters&) { Scroll(regs, false); }

void VideoCard::ReadCell(Registers& regs, SegmentRegisters&) {
  ++machine_.log().bios_cell_calls;
  std::uint16_t position = CursorWord(regs.bh());
  std::uint32_t a = CellAddress(regs.bh(), position >> 8, position & 0xFF);
  // The character is the lower byte in memory, so it lands in AL and the attribute in AH.
  regs.ax = machine_.Peek16({static_cast<std::uint16_t>(a >> 4), static_cast<std::uint16_t>(a & 0x0F)});
}

// Writes the character and attribute CX times from the page's cursor, which stays where it is. The
// run goes on into following rows but stops at the end of the screen: from row 24, column 78 of 80
// by 25, a count of 5 writes two cells.
void VideoCard::WriteCell(Registers& regs, SegmentRegisters&) {
  ++machine_.log().bios_cell_calls;
  std::uint16_t position = CursorWord(regs.bh());
  int index = (position >> 8) * Columns() + (position & 0xFF);
  int last = Columns() * Rows();
  for (int i = 0; i < regs.cx && index + i < last; ++i) {
    std::uint32_t a = CellAddress(regs.bh(), 0, 0) + static_cast<std::uint32_t>((index + i) * 2);
    machine_.Poke16({static_cast<std::uint16_t>(a >> 4), static_cast<std::uint16_t>(a & 0x0F)},
                    static_cast<std::uint16_t>(regs.al() | regs.bl() << 8));
  }
}

// Writes one character at the active page's cursor and moves the cursor on, wrapping at the right
// edge and scrolling at the bottom. The page in BH is not consulted.
void VideoCard::Teletype(Registers& regs, SegmentRegisters&) {
  std::uint8_t page = Page();
  std::uint16_t position = CursorWord(page);
  int row = position >> 8, column = position & 0xFF;
  switch (regs.al()) {
    case 0x07:
      machine_.terminal().Bell();
      // The bell leaves the cursor alone, so there is nothing to store or show.
      return;
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x0D:
      column = 0;
      break;
    case 0x0A:
      // A line feed keeps the column; returning to column 0 takes a carriage return.
      ++row;
      break;
    default: {
      std::uint32_t a = CellAddress(page, row, column);
      // One byte is written, so the cell keeps the attribute it had.
      machine_.Poke8({static_cast<std::uint16_t>(a >> 4), static_cast<std::uint16_t>(a & 0x0F)}, regs.al());
      if (++column >= Columns()) {
        column = 0;
        ++row;
      }
    }
  }
  if (row >= Rows()) {
    // Scrolls the full screen by one line with a register set of its own, leaving the caller's
    // untouched. CX stays zero for the top left corner, DX is 184Fh for 80 by 25, and the new row
    // gets attribute 07h.
    Registers scroll;
    scroll.ax = 0x0601;
    scroll.bx = 0x0700;
    scroll.dx = static_cast<std::uint16_t>((Rows() - 1) << 8 | (Columns() - 1));
    Scroll(scroll, true);
    row = Rows() - 1;
  }
  SetCursorWord(page, static_cast<std::uint16_t>(row << 8 | column));
  ShowCursor();
}

void VideoCard::GetMode(Registers& regs, SegmentRegisters&) {
  regs.set_al(machine_.Peek8(Bda(bda::kVideoMode)));
  regs.set_ah(static_cast<std::uint8_t>(Columns()));
  regs.set_bh(Page());
}

void VideoCard::Palette(Registers& regs, SegmentRegisters&) {
  Adapter a = machine_.settings().adapter;
  // Of the palette calls, AL 03h alone is acted on: BL chooses whether the attribute's top bit
  // means blinking or a bright background.
  if (regs.al() != 0x03 || !(HasEgaBios(a) || HasCombinationBios(a))) return;
  blinking_ = regs.bl() != 0;
  machine_.terminal().SetBlinkBit(blinking_ ? term::BlinkBit::kBlink : term::BlinkBit::kBrightBackground);
}

void VideoCard::EgaInfo(Registers& regs, SegmentRegisters&) {
  Adapter a = machine_.settings().adapter;
  // Without an EGA or VGA the registers come back unchanged; BL still holding 10h tells the caller
  // that there is none.
  if (regs.bl() != 0x10 || !HasEgaBios(a)) return;
  bool mono = a == Adapter::kEgaMono || a == Adapter::kVgaMono;
  regs.set_bh(mono ? 1 : 0);
  regs.set_bl(3);  // 256 KB
  regs.cx = 0x0009;
}

void VideoCard::DisplayCombination(Registers& regs, SegmentRegisters&) {
  Adapter a = machine_.settings().adapter;
  if (regs.al() != 0x00 || !HasCombinationBios(a)) return;
  // AL equal to the function number tells the caller that the call is supported. Other adapters
  // return above with AL still zero.
  regs.set_al(0x1A);
  for (const CombinationRow& row : kCombinationCodes) {
    if (row.adapter == a) regs.bx = row.code;
  }
}

void VideoCard::UltraVisionState(Registers& regs, SegmentRegisters&) {
  if (!machine_.settings().ultravision || regs.al() != 0x00) return;
  regs.cx = 0xABCD;
  regs.ax = 0x0100;  // active; the driver's version byte in AH
}

void VideoCard::UltraVisionMode(Registers& regs, SegmentRegisters&) {
  if (!machine_.settings().ultravision) return;
  // AL 04h asks for the mode, 0Fh changes nothing, and any other value is stored as the new mode,
  // with AX zero in reply.
  if (regs.al() == 0x04) {
    regs.set_al(ultravision_mode_);
  } else if (regs.al() != 0x0F) {
    ultravision_mode_ = regs.al();
    regs.ax = 0;
  }
}

// Hands the program a buffer to draw in instead of the screen. The current screen is copied there
// first, so that a program which changes a few cells finds the rest in place. When there is no
// relocation, ES is unchanged and the caller goes on using the segment it passed.
void VideoCard::ShadowBuffer(Registers&, SegmentRegisters& sregs) {
  const MachineSettings& s = machine_.settings();
  if (!s.desqview || !s.desqview_relocates) return;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Columns() * Rows() * 2));
  machine_.ReadBlock({ScreenSegment(), 0}, bytes.data(), bytes.size());
  machine_.WriteBlock({kShadowSegment, 0}, bytes.data(), bytes.size());
  sregs.es = kShadowSegment;
}

void VideoCard::ShadowUpdate(Registers& regs, SegmentRegisters& sregs) {
  if (!machine_.settings().desqview) return;
  // Counted before the segment is looked at, so updates from programs that write straight to the
  // screen are counted too.
  ++machine_.log().shadow_updates;
  if (sregs.es != kShadowSegment) return;
  // CX counts cells, not bytes. They go to the same offset on the screen as DI has in the shadow.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(regs.cx) * 2);
  machine_.ReadBlock({kShadowSegment, regs.di}, bytes.data(), bytes.size());
  machine_.WriteBlock({ScreenSegment(), regs.di}, bytes.data(), bytes.size());
}

std::uint8_t VideoCard::NextCgaStatus() {
  // A 60 Hz frame: the bottom border and vertical blank (display disabled,
  // bit 0x01) end it, the vertical sync (bit 0x08) inside the blank; each
  // 64 us line has a short horizontal blank.
  std::uint64_t now = machine_.clock().NowMicros();
  // A frame is 16667 microseconds, so 15600 into it both bits are set, while at 15800 the sync is
  // over and the blank bit remains.
  std::uint64_t in_frame = now % 16667;
  std::uint8_t status = 0;
  if (in_frame >= 15000) status |= 0x01;
  if (in_frame >= 15500 && in_frame < 15700) status |= 0x08;
  if (now % 64 < 4) status |= 0x01;
  return status;
}

// Returns false, with the value untouched, for a port this adapter does not have: the status port
// is 3BAh on monochrome cards and 3DAh on the others.
bool VideoCard::In(std::uint16_t port, std::uint8_t* value) {
  Adapter a = machine_.settings().adapter;
  switch (port) {
    case 0x3BA: {
      if (!IsMonoAdapter(a)) return false;
      std::uint8_t status = 0;
      if (IsHercules(a)) {
        status = HerculesId(a);
        // Bit 7 is on for the first 1500 of every 20000 microseconds, so a program that polls the
        // port sees it change.
        if (machine_.clock().NowMicros() % 20000 < 1500) status |= 0x80;
      }
      *value = status;
      return true;
    }
    case 0x3DA:
      if (IsMonoAdapter(a)) return false;
      *value = NextCgaStatus();
      return true;
    case 0x3B5:
    case 0x3D5:
      *value = crtc_[crtc_index_ & 0x1F];
      return true;
    default:
      return false;
  }
}

bool VideoCard::Out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x3B4:
    case 0x3D4:
      // The index is stored as written and cut to five bits on use, which keeps it inside the 32
      // registers.
      crtc_index_ = value;
      return true;
    case 0x3B5:
    case 0x3D5:
      crtc_[crtc_index_ & 0x1F] = value;
      // The two shape registers take effect at once. The data area's shape word is not touched, so
      // GetCursor goes on returning the shape stored there.
      if ((crtc_index_ & 0x1F) == 0x0A || (crtc_index_ & 0x1F) == 0x0B) ShowCursor();
      return true;
    case 0x3D8:
      return true;
    default:
      return false;
  }
}

}  // namespace dos
