#include "common/records/door_user.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "common/support/text_helpers.h"
#include "platform/bytes/byte_field.h"
#include "platform/fs/file_lock.h"

namespace records {

namespace {

using namespace user_field;

// How long an add waits for another node that holds the file: a holder
// that never lets go fails the add instead of hanging the door.
constexpr std::uint32_t kUserFileLockWaitMs = 30000;

// Holds an exclusive lock on a whole file while it lives, so that two nodes
// adding callers at once do not write over each other.
class WholeFileLock {
 public:
  explicit WholeFileLock(int fd)
      : fd_(fd), locked_(dosfs::LockWholeFile(fd, true, dosfs::LockWait{kUserFileLockWaitMs}) == 0) {}
  ~WholeFileLock() {
    // Unlocking a lock of our own open file cannot fail but for a closed
    // descriptor, which holds no lock either.
    if (locked_) (void)dosfs::UnlockWholeFile(fd_);
  }
  WholeFileLock(const WholeFileLock&) = delete;
  WholeFileLock& operator=(const WholeFileLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_;
};

// Copies the records `keep` accepts from one open file to the other; -1 on
// a read or write failure, so that no caller is dropped unseen.
std::int64_t CopyKeptRecords(dosfs::File& from, dosfs::File& to,
                             const std::function<bool(const DoorUser&)>& keep) {
  std::int64_t kept = 0;
  const std::int64_t count = CountDoorUsers(from);
  DoorUser user;
  for (std::int64_t n = 1; n <= count; ++n) {
    if (!ReadDoorUserRecord(from, n, user)) return -1;
    if (!keep(user)) continue;
    // The bytes as they were: a re-encode would cut a text that fills its
    // field.
    if (!to.Write(user.raw.data(), user.raw.size())) return -1;
    ++kept;
  }
  return to.Sync() ? kept : -1;
}

}  // namespace

void DecodeDoorUser(const std::uint8_t* image, DoorUser& out) {
  std::memcpy(out.raw.data(), image, kDoorUserSize);
  out.deletion_mark = image[kDeletionMark];
  out.login_name = bytes::GetText(image + kLoginName, kNameSize);
  out.alias = bytes::GetText(image + kAlias, kNameSize);
  out.password = bytes::GetText(image + kPassword, kPasswordSize);
  out.password_kind = image[kPasswordKind];
  out.options = bytes::GetU16(image + kOptions);
  for (std::size_t i = 0; i < kMacroCount; ++i) {
    out.auto_macros[i] = image[kAutoMacros + i];
    out.macros[i] = bytes::GetText(image + kMacros + i * kMacroSize, kMacroSize);
  }
  out.expert = image[kExpert];
  out.hotkeys = image[kHotkeys];
  out.extended_info = image[kExtendedInfo];
  out.graphics_off = image[kGraphicsOff];
  out.screen_charset = image[kScreenCharset];
  out.max_packet_bytes = bytes::GetS32(image + kMaxPacketBytes);
  out.last_session = bytes::GetS32(image + kLastSession);
  out.last_download = bytes::GetS32(image + kLastDownload);
  out.packet_day = bytes::GetS32(image + kPacketDay);
  out.extension_counter = bytes::GetS16(image + kExtensionCounter);
  out.packets_today = image[kPacketsToday];
  out.archiver_hotkey = static_cast<char>(image[kArchiverHotkey]);
  out.archiver_name = bytes::GetText(image + kArchiverName, kArchiverNameSize);
  out.protocol_hotkey = static_cast<char>(image[kProtocolHotkey]);
  out.protocol_name = bytes::GetText(image + kProtocolName, kProtocolNameSize);
  for (std::size_t i = 0; i < kKeywordCount; ++i) {
    out.keywords[i] = bytes::GetText(image + kKeywords + i * kKeywordSize, kKeywordSize);
    out.filters[i] = bytes::GetText(image + kFilters + i * kKeywordSize, kKeywordSize);
  }
  out.selections.clear();
  for (std::size_t i = 0; i < kAreaSelectionCount; ++i) {
    const std::uint8_t* entry = image + kSelections + i * kAreaSelectionSize;
    const std::uint32_t crc = bytes::GetU32(entry + 1);
    if (crc == kSelectionEndMark) break;
    out.selections.push_back({entry[0], crc});
  }
}

void EncodeDoorUser(const DoorUser& in, std::uint8_t* image) {
  std::memcpy(image, in.raw.data(), kDoorUserSize);
  image[kDeletionMark] = in.deletion_mark;
  bytes::PutText(image + kLoginName, kNameSize, in.login_name);
  bytes::PutText(image + kAlias, kNameSize, in.alias);
  bytes::PutText(image + kPassword, kPasswordSize, in.password);
  image[kPasswordKind] = in.password_kind;
  bytes::PutU16(image + kOptions, in.options);
  for (std::size_t i = 0; i < kMacroCount; ++i) {
    image[kAutoMacros + i] = in.auto_macros[i];
    bytes::PutText(image + kMacros + i * kMacroSize, kMacroSize, in.macros[i]);
  }
  image[kExpert] = in.expert;
  image[kHotkeys] = in.hotkeys;
  image[kExtendedInfo] = in.extended_info;
  image[kGraphicsOff] = in.graphics_off;
  image[kScreenCharset] = in.screen_charset;
  bytes::PutS32(image + kMaxPacketBytes, in.max_packet_bytes);
  bytes::PutS32(image + kLastSession, in.last_session);
  bytes::PutS32(image + kLastDownload, in.last_download);
  bytes::PutS32(image + kPacketDay, in.packet_day);
  bytes::PutS16(image + kExtensionCounter, in.extension_counter);
  image[kPacketsToday] = in.packets_today;
  image[kArchiverHotkey] = static_cast<std::uint8_t>(in.archiver_hotkey);
  bytes::PutText(image + kArchiverName, kArchiverNameSize, in.archiver_name);
  image[kProtocolHotkey] = static_cast<std::uint8_t>(in.protocol_hotkey);
  bytes::PutText(image + kProtocolName, kProtocolNameSize, in.protocol_name);
  for (std::size_t i = 0; i < kKeywordCount; ++i) {
    bytes::PutText(image + kKeywords + i * kKeywordSize, kKeywordSize, in.keywords[i]);
    bytes::PutText(image + kFilters + i * kKeywordSize, kKeywordSize, in.filters[i]);
  }
  const std::size_t count = std::min(in.selections.size(), kAreaSelectionCount);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* entry = image + kSelections + i * kAreaSelectionSize;
    entry[0] = in.selections[i].flags;
    bytes::PutU32(entry + 1, in.selections[i].tag_crc);
  }
  if (count < kAreaSelectionCount) {
    std::uint8_t* entry = image + kSelections + count * kAreaSelectionSize;
    entry[0] = 0;
    bytes::PutU32(entry + 1, kSelectionEndMark);
  }
}

DoorUser BlankDoorUser() {
  DoorUser user;
  for (std::size_t i = 0; i < kAreaSelectionCount; ++i) {
    bytes::PutU32(user.raw.data() + kSelections + i * kAreaSelectionSize + 1, kSelectionEndMark);
  }
  return user;
}

void NormalizePasswordKind(DoorUser& user) {
  if (user.password_kind > 3) user.password_kind = 0;
}

dosfs::File OpenDoorUserFile(std::string_view dos_path) {
  return dosfs::File::Open(dos_path, dosfs::kReadWrite);
}

bool ReadDoorUserAt(dosfs::File& file, std::int64_t offset, DoorUser& user) {
  // A short last record is still a caller's record: its missing bytes read
  // as those of a new record (zeros and an empty area list, not 512 areas of
  // CRC 0), and its next rewrite makes it whole again.
  if (offset < 0 || offset >= file.Size() || file.Seek(offset, SEEK_SET) != offset) return false;
  std::array<std::uint8_t, kDoorUserSize> image = BlankDoorUser().raw;
  if (file.Read(image.data(), image.size()) <= 0) return false;
  DecodeDoorUser(image.data(), user);
  return true;
}

bool ReadDoorUserRecord(dosfs::File& file, std::int64_t record_number, DoorUser& user) {
  return record_number >= 1 && ReadDoorUserAt(file, DoorUserOffset(record_number), user);
}

bool WriteDoorUserAt(dosfs::File& file, std::int64_t offset, const DoorUser& user) {
  if (offset < 0 || file.Seek(offset, SEEK_SET) != offset) return false;
  std::array<std::uint8_t, kDoorUserSize> image{};
  EncodeDoorUser(user, image.data());
  return file.Write(image.data(), image.size());
}

std::int64_t CountDoorUsers(const dosfs::File& file) {
  const std::int64_t size = file.Size();
  const auto record = static_cast<std::int64_t>(kDoorUserSize);
  return size <= 0 ? 0 : (size + record - 1) / record;
}

std::int64_t FindDoorUserByName(dosfs::File& file, std::string_view name, DoorUser& user) {
  const std::int64_t count = CountDoorUsers(file);
  for (std::int64_t n = 1; n <= count; ++n) {
    const std::int64_t offset = DoorUserOffset(n);
    if (!ReadDoorUserAt(file, offset, user)) return -1;
    if (support::EqualsNoCase(user.login_name, name)) return offset;
  }
  return -1;
}

bool CreateDoorUserFile(std::string_view dos_path, const DoorUser& user) {
  std::array<std::uint8_t, kDoorUserSize> image{};
  EncodeDoorUser(user, image.data());
  return dosfs::WriteWholeFile(dos_path, image.data(), image.size(), kUserFilePermissions);
}

std::int64_t AppendDoorUser(std::string_view dos_path, const DoorUser& user) {
  dosfs::File file =
      dosfs::File::Open(dos_path, dosfs::kReadWrite | dosfs::kCreate, kUserFilePermissions);
  if (!file.IsOpen()) return -1;
  WholeFileLock lock(file.Descriptor());
  if (!lock.locked()) return -1;
  const std::int64_t size = file.Size();
  if (size < 0) return -1;
  const auto record = static_cast<std::int64_t>(kDoorUserSize);
  const std::int64_t offset = (size + record - 1) / record * record;
  if (offset > size) {
    // The short record gets the bytes a read fills in for it, so that it
    // reads the same before and after.
    const DoorUser blank = BlankDoorUser();
    const auto have = static_cast<std::size_t>(size % record);
    if (file.Seek(size, SEEK_SET) != size || !file.Write(blank.raw.data() + have, kDoorUserSize - have)) return -1;
  }
  if (!WriteDoorUserAt(file, offset, user)) return -1;
  return file.Sync() ? offset : -1;
}

std::int64_t RebuildDoorUserFile(const std::function<bool(const DoorUser&)>& keep) {
  // The rename replaces the previous USERFILE.OLD in one step, so a missing
  // QVMAIL.USR leaves the previous copy alone.
  if (!dosfs::RenameFile(kUserFileName, kOldUserFileName)) return -1;
  std::int64_t kept = -1;
  {
    dosfs::File old_file = dosfs::File::Open(kOldUserFileName, dosfs::kRead);
    dosfs::File new_file = dosfs::File::Open(
        kUserFileName, dosfs::kWrite | dosfs::kCreate | dosfs::kTruncate, kUserFilePermissions);
    if (old_file.IsOpen() && new_file.IsOpen()) {
      // The sysop's choice of who may read the passwords stays as it was.
      struct stat old_status {};
      if (::fstat(old_file.Descriptor(), &old_status) == 0) {
        ::fchmod(new_file.Descriptor(), old_status.st_mode & 07777);
      }
      kept = CopyKeptRecords(old_file, new_file, keep);
    }
  }
  // A half-written file must not stand in for the callers it lost.
  // When even that fails the old file stays under its old name; the result
  // reports the failed rewrite all the same.
  if (kept < 0) static_cast<void>(dosfs::RenameFile(kOldUserFileName, kUserFileName));
  return kept;
}

}  // namespace records
