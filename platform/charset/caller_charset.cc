/*
 * Turns CP437 text into UTF-8 in one stateless pass, and typed UTF-8 back into CP437 through a
 * decoder that keeps its partial character between calls. A lead byte sets the expected length and
 * minimum, continuation bytes add six bits each, and the last one triggers the lookup.
 */
#include "platform/charset/caller_charset.h"

#include "platform/term/cp437.h"

namespace charset {

std::string EncodeCallerText(std::string_view text, CallerCharset set) {
  if (set == CallerCharset::kCp437) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      term::AppendCp437Utf8(out, byte);
    }
  }
  return out;
}

namespace {

struct LeadByte {
  std::uint8_t mask;   // the bits that mark the length
  std::uint8_t value;  // what they hold
  int continuations;
  char32_t minimum;
};

// The patterns are disjoint, so row order is free; bytes from 0xF8 up match none.
constexpr LeadByte kLeadBytes[] = {
    {0xE0, 0xC0, 1, 0x80},
    {0xF0, 0xE0, 2, 0x800},
    {0xF8, 0xF0, 3, 0x10000},
};

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::optional<std::uint8_t> Utf8KeyDecoder::Feed(std::uint8_t byte) {
  if (pending_ > 0 && IsContinuation(byte)) {
    code_point_ = (code_point_ << 6) | (byte & 0x3F);
    if (--pending_ > 0) return std::nullopt;
    std::uint8_t key = 0;
    // The minimum catches overlong forms: 0xC1 0x81 yields 0x41, below 0x80.
    if (code_point_ < minimum_ || !term::UnicodeToCp437(code_point_, &key) || key < 0x80) return std::nullopt;
    return key;
  }
  pending_ = 0;  // any other byte ends a sequence under way
  if (byte < 0x80) return byte;
  for (const LeadByte& lead : kLeadBytes) {
    if ((byte & lead.mask) != lead.value) continue;
    // Keeps the payload bits: 0xC3 leaves 3, and 0xA9 then makes (3 << 6) | 0x29 = 0xE9.
    code_point_ = byte & static_cast<std::uint8_t>(~lead.mask);
    minimum_ = lead.minimum;
    pending_ = lead.continuations;
    return std::nullopt;
  }
  return std::nullopt;  // a stray continuation byte or no lead at all
}

}  // namespace charset
