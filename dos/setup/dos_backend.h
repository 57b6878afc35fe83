// What the DOS back end of the Video library offers beyond the shared
// operation set: the machine it runs on, the DOS-only video, mouse and
// timer operations, the start-up detection and the critical-error hook.
#pragma once

#include <cstdint>

#include "platform/dos/machine.h"

namespace video::dos_backend {

// ---- the machine ----
// Makes machine the PC the back end runs on (tests and tools); null lets
// the back end make its own again.
void UseMachine(::dos::Machine* machine);
// The machine in use: a default PC over the real terminal when stdin and
// stdout are ttys, else over a terminal without screen or keys.
::dos::Machine& LinkedMachine();
// Gives back a machine the back end made; one of UseMachine stays.
void CloseMachine();
// An interrupt on the machine in use.
void Interrupt(std::uint8_t number, ::dos::Registers& regs, ::dos::SegmentRegisters& sregs);
void Interrupt(std::uint8_t number, ::dos::Registers& regs);
// An interrupt with AX, BX, CX and DX as given; the registers it returns.
::dos::Registers Call(std::uint8_t number, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                      std::uint16_t dx = 0);

// ---- video ----
// The segment cells are written to (screen memory or DESQview's shadow).
std::uint16_t VideoSegment();
std::uint8_t ActivePage();
// 1 (plain monochrome adapter), 5, 6 or 7 (the Hercules cards).
std::int16_t DetectHercules();
// Sets VideoFlags 0x10 when DESQview runs; the segment to write to.
std::uint16_t DetectDesqview(std::uint16_t segment);
// Two words to the CRT controller's index port, one after the other.
void WriteCrtc(std::uint16_t first, std::uint16_t second);
// The current UltraVision mode, 0 when UltraVision is absent.
std::uint8_t DetectUltraVision();
// 0x80 present, 0x40 active.
std::uint8_t UltraVisionFlags();
// 0, or -1 when UltraVision refuses the mode.
std::int16_t SetUltraVisionMode(std::uint8_t mode);

// ---- keyboard, mouse and timer ----
void SetMouseRanges();
// After a change of the screen size: the driver reset and set up again.
void MouseResetForScreen();
// At exit: the driver reset, the mouse forgotten.
void MouseDriverReset();
// Sets (on) or clears bits of the BIOS shift flags.
void SetShiftFlags(bool on, std::uint8_t bits);
// Tick word << 16 | the timer count rising within the tick.
std::uint32_t ReadPitTime();
// Pointer modes saved on the stack (at most 15).
int PointerStackDepth();

// ---- start-up ----
// DOS version as major << 8 | minor.
std::uint16_t DosVersion();
std::uint16_t DosVersionWord();  // as kept at start-up
// The video bits of the equipment word: 0x10, 0x20 or 0x40.
void DecodeEquipmentList();
std::uint8_t EquipmentFlags();

// What the memory-environment detection found.
struct MemoryInfo {
  std::uint8_t flags = 0;  // 0x01 DPMI, 0x02 VCPI, 0x04 EMS, 0x08 XMS, 0x10 HMA exists
  std::uint8_t dpmi_processor = 0;
  std::uint16_t dpmi_flags = 0;
  std::uint16_t dpmi_version = 0;
  ::dos::FarPtr dpmi_entry;
  std::uint16_t vcpi_version = 0;
  std::uint16_t ems_frame = 0;
  std::uint16_t ems_version = 0;
  std::uint16_t ems_free_pages = 0;
  std::uint16_t ems_total_pages = 0;
  ::dos::FarPtr xms_entry;
  std::uint16_t xms_version = 0;
  std::uint16_t xms_revision = 0;
  std::uint16_t hma_size = 0;
  std::uint16_t xms_free_kb = 0;
  std::uint16_t xms_largest_kb = 0;
  std::uint16_t umb_largest = 0;
};
inline constexpr std::uint8_t kMemDpmi = 0x01;
inline constexpr std::uint8_t kMemVcpi = 0x02;
inline constexpr std::uint8_t kMemEms = 0x04;
inline constexpr std::uint8_t kMemXms = 0x08;
inline constexpr std::uint8_t kMemHma = 0x10;

void DetectMemoryEnvironment();
const MemoryInfo& Memory();

// ---- critical errors ----
using CritErrHandler = std::uint8_t (*)(std::uint16_t ax, std::uint16_t error_code, ::dos::FarPtr device_header);
// 0, or -1 when 20 are registered. The first hooks INT 24h.
std::int16_t PushCritErrHandler(CritErrHandler handler);
// 0, or -1 when none is registered.
std::int16_t PopCritErrHandler();
// Puts the INT 24h vector back as it was found.
void RestoreCritErrVector();
// The newest handler, null when none is registered.
CritErrHandler NewestCritErrHandler();
// The window that puts a critical error to the user; returns 0x41, 0x52,
// 0x49 or 0x43 (Abort, Retry, Ignore, Cancel).
std::uint8_t CriticalErrorWindow(std::uint16_t ax, std::uint16_t error_code, ::dos::FarPtr device_header);
void SetEscEnabled(std::uint8_t on);

// ---- national-language support ----
// -1 on a DOS failure, 0 for country 0 or 1, 1 when the extended data was read.
std::int16_t GetCountryData(std::uint8_t* country_buffer, std::uint8_t* case_buffer);
// Fills Country and the case map; returns the country. Ends the program
// with 254 when DOS refuses the country data.
std::uint16_t NlsInit();
void BuildCaseMap(const std::uint8_t* case_buffer);
void SetYesNoByCountry(std::uint16_t country);
// Copies words, then the odd byte.
void CopyFarBytes(std::uint8_t* destination, const std::uint8_t* source, std::uint16_t count);
// 128 pairs (upper, lower) for 128-255; (0, 0) for a character without a partner.
const std::uint8_t* CaseMap();
// The country the library recorded at start-up.
std::uint16_t LibraryCountry();
// Back to the built-in character tables (between tests).
void ResetNls();

}  // namespace video::dos_backend
