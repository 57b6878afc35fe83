// QVDUPES.DAT, the door's memory of the replies it has tossed: a ring of
// the CRC-32 values of the last kDupeSlotCount reply records, so that a
// reply packet uploaded twice is not tossed twice. The ring holds several
// times the most replies a packet may carry, so that the replies of one
// packet never push each other out.
//
// Layout (little-endian): the slot last written (0 in a new database),
// then slots 1 to kDupeSlotCount, each a CRC-32 of a reply record's 320
// bytes, all bits set when empty. Files of the earlier, smaller ring (2000
// bytes, 499 slots) and of any other slot count are read too: their
// entries become the oldest of the ring, in the order they were written,
// and the file is rewritten at full size the first time it is changed.
//
// Several nodes share the file. Each reply is checked and recorded under
// an exclusive lock on it, reading what the other nodes stored meanwhile;
// the lock is held for that alone, not while the reply is written into its
// base, so nodes tossing into different areas do not queue behind each
// other:
//
//   if (dupes.CheckAndRecord(r) == DupeCheck::kNew) {   // lock, read, record, unlock
//     if (!store r) dupes.Forget(r);                    // a reply not stored may come again
//   }
//   dupes.SaveDupeDatabase();                           // what a lock failure kept back
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/reply/upl_record.h"
#include "platform/fs/dos_fs.h"

namespace door {

inline constexpr char kDupeFileName[] = "QVDUPES.DAT";
inline constexpr std::uint32_t kDupeSlotCount = 20000;
inline constexpr std::size_t kDupeFileSize = 4 + 4 * static_cast<std::size_t>(kDupeSlotCount);
// The earlier ring, read when found.
inline constexpr std::uint32_t kSmallDupeSlotCount = 499;
inline constexpr std::size_t kSmallDupeFileSize = 2000;
inline constexpr std::uint32_t kDupeEmptySlot = 0xFFFFFFFF;
// How long a node waits for another to release the file before it goes on
// with what it has read.
inline constexpr int kDupeLockWaitMs = 30000;

namespace dupe_field {
inline constexpr std::size_t kPosition = 0;
inline constexpr std::size_t kSlots = 4;  // slot n at kSlots + 4 * (n - 1)
}  // namespace dupe_field

enum class DupeCheck { kNew, kDuplicate };

class DupeDatabase {
 public:
  DupeDatabase();
  DupeDatabase(const DupeDatabase&) = delete;
  DupeDatabase& operator=(const DupeDatabase&) = delete;

  // Every slot empty and position 0, then the file at `path` (a DOS path)
  // read over it when it exists; a shorter file fills only what it holds.
  // A stored position outside the file's ring (a damaged file) is taken as
  // 0, its slots read from slot 1 on.
  void LoadDupeDatabase(std::string_view path = kDupeFileName);
  // True when the CRC of the record's 320 bytes is in any slot.
  bool IsDuplicateReply(const UplRecord& record) const;
  // Moves the position on by one (from the last slot back to 1) and stores
  // the record's CRC in that slot, in memory: it reaches the file with
  // SaveDupeDatabase.
  void AddDupeCrc(const UplRecord& record);
  // Merges the CRCs not yet written into the file as it is now (those it
  // has already are not added twice) and writes it, under the lock; false
  // when the file cannot be written or locked (nothing is said: the caller
  // decides).
  bool SaveDupeDatabase();

  // Under the lock (waiting up to the lock wait), reads the file; a reply
  // already in it is a duplicate, else its CRC is written into it at once.
  // When the lock cannot be had, the check and the entry are made on what
  // was read before and wait for SaveDupeDatabase; lock_failure() then
  // tells why, and later calls try the lock once without waiting.
  DupeCheck CheckAndRecord(const UplRecord& record);
  // Takes a recorded reply out again (the newest slot holding its CRC is
  // emptied), under the lock: a reply that could not be stored.
  void Forget(const UplRecord& record);

  // Why the last lock attempt failed; empty while locks succeed.
  const std::string& lock_failure() const { return lock_failure_; }
  // The lock failure once, the first time it is asked after the lock
  // failed; empty otherwise (one log line for a run of failures).
  std::string TakeLockFailure();
  // The longest wait for the lock (tests shorten it).
  void set_lock_wait_ms(int ms) { lock_wait_ms_ = ms; }

  std::uint32_t position() const { return position_; }
  // Slot 1..kDupeSlotCount.
  std::uint32_t slot(std::uint32_t number) const { return slots_[number - 1]; }

 private:
  // Lock (waiting up to `wait_ms`), read, merge what is unwritten, run
  // `change` on the ring, write what changed, unlock: false when the lock
  // was not had.
  template <typename Change>
  bool Update(int wait_ms, Change change);
  bool Lock(int wait_ms);
  void Unlock();
  bool ReadImage(dosfs::File& file);
  bool ReadRing(dosfs::File& file);
  void Store(std::uint32_t crc);
  bool Contains(std::uint32_t crc) const;
  bool WriteChanges();

  std::string path_{kDupeFileName};
  std::uint32_t position_ = 0;
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint32_t> unwritten_;  // recorded while the lock could not be had
  std::vector<std::uint32_t> changed_;    // slots changed since the file was read
  bool whole_file_ = false;               // the file is not in the full layout: write all of it
  dosfs::File file_;                      // open for updates once one was tried
  int lock_wait_ms_ = kDupeLockWaitMs;
  std::string lock_failure_;
  bool lock_failure_taken_ = false;
};

// The CRC-32 of a reply record's 320 bytes, as the database keeps it.
std::uint32_t ReplyRecordCrc(const UplRecord& record);

}  // namespace door
