// QVDUPES.DAT, the door's memory of the replies it has tossed: a ring of
// the CRC-32 values of the last 499 reply records, so that a reply packet
// uploaded twice is not tossed twice.
//
// Layout (2000 bytes, little-endian): the slot last written (0 in a new
// database), then slots 1 to 499, each a CRC-32 of a reply record's 320
// bytes, all bits set when empty.
//
// Several nodes share the file. Each reply is checked and recorded under
// an exclusive lock on it, reading what the other nodes stored meanwhile,
// and its CRC reaches the file before the next reply is tossed:
//
//   dupes.BeginUpdate();                       // lock, read the file
//   if (!dupes.IsDuplicateReply(r)) { store r; dupes.AddDupeCrc(r); }  // written at once
//   dupes.EndUpdate();                         // unlock
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/reply/upl_record.h"
#include "platform/fs/dos_fs.h"

namespace door {

inline constexpr char kDupeFileName[] = "QVDUPES.DAT";
inline constexpr std::size_t kDupeFileSize = 2000;
inline constexpr std::uint32_t kDupeSlotCount = 499;
inline constexpr std::uint32_t kDupeEmptySlot = 0xFFFFFFFF;
// How long a node waits for another to release the file before it goes on
// with what it has read.
inline constexpr int kDupeLockWaitMs = 30000;

namespace dupe_field {
inline constexpr std::size_t kPosition = 0;
inline constexpr std::size_t kSlots = 4;  // slot n at kSlots + 4 * (n - 1)
}  // namespace dupe_field

class DupeDatabase {
 public:
  DupeDatabase() = default;
  DupeDatabase(const DupeDatabase&) = delete;
  DupeDatabase& operator=(const DupeDatabase&) = delete;
  ~DupeDatabase() { EndUpdate(); }

  // Every slot empty and position 0, then the file at `path` (a DOS path)
  // read over it when it exists; a shorter file fills only what it holds.
  // A stored position outside 0..499 (a damaged file) is taken as 0.
  void LoadDupeDatabase(std::string_view path = kDupeFileName);
  // True when the CRC of the record's 320 bytes is in slots 1, 2, ... up to
  // the first empty slot or slot 499.
  bool IsDuplicateReply(const UplRecord& record) const;
  // Moves the position on by one (from 499 back to 1) and stores the
  // record's CRC in that slot; during an update the file is written at
  // once, otherwise the CRC waits for SaveDupeDatabase.
  void AddDupeCrc(const UplRecord& record);
  // Merges the CRCs added outside an update into the file as it is now
  // (those it has already are not added twice) and writes it, under the
  // lock; a file that cannot be written is skipped without a word.
  void SaveDupeDatabase();

  // Locks the file (created when missing) against the other nodes, waiting
  // up to kDupeLockWaitMs, and reads it, merging the CRCs not yet written.
  // False when the file cannot be opened for writing or the lock is not
  // had: the database then goes on with what it holds.
  bool BeginUpdate();
  // Releases the lock; nothing when no update is open.
  void EndUpdate();

  std::uint32_t position() const { return position_; }
  // Slot 1..499.
  std::uint32_t slot(std::uint32_t number) const { return slots_[number - 1]; }

 private:
  void ReadImage(dosfs::File& file);
  void Store(std::uint32_t crc);
  bool Contains(std::uint32_t crc) const;
  bool WriteImage();

  std::string path_{kDupeFileName};
  std::uint32_t position_ = 0;
  std::array<std::uint32_t, kDupeSlotCount> slots_{};
  std::vector<std::uint32_t> unwritten_;  // added since the file was last written
  dosfs::File locked_;                    // open while an update holds the lock
};

// The CRC-32 of a reply record's 320 bytes, as the database keeps it.
std::uint32_t ReplyRecordCrc(const UplRecord& record);

}  // namespace door
