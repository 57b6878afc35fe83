// The message-area data file: one record per area, reached through the
// area index (area_index.h). A record is a 66-byte fixed part, a counted run
// of 8-byte entries that nothing here reads, and a string heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/maximus/max_prm.h"
#include "platform/fs/dos_fs.h"

namespace maximus {

inline constexpr std::size_t kMaxAreaFixedSize = 66;
inline constexpr std::size_t kMaxAreaEntrySize = 8;
// The records follow one another from here; only a walk over the whole data
// file without its index (the setup program's area list) needs this.
inline constexpr std::int64_t kMaxAreaFirstRecord = 4;

namespace marea {
inline constexpr std::size_t kEntryCount = 2;
inline constexpr std::size_t kHeapLength = 4;
inline constexpr std::size_t kName = 8;  // heap offsets from here
inline constexpr std::size_t kReadAcs = 10;
inline constexpr std::size_t kPath = 12;
inline constexpr std::size_t kTag = 14;
inline constexpr std::size_t kDescription = 16;
inline constexpr std::size_t kOrigin = 18;
inline constexpr std::size_t kAttributes = 24;
inline constexpr std::size_t kAddress = 26;  // zone, net, node, point
inline constexpr std::size_t kBaseType = 44;
inline constexpr std::size_t kAccessFile = 52;  // heap offset
}  // namespace marea

// The longest texts kept of each string, as the door's area record holds them.
inline constexpr std::size_t kAreaNameMax = 255;
inline constexpr std::size_t kAreaAcsMax = 255;
inline constexpr std::size_t kAreaPathMax = 255;
inline constexpr std::size_t kAreaTagMax = 20;
inline constexpr std::size_t kAreaDescriptionMax = 49;
inline constexpr std::size_t kAreaOriginMax = 69;
inline constexpr std::size_t kAreaAccessFileMax = 255;

// Attribute word.
inline constexpr std::uint16_t kAreaPrivate = 0x0001;
inline constexpr std::uint16_t kAreaPublic = 0x0002;
inline constexpr std::uint16_t kAreaHighBit = 0x0004;
inline constexpr std::uint16_t kAreaNetmail = 0x0008;
inline constexpr std::uint16_t kAreaEchomail = 0x0010;
inline constexpr std::uint16_t kAreaAnonymous = 0x0040;
inline constexpr std::uint16_t kAreaRealName = 0x0100;
inline constexpr std::uint16_t kAreaAlias = 0x0200;
inline constexpr std::uint16_t kAreaReadOnly = 0x0800;
inline constexpr std::uint16_t kAreaDivisionBegin = 0x4000;
inline constexpr std::uint16_t kAreaDivisionEnd = 0x8000;

// Base type: 1 is a *.MSG directory, every other value a Squish base.
inline constexpr std::uint16_t kBaseTypeMsg = 1;

struct MaxAreaRecord {
  std::string name;
  std::string read_acs;
  std::string path;
  std::string tag;  // upper-cased
  std::string description;
  std::string origin;
  std::string access_file;  // empty: none
  FidoAddress address;
  std::uint16_t attributes = 0;
  std::uint16_t base_type = 0;
  std::uint16_t entry_count = 0;
  std::uint16_t heap_length = 0;
  std::int64_t next_offset = 0;  // where the next record of the file begins
};

// True for a division begin or end record, which is no message area.
bool IsDivisionRecord(std::uint16_t attributes);

// Reads the record at `offset` of the data file. A heap length of 0 gives a
// record with every string empty. False when the offset cannot be reached or
// the fixed part, the entries or the heap run past the end of the file.
// Strings are cut to the maxima above; a heap offset past the heap reads as
// an empty string.
bool ReadMaxAreaRecord(dosfs::File& data, std::int64_t offset, MaxAreaRecord& out);

}  // namespace maximus
