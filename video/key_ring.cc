// The ring of stuffed keys, first in, first out.
#include "video/keys.h"

namespace video {
namespace {

// Queues stuffed keys in a circular array: StuffKey writes at write_index, PopStuffedKey reads at
// read_index, and both are -1 while the ring is empty.
KeyCode ring[kKeyRingSize];
int ring_count = 0;
int read_index = -1;
int write_index = -1;

}  // namespace

std::int16_t StuffKey(KeyCode key) {
  if (ring_count == kKeyRingSize) return 1;
  ++ring_count;
  // In an empty ring the first key lands in slot 0, as write_index steps from -1 to 0.
  if (read_index == -1) read_index = 0;
  write_index = write_index + 1 == kKeyRingSize ? 0 : write_index + 1;
  ring[write_index] = key;
  return 0;
}

KeyCode PopStuffedKey() {
  if (read_index == -1) return 0;
  KeyCode key = ring[read_index];
  if (--ring_count == 0) {
    read_index = write_index = -1;
  } else {
    read_index = read_index + 1 == kKeyRingSize ? 0 : read_index + 1;
  }
  return key;
}

void ClearKeyRing() {
  ring_count = 0;
  read_index = write_index = -1;
}

int KeyRingCount() { return ring_count; }

}  // namespace video
