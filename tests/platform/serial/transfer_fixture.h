// Shared pieces of the transfer tests: test files, ports with short
// time-outs, and running an engine while a peer runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <random>
#include <sys/socket.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/serial/directory_hook.h"
#include "platform/serial/greenleaf_port.h"
#include "platform/serial/transfer_entries.h"
#include "platform/serial/zmodem_wire.h"
#include "tests/support/line/line_harness.h"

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

// The Zmodem frames in bytes that crossed a line one way, as text: a
// header as "ZDATA 20000", each data subpacket after it as "data <length>
// <end>" (end one of ZCRCE, ZCRCG, ZCRCQ, ZCRCW); other bytes are passed over.
inline std::vector<std::string> ZmodemFrames(const std::string& recorded) {
  using namespace serial::zmodem;
  static const char* const kNames[] = {"ZRQINIT", "ZRINIT", "ZSINIT", "ZACK",  "ZFILE",      "ZSKIP", "ZNAK",
                                       "ZABORT",  "ZFIN",   "ZRPOS",  "ZDATA", "ZEOF",       "ZFERR", "ZCRC",
                                       "ZCHALLENGE", "ZCOMPL", "ZCAN", "ZFREECNT", "ZCOMMAND", "ZSTDERR"};
  static const char* const kEnds[] = {"ZCRCE", "ZCRCG", "ZCRCQ", "ZCRCW"};
  SocketLine line;
  std::vector<std::string> frames;
  std::thread writer([&] {
    for (std::size_t at = 0; at < recorded.size();) {
      const ssize_t n = ::write(line.a, recorded.data() + at, recorded.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::shutdown(line.a, SHUT_WR);
  });
  serial::GreenleafPort port(line.b, -1);
  Wire wire(port);
  std::vector<std::uint8_t> data;
  for (;;) {
    Header h;
    const int t = wire.ReadHeader(h, 1000);
    if (t == kReadLost || t == kReadTimeout || t == kReadCancelled) break;
    if (t < 0 || t > ZSTDERR) continue;
    frames.push_back(std::string(kNames[t]) + (t == ZFILE || t == ZSINIT ? "" : " " + std::to_string(h.Position())));
    if (t != ZDATA && t != ZFILE && t != ZSINIT && t != ZCOMMAND) continue;
    for (;;) {
      std::uint8_t end = 0;
      if (wire.ReadData(data, 64 * 1024, end, 1000) != 0) break;
      frames.push_back("data " + std::to_string(data.size()) + " " + kEnds[end - ZCRCE]);
      if (end == ZCRCE || end == ZCRCW) break;
    }
  }
  writer.join();
  return frames;
}

}  // namespace qvtest
