// The caller's own settings behind the configuration menu: archiver,
// packet size limit, macros, new-files list and the on/off switches. Each
// dialog changes the caller's record in memory (the exit handler writes it
// back) and the session's copy, so that the change takes effect at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/records/door_config.h"
#include "common/records/door_user.h"

namespace door {

// The archiver menu: a choice stores the entry's hotkey and name in `user`
// and makes it the current archiver (`archiver_index`); CR leaves it as it
// was. The session's archiver name follows the caller's either way.
void SelectArchiver(const records::DoorConfig& config, records::DoorUser& user, std::size_t& archiver_index);

// What an answer to the packet-size question means.
struct PacketSizeAnswer {
  enum Kind { kStore, kTooSmall, kInvalid } kind = kInvalid;
  std::int32_t bytes = 0;  // for kStore: the number of K x 1000, 0 = no limit
};
// Digits only (empty counts as 0): 0 or at least 50 is stored, 1 to 49 is
// too small; anything else is invalid.
PacketSizeAnswer ParsePacketSize(std::string_view answer);

// Asks for the largest uncompressed packet in K until the answer is valid.
void SetMaxPacketSize(std::int32_t& max_packet_bytes);

// The three bundling macros and their auto-execute switches, until Q.
void EditMacros(records::DoorUser& user);

// N)o, Y)es or C)olor new-files lists (user option bits 0x02 and 0x04).
void SetNewFilesListMode(records::DoorUser& user);

// The switches: each flips its field of `user` and the session's copy, and
// tells an expert caller the new state.
void ToggleHotkeys(records::DoorUser& user);
void ToggleBundleFromYou(records::DoorUser& user);
void ToggleGraphics(records::DoorUser& user);
void ToggleExpertMenus(records::DoorUser& user);
void ToggleNumericExtensions(records::DoorUser& user);
void ToggleExtendedInfo(records::DoorUser& user);
// The caller's own choice between a UTF-8 screen and the PC character set,
// kept in the record and in effect at once.
void ToggleScreenCharset(records::DoorUser& user);

}  // namespace door
