// The caller's transfer protocol: one of the eight built-in protocols (run
// by the protocol module) or one of the ten external programs of the
// configuration, chosen by hotkey; and the menu that offers them.
#pragma once

#include <array>
#include <cstdint>

#include "common/records/door_config.h"
#include "common/records/door_user.h"

namespace door {

struct InternalProtocol {
  const char* name;
  const char* receive_verb;  // the control file's protocol command
  const char* send_verb;
  bool batch;
  std::uint16_t mask_bit;  // of the configuration's enable mask
};

// By slot, in the order of the configuration's internal hotkeys.
inline constexpr std::array<InternalProtocol, records::kInternalProtocolCount> kInternalProtocolTable{{
    {"Zmodem", "rz", "sz", true, 0x01},
    {"Ymodem-G", "ryg", "syg", true, 0x04},
    {"Ymodem", "ry", "sy", true, 0x02},
    {"Ymodem-1k", "ry1k", "sy1k", true, 0x08},
    {"Xmodem-1k", "rx1k", "sx1k", false, 0x10},
    {"Xmodem-CRC", "rx", "sx", false, 0x40},
    {"Xmodem-CheckSum", "rxchk", "sxchk", false, 0x20},
    {"ZedZap (8k Zmodem)", "rzap", "szap", true, 0x80},
}};

// The slots in the order the menu lists them.
inline constexpr std::array<std::size_t, records::kInternalProtocolCount> kProtocolMenuOrder{0, 7, 2, 1, 3, 4, 5, 6};

// Selects the protocol whose hotkey is `key` into the session (built-in
// ones first, each only while its enable bit is set; then the external
// ones; a hotkey of 0 never matches) and stores the key and name in
// `user`. False when no protocol has the key.
bool SelectProtocol(char key, const records::DoorConfig& config, records::DoorUser& user);

// One menu line: the key, the name in 25 columns and "   *" when batch.
void ShowProtocolLine(char key, const char* name, bool batch);

// The protocol menu: lists what is offered, then reads keys until one
// selects a protocol; Enter leaves the protocol as it was.
void ProtocolMenu(const records::DoorConfig& config, records::DoorUser& user);

}  // namespace door
