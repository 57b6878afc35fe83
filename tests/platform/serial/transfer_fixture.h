// Shared pieces of the transfer tests: test files, ports with short
// time-outs, and running an engine while a peer runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/serial/directory_hook.h"
#include "platform/serial/greenleaf_port.h"
#include "platform/serial/transfer_entries.h"

namespace qvtest {

// Bytes that exercise every escape: all 256 values, runs of the Zmodem and
// flow-control bytes, and "@" CR pairs.
inline std::string TestBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(random() & 0xFF);
  static const char kNasty[] = "\x18\x18\x11\x13\x91\x93\x10\x90@\r\x8d*\x18" "B";
  for (std::size_t i = 0; i + sizeof kNasty < size; i += 997) std::copy(kNasty, kNasty + sizeof kNasty - 1, bytes.begin() + static_cast<long>(i));
  return bytes;
}

// Time-outs short enough that a lost answer costs a test little.
inline void UseTestTiming(serial::GreenleafPort& port) {
  port.timing.response_ms = 3000;
  port.timing.start_ms = 10000;
  port.timing.quiet_ms = 100;
  port.timing.write_ms = 10000;
  port.timing.poll_ms = 50;
}

// Messages the engine gave, for failure output.
struct Transcript {
  std::vector<std::string> lines;
  serial::MessageCallback Callback() {
    auto start = std::chrono::steady_clock::now();
    return [this, start](const std::string& text) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      lines.push_back(std::to_string(ms.count()) + "ms " + text);
    };
  }
  std::string Text() const {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
  }
};

}  // namespace qvtest
