#include "door/reply/dupe_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "common/support/crc32.h"
#include "platform/bytes/byte_field.h"

namespace door {

namespace {

constexpr std::size_t SlotOffset(std::uint32_t number) { return dupe_field::kSlots + 4 * (number - 1); }

// An open-file-description lock: two nodes exclude each other, and closing
// another descriptor of the file elsewhere in the door keeps it.
bool LockWholeFile(int fd, int wait_ms) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(wait_ms)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

std::uint32_t ReplyRecordCrc(const UplRecord& record) {
  return support::Crc32Buffer(record.image.data(), static_cast<std::int64_t>(record.image.size()));
}

void DupeDatabase::ReadImage(dosfs::File& file) {
  std::array<std::uint8_t, kDupeFileSize> image;
  image.fill(0xFF);
  bytes::PutU32(image.data() + dupe_field::kPosition, 0);
  // What a short or failed read leaves unread keeps the empty ring's bytes.
  if (file.IsOpen()) static_cast<void>(file.ReadAt(image.data(), image.size(), 0));
  position_ = bytes::GetU32(image.data() + dupe_field::kPosition);
  // A position past the ring would send the next write outside it.
  if (position_ > kDupeSlotCount) position_ = 0;
  for (std::uint32_t n = 1; n <= kDupeSlotCount; ++n) slots_[n - 1] = bytes::GetU32(image.data() + SlotOffset(n));
}

void DupeDatabase::LoadDupeDatabase(std::string_view path) {
  EndUpdate();
  path_ = std::string(path);
  unwritten_.clear();
  dosfs::File file = dosfs::File::Open(path_, dosfs::kRead);
  ReadImage(file);
}

bool DupeDatabase::Contains(std::uint32_t crc) const {
  for (const std::uint32_t stored : slots_) {
    if (stored == kDupeEmptySlot) return false;
    if (stored == crc) return true;
  }
  return false;
}

bool DupeDatabase::IsDuplicateReply(const UplRecord& record) const { return Contains(ReplyRecordCrc(record)); }

void DupeDatabase::Store(std::uint32_t crc) {
  position_ = position_ >= kDupeSlotCount ? 1 : position_ + 1;
  slots_[position_ - 1] = crc;
}

bool DupeDatabase::WriteImage() {
  std::array<std::uint8_t, kDupeFileSize> image{};
  bytes::PutU32(image.data() + dupe_field::kPosition, position_);
  for (std::uint32_t n = 1; n <= kDupeSlotCount; ++n) bytes::PutU32(image.data() + SlotOffset(n), slots_[n - 1]);
  // One write of the whole record in place: a node killed around it leaves
  // the old record or the new one.
  if (!locked_.WriteAt(image.data(), image.size(), 0)) return false;
  // Bytes past the record are never read; cutting them only tidies.
  if (locked_.Size() > static_cast<std::int64_t>(kDupeFileSize)) static_cast<void>(locked_.Truncate(kDupeFileSize));
  unwritten_.clear();
  return true;
}

void DupeDatabase::AddDupeCrc(const UplRecord& record) {
  const std::uint32_t crc = ReplyRecordCrc(record);
  Store(crc);
  unwritten_.push_back(crc);
  if (locked_.IsOpen()) WriteImage();
}

bool DupeDatabase::BeginUpdate() {
  if (locked_.IsOpen()) return true;
  dosfs::File file = dosfs::File::Open(path_, dosfs::kReadWrite | dosfs::kCreate | dosfs::kNoFollow);
  if (!file.IsOpen() || !LockWholeFile(file.Descriptor(), kDupeLockWaitMs)) return false;
  const std::vector<std::uint32_t> mine = std::move(unwritten_);
  unwritten_.clear();
  ReadImage(file);
  locked_ = std::move(file);
  bool merged = false;
  for (const std::uint32_t crc : mine) {
    if (Contains(crc)) continue;
    Store(crc);
    merged = true;
  }
  if (merged || locked_.Size() != static_cast<std::int64_t>(kDupeFileSize)) WriteImage();
  return true;
}

void DupeDatabase::EndUpdate() {
  // Closing the only descriptor of the lock releases it.
  locked_.Close();
}

void DupeDatabase::SaveDupeDatabase() {
  if (locked_.IsOpen()) {
    WriteImage();
    return;
  }
  if (BeginUpdate()) {
    WriteImage();
    EndUpdate();
  }
}

}  // namespace door
