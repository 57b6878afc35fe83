/*
 * Keeps a flat data file of fixed-size records and an index from upper-cased tag to byte offset in
 * step. An open must succeed on both files before the object counts as open. Lookup goes through
 * the index to ReadAt, while Append and ToggleDeleted change the index first and treat its answer
 * as permission to go on. Rewrite touches the data file alone, so after ToggleDeleted it is the
 * call that makes the new mark lasting.
 */
#include "common/overrides/override_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "common/support/file_helpers.h"
#include "common/support/text_helpers.h"

namespace overrides {

using records::AreaOverride;
using records::kAreaOverrideSize;
namespace field = records::override_field;

std::string OverridePath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  support::AddBackslash(path);
  path.append(name);
  return path;
}

// Leaves one byte of the field for a NUL: a field of 10 keeps at most 9 characters. The size must
// be at least 1, or the subtraction wraps and nothing is cut.
static std::string Cut(std::string_view text, std::size_t field_size) {
  return std::string(text.substr(0, std::min(text.size(), field_size - 1)));
}

AreaOverride BlankOverride(const OverrideArea& area, std::string_view default_origin) {
  AreaOverride o;
  o.flags = 0;
  o.area_number = support::UpperCased(area.name.substr(0, std::min<std::size_t>(area.name.size(), 9)));
  // Upper case here matches the key that Append derives from the tag, so the stored tag and its
  // index entry agree.
  o.tag = Cut(support::UpperCased(area.tag), field::kTagSize);
  o.description = Cut(area.description, 61);
  // An area's origin may be longer than the override's field.
  o.origin = Cut(area.origin.empty() ? default_origin : std::string_view(area.origin), field::kOriginSize);
  o.read_acs = Cut(area.read_acs, field::kAcsSize);
  o.write_acs.clear();
  return o;
}

bool OverrideFile::OpenForReading(std::string_view dir) {
  Close();
  index_ = indexlib::OpenIndexReadOnly(OverridePath(dir, kOverrideIndexName), nullptr);
  if (!index_) return false;
  data_ = dosfs::File::Open(OverridePath(dir, kOverrideDataName), dosfs::kRead);
  if (!data_.IsOpen()) {
    // Releases the index opened above, so a failed open never leaves half a pair.
    Close();
    return false;
  }
  return true;
}

bool OverrideFile::OpenForEditing(std::string_view dir, bool* created) {
  Close();
  const std::string index_path = OverridePath(dir, kOverrideIndexName);
  index_ = indexlib::OpenIndex(index_path, nullptr);
  if (!index_) index_ = indexlib::CreateIndex(index_path, nullptr, 512);
  if (!index_) return false;
  const std::string data_path = OverridePath(dir, kOverrideDataName);
  bool is_new = false;
  data_ = dosfs::File::Open(data_path, dosfs::kReadWrite);
  if (!data_.IsOpen()) {
    data_ = dosfs::File::Open(data_path, dosfs::kReadWrite | dosfs::kCreate | dosfs::kTruncate);
    is_new = true;
  }
  // Set before the data file is checked, and not at all when the index fails, so the value means
  // something only if the function returns true.
  if (created) *created = is_new;
  if (!data_.IsOpen()) {
    Close();
    return false;
  }
  return true;
}

void OverrideFile::Close() {
  // The files close whatever the index's last write gave; the editor's pack
  // rebuilds the index from the records.
  if (index_) static_cast<void>(indexlib::CloseIndex(index_));
  // The destructor and both opens call Close again; the null keeps the same handle from being
  // closed twice.
  index_ = nullptr;
  data_.Close();
}

bool OverrideFile::ReadAt(std::int32_t offset, AreaOverride& out) {
  std::uint8_t image[kAreaOverrideSize];
  if (offset < 0 || data_.Seek(offset, SEEK_SET) != offset ||
      data_.Read(image, sizeof image) != static_cast<std::int64_t>(sizeof image))
    return false;
  // Decoding waits for a complete read, so a failed one leaves `out` as it was.
  records::DecodeAreaOverride(image, out);
  return true;
}

bool OverrideFile::Lookup(std::string_view tag, AreaOverride& out, std::int32_t* offset) {
  if (!IsOpen()) return false;
  const std::string key = support::UpperCased(tag);
  std::int32_t at = -1;
  if (indexlib::FindIndexKey(index_, key.data(), static_cast<std::int16_t>(key.size()), &at) !=
      indexlib::kFindExact)
    return false;
  if (!ReadAt(at, out)) return false;
  // Written only once the record has been read; on failure the caller's offset keeps its old
  // value.
  if (offset) *offset = at;
  return true;
}

std::int32_t OverrideFile::Append(const AreaOverride& record) {
  if (!IsOpen()) return -1;
  const std::int64_t end = data_.Seek(0, SEEK_END);
  // Index values are signed 32-bit, so the whole record must end within that range: with 1024-byte
  // records the highest accepted start is 2147482623.
  if (end < 0 || end > INT32_MAX - static_cast<std::int64_t>(kAreaOverrideSize)) return -1;
  const auto offset = static_cast<std::int32_t>(end);
  const std::string key = support::UpperCased(record.tag);
  // The key first: a tag that is indexed already must not leave a stray
  // record behind.
  if (indexlib::InsertIndexKey(index_, key.data(), static_cast<std::int16_t>(key.size()), offset, 0) != 1)
    return -1;
  std::uint8_t image[kAreaOverrideSize];
  records::EncodeAreaOverride(record, image);
  // Relies on the file position still being at the end from the seek above; nothing in between may
  // move data_.
  if (!data_.Write(image, sizeof image)) {
    // Undone as far as it goes: the append fails either way, and the pack
    // drops a key whose record is missing.
    static_cast<void>(indexlib::DeleteIndexKey(index_, key.data(), static_cast<std::int16_t>(key.size()), offset));
    static_cast<void>(data_.Truncate(end));
    return -1;
  }
  return offset;
}

// The index is not updated here, so a caller that changes the tag would leave the old key pointing
// at this record.
bool OverrideFile::Rewrite(std::int32_t offset, const AreaOverride& record) {
  if (!IsOpen() || offset < 0) return false;
  std::uint8_t image[kAreaOverrideSize];
  records::EncodeAreaOverride(record, image);
  return data_.Seek(offset, SEEK_SET) == offset && data_.Write(image, sizeof image);
}

bool OverrideFile::ToggleDeleted(std::int32_t offset, AreaOverride& record) {
  if (!IsOpen()) return false;
  const std::string key = support::UpperCased(record.tag);
  const auto len = static_cast<std::int16_t>(key.size());
  const bool deleted = (record.flags & records::kOverrideDeleted) != 0;
  // The flag passed in decides the direction, so it must match the index. If a record at 0 is
  // deleted and its tag is then appended at 1024, undeleting the first is refused because the key
  // is taken.
  const int r = deleted ? indexlib::InsertIndexKey(index_, key.data(), len, offset, 0)
                        : indexlib::DeleteIndexKey(index_, key.data(), len, offset);
  if (r != 1) return false;
  // Flipped only after the index has agreed, so a refusal leaves the record unchanged.
  record.flags ^= records::kOverrideDeleted;
  return true;
}

}  // namespace overrides
