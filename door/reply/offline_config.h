// The caller's settings changed offline in the reader and sent back in a
// reply packet: the text file <id>.OLC or, without one, the older binary
// <id>.PDQ. Both come from the caller's machine, so every byte is treated
// as hostile: reads are bounded, texts are cut to their fields, and names,
// macros and passwords with control characters are refused (the old
// setting stays).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/records/door_user.h"
#include "door/bbs/area_list.h"
#include "door/bbs/area_record.h"
#include "door/state/session_state.h"
#include "platform/fs/dos_fs.h"

namespace door {

inline constexpr char kOfflineConfigLogLine[] = "PROCESSING OFFLINE CONFIGURATION";
inline constexpr char kOlcGlobalSection[] = "Global Mail Host Configuration";

// <id>.PDQ: a fixed header, then (flag kPdqAreaList) 21-byte area tags up
// to the end of the file.
namespace pdq_field {
inline constexpr std::size_t kKeywords = 0, kKeywordSize = 21;
inline constexpr std::size_t kFilters = 210;
inline constexpr std::size_t kMacros = 420, kMacroSize = 78;
inline constexpr std::size_t kPassword = 654, kPasswordSize = 21;
inline constexpr std::size_t kPasswordKind = 675;
inline constexpr std::size_t kFlags = 676;  // u16
inline constexpr std::size_t kHeaderSize = 678;
inline constexpr std::size_t kAreaTagSize = 21;
}  // namespace pdq_field

inline constexpr std::uint16_t kPdqHotkeys = 0x01;
inline constexpr std::uint16_t kPdqExpert = 0x02;
inline constexpr std::uint16_t kPdqAreaList = 0x04;
inline constexpr std::uint16_t kPdqGraphics = 0x08;
inline constexpr std::uint16_t kPdqSkipOwnMessages = 0x10;

// Field limits of the settings.
inline constexpr std::size_t kOfflineKeywordMax = 20;
inline constexpr std::size_t kOfflineMacroMax = 79;
inline constexpr std::size_t kOfflinePasswordMax = 20;
inline constexpr std::size_t kOfflineAreaTagMax = 20;
// Area tags handled per file; the rest are ignored so that a huge file
// cannot keep the caller's line busy.
inline constexpr std::size_t kOfflineAreaTagLimit = 4 * records::kAreaSelectionCount;
// Bytes of <id>.OLC read at most: room for a section of every area the
// tag limit allows, with comments; the rest is not read.
inline constexpr std::int64_t kOlcFileMax = 1 << 20;

struct PdqHeader {
  std::array<std::string, records::kKeywordCount> keywords;
  std::array<std::string, records::kKeywordCount> filters;
  std::array<std::string, records::kMacroCount> macros;
  std::string password;  // as stored, still shifted
  std::uint8_t password_kind = 0;
  std::uint16_t flags = 0;
};

// Decodes the kHeaderSize bytes at `image`; texts end at their NUL or field.
void DecodePdqHeader(const std::uint8_t* image, PdqHeader& out);

// What the offline configuration changes, and how it reaches the caller.
// The session fills it from its records; tests give their own.
struct OfflineConfigTarget {
  records::DoorUser* user = nullptr;
  SessionState* session = nullptr;
  AreaList* areas = nullptr;  // null: no area changes
  // Loads node `index` of the list; empty: the list's own LoadCurrentArea.
  std::function<bool(std::size_t index, AreaRecord& record)> load_area;
  // Stores the list's selections in the caller's record.
  std::function<void()> save_selections;
  // Text in a colour to the caller; empty: the caller console.
  std::function<void(int colour, std::string_view text)> show;
};

// Reads "<work_dir><id>.OLC" or, when it is missing, "<work_dir><id>.PDQ"
// and applies it; neither file changes nothing.
void ProcessOfflineConfig(const OfflineConfigTarget& target, std::string_view work_dir, std::string_view packet_id);

// Applies an open <id>.OLC: the global section's keys, the settings
// display, and with AreaChanges the area sections after it. Keywords,
// filters and macros are replaced whole, each only when the section has at
// least one line of its key.
void ApplyOlcFile(const OfflineConfigTarget& target, dosfs::TextReader& file);

// Applies an open <id>.PDQ; a file shorter than the header changes nothing.
void ApplyPdqFile(const OfflineConfigTarget& target, dosfs::File& file);

// Undoes the password shift of a stored packet password.
void UnscramblePassword(std::string& text);

// The settings display.
void ShowOfflineConfig(const OfflineConfigTarget& target);

// Selects the first area of the list whose tag equals `tag` in its first 20
// characters (case-blind) and adds the mode's flags (0, kNodePersonal or
// kNodePersonalAndAll); shows the area. False when no area has the tag.
bool SelectAreaByTag(const OfflineConfigTarget& target, std::string_view tag, std::uint8_t mode);

}  // namespace door
