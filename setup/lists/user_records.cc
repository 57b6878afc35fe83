// The user editor's work on records that needs no screen: record access,
// the pack, the search, the texts shown, the protocol and archiver choices
// and the caller's area selections.
#include <cstdio>
#include <ctime>

#include "common/support/text_helpers.h"
#include "setup/lists/user_editor.h"
#include "video/keys.h"

namespace setup {

namespace {

// Does the user editor's work on records and texts without touching the screen. Reads and writes
// go through the session, and a successful read sets the record and its offset together. The
// search walks the same fixed-size records by offset, while the pack takes no session and rebuilds
// the file by itself. For the area editor, ApplyUserAreaKey sets a node's state, FormatUserAreaRow
// shows it and StoreUserAreas turns the nodes back into the caller's selections.
constexpr std::int64_t kRecordSize = static_cast<std::int64_t>(records::kDoorUserSize);
constexpr std::size_t kExternalProtocolShown = 20;

constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The internal protocols by slot: the name in the pick, and the name the
// door knows them by in the record.
struct InternalProtocolNames {
  const char* shown;
  const char* stored;
};
// The position is the slot number, which also indexes internal_hotkeys, so rows must not be
// reordered here alone. Shown and stored names can differ, as in Ymodem-1K and Ymodem-1k. A slot
// without a row would hold null pointers.
constexpr InternalProtocolNames kInternalProtocolNames[records::kInternalProtocolCount] = {
    {"Zmodem", "Zmodem"},
    {"Ymodem-G", "Ymodem-G"},
    {"Ymodem", "Ymodem"},
    {"Ymodem-1K", "Ymodem-1k"},
    {"Xmodem-1K", "Xmodem-1k"},
    {"Xmodem-CRC", "Xmodem-CRC"},
    {"Xmodem-Checksum", "Xmodem-CheckSum"},
    {"ZedZap (8K-Zmodem)", "ZedZap (8k Zmodem)"},
};

// What each Alt key of the caller's area editor makes of a node.
struct AreaKeyEffect {
  std::uint16_t key;
  std::uint8_t personal;
  bool selected, forced, blocked;
};
// A row sets all four fields, so nothing of an earlier key survives: Alt-B after Alt-F clears both
// forced and selected. A code must also stand in kAreaExitKeys, or its key does not end the pick
// list with an area.
constexpr AreaKeyEffect kAreaKeyEffects[] = {
    {0x1E00, 0, true, false, false},                                  // Alt-A: add
    {0x2000, 0, false, false, false},                                 // Alt-D: drop
    {0x2100, 0, true, true, false},                                   // Alt-F: force
    {0x3000, 0, false, false, true},                                  // Alt-B: block
    {0x1900, records::kSelectionPersonal, true, false, false},        // Alt-P: personal only
    {0x2600, records::kSelectionPersonalAndAll, true, false, false},  // Alt-L: personal and "All"
};

}  // namespace

bool ReadUserRecord(UserSession& session, std::int64_t offset) {
  // Read into a local record first, so a failure leaves the session's record and offset untouched.
  records::DoorUser user;
  if (offset < 0 || !records::ReadDoorUserAt(session.users, offset, user)) return false;
  records::NormalizePasswordKind(user);
  session.user = std::move(user);
  session.offset = offset;
  return true;
}

bool WriteUserRecord(UserSession& session) {
  return records::WriteDoorUserAt(session.users, session.offset, session.user);
}

// Offset 0 gives 1, and an offset of two records gives 3.
std::int64_t UserRecordNumber(const UserSession& session) { return session.offset / kRecordSize + 1; }

std::int64_t PackMarkedUsers() {
  // The test names the records to keep, not the ones to drop.
  return records::RebuildDoorUserFile([](const records::DoorUser& user) { return user.deletion_mark == 0; });
}

std::string FormatLastUsage(std::int32_t seconds_since_1970) {
  const std::time_t when = seconds_since_1970;
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return "???";
  const char* month = local.tm_mon >= 0 && local.tm_mon < 12 ? kMonthNames[local.tm_mon] : "???";
  char text[64];
  // Two digits of the year, as every other date of the system shows it.
  std::snprintf(text, sizeof text, "%.2d %s %.2d  %.2d:%.2d:%.2d", local.tm_mday, month, (local.tm_year + 1900) % 100,
                local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// Reads until ReadDoorUserAt fails, so the end of the file and a failed read both end as not
// found. `found` is written only on a match, and any `which` but 2 searches the login names.
std::int64_t FindUserOffset(dosfs::File& users, const std::string& text, int which, records::DoorUser& found) {
  records::DoorUser user;
  for (std::int64_t offset = 0; records::ReadDoorUserAt(users, offset, user); offset += kRecordSize) {
    const std::string& name = which == 2 ? user.alias : user.login_name;
    if (support::FindTextNoCase(text, name)) {
      found = std::move(user);
      return offset;
    }
  }
  return -1;
}

bool CyclePasswordKind(records::DoorUser& user) {
  if (user.password.empty()) {
    user.password_kind = 0;
    return false;
  }
  // Kind 3 goes on to (3 + 1) % 4 = 0.
  user.password_kind = static_cast<std::uint8_t>((user.password_kind + 1) % 4);
  return true;
}

std::vector<UserChoice> UserProtocolChoices(const records::DoorConfig& config) {
  std::vector<UserChoice> choices;
  for (std::size_t slot = 0; slot < records::kInternalProtocolCount; ++slot) {
    // Skipped slots make the position in `choices` differ from the slot number, so each choice
    // carries its own hotkey and stored name.
    if (!records::InternalProtocolEnabled(config, slot)) continue;
    choices.push_back({kInternalProtocolNames[slot].shown, config.internal_hotkeys[slot],
                       kInternalProtocolNames[slot].stored});
  }
  for (const records::ProtocolEntry& entry : config.protocols) {
    if (entry.description.empty()) continue;
    // The cut applies to the stored name too: of a description of 25 characters the record gets
    // the first 20.
    const std::string name = entry.description.substr(0, kExternalProtocolShown);
    choices.push_back({name, entry.hotkey, name});
  }
  return choices;
}

std::vector<UserChoice> UserArchiverChoices(const records::DoorConfig& config) {
  std::vector<UserChoice> choices;
  for (const records::ArchiverEntry& entry : config.archivers) {
    if (!entry.name.empty()) choices.push_back({entry.name, entry.hotkey, entry.name});
  }
  return choices;
}

void FormatUserAreaRow(const SetupAreaNode& node, const maximus::MaxAreaRecord& area, std::string& text,
                       std::uint8_t& attr) {
  const char* type = "Local";
  // Netmail is tested first, so an area with both attributes shows as Net.
  if (area.attributes & maximus::kAreaNetmail) {
    type = "Net  ";
  } else if (area.attributes & (maximus::kAreaEchomail | 0x0020)) {
    type = "Echo ";
  }
  const char* mark = "     ";
  // The order matters: Alt-F also sets selected, and testing that first would show a forced area
  // as All.
  if (node.forced) {
    mark = "Force";
  } else if (node.blocked) {
    mark = "Block";
  } else if (node.personal & records::kSelectionPersonalAndAll) {
    mark = "P+All";
  } else if (node.personal & records::kSelectionPersonal) {
    mark = "Pers ";
  } else if (node.selected) {
    mark = "All  ";
  }
  char row[200];
  // Each \033A with the byte after it sets the attribute of the next column and takes no room on
  // the screen. The fixed widths add up to 71 visible characters, in line with the headings of
  // DrawAreaWindow.
  std::snprintf(row, sizeof row, "\033A%c%5.5s  \033A%c%s  \033A%c%s  \033A%c%-33.33s  %-15.15s", 30,
                node.name.c_str(), 31, type, 29, mark, 27, area.description.c_str(), area.tag.c_str());
  text = row;
  attr = 27;
}

bool ApplyUserAreaKey(SetupAreaNode& node, std::uint16_t key) {
  for (const AreaKeyEffect& effect : kAreaKeyEffects) {
    if (effect.key != key) continue;
    node.personal = effect.personal;
    node.selected = effect.selected;
    node.forced = effect.forced;
    node.blocked = effect.blocked;
    return true;
  }
  return false;
}

void StoreUserAreas(const SetupAreaList& list, records::DoorUser& user) {
  // The list is rebuilt from nothing, so a stored selection without a node in `list` is not kept.
  user.selections.clear();
  for (const SetupAreaNode& node : list) {
    if (user.selections.size() >= records::kAreaSelectionCount) break;
    if (node.blocked) {
      user.selections.push_back({records::kSelectionBlocked, node.tag_crc});
    } else if (node.selected) {
      // A plain selection stores the 0 that Alt-A put into `personal`, and a forced one stores its
      // own kind instead. Nodes neither blocked nor selected get no entry.
      user.selections.push_back({node.forced ? records::kSelectionForced : node.personal, node.tag_crc});
    }
  }
}

}  // namespace setup
