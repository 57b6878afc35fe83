// The Ymodem receiver fed from a byte stream: a Ymodem batch: the file-information block, 128- and 1024-byte blocks, the end of a file and of the batch.
#include <cstddef>
#include <cstdint>

#include "platform/serial/transfer_entries.h"
#include "tests/fuzz/line_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::FeedReceiver(data, size, [](serial::GreenleafPort& port) { (void)serial::YmodemReceive(port, nullptr, nullptr, nullptr, {0}); });
  return 0;
}
