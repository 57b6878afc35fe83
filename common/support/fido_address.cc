#include "common/support/fido_address.h"

namespace support {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int kMaxDigits = 5;

}  // namespace

bool ParseFidoAddress(std::string_view text, FidoAddress& address) {
  address = FidoAddress();
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size() || !IsDigit(text[i])) return false;
  bool point_follows = false;
  for (;;) {
    int number = 0;
    for (int digits = 0; digits < kMaxDigits && i < text.size() && IsDigit(text[i]); ++digits, ++i) {
      number = number * 10 + (text[i] - '0');
    }
    // Five digits can exceed a 16-bit word; it keeps the low bits, as the
    // records that store addresses do.
    const auto word = static_cast<std::uint16_t>(number);
    const char next = i < text.size() ? text[i] : '\0';
    ++i;
    switch (next) {
      case ':':
        address.zone = word;
        break;
      case '/':
        address.net = word;
        break;
      case '.':
        address.node = word;
        point_follows = true;
        break;
      default:
        (point_follows ? address.point : address.node) = word;
        return true;
    }
  }
}

}  // namespace support
