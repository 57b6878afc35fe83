// A small MOU stand-in fed by the terminal's mouse reports.
#pragma once

#include <cstdint>

namespace video::os2 {

// Event state bits: motion with, or press of, each button.
inline constexpr std::uint16_t kMouMotion = 0x01;
inline constexpr std::uint16_t kMouButton1Motion = 0x02;
inline constexpr std::uint16_t kMouButton1 = 0x04;
inline constexpr std::uint16_t kMouButton2Motion = 0x08;
inline constexpr std::uint16_t kMouButton2 = 0x10;
inline constexpr std::uint16_t kMouButton3Motion = 0x20;
inline constexpr std::uint16_t kMouButton3 = 0x40;

struct MouEventInfo {
  std::uint16_t state = 0;
  std::uint32_t time = 0;
  std::uint16_t row = 0;
  std::uint16_t column = 0;
};

struct MouQueueInfo {
  std::uint16_t events = 0;
  std::uint16_t size = 0;
};

struct MouPtrRect {
  std::uint16_t top = 0, left = 0, bottom = 0, right = 0;
};

// Non-zero when no mouse can be opened (no terminal that reports one).
int MouOpen(std::uint16_t* handle);
int MouClose(std::uint16_t handle);
int MouGetEventMask(std::uint16_t* mask, std::uint16_t handle);
int MouSetEventMask(const std::uint16_t* mask, std::uint16_t handle);
int MouGetNumButtons(std::uint16_t* buttons, std::uint16_t handle);
int MouFlushQue(std::uint16_t handle);
int MouGetNumQueEl(MouQueueInfo* info, std::uint16_t handle);
int MouReadEventQue(MouEventInfo* event, const std::uint16_t* wait, std::uint16_t handle);
int MouSetPtrPos(std::uint16_t row, std::uint16_t column, std::uint16_t handle);
int MouDrawPtr(std::uint16_t handle);
int MouRemovePtr(const MouPtrRect* area, std::uint16_t handle);

}  // namespace video::os2
