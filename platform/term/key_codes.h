// PC key codes: scan code << 8 | character, as the PC keyboard BIOS gives
// them. The cursor block comes as grey keys (character 0xE0), Alt-keys as
// their scan code with character 0.
#pragma once

#include <cstdint>

namespace term {

using KeyCode = std::uint16_t;

inline constexpr KeyCode kNoKey = 0;

inline constexpr KeyCode kKeyEsc = 0x011B;
inline constexpr KeyCode kKeyBackspace = 0x0E08;
inline constexpr KeyCode kKeyTab = 0x0F09;
inline constexpr KeyCode kKeyShiftTab = 0x0F00;
inline constexpr KeyCode kKeyEnter = 0x1C0D;
inline constexpr KeyCode kKeyCtrlEnter = 0x1C0A;
inline constexpr KeyCode kKeyPadEnter = 0xE00D;
inline constexpr KeyCode kKeyCenter = 0x4C00;  // keypad 5 without Num Lock

// The grey cursor block.
inline constexpr KeyCode kKeyUp = 0x48E0;
inline constexpr KeyCode kKeyDown = 0x50E0;
inline constexpr KeyCode kKeyLeft = 0x4BE0;
inline constexpr KeyCode kKeyRight = 0x4DE0;
inline constexpr KeyCode kKeyHome = 0x47E0;
inline constexpr KeyCode kKeyEnd = 0x4FE0;
inline constexpr KeyCode kKeyPgUp = 0x49E0;
inline constexpr KeyCode kKeyPgDn = 0x51E0;
inline constexpr KeyCode kKeyIns = 0x52E0;
inline constexpr KeyCode kKeyDel = 0x53E0;

// F1-F10 are consecutive scan codes; F11 and F12 came later and are not.
inline constexpr KeyCode kKeyF1 = 0x3B00;
inline constexpr KeyCode kKeyF10 = 0x4400;
inline constexpr KeyCode kKeyF11 = 0x8500;
inline constexpr KeyCode kKeyF12 = 0x8600;
inline constexpr KeyCode kKeyShiftF1 = 0x5400;
inline constexpr KeyCode kKeyCtrlF1 = 0x5E00;
inline constexpr KeyCode kKeyAltF1 = 0x6800;

// The scan code of a key code.
constexpr std::uint8_t KeyScan(KeyCode key) { return static_cast<std::uint8_t>(key >> 8); }
// The character of a key code.
constexpr std::uint8_t KeyChar(KeyCode key) { return static_cast<std::uint8_t>(key & 0xFF); }

}  // namespace term
