// The User File Editor (main-menu item U): shows QVMAIL.USR one record at a
// time and edits a caller's names, password, settings, protocol, archiver,
// keywords, filters, macros and area selections; searches by login name or
// alias, marks records deleted and packs the file. Every record is written
// back in place when the sysop moves away from it; it never adds a record.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "common/records/door_config.h"
#include "common/records/door_user.h"
#include "platform/fs/dos_fs.h"
#include "setup/lists/setup_area_list.h"
#include "setup/startup/setup_state.h"

namespace setup {

inline constexpr char kUserFileMissingNote[] = "QVMAIL.USR was not found in the current directory!";
inline constexpr int kUserFileNoteHelp = 1600;

// What one run of the editor works on.
struct UserSession {
  explicit UserSession(SetupState& s) : state(s) {}
  SetupState& state;
  dosfs::File users;
  dosfs::File area_file;
  records::DoorUser user;
  std::int64_t offset = 0;  // of the current record
};

// The select function of the main-menu item; works on QVMAIL.USR in the
// current directory.
void EditUsers(SetupState& state);

// Opens QVMAIL.USR for reading and writing: 1, or 0 after the note
// "QVMAIL.USR was not found in the current directory!" (help 1600).
int OpenUserFile(UserSession& session);
// Reads the record at `offset` into the session (a password kind above 3
// reads as 0); false at or past the end of the file, and the current
// record stays.
bool ReadUserRecord(UserSession& session, std::int64_t offset);
// Writes the current record back at its offset; false on failure.
bool WriteUserRecord(UserSession& session);
// The current record's number as the editor shows it (the first is 1).
std::int64_t UserRecordNumber(const UserSession& session);

// Rebuilds QVMAIL.USR without the records marked deleted (USERFILE.OLD
// keeps the previous file) and reopens it on its first record: 1, or 0 when
// no record is left (QVMAIL.USR is then removed) or it cannot be reopened.
int PackUserFile(UserSession& session);
// The rebuild behind PackUserFile, without windows: the number of records
// kept, or -1 when the file could not be rebuilt.
std::int64_t PackMarkedUsers();

// Draws the current record's values.
void ShowUserRecord(const UserSession& session);
// The last-use time as the editor shows it: "%.2d %s %.2d  %.2d:%.2d:%.2d"
// (local day, month abbreviation, years since 1900, time).
std::string FormatLastUsage(std::int32_t seconds_since_1970);

// Makes the first record from the start whose login name (which 1) or alias
// (which 2) contains `text` case-blind current; false ("User Not Found")
// with the record that was current read again.
bool FindUser(UserSession& session, const std::string& text, int which);
// The search behind FindUser: the offset of the first record from the start
// whose login name (which 1) or alias (which 2) contains `text`
// case-blind, with the record in `found`; -1 when none does.
std::int64_t FindUserOffset(dosfs::File& users, const std::string& text, int which, records::DoorUser& found);

// The W key: the next password kind (0, 1, 2, 3, 0); false (kind 0) when
// the record has no password.
bool CyclePasswordKind(records::DoorUser& user);

// One entry of the protocol or archiver choice.
struct UserChoice {
  std::string shown;   // the text in the string pick
  char hotkey = 0;
  std::string stored;  // the name stored in the record
};
// The enabled internal protocols in slot order, then the external ones
// whose description is not empty.
std::vector<UserChoice> UserProtocolChoices(const records::DoorConfig& config);
// The archivers whose name is not empty, in entry order.
std::vector<UserChoice> UserArchiverChoices(const records::DoorConfig& config);
void PickUserProtocol(UserSession& session);
void PickUserArchiver(UserSession& session);

void EditUserKeywords(UserSession& session);
void EditUserFilters(UserSession& session);
void EditUserMacros(UserSession& session);

// The caller's area editor (F5).
void EditUserAreas(UserSession& session);
// The pick-list text of one area row of the caller's area editor, and the
// row's attribute.
void FormatUserAreaRow(const SetupAreaNode& node, const maximus::MaxAreaRecord& area, std::string& text,
                       std::uint8_t& attr);
// The Alt keys of the area editor on a node: true when the key is one of them.
bool ApplyUserAreaKey(SetupAreaNode& node, std::uint16_t key);
// Rewrites the caller's selection list from the nodes, in list order (at
// most 512 entries, then the end mark when there is room).
void StoreUserAreas(const SetupAreaList& list, records::DoorUser& user);
// Asks " Configuration Changed "; on yes stores the list and writes the
// record back.
void SaveUserAreas(UserSession& session, const SetupAreaList& list);

}  // namespace setup
