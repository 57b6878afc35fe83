// A small KBD stand-in fed by the terminal's key decoder.
#pragma once

#include <cstdint>

namespace video::os2 {

inline constexpr std::uint8_t kKbdComplete = 0x40;

struct KbdKeyInfo {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  std::uint8_t status = 0;  // kKbdComplete when a key is there
  std::uint16_t shift_state = 0;
};

struct KbdHwId {
  std::uint16_t length = 8;
  std::uint16_t id = 0;
};

struct KbdInfo {
  std::uint16_t length = 10;
  std::uint16_t mask = 0;  // 0x02 echo off, 0x04 binary mode
  std::uint16_t turnaround = 0;
  std::uint16_t interim = 0;
  std::uint16_t shift_state = 0;
};

inline constexpr int kIoWait = 0;
inline constexpr int kIoNoWait = 1;

int KbdCharIn(KbdKeyInfo* key, int wait);
int KbdPeek(KbdKeyInfo* key);
int KbdGetHWID(KbdHwId* id);
int KbdGetStatus(KbdInfo* info);
int KbdSetStatus(const KbdInfo* info);
int KbdFlushBuffer();

}  // namespace video::os2
