// Key order of an index: the comparison callback every index is opened with,
// and the library's own case-blind one.
#pragma once

#include <cstdint>

namespace indexlib {

// (key A, length A, key B, length B) -> negative, zero or positive.
using KeyCompareFn = int (*)(const std::uint8_t* a, std::int16_t length_a,
                             const std::uint8_t* b, std::int16_t length_b);

// The default order, -1, 0 or 1: bytes compared unsigned after mapping the
// ASCII lower-case letters to capitals, the byte 0xFF below every other
// byte (area tags are text; that is where the OS/2 edition puts it), and
// a key that is a prefix of the other first. An empty key sorts first.
int CompareIndexKeys(const std::uint8_t* a, std::int16_t length_a, const std::uint8_t* b,
                     std::int16_t length_b);

}  // namespace indexlib
