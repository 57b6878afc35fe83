/*
 * Passes keys between two threads through a circular buffer without a lock. Each side moves its
 * own position, and the atomic count tells both how much is held. Neither the put nor the take
 * checks that count, so their callers must.
 */
#include "door/comm/input_ring.h"

#include "common/support/text_helpers.h"
#include "door/state/session_state.h"
#include "platform/charset/caller_charset.h"

namespace door {

InputRing& Ring() {
  static InputRing ring;
  return ring;
}

void ClearInputRing() {
  InputRing& ring = Ring();
  ring.count.store(0);
  ring.read_position = 0;
  ring.write_position = 0;
}

void PutRingByte(std::uint8_t byte) {
  InputRing& ring = Ring();
  if (ring.write_position >= kInputRingSize) ring.write_position = 0;
  ring.bytes[ring.write_position++] = byte;
  // Raised after the byte is stored, so the reader never counts a byte not yet there.
  ring.count.fetch_add(1);
}

std::optional<std::uint8_t> CallerKeyOfByte(std::uint8_t byte) {
  static charset::Utf8KeyDecoder decoder;
  if (Session().caller_charset.load() != charset::CallerCharset::kUtf8) {
    // Drops a half-received character, so it cannot join bytes that arrive after a switch back to
    // UTF-8.
    decoder.Reset();
    return byte;
  }
  return decoder.Feed(byte);
}

void QueueRemoteInput(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == 0) continue;
    // With 2046 held, two more keys fit and the rest is lost.
    if (Ring().count.load() > kInputRingSize - 1) return;
    const std::optional<std::uint8_t> key = CallerKeyOfByte(bytes[i]);
    if (!key) continue;
    PutRingByte(static_cast<std::uint8_t>(support::ToUpperAscii(static_cast<char>(*key))));
  }
}

std::uint8_t TakeRingByte() {
  InputRing& ring = Ring();
  if (ring.read_position >= kInputRingSize) ring.read_position = 0;
  const std::uint8_t byte = ring.bytes[ring.read_position++];
  ring.count.fetch_sub(1);
  return byte;
}

}  // namespace door
