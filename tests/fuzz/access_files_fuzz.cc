// The BBS's access classes (ACCESS.DAT) and an area's access file of "!"
// lines, with the class table the first one gives.
#include <cstddef>
#include <cstdint>

#include "common/maximus/access_dat.h"
#include "common/maximus/access_file.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::ScratchDir();
  const auto parts = qvfuzz::SplitParts(data, size, 2);
  qvfuzz::WriteScratchFile("ACCESS.DAT", parts[0]);
  qvfuzz::WriteScratchFile("AREA.ACC", parts[1]);
  maximus::ClassTable classes;
  (void)maximus::LoadClassTable("ACCESS.DAT", classes);
  for (int level : {0, 30, 100, 65535}) {
    (void)maximus::ClassIndexByLevel(classes, level);
    (void)maximus::ClassFlagsForLevel(classes, level);
  }
  (void)maximus::FindClassLevel(classes, "Normal");
  (void)maximus::ClassLevelByName(classes, "Sysop", 30);
  (void)maximus::ReadAccessFile("AREA.ACC", "John Smith", 30, classes);
  return 0;
}
