/*
 * Loads a user record by number, by name or as the single last-caller record, and later writes its
 * counters back. Records vary in length between files, so each load first takes the stride from
 * the first record's length byte and uses it for every offset. The raw bytes are kept beside the
 * decoded fields, together with path, offset and length, and SaveBbsUser relies on these to put
 * the record back where it came from.
 */
#include "common/maximus/bbs_user.h"

#include <algorithm>

#include "common/maximus/record_io.h"
#include "common/support/text_helpers.h"
#include "platform/bytes/byte_field.h"
#include "platform/fs/dos_fs.h"

namespace maximus {

namespace {

// A record must at least reach past its own length byte; 180 bytes is the
// shortest record the BBS ever wrote.
constexpr std::size_t kMinimumStride = kBbsUserDefaultStride;
// The length byte lies at offset 161, so 162 bytes are enough to learn the stride.
constexpr std::size_t kStrideProbe = usr::kRecordLength + 1;

// Reads the record at `offset` into `out`: as many bytes as the stride holds,
// at most kBbsUserSize; the rest of the image is cleared.
UserStatus ReadRecordAt(dosfs::File& file, std::int64_t offset, std::size_t stride,
                        BbsUserRecord& out) {
  // A stride of 180 reads 180 bytes and one of 500 reads 460. Clearing the image first matters for
  // short records: DecodeBbsUser looks as far as the privilege word at 404, and fields beyond the
  // bytes read must come out as 0 instead of leftovers.
  const std::size_t wanted = std::min(stride, kBbsUserSize);
  out.image.fill(0);
  if (!ReadExactAt(file, offset, out.image.data(), wanted)) return UserStatus::kReadFailed;
  out.offset = offset;
  out.length = wanted;
  out.user = DecodeBbsUser(out.image.data());
  return UserStatus::kOk;
}

// The stride of a user file, from its first record; 0 when the file is too
// short to tell or names a stride no record fits in.
std::size_t UserFileStride(dosfs::File& file) {
  std::uint8_t probe[kStrideProbe];
  if (!ReadExactAt(file, 0, probe, sizeof probe)) return 0;
  const std::size_t stride = BbsUserStride(bytes::GetU8(probe + usr::kRecordLength));
  // A length byte of 5 would mean 100 bytes, less than the probe itself, and is refused. The 0
  // returned here also keeps OpenUserFile from dividing by zero.
  return stride < kMinimumStride ? 0 : stride;
}

// Opens a user file and finds its stride and record count.
UserStatus OpenUserFile(std::string_view dos_path, dosfs::File& file, std::size_t& stride,
                        std::int64_t& count) {
  file = dosfs::File::Open(dos_path, dosfs::kRead);
  if (!file.IsOpen()) return UserStatus::kOpenFailed;
  stride = UserFileStride(file);
  const std::int64_t size = file.Size();
  if (stride == 0 || size < 0) return UserStatus::kReadFailed;
  // The division drops an incomplete record at the end: 1000 bytes at a stride of 460 count as 2
  // users.
  count = size / static_cast<std::int64_t>(stride);
  return UserStatus::kOk;
}

// Resets the whole result before a load, so a failed open leaves no offset, length or image of an
// earlier record behind; the path is set even then.
void StartRecord(std::string_view dos_path, long number, BbsUserRecord& out) {
  out = BbsUserRecord{};
  out.path = std::string(dos_path);
  out.number = number;
}

}  // namespace

// A byte of 23 gives 23 * 20 = 460 bytes; 0 gives 180, and the largest possible stride is 255 * 20
// = 5100.
std::size_t BbsUserStride(std::uint8_t record_length) {
  return record_length == 0 ? kBbsUserDefaultStride
                            : static_cast<std::size_t>(record_length) * kBbsUserStrideUnit;
}

BbsUser DecodeBbsUser(const std::uint8_t* p) {
  BbsUser u;
  u.name = bytes::GetText(p + usr::kName, usr::kNameSize);
  u.city = bytes::GetText(p + usr::kCity, usr::kCitySize);
  u.alias = bytes::GetText(p + usr::kAlias, usr::kAliasSize).substr(0, kBbsUserAliasMax);
  u.lastread_slot = bytes::GetU16(p + usr::kLastreadSlot);
  u.time_limit = bytes::GetU16(p + usr::kTimeLimit);
  u.video_mode = bytes::GetU8(p + usr::kVideoMode);
  u.record_length = bytes::GetU8(p + usr::kRecordLength);
  u.connect_rate = bytes::GetU16(p + usr::kConnectRate);
  u.screen_length = bytes::GetU8(p + usr::kScreenLength);
  u.credit = bytes::GetU16(p + usr::kCredit);
  u.debit = bytes::GetU16(p + usr::kDebit);
  u.keys = bytes::GetU32(p + usr::kKeys);
  u.kb_uploaded = bytes::GetU32(p + usr::kKbUploaded);
  u.kb_downloaded = bytes::GetU32(p + usr::kKbDownloaded);
  u.kb_downloaded_today = bytes::GetU32(p + usr::kKbDownloadedToday);
  u.privilege = bytes::GetU16(p + usr::kPrivilege);
  return u;
}

// Offsets here may lie beyond a short record's length. In a 180-byte record credit and debit fill
// bytes 176 to 179 and reach the file, while the kilobyte counts, from 202 on, change only the
// image.
void EncodeBbsUserCounters(const BbsUser& u, std::uint8_t* p) {
  bytes::PutU16(p + usr::kCredit, u.credit);
  bytes::PutU16(p + usr::kDebit, u.debit);
  bytes::PutU32(p + usr::kKbUploaded, u.kb_uploaded);
  bytes::PutU32(p + usr::kKbDownloaded, u.kb_downloaded);
  bytes::PutU32(p + usr::kKbDownloadedToday, u.kb_downloaded_today);
}

UserStatus LoadLastCaller(std::string_view dos_path, BbsUserRecord& out) {
  StartRecord(dos_path, -1, out);
  dosfs::File file = dosfs::File::Open(dos_path, dosfs::kRead);
  if (!file.IsOpen()) return UserStatus::kOpenFailed;
  const std::size_t stride = UserFileStride(file);
  if (stride == 0) return UserStatus::kReadFailed;
  return ReadRecordAt(file, 0, stride, out);
}

UserStatus LoadBbsUserByNumber(std::string_view dos_path, long number, BbsUserRecord& out) {
  StartRecord(dos_path, number, out);
  dosfs::File file;
  std::size_t stride = 0;
  std::int64_t count = 0;
  if (UserStatus s = OpenUserFile(dos_path, file, stride, count); s != UserStatus::kOk) return s;
  // The number is checked against the count before it is multiplied, so the offset computed below
  // stays inside the file.
  if (number < 0 || number >= count) return UserStatus::kNoSuchUser;
  return ReadRecordAt(file, static_cast<std::int64_t>(stride) * number, stride, out);
}

UserStatus LoadBbsUserByName(std::string_view dos_path, std::string_view name,
                             BbsUserRecord& out) {
  StartRecord(dos_path, -1, out);
  dosfs::File file;
  std::size_t stride = 0;
  std::int64_t count = 0;
  if (UserStatus s = OpenUserFile(dos_path, file, stride, count); s != UserStatus::kOk) return s;
  for (std::int64_t n = 0; n < count; ++n) {
    // The caller's record doubles as the scan buffer: every step overwrites it, and on a match it
    // already holds the right image and offset, with only the number left to fill in.
    UserStatus s = ReadRecordAt(file, static_cast<std::int64_t>(stride) * n, stride, out);
    if (s != UserStatus::kOk) return s;
    if (support::EqualsNoCase(out.user.name, name)) {
      out.number = static_cast<long>(n);
      return UserStatus::kOk;
    }
  }
  // Clears the last record scanned, which did not match, so that its data cannot be taken for the
  // user sought.
  StartRecord(dos_path, -1, out);
  return UserStatus::kNotFound;
}

// Needs a record filled by a successful load. Only the counters are encoded, so a change to
// another member of `user`, such as the name, does not reach the file.
bool SaveBbsUser(BbsUserRecord& record) {
  dosfs::File file = dosfs::File::Open(record.path, dosfs::kReadWrite);
  if (!file.IsOpen()) return false;
  EncodeBbsUserCounters(record.user, record.image.data());
  return WriteAt(file, record.offset, record.image.data(), record.length);
}

}  // namespace maximus
