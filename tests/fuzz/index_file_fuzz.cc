// An index file of the Index library, damaged in any way: opened, searched,
// and then changed by inserts and deletes, with a small pool so that blocks
// are read, evicted and written back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "indexlib/index_library.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

void Exercise(indexlib::IndexHandle* index, std::string_view keys) {
  std::int32_t value = 0;
  // Keys come from the second part: one per byte pair, of lengths 1..8.
  for (std::size_t i = 0; i + 1 < keys.size() && i < 400; i += 2) {
    const std::size_t length = 1 + (static_cast<unsigned char>(keys[i]) & 7);
    const std::string key = std::string(keys.substr(i, length));
    switch (static_cast<unsigned char>(keys[i + 1]) % 3) {
      case 0:
        (void)indexlib::InsertIndexKey(index, key.data(), static_cast<std::int16_t>(key.size()),
                                       static_cast<std::int32_t>(i), 1);
        break;
      case 1:
        (void)indexlib::DeleteIndexKey(index, key.data(), static_cast<std::int16_t>(key.size()),
                                       static_cast<std::int32_t>(i));
        break;
      default:
        (void)indexlib::FindIndexKey(index, key.data(), static_cast<std::int16_t>(key.size()), &value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::ScratchDir();
  const auto parts = qvfuzz::SplitParts(data, size, 2);
  qvfuzz::WriteScratchFile("TEST.NDX", parts[0]);
  if (indexlib::InitIndexLibrary(4, 1024) != 1) return 0;
  std::int32_t value = 0;
  if (indexlib::IndexHandle* reader = indexlib::OpenIndexReadOnly("TEST.NDX", nullptr)) {
    (void)indexlib::FindIndexKey(reader, "", 0, &value);
    (void)indexlib::FindIndexKey(reader, "M", 1, &value);
    (void)indexlib::CloseIndex(reader);
  }
  if (indexlib::IndexHandle* writer = indexlib::OpenIndex("TEST.NDX", nullptr)) {
    Exercise(writer, parts[1]);
    (void)indexlib::CloseIndex(writer);
  }
  (void)indexlib::ExitIndexLibrary();
  return 0;
}
