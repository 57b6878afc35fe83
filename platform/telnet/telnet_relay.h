// A relay between a caller's telnet line and a program that expects a plain
// line, such as an external transfer program: what the caller's client
// sends is decoded (its commands taken out and answered, every byte of a
// binary-mode transfer kept) before the program reads it, and what the
// program writes goes to the caller with every 0xFF doubled.
//
// The relay takes the line over from a framing that has negotiated it
// already, so it offers nothing and starts with both sides in binary mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace telnet {

// The most the relay holds for either direction before it stops reading
// that direction's source.
inline constexpr std::size_t kRelayBufferSize = 64 * 1024;

enum class RelayEnd {
  // The program's end closed; everything the program wrote reached the line
  // (or the caller stopped taking it for longer than the drain allows).
  kProgramEnded,
  // The caller's line ended or failed; `program` was shut down both ways so
  // that the program sees its line end.
  kLineEnded,
};

// Moves bytes between `line` (the caller's socket, or any descriptor) and
// `program` (a socket whose peer is the program's line) until one of them
// ends, waiting in poll in between. `pending` is caller data decoded before
// the relay took over; the program gets it first. Neither descriptor is
// closed, and `line` keeps its file flags.
RelayEnd RunTelnetRelay(int line, int program, std::vector<std::uint8_t> pending = {});

}  // namespace telnet
