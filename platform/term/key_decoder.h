// Terminal input bytes to PC key codes and mouse reports.
//
// The decoder is a pure state machine: it is fed bytes, and told when no
// more bytes are there for now (Idle). A lone ESC becomes the Esc key only
// then, so the caller decides how long to wait for the rest of a sequence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term/key_codes.h"
#include "platform/term/mouse_decoder.h"

namespace term {

struct InputEvent {
  enum class Kind : std::uint8_t { kKey, kMouse };
  Kind kind = Kind::kKey;
  KeyCode key = kNoKey;
  MouseReport mouse;

  static InputEvent Key(KeyCode key) { return {Kind::kKey, key, {}}; }
  static InputEvent Mouse(const MouseReport& m) { return {Kind::kMouse, kNoKey, m}; }
  bool operator==(const InputEvent&) const = default;
};

// The key code of a plain (unprefixed) byte below 0x80: printable keys with
// their US-layout scan codes, control bytes as Ctrl-keys, both Backspace
// bytes as Backspace. kNoKey for ESC, which only the decoder can judge.
KeyCode KeyOfByte(std::uint8_t byte);

// The key code of ESC followed by a byte below 0x80 (the terminal's Alt
// key): the scan code with character 0; kNoKey when the PC has no such key.
KeyCode AltKeyOfByte(std::uint8_t byte);

class KeyDecoder {
 public:
  // Feeds bytes; every event they complete is appended to out.
  void Feed(std::string_view bytes, std::vector<InputEvent>& out);
  void Feed(std::uint8_t byte, std::vector<InputEvent>& out);
  // No more bytes now: a pending lone ESC is the Esc key, and an incomplete
  // sequence is given up (its ESC as Esc, its other bytes decoded anew).
  void Idle(std::vector<InputEvent>& out);
  // True while bytes of an incomplete sequence are held.
  bool pending() const { return !held_.empty(); }

 private:
  // Decodes from the front of held_ while it holds complete input.
  void Drain(std::vector<InputEvent>& out, bool idle);

  std::string held_;
};

}  // namespace term
