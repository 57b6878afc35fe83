// The key ring between the input thread (the one producer) and the main
// thread (the one consumer): 2048 bytes of upper-cased keys, an extended key
// stored as 0 followed by its scan code.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace door {

inline constexpr std::uint32_t kInputRingSize = 2048;

struct InputRing {
  std::uint8_t bytes[kInputRingSize] = {};
  std::atomic<std::uint32_t> count{0};
  std::uint32_t read_position = 0;   // the main thread's
  std::uint32_t write_position = 0;  // the input thread's
};

// The session's ring.
InputRing& Ring();

// Empties the ring; only while the input thread is parked or not running.
void ClearInputRing();

// Adds one byte at the write position (input thread only).
void PutRingByte(std::uint8_t byte);

// The key a byte from the caller's line gives in the caller's character set:
// for a UTF-8 caller nothing until a character is complete, and nothing for
// one without a CP437 form. One reader of the line at a time.
std::optional<std::uint8_t> CallerKeyOfByte(std::uint8_t byte);

// Adds received bytes: 0 bytes are skipped, the others taken as the
// caller's keys (CallerKeyOfByte) and stored upper-cased; once the ring
// holds more than 2047 bytes the rest is dropped.
void QueueRemoteInput(const std::uint8_t* bytes, std::size_t count);

// Takes the byte at the read position (main thread only; the ring must hold
// one).
std::uint8_t TakeRingByte();

}  // namespace door
