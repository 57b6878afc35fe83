#include "door/reply/dupe_database.h"


#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "common/support/crc32.h"
#include "platform/bytes/byte_field.h"
#include "platform/fs/file_lock.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

// A file larger than this many slots is damaged: only its start is read.
constexpr std::uint32_t kSlotsReadMax = 4 * kDupeSlotCount;
// The longest pause between two tries of a wait paced by a test's clock.
constexpr std::uint32_t kLongestLockPauseMs = 16;

constexpr std::size_t SlotOffset(std::uint32_t number) { return dupe_field::kSlots + 4 * (number - 1); }

// The lock guards one reply's check and entry. On the real clock the wait
// is a short poll, then the kernel's, which hands the lock over the moment
// it is free; a test that replaced the clock paces it with that clock's
// sleeps, so it need not wait. Empty when locked, else why not.
std::string LockWholeFile(int fd, int wait_ms) {
  dosfs::LockWait wait{static_cast<std::uint32_t>(std::max(wait_ms, 0)), kLongestLockPauseMs};
  if (&os2::ActiveClock() != &os2::SystemClock()) {
    wait.pause = [](std::uint32_t ms) { os2::DosSleep(ms); };
    wait.now_ms = [] { return os2::TickMs(); };
  }
  const int error = dosfs::LockWholeFile(fd, true, wait);
  if (error == 0) return {};
  if (error == EAGAIN) return "locked by another program for more than " + std::to_string(wait_ms / 1000) + " s";
  return std::strerror(error);
}

}  // namespace

std::uint32_t ReplyRecordCrc(const UplRecord& record) {
  return support::Crc32Buffer(record.image.data(), static_cast<std::int64_t>(record.image.size()));
}

DupeDatabase::DupeDatabase() : slots_(kDupeSlotCount, kDupeEmptySlot) {}

// The usual file, read straight into the ring: this runs under the lock
// for every reply, so it makes one pass over the slots.
bool DupeDatabase::ReadRing(dosfs::File& file) {
  std::uint8_t head[4];
  const std::size_t ring_bytes = 4 * static_cast<std::size_t>(kDupeSlotCount);
  if (file.ReadAt(head, sizeof head, dupe_field::kPosition) != static_cast<std::int64_t>(sizeof head)) return false;
  const std::int64_t got = file.ReadAt(slots_.data(), ring_bytes, dupe_field::kSlots);
  if (got < 0) return false;
  // What a shorter read left out holds nothing.
  std::fill(slots_.begin() + got / 4, slots_.end(), kDupeEmptySlot);
  if constexpr (std::endian::native != std::endian::little) {
    for (std::uint32_t& slot : slots_) slot = bytes::GetU32(reinterpret_cast<const std::uint8_t*>(&slot));
  }
  const std::uint32_t position = bytes::GetU32(head);
  // A position past the ring would send the next write outside it.
  position_ = position > kDupeSlotCount ? 0 : position;
  return true;
}

bool DupeDatabase::ReadImage(dosfs::File& file) {
  position_ = 0;
  changed_.clear();
  const std::int64_t size = file.IsOpen() ? file.Size() : 0;
  whole_file_ = size != static_cast<std::int64_t>(kDupeFileSize);
  if (!whole_file_) return ReadRing(file);
  std::fill(slots_.begin(), slots_.end(), kDupeEmptySlot);
  if (size <= 0) return true;
  const std::uint32_t count =
      size <= static_cast<std::int64_t>(kSmallDupeFileSize)
          ? kSmallDupeSlotCount
          : static_cast<std::uint32_t>(std::min<std::int64_t>((size - 4) / 4, kSlotsReadMax));
  std::vector<std::uint8_t> image(4 + 4 * static_cast<std::size_t>(count), 0xFF);
  bytes::PutU32(image.data() + dupe_field::kPosition, 0);
  if (file.ReadAt(image.data(), image.size(), 0) < 0) return false;
  std::uint32_t position = bytes::GetU32(image.data() + dupe_field::kPosition);
  if (position > count) position = 0;
  // Another ring size: its entries, oldest first, become the oldest of
  // this ring (the newest ones when it held more).
  std::vector<std::uint32_t> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t crc = bytes::GetU32(image.data() + SlotOffset((position + i) % count + 1));
    if (crc != kDupeEmptySlot) entries.push_back(crc);
  }
  const std::size_t skip = entries.size() > kDupeSlotCount ? entries.size() - kDupeSlotCount : 0;
  std::copy(entries.begin() + static_cast<std::ptrdiff_t>(skip), entries.end(), slots_.begin());
  position_ = static_cast<std::uint32_t>(entries.size() - skip);
  return true;
}

void DupeDatabase::LoadDupeDatabase(std::string_view path) {
  file_.Close();
  path_ = std::string(path);
  unwritten_.clear();
  lock_failure_.clear();
  lock_failure_taken_ = false;
  dosfs::File file = dosfs::File::Open(path_, dosfs::kRead);
  ReadImage(file);
}

bool DupeDatabase::Contains(std::uint32_t crc) const {
  return std::find(slots_.begin(), slots_.end(), crc) != slots_.end();
}

bool DupeDatabase::IsDuplicateReply(const UplRecord& record) const { return Contains(ReplyRecordCrc(record)); }

void DupeDatabase::Store(std::uint32_t crc) {
  position_ = position_ >= kDupeSlotCount ? 1 : position_ + 1;
  slots_[position_ - 1] = crc;
  changed_.push_back(position_);
}

void DupeDatabase::AddDupeCrc(const UplRecord& record) {
  const std::uint32_t crc = ReplyRecordCrc(record);
  Store(crc);
  unwritten_.push_back(crc);
}

bool DupeDatabase::WriteChanges() {
  if (whole_file_) {
    std::vector<std::uint8_t> image(kDupeFileSize);
    bytes::PutU32(image.data() + dupe_field::kPosition, position_);
    for (std::uint32_t n = 1; n <= kDupeSlotCount; ++n) bytes::PutU32(image.data() + SlotOffset(n), slots_[n - 1]);
    if (!file_.WriteAt(image.data(), image.size(), 0)) return false;
    if (file_.Size() > static_cast<std::int64_t>(kDupeFileSize) && !file_.Truncate(kDupeFileSize)) return false;
    whole_file_ = false;
  } else {
    // The slots before the position: a node killed between the two leaves
    // the entry unwritten, never a position that points at a stale slot.
    for (const std::uint32_t n : changed_) {
      std::uint8_t value[4];
      bytes::PutU32(value, slots_[n - 1]);
      if (!file_.WriteAt(value, sizeof value, static_cast<std::int64_t>(SlotOffset(n)))) return false;
    }
    std::uint8_t value[4];
    bytes::PutU32(value, position_);
    if (!file_.WriteAt(value, sizeof value, dupe_field::kPosition)) return false;
  }
  changed_.clear();
  return true;
}

bool DupeDatabase::Lock(int wait_ms) {
  if (!file_.IsOpen()) file_ = dosfs::File::Open(path_, dosfs::kReadWrite | dosfs::kCreate | dosfs::kNoFollow);
  if (!file_.IsOpen()) {
    lock_failure_ = std::string("cannot open it: ") + std::strerror(errno);
    return false;
  }
  lock_failure_ = LockWholeFile(file_.Descriptor(), wait_ms);
  if (lock_failure_.empty()) lock_failure_taken_ = false;
  return lock_failure_.empty();
}

std::string DupeDatabase::TakeLockFailure() {
  if (lock_failure_.empty() || lock_failure_taken_) return {};
  lock_failure_taken_ = true;
  return lock_failure_;
}

void DupeDatabase::Unlock() {
  // Unlocking our own lock cannot fail but for a closed descriptor, which
  // holds no lock either.
  (void)dosfs::UnlockWholeFile(file_.Descriptor());
}

template <typename Change>
bool DupeDatabase::Update(int wait_ms, Change change) {
  if (!Lock(wait_ms)) return false;
  if (ReadImage(file_)) {
    for (const std::uint32_t crc : unwritten_) {
      if (!Contains(crc)) Store(crc);
    }
    change();
    if ((!changed_.empty() || whole_file_) && WriteChanges()) unwritten_.clear();
  }
  Unlock();
  return true;
}

DupeCheck DupeDatabase::CheckAndRecord(const UplRecord& record) {
  const std::uint32_t crc = ReplyRecordCrc(record);
  bool duplicate = false;
  const auto check = [&] {
    duplicate = Contains(crc);
    if (duplicate) return;
    Store(crc);
    unwritten_.push_back(crc);
  };
  // After a failed wait the next tries do not wait again: one busy lock
  // must not hold up every reply of the packet.
  if (!Update(lock_failure_.empty() ? lock_wait_ms_ : 0, check)) check();
  return duplicate ? DupeCheck::kDuplicate : DupeCheck::kNew;
}

void DupeDatabase::Forget(const UplRecord& record) {
  const std::uint32_t crc = ReplyRecordCrc(record);
  const auto erase = [&] {
    std::erase(unwritten_, crc);
    for (std::uint32_t back = 0; back < kDupeSlotCount; ++back) {
      const std::uint32_t n = (position_ + kDupeSlotCount - 1 - back) % kDupeSlotCount + 1;
      if (slots_[n - 1] != crc) continue;
      slots_[n - 1] = kDupeEmptySlot;
      changed_.push_back(n);
      return;
    }
  };
  if (!Update(lock_failure_.empty() ? lock_wait_ms_ : 0, erase)) erase();
}

bool DupeDatabase::SaveDupeDatabase() {
  if (unwritten_.empty()) return true;
  // The last chance to keep what was tossed: the full wait.
  return Update(lock_wait_ms_, [] {}) && unwritten_.empty();
}

}  // namespace door
