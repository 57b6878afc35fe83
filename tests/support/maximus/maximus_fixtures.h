// Byte builders for the BBS's own files: MAX.PRM with its heap, user
// records, ACCESS.DAT, the message-area and file-area index and data files,
// file lists with their texts and MAXFILES.IDX. Each builder returns the
// file's bytes, laid out at the offsets the BBS uses, for tests that want a
// single file; SampleBbs (sample_bbs.h) writes a whole small system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct BbsAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
};

// MAX.PRM: an 829-byte header followed by the string heap. The heap starts
// with a NUL so that an unset string field (offset 0) reads as empty.
struct PrmFields {
  std::uint8_t signature = 'M';
  std::uint8_t version = 9;
  std::uint8_t task = 1;
  std::int16_t com_handle = 3;
  std::uint16_t locked_rate = 38400;
  std::uint8_t nodelist_version = 7;
  std::uint16_t ratio_threshold_kb = 500;
  std::vector<BbsAddress> addresses = {{1, 234, 56, 0}, {2, 345, 67, 0}};  // up to 15
  std::uint16_t flags = 0;
  std::string sysop_name = "Ada Sysop";
  std::string system_name = "Quiet Harbour BBS";
  std::string system_path{};
  std::string nodelist_path{};
  std::string ipc_path{};
  std::string user_file{};
  std::string access_base{};
  std::string echotoss_log{};
  std::string message_area_base{};
  std::string file_area_base{};
};
std::string BuildMaxPrm(const PrmFields& prm);

// Header layout of MAX.PRM, for tests that damage a built file.
inline constexpr std::size_t kPrmFixtureHeaderSize = 829;
inline constexpr std::size_t kPrmFixtureHeapOffsetField = 2;
inline constexpr std::size_t kPrmFixtureSysopNameField = 547;

// One user record of the user file or the last-caller file.
struct UserFields {
  std::string name{};
  std::string city{};
  std::string alias{};
  std::uint16_t lastread_slot = 0;
  std::uint16_t time_limit = 60;
  std::uint8_t video_mode = 0;
  std::uint8_t record_length = 23;  // stride / 20: 460 bytes; 0 = 180 bytes
  std::uint16_t connect_rate = 0;
  std::uint8_t screen_length = 24;
  std::uint16_t credit = 0;
  std::uint16_t debit = 0;
  std::uint32_t keys = 0;
  std::uint32_t kb_uploaded = 0;
  std::uint32_t kb_downloaded = 0;
  std::uint32_t kb_downloaded_today = 0;
  std::uint16_t privilege = 0;
};
// A record of `size` bytes (fields that do not fit are left out).
std::string BuildUserRecord(const UserFields& user, std::size_t size = 460);
// Records one after another at `stride` bytes each.
std::string BuildUserFile(const std::vector<UserFields>& users, std::size_t stride = 460);

// ACCESS.DAT: 12-byte header, 46-byte class records, then the heap.
struct ClassFields {
  std::uint16_t level = 0;
  std::string name{};
  std::string alias{};
  std::uint16_t ratio = 0;
  std::uint32_t daily_limit_kb = 0;
  std::uint32_t flags = 0;
};
inline constexpr std::size_t kAccessFixtureHeaderSize = 12;
inline constexpr std::size_t kAccessFixtureRecordSize = 46;
std::string BuildAccessDat(const std::vector<ClassFields>& classes);

// The index (24-byte entries) and data file of a set of areas. The data file
// starts with a 4-byte header; the records follow one another.
struct AreaFiles {
  std::string idx{};
  std::string dat{};
  std::vector<std::size_t> record_offsets;  // offset of each area's record in dat
};

// A message area: a 66-byte fixed part, `extra_entries` 8-byte entries and
// the heap.
struct MessageAreaFields {
  std::string name{};
  std::string acs{};
  std::string path{};
  std::string tag{};
  std::string description{};
  std::string origin{};
  std::string access_file{};
  std::uint16_t attributes = 0x0002;
  BbsAddress address = {1, 234, 56, 0};
  std::uint16_t base_type = 1;  // 1 = *.MSG, else Squish
  std::uint16_t extra_entries = 0;
};
inline constexpr std::uint16_t kFixtureBaseMsg = 1;
inline constexpr std::uint16_t kFixtureBaseSquish = 2;
inline constexpr std::size_t kMessageAreaFixtureFixedSize = 66;
AreaFiles BuildMessageAreaFiles(const std::vector<MessageAreaFields>& areas);

// One file of a file list, with its texts in the ".DMP" file.
struct FileEntryFields {
  std::string name{};
  std::uint16_t flags = 0;
  std::string acs{};
  std::uint16_t file_date = 0;
  std::uint16_t upload_date = 0;
  std::uint16_t upload_time = 0;
  std::int32_t size = 0;
  std::string description{};
  std::string path{};  // empty: the area's download directory
};

// A file list: the ".DAT" run of 64-byte entries and its ".DMP" texts. The
// ".DMP" file starts with an empty text, which every empty text points at.
struct FileListFiles {
  std::string dat{};
  std::string dmp{};
};
FileListFiles BuildFileList(const std::vector<FileEntryFields>& files);

// A file area: a fixed part of `fixed_length` bytes (at least 64),
// `extra_entries` 8-byte entries and the heap.
struct FileAreaFields {
  std::string name{};
  std::string acs{};
  std::string download_path{};
  std::string file_list{};
  std::string description{};
  std::string access_file{};
  std::uint16_t attributes = 0;
  std::uint16_t fixed_length = 64;
  std::uint16_t extra_entries = 0;
};
AreaFiles BuildFileAreaFiles(const std::vector<FileAreaFields>& areas);

// MAXFILES.IDX: 16-byte entries, written in the order given.
struct MaxFilesFields {
  std::string name{};
  std::uint16_t area = 0;
  std::uint16_t entry = 0;
};
std::string BuildMaxFilesIndex(const std::vector<MaxFilesFields>& entries);

// DOS date and time words, for file-list entries.
std::uint16_t DosDate(int year, int month, int day);
std::uint16_t DosTime(int hour, int minute, int second);

// Plain file helpers for fixtures (Linux paths): write a file (parents are
// made; throws when it cannot), read one whole (empty when missing), and
// overwrite bytes at an offset of an existing file.
void WriteFixtureFile(const std::string& path, const std::string& bytes);
std::string ReadFixtureFile(const std::string& path);
void PatchFixtureFile(const std::string& path, std::size_t offset, const std::string& bytes);
// Two bytes of a little-endian u16, for patches.
std::string U16Bytes(std::uint16_t value);

// One way to damage a built file, for tables of damaged-file cases: cut it
// to `length` bytes (kKeep: as built), then overwrite `patch` at `at`.
struct Damage {
  static constexpr std::size_t kKeep = static_cast<std::size_t>(-1);
  const char* what = "";
  std::size_t length = kKeep;
  std::size_t at = 0;
  std::string patch{};
};
std::string Damaged(std::string bytes, const Damage& damage);

}  // namespace qvtest
