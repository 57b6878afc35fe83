// The BBS's MAX.PRM: the fixed header and the string heap behind it.
#include <cstddef>
#include <cstdint>

#include "common/maximus/max_prm.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::ScratchDir();
  qvfuzz::WriteScratchFile("MAX.PRM", std::string_view(reinterpret_cast<const char*>(data), size));
  maximus::MaxPrm prm;
  (void)maximus::LoadMaxPrm("MAX.PRM", prm);
  return 0;
}
