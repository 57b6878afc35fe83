// PackOverrideFile: rebuilds OVERRIDE.QV and OVERRIDE.IDX with one record
// per existing area, beside the old files, and swaps them in by renaming.
#include <unordered_map>

#include "common/overrides/override_file.h"
#include "common/support/crc32.h"
#include "common/support/text_helpers.h"

namespace overrides {

using records::AreaOverride;
using records::kAreaOverrideSize;

namespace {

// Starts the Index library for the pack when the caller has not.
class LibraryScope {
 public:
  LibraryScope() : started_(indexlib::GetIndexBufferCount() == 0) {
    if (started_) ok_ = indexlib::InitIndexLibrary(5, 512) == 1;
  }
  ~LibraryScope() {
    // The pack has closed its indexes, each checked; nothing is left to write.
    if (started_ && ok_) static_cast<void>(indexlib::ExitIndexLibrary());
  }
  bool ok() const { return ok_; }

 private:
  bool started_;
  bool ok_ = true;
};

// The offset of the record that each area keeps: the last live one.
std::vector<std::int64_t> ChooseRecords(dosfs::File& old_data,
                                        const std::vector<std::uint32_t>& area_tag_crcs) {
  std::unordered_map<std::uint32_t, std::size_t> area_of;
  for (std::size_t i = 0; i < area_tag_crcs.size(); ++i) area_of.emplace(area_tag_crcs[i], i);
  std::vector<std::int64_t> chosen(area_tag_crcs.size(), -1);
  std::uint8_t image[kAreaOverrideSize];
  for (std::int64_t at = 0;; at += static_cast<std::int64_t>(kAreaOverrideSize)) {
    if (old_data.Seek(at, SEEK_SET) != at ||
        old_data.Read(image, sizeof image) != static_cast<std::int64_t>(sizeof image))
      break;
    AreaOverride o;
    records::DecodeAreaOverride(image, o);
    if ((o.flags & records::kOverrideDeleted) || o.description.empty() || o.tag.empty()) continue;
    // By the tag, which the sysop cannot edit, not by the area number.
    auto it = area_of.find(support::Crc32String(support::UpperCased(o.tag)));
    if (it != area_of.end()) chosen[it->second] = at;
  }
  return chosen;
}

}  // namespace

int PackOverrideFile(std::string_view dir, const std::vector<std::uint32_t>& area_tag_crcs) {
  LibraryScope library;
  if (!library.ok()) return -1;
  const std::string data_path = OverridePath(dir, kOverrideDataName);
  const std::string index_path = OverridePath(dir, kOverrideIndexName);
  const std::string new_data_path = OverridePath(dir, kOverridePackName);
  const std::string new_index_path = OverridePath(dir, kOverridePackIndexName);

  dosfs::File old_data = dosfs::File::Open(data_path, dosfs::kRead);
  if (!old_data.IsOpen()) return 0;
  const std::vector<std::int64_t> chosen = ChooseRecords(old_data, area_tag_crcs);

  dosfs::File new_data =
      dosfs::File::Open(new_data_path, dosfs::kReadWrite | dosfs::kCreate | dosfs::kTruncate);
  if (!new_data.IsOpen()) return -1;
  indexlib::IndexHandle* new_index = indexlib::CreateIndex(new_index_path, nullptr, 512);
  bool ok = new_index != nullptr;
  std::int32_t written = 0;
  std::uint8_t image[kAreaOverrideSize];
  for (std::size_t i = 0; ok && i < chosen.size(); ++i) {
    if (chosen[i] < 0) continue;
    ok = old_data.Seek(chosen[i], SEEK_SET) == chosen[i] &&
         old_data.Read(image, sizeof image) == static_cast<std::int64_t>(sizeof image);
    if (!ok) break;
    AreaOverride o;
    records::DecodeAreaOverride(image, o);
    o.tag = support::UpperCased(o.tag);
    records::EncodeAreaOverride(o, image);
    const int r = indexlib::InsertIndexKey(new_index, o.tag.data(), static_cast<std::int16_t>(o.tag.size()),
                                           written, 0);
    // Two areas of one tag (the list names it twice): the record is kept once.
    if (r != 1 && indexlib::indexErrorClass == indexlib::kIdxDuplicateKey) continue;
    ok = r == 1 && new_data.Write(image, sizeof image);
    written += static_cast<std::int32_t>(kAreaOverrideSize);
  }
  if (new_index && indexlib::CloseIndex(new_index) != 1) ok = false;
  ok = ok && new_data.Sync();
  new_data.Close();
  old_data.Close();
  // The new files are scratch once the pack has failed or kept nothing.
  const auto remove_new_files = [&] {
    static_cast<void>(dosfs::RemoveFile(new_data_path));
    static_cast<void>(dosfs::RemoveFile(new_index_path));
  };
  if (!ok) {
    remove_new_files();
    return -1;
  }
  if (written == 0) {
    // Nothing left: no files at all, and the door runs without overrides.
    // Old files that stay would still give the door the deleted records.
    remove_new_files();
    const bool data_gone = dosfs::RemoveFile(data_path) || !dosfs::Exists(data_path);
    const bool index_gone = dosfs::RemoveFile(index_path) || !dosfs::Exists(index_path);
    return data_gone && index_gone ? 1 : -1;
  }
  if (!dosfs::RenameFile(new_data_path, data_path) || !dosfs::RenameFile(new_index_path, index_path))
    return -1;
  return 1;
}

}  // namespace overrides
