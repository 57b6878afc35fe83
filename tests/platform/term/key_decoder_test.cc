#include "platform/term/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace term {
namespace {

std::vector<KeyCode> Keys(const std::vector<InputEvent>& events) {
  std::vector<KeyCode> keys;
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::kKey) keys.push_back(e.key);
  }
  return keys;
}

// Decodes bytes fed at once, then as separate reads of one byte each; both
// must give the same keys, the bytes being followed by a pause.
std::vector<KeyCode> DecodeBoth(const std::string& bytes, std::vector<KeyCode>* bytewise) {
  KeyDecoder whole;
  std::vector<InputEvent> events;
  whole.Feed(bytes, events);
  whole.Idle(events);
  KeyDecoder split;
  std::vector<InputEvent> split_events;
  for (char c : bytes) split.Feed(static_cast<std::uint8_t>(c), split_events);
  split.Idle(split_events);
  *bytewise = Keys(split_events);
  return Keys(events);
}

TEST(KeyDecoder, Table) {
  const struct {
    std::string bytes;
    std::vector<KeyCode> keys;
  } rows[] = {
      // printable keys carry their US-layout scan codes
      {"a", {0x1E61}},
      {"A", {0x1E41}},
      {"1", {0x0231}},
      {"!", {0x0221}},
      {" ", {0x3920}},
      {"/", {0x352F}},
      {"~", {0x297E}},
      {"q", {0x1071}},
      // control keys
      {"\r", {kKeyEnter}},
      {"\n", {kKeyCtrlEnter}},
      {"\t", {kKeyTab}},
      {"\x7f", {kKeyBackspace}},
      {"\x08", {kKeyBackspace}},
      {"\x01", {0x1E01}},  // Ctrl-A
      {"\x1a", {0x2C1A}},  // Ctrl-Z
      {std::string(1, '\0'), {0x0300}},
      {"\x1c", {0x2B1C}},
      // Esc alone, twice, and before a key after a pause
      {"\x1b", {kKeyEsc}},
      {"\x1b\x1b", {kKeyEsc, kKeyEsc}},
      // Alt-keys: ESC + key
      {"\x1b" "a", {0x1E00}},
      {"\x1b" "X", {0x2D00}},
      {"\x1b" "1", {0x7800}},
      {"\x1b" "0", {0x8100}},
      {"\x1b" "=", {0x8300}},
      {"\x1b\r", {0x1C00}},
      {"\x1b\x7f", {0x0E00}},
      {"\x1b[", {0x1A00}},  // Alt-[ when nothing follows
      {"\x1bO", {0x1800}},
      // the cursor block as grey keys, in every form terminals send
      {"\x1b[A", {kKeyUp}},
      {"\x1bOA", {kKeyUp}},
      {"\x1b[B", {kKeyDown}},
      {"\x1b[C", {kKeyRight}},
      {"\x1b[D", {kKeyLeft}},
      {"\x1b[H", {kKeyHome}},
      {"\x1bOH", {kKeyHome}},
      {"\x1b[1~", {kKeyHome}},
      {"\x1b[7~", {kKeyHome}},
      {"\x1b[F", {kKeyEnd}},
      {"\x1b[4~", {kKeyEnd}},
      {"\x1b[5~", {kKeyPgUp}},
      {"\x1b[6~", {kKeyPgDn}},
      {"\x1b[2~", {kKeyIns}},
      {"\x1b[3~", {kKeyDel}},
      {"\x1b[Z", {kKeyShiftTab}},
      {"\x1bOM", {kKeyPadEnter}},
      {"\x1b[E", {kKeyCenter}},
      // modifiers: 2 Shift, 3 Alt, 5 Ctrl
      {"\x1b[1;5A", {0x8DE0}},
      {"\x1b[1;3A", {0x9800}},
      {"\x1b[1;2A", {kKeyUp}},
      {"\x1b[1;5D", {0x73E0}},
      {"\x1b[1;5C", {0x74E0}},
      {"\x1b[1;5H", {0x77E0}},
      {"\x1b[1;5F", {0x75E0}},
      {"\x1b[5;5~", {0x84E0}},
      {"\x1b[6;5~", {0x76E0}},
      {"\x1b[3;3~", {0xA300}},
      {"\x1bO5A", {0x8DE0}},
      // function keys
      {"\x1bOP", {0x3B00}},
      {"\x1b[11~", {0x3B00}},
      {"\x1b[[A", {0x3B00}},
      {"\x1bOS", {0x3E00}},
      {"\x1b[[E", {0x3F00}},
      {"\x1b[15~", {0x3F00}},
      {"\x1b[21~", {0x4400}},
      {"\x1b[23~", {0x8500}},
      {"\x1b[24~", {0x8600}},
      {"\x1b[1;2P", {0x5400}},   // Shift-F1
      {"\x1b[1;5Q", {0x5F00}},   // Ctrl-F2
      {"\x1b[1;3R", {0x6A00}},   // Alt-F3
      {"\x1b[15;2~", {0x5800}},  // Shift-F5
      {"\x1b[21;5~", {0x6700}},  // Ctrl-F10
      {"\x1b[23;2~", {0x8700}},  // Shift-F11
      {"\x1b[24;5~", {0x8A00}},  // Ctrl-F12
      {"\x1b[24;3~", {0x8C00}},  // Alt-F12
      // several keys in one read
      {"ab\x1b[Ac", {0x1E61, 0x3062, kKeyUp, 0x2E63}},
      {"\x1b[A\x1b[B", {kKeyUp, kKeyDown}},
      // characters beyond ASCII arrive as UTF-8 and become their CP437 byte
      {"\xC3\xA9", {0x0082}},
      {"\xC3\x84", {0x008E}},
      {"\xE2\x96\x91", {0x00B0}},
      // unknown or broken input is dropped without taking what follows
      {"\x1b[99~x", {0x2D78}},
      {"\x1b[1;5Jx", {0x2D78}},
      {"\xE2\x82\xACx", {0x2D78}},  // a character the PC set lacks
      {"\xFFx", {0x2D78}},          // not UTF-8
      {"\xC3x", {0x2D78}},          // broken UTF-8
      {"\x1b[1;\x01", {0x1E01}},    // a sequence cut by a control byte
  };
  for (const auto& row : rows) {
    std::vector<KeyCode> bytewise;
    const std::vector<KeyCode> keys = DecodeBoth(row.bytes, &bytewise);
    EXPECT_EQ(keys, row.keys) << "bytes " << testing::PrintToString(row.bytes);
    EXPECT_EQ(bytewise, row.keys) << "bytewise " << testing::PrintToString(row.bytes);
  }
}

TEST(KeyDecoder, EscWaitsForTheRestUntilIdle) {
  KeyDecoder d;
  std::vector<InputEvent> events;
  d.Feed("\x1b", events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(d.pending());
  d.Feed("[", events);
  d.Feed("1;5", events);
  EXPECT_TRUE(events.empty());
  d.Feed("A", events);
  EXPECT_EQ(Keys(events), std::vector<KeyCode>{0x8DE0});
  EXPECT_FALSE(d.pending());
  // An unfinished sequence given up at a pause is Esc, then its bytes.
  events.clear();
  d.Feed("\x1b[1", events);
  d.Idle(events);
  EXPECT_EQ(Keys(events), (std::vector<KeyCode>{kKeyEsc, 0x1A5B, 0x0231}));
  EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, RunawaySequenceIsDropped) {
  KeyDecoder d;
  std::vector<InputEvent> events;
  d.Feed("\x1b[" + std::string(100, '1') + "x", events);
  EXPECT_FALSE(d.pending());
  // Whatever was taken as keys, the decoder is usable again.
  events.clear();
  d.Feed("\x1b[A", events);
  EXPECT_EQ(Keys(events), std::vector<KeyCode>{kKeyUp});
}

TEST(KeyDecoder, MouseReportsComeOutAsMouseEvents) {
  const struct {
    std::string bytes;
    MouseReport report;
  } rows[] = {
      {"\x1b[<0;5;3M", {0, false, 4, 2}},
      {"\x1b[<2;80;25m", {2, true, 79, 24}},
      {"\x1b[<32;10;1M", {32, false, 9, 0}},
      {"\x1b[<1;132;60M", {1, false, 131, 59}},
      {"\x1b[M !!", {0, false, 0, 0}},
      {"\x1b[M#\x70\x3a", {3, false, 79, 25}},
  };
  for (const auto& row : rows) {
    KeyDecoder d;
    std::vector<InputEvent> events;
    d.Feed(row.bytes + "z", events);
    ASSERT_EQ(events.size(), 2u) << testing::PrintToString(row.bytes);
    EXPECT_EQ(events[0], InputEvent::Mouse(row.report)) << testing::PrintToString(row.bytes);
    EXPECT_EQ(events[1], InputEvent::Key(0x2C7A));
  }
  // A malformed report is dropped.
  KeyDecoder d;
  std::vector<InputEvent> events;
  d.Feed("\x1b[<0;0;3M\x1b[<0;5M", events);
  EXPECT_TRUE(events.empty());
}

TEST(KeyDecoder, ByteHelpers) {
  EXPECT_EQ(KeyOfByte(0x1B), kNoKey);
  EXPECT_EQ(KeyOfByte(0x80), kNoKey);
  EXPECT_EQ(AltKeyOfByte('\t'), 0xA500);
  EXPECT_EQ(AltKeyOfByte('-'), 0x8200);
  EXPECT_EQ(AltKeyOfByte(';'), 0x2700);
  EXPECT_EQ(AltKeyOfByte('z'), 0x2C00);
}

}  // namespace
}  // namespace term
