// The BBS's area files: the message areas' index and data files, the file
// areas' index and data files, and a file area's list (.DAT of entries and
// .DMP of descriptions), read the way the door walks them.
#include <cstddef>
#include <cstdint>

#include "common/maximus/area_files.h"
#include "common/maximus/area_index.h"
#include "common/maximus/file_areas.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// Far above a real BBS's areas; bounds a walk whose offsets go round.
constexpr int kMaxSteps = 4000;

void WalkMessageAreas() {
  dosfs::File index = dosfs::File::Open("MAREA.IDX", dosfs::kRead);
  dosfs::File data = dosfs::File::Open("MAREA.DAT", dosfs::kRead);
  maximus::AreaIndexEntry entry;
  maximus::MaxAreaRecord record;
  for (int n = 0; n < kMaxSteps && maximus::ReadNextAreaIndexEntry(index, entry); ++n) {
    if (maximus::ReadMaxAreaRecord(data, entry.data_offset, record)) (void)maximus::IsDivisionRecord(record.attributes);
  }
  // The data file read on its own, record after record, as a scan does.
  std::int64_t offset = 0;
  for (int n = 0; n < kMaxSteps && maximus::ReadMaxAreaRecord(data, offset, record); ++n) {
    if (record.next_offset <= offset) break;
    offset = record.next_offset;
  }
}

void WalkFileAreas() {
  dosfs::File index = dosfs::File::Open("FAREA.IDX", dosfs::kRead);
  dosfs::File data = dosfs::File::Open("FAREA.DAT", dosfs::kRead);
  maximus::AreaIndexEntry entry;
  maximus::FileAreaRecord record;
  for (int n = 0; n < kMaxSteps && maximus::ReadNextAreaIndexEntry(index, entry); ++n) {
    (void)maximus::ReadFileAreaRecord(data, entry.data_offset, record);
  }
}

void WalkFileList() {
  dosfs::File list = dosfs::File::Open("FILES.DAT", dosfs::kRead);
  dosfs::File dmp = dosfs::File::Open("FILES.DMP", dosfs::kRead);
  maximus::FileListEntry entry;
  std::string text;
  for (int n = 0; n < kMaxSteps && maximus::ReadNextFileListEntry(list, entry); ++n) {
    (void)maximus::ReadDmpText(dmp, entry.acs_offset, text);
  }
  (void)maximus::ReadFileListEntry(list, 3, entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::ScratchDir();
  const auto parts = qvfuzz::SplitParts(data, size, 6);
  const char* names[] = {"MAREA.IDX", "MAREA.DAT", "FAREA.IDX", "FAREA.DAT", "FILES.DAT", "FILES.DMP"};
  for (std::size_t i = 0; i < parts.size(); ++i) qvfuzz::WriteScratchFile(names[i], parts[i]);
  WalkMessageAreas();
  WalkFileAreas();
  WalkFileList();
  return 0;
}
