// Both nodelists the door looks netmail destinations up in: the older pair
// NODELIST.IDX/NODELIST.DAT and the indexed pair NODEX.NDX/NODEX.DAT (an
// index file of the Index library over packed records). The first byte
// chooses the version looked up and a few bits of the address.
#include <cstddef>
#include <cstdint>

#include "door/nodelist/node_lookup.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::ScratchDir();
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const auto parts = qvfuzz::SplitParts(data + 1, size - 1, 4);
  qvfuzz::WriteScratchFile("NODELIST.IDX", parts[0]);
  qvfuzz::WriteScratchFile("NODELIST.DAT", parts[1]);
  qvfuzz::WriteScratchFile("NODEX.NDX", parts[2]);
  qvfuzz::WriteScratchFile("NODEX.DAT", parts[3]);
  const std::uint8_t version = (selector & 1) ? 7 : 6;
  const support::FidoAddress addresses[] = {
      {1, 100, 1, 0},
      {2, 250, 10, static_cast<std::uint16_t>(selector >> 5)},
      {static_cast<std::uint16_t>(selector >> 1), 1, 1, 0},
  };
  for (const support::FidoAddress& address : addresses) (void)door::LookupNode(address, qvfuzz::ScratchDir(), version);
  return 0;
}
