// The file-area files: the area data file (records reached through the
// file-area index, area_index.h), each area's file list (a ".DAT" run of
// 64-byte entries with its ".DMP" texts), and MAXFILES.IDX, the BBS's
// name-sorted index of every listed file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs/dos_fs.h"

namespace maximus {

// Area record: a fixed part of at least 64 bytes (its length is its first
// word), a counted run of 8-byte entries, then the string heap.
inline constexpr std::size_t kFileAreaFixedRead = 64;
inline constexpr std::size_t kFileAreaEntrySize = 8;

namespace farea {
inline constexpr std::size_t kFixedLength = 0;
inline constexpr std::size_t kEntryCount = 2;
inline constexpr std::size_t kHeapLength = 4;
inline constexpr std::size_t kAcs = 8;  // heap offsets from here
inline constexpr std::size_t kName = 10;
inline constexpr std::size_t kDownloadPath = 12;
inline constexpr std::size_t kFileList = 16;
inline constexpr std::size_t kDescription = 18;
inline constexpr std::size_t kAccessFile = 24;
inline constexpr std::size_t kAttributes = 32;
}  // namespace farea

// Attribute bits that keep an area out of the new-files list; the upper two
// mark division records.
inline constexpr std::uint16_t kFileAreaExcluded = 0x0004 | 0x4000 | 0x8000;

struct FileAreaRecord {
  std::string acs;
  std::string name;
  std::string download_path;
  std::string file_list;  // the area's own list; empty: FILES.* of the download path
  std::string description;
  std::string access_file;  // empty: none
  std::uint16_t attributes = 0;
  std::uint16_t fixed_length = 0;
  std::uint16_t entry_count = 0;
  std::uint16_t heap_length = 0;  // 0: the area is ignored
  std::int64_t next_offset = 0;
};

// Reads the area record at `offset` of the file-area data file. A heap length
// of 0 gives a record with every field empty. False when the offset cannot be
// reached, the fixed part is shorter than 64 bytes, or the record runs past
// the end of the file; a heap offset past the heap reads as an empty string.
bool ReadFileAreaRecord(dosfs::File& data, std::int64_t offset, FileAreaRecord& out);

// The ".DAT" and ".DMP" pair of an area's file list.
struct FileListPaths {
  std::string dat;
  std::string dmp;
};

// "FILES.DAT" and "FILES.DMP" after `download_dir` (which carries its
// trailing backslash) when `own_list` is empty; else the own list's name with
// its extension replaced by ".DAT" and ".DMP" (added when it has none).
FileListPaths FileListPathsFor(std::string_view download_dir, std::string_view own_list);

// One 64-byte entry of a file list.
inline constexpr std::size_t kFileListEntrySize = 64;

namespace fentry {
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kNameSize = 13;
inline constexpr std::size_t kFlags = 14;
inline constexpr std::size_t kAcsOffset = 16;  // i32 into the .DMP file
inline constexpr std::size_t kFileDate = 26;
inline constexpr std::size_t kUploadDate = 30;
inline constexpr std::size_t kUploadTime = 32;
inline constexpr std::size_t kSize = 34;
inline constexpr std::size_t kDescriptionOffset = 42;
inline constexpr std::size_t kPathOffset = 46;
}  // namespace fentry

inline constexpr std::uint16_t kFileFreeTime = 0x10;
inline constexpr std::uint16_t kFileFreeDownload = 0x20;

struct FileListEntry {
  std::string name;
  std::uint16_t flags = 0;
  std::int32_t acs_offset = 0;
  std::uint16_t file_date = 0;    // DOS date
  std::uint16_t upload_date = 0;  // DOS date
  std::uint16_t upload_time = 0;  // DOS time
  std::int32_t size = 0;
  std::int32_t description_offset = 0;
  std::int32_t path_offset = 0;
};

// Decodes a 64-byte file-list entry.
FileListEntry DecodeFileListEntry(const std::uint8_t* entry);

// Reads entry `number` (from 0) of an open ".DAT" file; false when it is not
// there whole.
bool ReadFileListEntry(dosfs::File& list, std::int64_t number, FileListEntry& out);

// Reads the whole entry at the current position; false at the end.
bool ReadNextFileListEntry(dosfs::File& list, FileListEntry& out);

// Reads the text at `offset` of an open ".DMP" file: a u16 length and that
// many bytes. False (and `out` empty) when the offset is negative or the
// text runs past the end of the file.
bool ReadDmpText(dosfs::File& dmp, std::int32_t offset, std::string& out);

// MAXFILES.IDX: 16-byte entries sorted by name, read in 512-byte blocks.
inline constexpr std::size_t kMaxFilesEntrySize = 16;
inline constexpr std::size_t kMaxFilesBlockSize = 512;
inline constexpr std::size_t kMaxFilesNameSize = 12;
inline constexpr std::size_t kMaxFilesArea = 12;
inline constexpr std::size_t kMaxFilesEntry = 14;
inline constexpr char kMaxFilesIndexName[] = "MAXFILES.IDX";

struct MaxFilesEntry {
  std::string name;           // up to 12 characters
  std::uint16_t area = 0;     // file-area number: its index entry is at area x 24
  std::uint16_t entry = 0;    // entry number in the area's file list
};

// Reads MAXFILES.IDX in order, a block at a time; a partial entry at the end
// of the file is ignored.
class MaxFilesIndexReader {
 public:
  // False when the file cannot be opened.
  bool Open(std::string_view dos_path);
  // The next entry; false at the end of the file or on a read error.
  bool Next(MaxFilesEntry& out);

 private:
  dosfs::File file_;
  std::uint8_t block_[kMaxFilesBlockSize] = {};
  std::size_t block_length_ = 0;
  std::size_t position_ = 0;
};

}  // namespace maximus
