// The Zmodem receiver fed from a byte stream: a Zmodem batch: headers of every kind, file information, data subpackets with both CRCs and the escapes.
#include <cstddef>
#include <cstdint>

#include "platform/serial/transfer_entries.h"
#include "tests/fuzz/line_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::FeedReceiver(data, size, [](serial::GreenleafPort& port) { (void)serial::ZmodemReceive(port, nullptr, nullptr, nullptr, {serial::kOptionResume, 0}); });
  return 0;
}
