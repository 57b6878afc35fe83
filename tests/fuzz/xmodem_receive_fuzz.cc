// The Xmodem receiver fed from a byte stream: one Xmodem file: blocks with checksum or CRC, repeats, cancels and the end byte.
#include <cstddef>
#include <cstdint>

#include "platform/serial/transfer_entries.h"
#include "tests/fuzz/line_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::FeedReceiver(data, size, [](serial::GreenleafPort& port) { (void)serial::XmodemReceive(port, "XFILE", nullptr, nullptr, nullptr, {0}); });
  return 0;
}
