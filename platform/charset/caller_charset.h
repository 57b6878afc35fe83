// The character set of a caller's screen: the door's texts are CP437 bytes;
// a caller whose terminal speaks UTF-8 gets each byte from 0x80 up as the
// UTF-8 form of its CP437 glyph, and what that caller types is taken back
// to the CP437 byte it names.
//
// Bytes below 0x80 pass both ways unchanged: they carry the line's controls
// (CR, LF, BS, ESC and the colour sequences after it), so they keep their
// control meaning rather than becoming the glyphs CP437 also gives them.
// For the same reason a typed character whose CP437 byte is below 0x80
// (U+263A for 0x01, U+2302 for 0x7F) is refused: it would act as a control.
//
// A pure codec with no I/O: the door's console writes through the encoder
// and its key reader feeds received bytes through the decoder. Transfers
// and packet contents never pass through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace charset {

enum class CallerCharset : std::uint8_t {
  kCp437,
  kUtf8,
};

// The caller's form of door text `text` (CP437) for a caller of `set`.
std::string EncodeCallerText(std::string_view text, CallerCharset set);

// Decodes what a UTF-8 caller types, one received byte at a time; a
// character may be split across reads. Invalid sequences, overlong forms
// and characters without a CP437 form give nothing; a byte below 0x80 that
// cuts a sequence short is still taken.
class Utf8KeyDecoder {
 public:
  // The CP437 key completed by `byte`, or nothing (a sequence goes on or
  // was refused).
  std::optional<std::uint8_t> Feed(std::uint8_t byte);
  // Forgets a sequence under way.
  void Reset() { pending_ = 0; }

 private:
  char32_t code_point_ = 0;
  char32_t minimum_ = 0;  // the least code point of the sequence's length
  int pending_ = 0;       // continuation bytes still to come
};

}  // namespace charset
