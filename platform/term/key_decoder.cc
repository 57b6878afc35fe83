// Escape sequences are matched in a canonical form: the introducer, the
// first parameter for the '~' forms and the final byte; the modifier
// parameter then picks the Shift, Ctrl or Alt column of the row.
#include "platform/term/key_decoder.h"

#include <charconv>
#include <optional>

#include "platform/term/cp437.h"

namespace term {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
// Longer than any sequence a terminal sends; beyond it the bytes are noise.
constexpr size_t kMaxSequence = 32;

struct SequenceRow {
  const char* sequence;  // unmodified form
  KeyCode plain, shift, ctrl, alt;
};

// clang-format off
constexpr SequenceRow kSequences[] = {
    {"\x1b[A",   0x48E0, 0x48E0, 0x8DE0, 0x9800},  // Up
    {"\x1bOA",   0x48E0, 0x48E0, 0x8DE0, 0x9800},
    {"\x1b[B",   0x50E0, 0x50E0, 0x91E0, 0xA000},  // Down
    {"\x1bOB",   0x50E0, 0x50E0, 0x91E0, 0xA000},
    {"\x1b[C",   0x4DE0, 0x4DE0, 0x74E0, 0x9D00},  // Right
    {"\x1bOC",   0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    {"\x1b[D",   0x4BE0, 0x4BE0, 0x73E0, 0x9B00},  // Left
    {"\x1bOD",   0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    {"\x1b[E",   0x4C00, 0x4C00, 0x8F00, 0x4C00},  // keypad 5
    {"\x1b[H",   0x47E0, 0x47E0, 0x77E0, 0x9700},  // Home
    {"\x1bOH",   0x47E0, 0x47E0, 0x77E0, 0x9700},
    {"\x1b[1~",  0x47E0, 0x47E0, 0x77E0, 0x9700},
    {"\x1b[7~",  0x47E0, 0x47E0, 0x77E0, 0x9700},
    {"\x1b[F",   0x4FE0, 0x4FE0, 0x75E0, 0x9F00},  // End
    {"\x1bOF",   0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {"\x1b[4~",  0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {"\x1b[8~",  0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {"\x1b[5~",  0x49E0, 0x49E0, 0x84E0, 0x9900},  // PgUp
    {"\x1b[6~",  0x51E0, 0x51E0, 0x76E0, 0xA100},  // PgDn
    {"\x1b[2~",  0x52E0, 0x52E0, 0x92E0, 0xA200},  // Ins
    {"\x1b[3~",  0x53E0, 0x53E0, 0x93E0, 0xA300},  // Del
    {"\x1b[Z",   0x0F00, 0x0F00, 0x0F00, 0x0F00},  // Shift-Tab
    {"\x1bOM",   0xE00D, 0xE00D, 0xE00A, 0xA600},  // keypad Enter
    {"\x1bOP",   0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {"\x1b[P",   0x3B00, 0x5400, 0x5E00, 0x6800},
    {"\x1b[11~", 0x3B00, 0x5400, 0x5E00, 0x6800},
    {"\x1b[[A",  0x3B00, 0x5400, 0x5E00, 0x6800},
    {"\x1bOQ",   0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {"\x1b[Q",   0x3C00, 0x5500, 0x5F00, 0x6900},
    {"\x1b[12~", 0x3C00, 0x5500, 0x5F00, 0x6900},
    {"\x1b[[B",  0x3C00, 0x5500, 0x5F00, 0x6900},
    {"\x1bOR",   0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {"\x1b[R",   0x3D00, 0x5600, 0x6000, 0x6A00},
    {"\x1b[13~", 0x3D00, 0x5600, 0x6000, 0x6A00},
    {"\x1b[[C",  0x3D00, 0x5600, 0x6000, 0x6A00},
    {"\x1bOS",   0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {"\x1b[S",   0x3E00, 0x5700, 0x6100, 0x6B00},
    {"\x1b[14~", 0x3E00, 0x5700, 0x6100, 0x6B00},
    {"\x1b[[D",  0x3E00, 0x5700, 0x6100, 0x6B00},
    {"\x1b[15~", 0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {"\x1b[[E",  0x3F00, 0x5800, 0x6200, 0x6C00},
    {"\x1b[17~", 0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {"\x1b[18~", 0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {"\x1b[19~", 0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {"\x1b[20~", 0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {"\x1b[21~", 0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {"\x1b[23~", 0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {"\x1b[24~", 0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
};

// US-layout scan codes of the printable ASCII bytes 0x20-0x7E.
constexpr std::uint8_t kPrintableScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

// Control bytes whose PC key is not Ctrl + the letter's scan code.
struct ByteRow {
  std::uint8_t byte;
  KeyCode key;
};
constexpr ByteRow kControlBytes[] = {
    {0x00, 0x0300},  // Ctrl-@
    {0x08, 0x0E08},  // Backspace (some terminals send BS)
    {0x09, 0x0F09},  // Tab
    {0x0A, 0x1C0A},  // Ctrl-Enter
    {0x0D, 0x1C0D},  // Enter
    {0x1C, 0x2B1C},  // Ctrl-Backslash
    {0x1D, 0x1B1D},  // Ctrl-]
    {0x1E, 0x071E},  // Ctrl-^
    {0x1F, 0x0C1F},  // Ctrl-_
    {0x7F, 0x0E08},  // Backspace (most terminals send DEL)
};

// Alt-keys whose code is not the plain key's scan code with character 0.
constexpr ByteRow kAltBytes[] = {
    {0x09, 0xA500},  // Alt-Tab
    {0x20, 0x3920},  // Alt-Space keeps its character
};
// clang-format on

// Modifier parameter (1 + bits: 1 Shift, 2 Alt, 4 Ctrl) to a row's column.
KeyCode ModifiedKey(const SequenceRow& row, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  if (bits & 4) return row.ctrl;
  if (bits & 2) return row.alt;
  if (bits & 1) return row.shift;
  return row.plain;
}

const SequenceRow* FindSequence(std::string_view canonical) {
  for (const SequenceRow& row : kSequences) {
    if (canonical == row.sequence) return &row;
  }
  return nullptr;
}

// Outcome of looking at the front of the held bytes.
struct Match {
  enum class State { kIncomplete, kDone } state = State::kIncomplete;
  size_t consumed = 0;  // bytes taken from the front
  bool has_event = false;
  InputEvent event;
};

Match Done(size_t consumed) { return {Match::State::kDone, consumed, false, {}}; }
Match DoneWith(size_t consumed, InputEvent event) {
  return {Match::State::kDone, consumed, true, event};
}

bool IsParameterByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// Splits "p1;p2..." into the first and second numbers (absent: -1).
void FirstTwoParameters(std::string_view params, int* first, int* second) {
  *first = -1;
  *second = -1;
  int* slot[2] = {first, second};
  for (int i = 0; i < 2 && !params.empty(); ++i) {
    const size_t semi = params.find(';');
    std::string_view field = params.substr(0, semi);
    int value = 0;
    auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec == std::errc() && ptr == field.data() + field.size()) *slot[i] = value;
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
}

// A complete CSI or SS3 sequence (introducer '[' or 'O').
std::optional<InputEvent> DecodeSequence(char introducer, std::string_view params, char final_byte) {
  if (introducer == '[' && !params.empty() && params.front() == '<') {
    if (auto report = DecodeSgrMouse(params.substr(1), final_byte)) return InputEvent::Mouse(*report);
    return std::nullopt;
  }
  int first = 0, second = 0;
  FirstTwoParameters(params, &first, &second);
  std::string canonical = "\x1b";
  canonical += introducer;
  int modifier = 1;
  if (final_byte == '~') {
    if (first < 0) return std::nullopt;
    canonical += std::to_string(first);
    modifier = second;
  } else if (introducer == 'O') {
    // Old forms put the modifier alone: ESC O 5 A.
    modifier = first;
  } else {
    modifier = second;
  }
  canonical += final_byte;
  const SequenceRow* row = FindSequence(canonical);
  if (row == nullptr) return std::nullopt;
  return InputEvent::Key(ModifiedKey(*row, modifier));
}

// ESC [ ... or ESC O ... at the front of held.
Match MatchSequence(std::string_view held) {
  const char introducer = held[1];
  // The console's F1-F5: ESC [ [ A..E.
  if (introducer == '[' && held.size() >= 3 && held[2] == '[') {
    if (held.size() < 4) return {};
    const std::string canonical(held.substr(0, 4));
    if (const SequenceRow* row = FindSequence(canonical)) return DoneWith(4, InputEvent::Key(row->plain));
    return Done(4);
  }
  // The old mouse form: three raw bytes follow ESC [ M.
  if (introducer == '[' && held.size() >= 3 && held[2] == 'M') {
    if (held.size() < 6) return {};
    const auto b = [&](size_t i) { return static_cast<std::uint8_t>(held[i]); };
    return DoneWith(6, InputEvent::Mouse(DecodeX10Mouse(b(3), b(4), b(5))));
  }
  size_t i = 2;
  while (i < held.size() && IsParameterByte(static_cast<std::uint8_t>(held[i]))) ++i;
  const size_t params_end = i;
  while (i < held.size() && IsIntermediateByte(static_cast<std::uint8_t>(held[i]))) ++i;
  if (i == held.size()) return {};
  const auto final_byte = static_cast<std::uint8_t>(held[i]);
  if (!IsFinalByte(final_byte)) {
    // Not a sequence after all: drop what was read before the stray byte.
    return Done(i);
  }
  const std::string_view params = held.substr(2, params_end - 2);
  if (params_end != i) return Done(i + 1);  // intermediates: nothing we know
  if (auto event = DecodeSequence(introducer, params, static_cast<char>(final_byte))) {
    return DoneWith(i + 1, *event);
  }
  return Done(i + 1);
}

// UTF-8 at the front of held: the CP437 key of its code point, if any.
Match MatchUtf8(std::string_view held) {
  const auto lead = static_cast<std::uint8_t>(held[0]);
  size_t length = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return Done(1);  // not a lead byte
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= held.size()) return {};
    const auto b = static_cast<std::uint8_t>(held[i]);
    if ((b & 0xC0) != 0x80) return Done(i);
    cp = (cp << 6) | (b & 0x3F);
  }
  std::uint8_t ch = 0;
  if (!UnicodeToCp437(cp, &ch)) return Done(length);
  // Characters beyond ASCII have no key of their own: scan code 0.
  return DoneWith(length, InputEvent::Key(ch));
}

Match MatchFront(std::string_view held, bool idle) {
  const auto first = static_cast<std::uint8_t>(held[0]);
  if (first >= 0x80) {
    Match m = MatchUtf8(held);
    if (m.state == Match::State::kIncomplete && idle) return Done(1);
    return m;
  }
  if (first != kEsc) return DoneWith(1, InputEvent::Key(KeyOfByte(first)));
  if (held.size() == 1) {
    if (idle) return DoneWith(1, InputEvent::Key(kKeyEsc));
    return {};
  }
  const auto second = static_cast<std::uint8_t>(held[1]);
  if (second == '[' || second == 'O') {
    Match m = MatchSequence(held);
    if (m.state == Match::State::kIncomplete && idle) {
      // Nothing followed: it was Alt with '[' or 'O'.
      if (held.size() == 2) return DoneWith(2, InputEvent::Key(AltKeyOfByte(second)));
      return DoneWith(1, InputEvent::Key(kKeyEsc));
    }
    return m;
  }
  // ESC ESC is Esc pressed twice, and ESC before a non-ASCII byte is Esc
  // before a character; the second byte is decoded anew.
  if (second == kEsc || second >= 0x80) return DoneWith(1, InputEvent::Key(kKeyEsc));
  const KeyCode alt = AltKeyOfByte(second);
  if (alt == kNoKey) return Done(2);
  return DoneWith(2, InputEvent::Key(alt));
}

}  // namespace

KeyCode KeyOfByte(std::uint8_t byte) {
  if (byte == kEsc || byte >= 0x80) return kNoKey;
  for (const ByteRow& row : kControlBytes) {
    if (row.byte == byte) return row.key;
  }
  if (byte >= 0x01 && byte <= 0x1A) {
    // Ctrl-letter: the letter's scan code with the control byte.
    return static_cast<KeyCode>(kPrintableScan['a' - 0x20 + byte - 1] << 8 | byte);
  }
  return static_cast<KeyCode>(kPrintableScan[byte - 0x20] << 8 | byte);
}

KeyCode AltKeyOfByte(std::uint8_t byte) {
  for (const ByteRow& row : kAltBytes) {
    if (row.byte == byte) return row.key;
  }
  const KeyCode plain = KeyOfByte(byte);
  if (plain == kNoKey) return kNoKey;
  const std::uint8_t scan = KeyScan(plain);
  // The digit row's Alt-keys have scan codes of their own.
  if (scan >= 0x02 && scan <= 0x0D) return static_cast<KeyCode>((scan + 0x76) << 8);
  return static_cast<KeyCode>(scan << 8);
}

void KeyDecoder::Feed(std::uint8_t byte, std::vector<InputEvent>& out) {
  held_.push_back(static_cast<char>(byte));
  Drain(out, false);
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<InputEvent>& out) {
  for (char c : bytes) Feed(static_cast<std::uint8_t>(c), out);
}

void KeyDecoder::Idle(std::vector<InputEvent>& out) { Drain(out, true); }

void KeyDecoder::Drain(std::vector<InputEvent>& out, bool idle) {
  while (!held_.empty()) {
    Match m = MatchFront(held_, idle);
    if (m.state == Match::State::kIncomplete) {
      if (held_.size() < kMaxSequence) return;
      m = Done(held_.size());  // runaway sequence
    }
    if (m.has_event) out.push_back(m.event);
    held_.erase(0, m.consumed);
  }
}

}  // namespace term
