#include "door/session/session_files.h"

#include "door/bbs/maximus_data.h"
#include "indexlib/index_library.h"
#include "platform/fs/dos_fs.h"

namespace door {

namespace {

constexpr std::int16_t kIndexBuffers = 5;
constexpr std::int16_t kIndexBufferSize = 512;

struct OverrideFiles {
  indexlib::IndexHandle* index = nullptr;
  dosfs::File data;
  bool library_started = false;
};

OverrideFiles& Overrides() {
  static OverrideFiles files;
  return files;
}

}  // namespace

void OpenOverrideFiles() {
  OverrideFiles& o = Overrides();
  o.library_started = indexlib::InitIndexLibrary(kIndexBuffers, kIndexBufferSize) == 1;
  o.index = indexlib::OpenIndexReadOnly("OVERRIDE.IDX", nullptr);
  if (o.index == nullptr) return;
  o.data = dosfs::File::Open("OVERRIDE.QV", dosfs::kRead);
  if (!o.data.IsOpen()) {
    indexlib::CloseIndex(o.index);
    o.index = nullptr;
  }
}

bool OverridesOpen() { return Overrides().index != nullptr; }

void CloseOverrideFiles() {
  OverrideFiles& o = Overrides();
  if (o.index != nullptr) {
    indexlib::CloseIndex(o.index);
    o.index = nullptr;
    o.data.Close();
  }
  if (o.library_started) indexlib::ExitIndexLibrary();
  o.library_started = false;
}

void CloseSessionFiles() {
  Maximus().area_data.Close();
  Maximus().area_index.Close();
}

}  // namespace door
