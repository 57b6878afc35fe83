/*
 * Gives the inline default order a function address, which SearchBlock recognises to compare
 * without calls.
 */
#include "indexlib/key_compare.h"

namespace indexlib {

int CompareIndexKeys(const std::uint8_t* a, std::int16_t length_a, const std::uint8_t* b,
                     std::int16_t length_b) {
  return key_order::CompareDefault(a, length_a, b, length_b);
}

}  // namespace indexlib
