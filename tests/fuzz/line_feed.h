// Feeds a receiving transfer engine from a byte stream: the input is all
// the peer ever sends on a socket line, after which the peer hangs up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/serial/greenleaf_port.h"

namespace qvfuzz {

// Runs `engine` on a port whose line delivers `data` and then ends; files
// the engine receives go to the scratch directory's IN folder. Time-outs
// are short, so a stalled exchange ends in milliseconds.
void FeedReceiver(const std::uint8_t* data, std::size_t size,
                  const std::function<void(serial::GreenleafPort&)>& engine);

}  // namespace qvfuzz
