// A reply packet's <id>.REQ looked up in the BBS's file index and file
// areas: the request records, MAXFILES.IDX, the file-area index and data
// files and an area's file list, all from the input. Nothing found may
// point outside the areas' directories.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/reply/file_requests.h"
#include "door/transfer/file_queue.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::ScratchDir();
  qvfuzz::ClearScratch();
  const auto parts = qvfuzz::SplitParts(data, size, 6);
  const char* names[] = {"WORK/QVMAX.REQ", "MAX/MAXFILES.IDX", "MAX/FAREA.IDX", "MAX/FAREA.DAT",
                         "FILES/FILES.DAT", "FILES/FILES.DMP"};
  for (std::size_t i = 0; i < parts.size(); ++i) qvfuzz::WriteScratchFile(names[i], parts[i]);

  dosfs::File requests = dosfs::File::Open("WORK\\QVMAX.REQ", dosfs::kRead);
  const std::vector<std::string> wanted = door::ReadRequestNames(requests);

  maximus::ClassTable classes;
  door::FileRequestSource source;
  source.system_dir = "C:\\MAX\\";
  source.area_base = "C:\\MAX\\FAREA";
  source.caller_name = "John Smith";
  source.level = 30;
  source.classes = &classes;
  source.may_access = [](std::string_view acs, int) { return acs.empty(); };
  source.connect_rate = 9600;
  std::size_t asked = 0;
  for (const std::string& name : wanted) {
    if (++asked > 20) break;
    (void)door::IsPlainRequestName(name);
    door::FileQueueNode node;
    node.full_path = name;
    (void)door::FindRequestedFile(node, source);
  }
  return 0;
}
