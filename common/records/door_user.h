// QVMAIL.USR: one 4096-byte record per caller who has used the door, no
// header; record n (counted from 1) lies at (n - 1) x 4096. The door and the
// setup program both rewrite whole records in place at their own offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/dos_fs.h"

namespace records {

inline constexpr std::size_t kDoorUserSize = 4096;
inline constexpr std::size_t kAreaSelectionSize = 5;
inline constexpr std::size_t kAreaSelectionCount = 512;
inline constexpr std::uint32_t kSelectionEndMark = 0xFFFFFFFF;
inline constexpr std::size_t kKeywordCount = 10;
inline constexpr std::size_t kMacroCount = 3;
inline constexpr char kUserFileName[] = "QVMAIL.USR";
inline constexpr char kOldUserFileName[] = "USERFILE.OLD";
// The records hold passwords in clear text, as the format requires.
inline constexpr unsigned kUserFilePermissions = 0600;

namespace user_field {
inline constexpr std::size_t kDeletionMark = 0;
inline constexpr std::size_t kLoginName = 1, kNameSize = 37;
inline constexpr std::size_t kAlias = 38;
inline constexpr std::size_t kPassword = 75, kPasswordSize = 21;
inline constexpr std::size_t kPasswordKind = 96;
inline constexpr std::size_t kOptions = 97;  // u16
inline constexpr std::size_t kAutoMacros = 99;  // 3 x u8
inline constexpr std::size_t kExpert = 102;
inline constexpr std::size_t kHotkeys = 103;
inline constexpr std::size_t kExtendedInfo = 104;
inline constexpr std::size_t kGraphicsOff = 105;
inline constexpr std::size_t kMaxPacketBytes = 106;  // s32
inline constexpr std::size_t kLastSession = 110;     // s32
inline constexpr std::size_t kLastDownload = 114;    // s32
inline constexpr std::size_t kPacketDay = 118;       // s32
inline constexpr std::size_t kExtensionCounter = 122;  // s16
inline constexpr std::size_t kPacketsToday = 124;
inline constexpr std::size_t kMacros = 125, kMacroSize = 80;
inline constexpr std::size_t kArchiverHotkey = 365;
inline constexpr std::size_t kArchiverName = 366, kArchiverNameSize = 4;
inline constexpr std::size_t kProtocolHotkey = 370;
inline constexpr std::size_t kProtocolName = 371, kProtocolNameSize = 21;
inline constexpr std::size_t kKeywords = 392, kKeywordSize = 21;
inline constexpr std::size_t kFilters = 602;
inline constexpr std::size_t kSelections = 812;
// In the record's unused tail, which old records hold as zero.
inline constexpr std::size_t kScreenCharset = 3372;
}  // namespace user_field

// Option bits at offset 97.
inline constexpr std::uint16_t kUserSkipOwnMessages = 0x0001;
inline constexpr std::uint16_t kUserNoNewFiles = 0x0002;
inline constexpr std::uint16_t kUserPlainNewFiles = 0x0004;
inline constexpr std::uint16_t kUserNumericExtensions = 0x0008;

// The caller's own choice of the screen's character set (offset 3372).
inline constexpr std::uint8_t kCharsetNotChosen = 0;
inline constexpr std::uint8_t kCharsetCp437 = 1;
inline constexpr std::uint8_t kCharsetUtf8 = 2;

// Flag bits of an area selection; 0 is a plain selection.
inline constexpr std::uint8_t kSelectionForced = 0x01;
inline constexpr std::uint8_t kSelectionBlocked = 0x02;
inline constexpr std::uint8_t kSelectionPersonal = 0x04;
inline constexpr std::uint8_t kSelectionPersonalAndAll = 0x08;

struct AreaSelection {
  std::uint8_t flags = 0;
  std::uint32_t tag_crc = kSelectionEndMark;  // Crc32String of the upper-cased tag
};

struct DoorUser {
  std::uint8_t deletion_mark = 0;
  std::string login_name;
  std::string alias;
  std::string password;
  std::uint8_t password_kind = 0;  // 0 none, 1 door, 2 reader, 3 both
  std::uint16_t options = 0;
  std::array<std::uint8_t, kMacroCount> auto_macros{};
  std::uint8_t expert = 0;
  std::uint8_t hotkeys = 0;
  std::uint8_t extended_info = 0;
  std::uint8_t graphics_off = 0;
  std::uint8_t screen_charset = kCharsetNotChosen;
  std::int32_t max_packet_bytes = 0;
  std::int32_t last_session = 0;
  std::int32_t last_download = 0;
  std::int32_t packet_day = 0;
  std::int16_t extension_counter = 0;
  std::uint8_t packets_today = 0;
  std::array<std::string, kMacroCount> macros;
  char archiver_hotkey = 0;
  std::string archiver_name;
  char protocol_hotkey = 0;
  std::string protocol_name;
  std::array<std::string, kKeywordCount> keywords;
  std::array<std::string, kKeywordCount> filters;
  // The list up to its end mark (at most 512 entries).
  std::vector<AreaSelection> selections;
  // The record as it was read; unused bytes and the selection entries behind
  // the end mark are written back from here unchanged.
  std::array<std::uint8_t, kDoorUserSize> raw{};
};

// Decodes the 4096 bytes at `image`.
void DecodeDoorUser(const std::uint8_t* image, DoorUser& out);
// Encodes into 4096 bytes at `image`: the raw bytes, then every field; the
// selection list is written from entry 0 and, when shorter than 512, ended
// by an end mark (flags 0, CRC all ones).
void EncodeDoorUser(const DoorUser& in, std::uint8_t* image);

// A record for a new caller before any defaults: everything zero and an
// empty selection list (every CRC all ones), as a fresh record starts.
DoorUser BlankDoorUser();

// The setup program's reading rule: a password kind above 3 becomes 0.
void NormalizePasswordKind(DoorUser& user);

// Byte offset of record n (counted from 1).
constexpr std::int64_t DoorUserOffset(std::int64_t record_number) {
  return (record_number - 1) * static_cast<std::int64_t>(kDoorUserSize);
}

// Opens an existing user file for reading and writing; a missing file is
// not created (IsOpen() false).
dosfs::File OpenDoorUserFile(std::string_view dos_path);

// Reads the record at `offset` when the file does not end there; the
// missing bytes of a short last record read as in BlankDoorUser(). False at
// or past the end, or on an error.
bool ReadDoorUserAt(dosfs::File& file, std::int64_t offset, DoorUser& user);
// Reads record n (counted from 1), as ReadDoorUserAt.
bool ReadDoorUserRecord(dosfs::File& file, std::int64_t record_number, DoorUser& user);
// Rewrites the record at its own `offset`; false on any failure.
bool WriteDoorUserAt(dosfs::File& file, std::int64_t offset, const DoorUser& user);
// Number of records in the file, a short last one included.
std::int64_t CountDoorUsers(const dosfs::File& file);

// Finds the first record whose login name equals `name` case-blind (the
// deletion mark is not looked at). Returns its offset, or -1.
std::int64_t FindDoorUserByName(dosfs::File& file, std::string_view name, DoorUser& user);

// Creates (or truncates) the user file with this one record, mode 0600.
bool CreateDoorUserFile(std::string_view dos_path, const DoorUser& user);
// Appends a record under an exclusive lock at the next 4096-byte boundary:
// a short last record (a file whose length is no multiple of 4096) is first
// completed as ReadDoorUserAt reads it, so every record stays at its own
// offset.
// Returns the new record's offset, or -1. Creates the file (mode 0600)
// when it is missing.
std::int64_t AppendDoorUser(std::string_view dos_path, const DoorUser& user);

// Rebuilds QVMAIL.USR in the current directory with the records `keep`
// accepts, in their old order: QVMAIL.USR becomes USERFILE.OLD (replacing
// an older one) and stays as the previous file, a new QVMAIL.USR (mode 0600)
// gets the kept records. Returns how many were kept, or -1 when the file
// could not be renamed or the new one not written; after a failed write the
// old file is renamed back to QVMAIL.USR.
std::int64_t RebuildDoorUserFile(const std::function<bool(const DoorUser&)>& keep);

}  // namespace records
