#include "door/reply/dupe_database.h"


#include "common/support/crc32.h"
#include "platform/bytes/byte_field.h"
#include "platform/fs/dos_fs.h"

namespace door {

namespace {

constexpr std::size_t SlotOffset(std::uint32_t number) { return dupe_field::kSlots + 4 * (number - 1); }

}  // namespace

std::uint32_t ReplyRecordCrc(const UplRecord& record) {
  return support::Crc32Buffer(record.image.data(), static_cast<std::int64_t>(record.image.size()));
}

void DupeDatabase::LoadDupeDatabase(std::string_view path) {
  path_ = std::string(path);
  std::array<std::uint8_t, kDupeFileSize> image;
  image.fill(0xFF);
  bytes::PutU32(image.data() + dupe_field::kPosition, 0);
  dosfs::File file = dosfs::File::Open(path_, dosfs::kRead);
  if (file.IsOpen()) file.Read(image.data(), image.size());
  position_ = bytes::GetU32(image.data() + dupe_field::kPosition);
  // A position past the ring would send the next write outside it.
  if (position_ > kDupeSlotCount) position_ = 0;
  for (std::uint32_t n = 1; n <= kDupeSlotCount; ++n) slots_[n - 1] = bytes::GetU32(image.data() + SlotOffset(n));
}

bool DupeDatabase::IsDuplicateReply(const UplRecord& record) const {
  const std::uint32_t crc = ReplyRecordCrc(record);
  for (const std::uint32_t stored : slots_) {
    if (stored == kDupeEmptySlot) return false;
    if (stored == crc) return true;
  }
  return false;
}

void DupeDatabase::AddDupeCrc(const UplRecord& record) {
  position_ = position_ >= kDupeSlotCount ? 1 : position_ + 1;
  slots_[position_ - 1] = ReplyRecordCrc(record);
}

void DupeDatabase::SaveDupeDatabase() const {
  std::array<std::uint8_t, kDupeFileSize> image{};
  bytes::PutU32(image.data() + dupe_field::kPosition, position_);
  for (std::uint32_t n = 1; n <= kDupeSlotCount; ++n) bytes::PutU32(image.data() + SlotOffset(n), slots_[n - 1]);
  dosfs::File file = dosfs::File::Open(path_, dosfs::kWrite | dosfs::kCreate | dosfs::kTruncate);
  if (file.IsOpen()) file.Write(image.data(), image.size());
}

}  // namespace door
