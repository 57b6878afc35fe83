// The INT 24h hook: a stack of registered handlers, the dispatcher DOS
// enters on a critical error, and the window that puts the error to the
// user with only the answers DOS allows.
#include <cstdio>
#include <string>

#include "dos/setup/dos_backend.h"
#include "video/cells.h"
#include "video/keys.h"
#include "video/menus.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace video::dos_backend {
namespace {

using ::dos::FarPtr;
using ::dos::Registers;
using ::dos::SegmentRegisters;

constexpr int kMaxHandlers = 20;

CritErrHandler handlers[kMaxHandlers];
// Index of the top handler in the array, -1 when the stack is empty; a full stack has it at 19.
int newest = -1;
FarPtr saved_vector;
// True while the vector points at the dispatcher. Popping the last handler leaves it set; only a
// restore clears it.
bool hooked = false;

// The answers: the hotkey letters the handlers return, and what DOS takes.
struct AnswerRow {
  std::uint8_t letter;
  std::uint8_t dos_code;  // 0 ignore, 1 retry, 2 abort, 3 fail
};
constexpr AnswerRow kAnswers[] = {{0x41, 2}, {0x52, 1}, {0x49, 0}, {0x43, 3}};

// Runs the top handler and turns its letter into the action code DOS expects in AL. On entry AH
// holds the error flags, AL the drive, DI the error code and BP:SI the device header.
void CritErrDispatch(Registers& regs, SegmentRegisters& sregs) {
  if (newest < 0) {
    // The hook outlives the last pop, so with no handler left the error goes to the previous INT
    // 24h routine, which gets the same registers and answers in them.
    LinkedMachine().CallFar(saved_vector, regs, sregs);
    return;
  }
  std::uint8_t letter = handlers[newest](regs.ax, regs.di, FarPtr{regs.bp, regs.si});
  // Abort is the default, so a letter missing from the table ends in abort, not in ignoring the
  // error.
  std::uint8_t code = 2;
  for (const AnswerRow& row : kAnswers) {
    if (row.letter == letter) code = row.dos_code;
  }
  regs.set_al(code);
}

// Indexed by the low byte of the error code, 0 to 12; the bound in WriteErrorLines must change
// with the number of entries.
constexpr const char* kErrorTexts[] = {
    "Write-protected disk",
    "Unknown Unit: invalid drive number",
    "Device not ready",
    "Unknown command request",
    "CRC error",
    "Bad request structure length",
    "Seek error: move to requested track failed",
    "Unknown media: disk format not recognized",
    "Sector not found",
    "Printer out of paper",
    "Write error",
    "Read error",
    "General error",
};

constexpr const char* kDiskAreas[] = {
    "Error involved: DOS system files\n",
    "Error involved: FAT\n",
    "Error involved: directory\n",
    "Error involved: data area of disk\n",
};

// The menu items: text, column, hotkey, tag and the AH bit that allows it.
struct ChoiceRow {
  const char* text;
  std::uint8_t column;
  std::uint8_t hotkey;
  std::int16_t tag;
  std::uint8_t allowed_by;  // 0: always allowed
};
// Tags 1 to 4 are what CriticalErrorWindow turns back into letters. Columns leave two blanks
// between items: "[Abort]" fills 7 to 13, and "[Retry]" starts at 16.
constexpr ChoiceRow kChoices[] = {
    {"[Abort]", 7, 0x41, 1, 0x00},
    {"[Retry]", 16, 0x52, 2, 0x10},
    {"[Ignore]", 25, 0x49, 3, 0x20},
    {"[Cancel]", 35, 0x43, 4, 0x08},
};
constexpr std::uint8_t kChoiceRow = 13;
constexpr std::uint8_t kWindowAttr = 0x4F;

// The lines that say what failed and where.
void WriteErrorLines(std::uint8_t flags, std::uint8_t drive, std::uint16_t error_code, FarPtr header) {
  ::dos::Machine& pc = LinkedMachine();
  bool disk = !(flags & 0x80);
  // With bit 7 of AH set, the attribute word at offset 4 of the device header decides: its top bit
  // marks a character device, otherwise the error is reported as a FAT error.
  bool character_device = !disk && (pc.Peek16({header.segment, static_cast<std::uint16_t>(header.offset + 4)}) & 0x8000);
  PrintCenteredLine(disk ? "Disk Error\n" : character_device ? "Non-Disk Error\n" : "FAT Error\n");
  char line[64];
  if (character_device) {
    // The device name is eight characters, not NUL-terminated.
    std::uint8_t name[8];
    pc.ReadBlock({header.segment, static_cast<std::uint16_t>(header.offset + 10)}, name, sizeof name);
    std::string text(reinterpret_cast<const char*>(name), sizeof name);
    text = text.substr(0, text.find('\0'));
    std::snprintf(line, sizeof line, "Device %.8s\n", text.c_str());
  } else {
    // Drive 0 is A, so 2 prints "Drive C:".
    std::snprintf(line, sizeof line, "Drive %c:\n", 0x41 + drive);
  }
  PrintCenteredLine(line);
  if (disk) {
    PrintCenteredLine(flags & 0x01 ? "Write error\n" : "Read error\n");
    // Bits 1 and 2 of the flags pick the area: flags 0x05 is a write error, and (5 >> 1) & 3 = 2
    // selects the directory text.
    PrintCenteredLine(kDiskAreas[(flags >> 1) & 0x03]);
  }
  // Only the low byte of DI carries the error code; the high byte is dropped.
  std::uint8_t code = static_cast<std::uint8_t>(error_code);
  if (code <= 12) {
    std::snprintf(line, sizeof line, "%s\n", kErrorTexts[code]);
    PrintCenteredLine(line);
  } else {
    PrintCenteredLine("Unknown error code\n");
  }
}

void SetCritErrVector(FarPtr handler) {
  Registers set;
  SegmentRegisters to;
  set.ax = 0x2524;
  set.dx = handler.offset;
  to.ds = handler.segment;
  Interrupt(0x21, set, to);
}

}  // namespace

// The handler goes on the stack before the vector is changed, so the dispatcher finds it from its
// first call.
std::int16_t PushCritErrHandler(CritErrHandler handler) {
  if (newest + 1 >= kMaxHandlers) return -1;
  handlers[++newest] = handler;
  if (!hooked) {
    ::dos::Machine& pc = LinkedMachine();
    Registers get;
    SegmentRegisters sregs;
    get.ax = 0x3524;
    Interrupt(0x21, get, sregs);
    // The old vector must be read before the new one is set; otherwise the dispatcher would chain
    // to itself once the stack is empty.
    saved_vector = {sregs.es, get.bx};
    SetCritErrVector(pc.InstallRoutine(CritErrDispatch));
    hooked = true;
  }
  return 0;
}

std::int16_t PopCritErrHandler() {
  if (newest < 0) return -1;
  --newest;
  return 0;
}

// Leaves the registered handlers on the stack; the next push hooks the interrupt again. With a
// saved segment of 0 nothing is written and the hook stays.
void RestoreCritErrVector() {
  if (!hooked || saved_vector.segment == 0) return;
  SetCritErrVector(saved_vector);
  hooked = false;
}

CritErrHandler NewestCritErrHandler() { return newest < 0 ? nullptr : handlers[newest]; }

std::uint8_t CriticalErrorWindow(std::uint16_t ax, std::uint16_t error_code, FarPtr device_header) {
  std::uint8_t saved_esc = EscEnabled;
  PushCursor(0, -1, -1, -1);
  if (OpenCenteredWindow(1, 4, 10, 20, 59, 0, kWindowAttr, kWindowAttr) < 0) {
    PopCursor();
    // Without a window the user can't be asked, so the answer is Abort.
    return 0x41;
  }
  HotkeyCallback saved_idle = KeyIdleHook;
  // The idle callback is off while the window is up and put back after the menu has run.
  KeyIdleHook = nullptr;
  SetWindowTitle("[Critical Error Information]", 0, kWindowAttr);
  WriteText("\n");
  std::uint8_t flags = static_cast<std::uint8_t>(ax >> 8);
  WriteErrorLines(flags, static_cast<std::uint8_t>(ax), error_code, device_header);
  WriteText("\n\n");
  PrintCenteredLine("[Abort] the program.\n");
  PrintCenteredLine("[Retry] the operation.\n");
  PrintCenteredLine("[Ignore] the error. Use with caution!\n");
  PrintCenteredLine("[Cancel] the operation.\n");
  BeginWindowMenu(4);
  for (const ChoiceRow& c : kChoices) {
    std::uint8_t item_flags = kItemEndRun;
    // Disables answers DOS does not permit: with flags 0x18, Retry and Cancel can be chosen and
    // Ignore can't. Abort has no bit and stays available.
    if (c.allowed_by != 0 && !(flags & c.allowed_by)) item_flags |= kItemDisabled;
    AddMenuItem(kChoiceRow, c.column, c.text, c.hotkey, c.tag, item_flags, nullptr, 0, 0);
  }
  SetEscEnabled(0);
  EndMenu(1, kMenuBar, 0, 0, kWindowAttr, 0x74, kWindowAttr, 0x74);
  std::int16_t tag = RunMenu();
  SetEscEnabled(saved_esc);
  KeyIdleHook = saved_idle;
  CloseWindow();
  // Any tag other than 2, 3 or 4 counts as Abort, including a menu that ends without a choice.
  std::uint8_t letter = tag == 2 ? 0x52 : tag == 3 ? 0x49 : tag == 4 ? 0x43 : 0x41;
  PopCursor();
  return letter;
}

// The field editor's Esc control follows this switch once the editor
// exists; for now the switch is all there is.
void SetEscEnabled(std::uint8_t on) { EscEnabled = on; }

}  // namespace video::dos_backend
