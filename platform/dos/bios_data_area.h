// Offsets of the BIOS data area fields (segment 0040h) that programs read.
#pragma once

#include <cstdint>

namespace dos::bda {

inline constexpr std::uint16_t kSegment = 0x0040;
inline constexpr std::uint16_t kEquipment = 0x10;       // word
inline constexpr std::uint16_t kMemorySize = 0x13;      // word, kilobytes
inline constexpr std::uint16_t kShiftFlags = 0x17;      // byte
inline constexpr std::uint16_t kShiftFlags2 = 0x18;     // byte
inline constexpr std::uint16_t kVideoMode = 0x49;       // byte
inline constexpr std::uint16_t kColumns = 0x4A;         // word
inline constexpr std::uint16_t kRegenSize = 0x4C;       // word
inline constexpr std::uint16_t kRegenStart = 0x4E;      // word
inline constexpr std::uint16_t kCursorPositions = 0x50; // 8 words, one per page
inline constexpr std::uint16_t kCursorShape = 0x60;     // word
inline constexpr std::uint16_t kActivePage = 0x62;      // byte
inline constexpr std::uint16_t kCrtcPort = 0x63;        // word
inline constexpr std::uint16_t kTickCount = 0x6C;       // dword
inline constexpr std::uint16_t kMidnightFlag = 0x70;    // byte
inline constexpr std::uint16_t kRowsMinusOne = 0x84;    // byte
inline constexpr std::uint16_t kEgaInfo = 0x87;         // byte
inline constexpr std::uint16_t kVgaFlags = 0x89;        // byte

// Ticks in a day: the count wraps to 0 here and the midnight flag is set.
inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;

}  // namespace dos::bda
