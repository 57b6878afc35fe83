// The duplicate-reply file QVDUPES.DAT of any size and content: loaded,
// checked against replies, added to and written back.
#include <cstddef>
#include <cstdint>

#include "door/reply/dupe_database.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::ScratchDir();
  qvfuzz::WriteScratchFile(door::kDupeFileName, std::string_view(reinterpret_cast<const char*>(data), size));
  door::DupeDatabase dupes;
  dupes.LoadDupeDatabase();
  door::UplRecord record;
  for (std::size_t i = 0; i < record.image.size() && i < size; ++i) record.image[i] = data[i];
  (void)dupes.IsDuplicateReply(record);
  dupes.AddDupeCrc(record);
  (void)dupes.IsDuplicateReply(record);
  dupes.SaveDupeDatabase();
  return 0;
}
