// What the interactive components share: their callbacks and pointer modes.
#pragma once

#include <cstdint>

namespace video {

// A callback of a menu item, a pick list or a string pick: no arguments.
using ItemAction = void (*)();

// The library's pointer-mode word holds one 2-bit mode per component. It
// starts as 0xFFFF and nothing changes it, so every component runs in mode 3.
inline constexpr std::uint16_t kPointerModeWord = 0xFFFF;
enum PointerModeField : int { kMenuPointer = 0, kFormPointer = 2, kPickPointer = 4, kHelpPointer = 6 };

constexpr std::uint8_t ComponentPointerMode(PointerModeField field) {
  return static_cast<std::uint8_t>((kPointerModeWord >> field) & 0x03);
}

// The grey-key variant (character byte 0xE0) acts as the main key.
constexpr std::uint16_t MainKey(std::uint16_t key) {
  return (key & 0xFF) == 0xE0 ? static_cast<std::uint16_t>(key & 0xFF00) : key;
}

// Key codes the components act on.
inline constexpr std::uint16_t kKeyTab = 0x0F09;
inline constexpr std::uint16_t kKeyShiftTab = 0x0F00;
inline constexpr std::uint16_t kKeySpace = 0x3920;
inline constexpr std::uint16_t kKeyPadEnter = 0xE00D;
inline constexpr std::uint16_t kKeyCtrlEnter = 0x1C0A;
inline constexpr std::uint16_t kKeyPadCtrlEnter = 0xE00A;
inline constexpr std::uint16_t kKeyHome = 0x4700;
inline constexpr std::uint16_t kKeyEnd = 0x4F00;
inline constexpr std::uint16_t kKeyPgUp = 0x4900;
inline constexpr std::uint16_t kKeyPgDn = 0x5100;
inline constexpr std::uint16_t kKeyIns = 0x5200;
inline constexpr std::uint16_t kKeyDel = 0x5300;
inline constexpr std::uint16_t kKeyBackspace = 0x0E08;
inline constexpr std::uint16_t kKeyCtrlBackspace = 0x0E7F;
inline constexpr std::uint16_t kKeyAltBackspace = 0x0E00;
inline constexpr std::uint16_t kKeyCtrlLeft = 0x7300;
inline constexpr std::uint16_t kKeyCtrlRight = 0x7400;
inline constexpr std::uint16_t kKeyCtrlHome = 0x7700;
inline constexpr std::uint16_t kKeyCtrlEnd = 0x7500;
inline constexpr std::uint16_t kKeyCtrlPgUp = 0x8400;
inline constexpr std::uint16_t kKeyCtrlPgDn = 0x7600;
inline constexpr std::uint16_t kKeyAltF1 = 0x6800;
inline constexpr std::uint16_t kKeyShiftF1 = 0x5400;

// Mouse codes by kind and button.
constexpr std::uint16_t MouseCode(std::uint8_t kind, std::uint8_t buttons) {
  return static_cast<std::uint16_t>(0xD400 | kind | buttons);
}
// A left click, double click or release after a hold.
constexpr bool IsLeftClick(std::uint16_t key) {
  return key == 0xD411 || key == 0xD421 || key == 0xD441;
}
constexpr bool IsRightClick(std::uint16_t key) {
  return key == 0xD412 || key == 0xD422 || key == 0xD442;
}
constexpr bool IsMiddleClick(std::uint16_t key) {
  return key == 0xD414 || key == 0xD424 || key == 0xD444;
}
constexpr bool IsMouseCode(std::uint16_t key) { return (key & 0xFF00) == 0xD400; }

}  // namespace video
