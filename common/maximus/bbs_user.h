// The caller's record in the BBS's user file and in the last-caller file.
// The door reads the first 460 bytes of a record and writes back only the
// bytes it read, so records shorter than that keep their neighbours intact.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace maximus {

inline constexpr std::size_t kBbsUserSize = 460;
// A record-length byte of 0 stands for records of this many bytes.
inline constexpr std::size_t kBbsUserDefaultStride = 180;
inline constexpr std::size_t kBbsUserStrideUnit = 20;
// The alias is kept to this many characters.
inline constexpr std::size_t kBbsUserAliasMax = 35;

namespace usr {
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kNameSize = 36;
inline constexpr std::size_t kCity = 36;
inline constexpr std::size_t kCitySize = 36;
inline constexpr std::size_t kAlias = 72;
inline constexpr std::size_t kAliasSize = 36;
inline constexpr std::size_t kLastreadSlot = 108;
inline constexpr std::size_t kTimeLimit = 110;
inline constexpr std::size_t kVideoMode = 133;
inline constexpr std::size_t kRecordLength = 161;  // stride / 20
inline constexpr std::size_t kConnectRate = 164;
inline constexpr std::size_t kScreenLength = 175;
inline constexpr std::size_t kCredit = 176;
inline constexpr std::size_t kDebit = 178;
inline constexpr std::size_t kKeys = 196;
inline constexpr std::size_t kKbUploaded = 202;
inline constexpr std::size_t kKbDownloaded = 206;
inline constexpr std::size_t kKbDownloadedToday = 210;
inline constexpr std::size_t kPrivilege = 404;
}  // namespace usr

inline constexpr std::uint8_t kVideoAvatar = 0x02;

struct BbsUser {
  std::string name;
  std::string city;
  std::string alias;  // empty: none
  std::uint16_t lastread_slot = 0;
  std::uint16_t time_limit = 0;  // minutes; last-caller record only
  std::uint8_t video_mode = 0;
  std::uint8_t record_length = 0;  // stride / 20, 0 = 180 bytes
  std::uint16_t connect_rate = 0;  // 0 = local
  std::uint8_t screen_length = 0;
  std::uint16_t credit = 0;
  std::uint16_t debit = 0;
  std::uint32_t keys = 0;  // bit 0 = key 1 ... bit 31 = key X
  std::uint32_t kb_uploaded = 0;
  std::uint32_t kb_downloaded = 0;
  std::uint32_t kb_downloaded_today = 0;
  std::uint16_t privilege = 0;
};

// A record as it came from its file, for the write-back at exit.
struct BbsUserRecord {
  BbsUser user;
  std::string path;        // DOS path of the file it came from
  std::int64_t offset = 0; // byte offset of the record in it
  long number = -1;        // user number; -1 for the last-caller file
  std::array<std::uint8_t, kBbsUserSize> image{};  // bytes past `length` are 0
  std::size_t length = 0;  // bytes read, and the bytes that are written back
};

enum class UserStatus {
  kOk,
  kOpenFailed,  // "Unable to open"
  kNoSuchUser,  // number past the last record
  kNotFound,    // name not in the file
  kReadFailed,  // the record is shorter than its stride, or unreadable
};

// The record stride that a record-length byte gives.
std::size_t BbsUserStride(std::uint8_t record_length);

// Decodes the fields of a 460-byte record image.
BbsUser DecodeBbsUser(const std::uint8_t* image);

// Writes the counters the door changes (credit, debit and the kilobyte
// counts) into a record image; every other byte stays as it was.
void EncodeBbsUserCounters(const BbsUser& user, std::uint8_t* image);

// Reads the single record of a last-caller file (LastCallerFileName).
UserStatus LoadLastCaller(std::string_view dos_path, BbsUserRecord& out);

// Reads user `number` (from 0) of the user file; the stride comes from the
// first record's length byte.
UserStatus LoadBbsUserByNumber(std::string_view dos_path, long number, BbsUserRecord& out);

// Finds the first record whose name equals `name` case-blind, stepping with
// the same stride as LoadBbsUserByNumber; its number is stored in `out`.
UserStatus LoadBbsUserByName(std::string_view dos_path, std::string_view name,
                             BbsUserRecord& out);

// Encodes the record's counters into its image and writes the bytes that
// were read back at its offset. False when the file cannot be opened or
// written.
bool SaveBbsUser(BbsUserRecord& record);

}  // namespace maximus
