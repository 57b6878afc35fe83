// *.MSG message files and lastread files written byte by byte from the
// layout (the 190-byte stored header, then the text), and parsed back the
// same way, without the door's own codec, so the door is held to the layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct StoredMessageFixture {
  std::string from = "Ada Sender";
  std::string to = "Bob Reader";
  std::string subject = "Hello";
  std::string date_text = "01 Jan 24  12:00:00";
  std::uint16_t times_read = 0;
  std::uint16_t dest_node = 57;
  std::uint16_t orig_node = 56;
  std::uint16_t cost = 0;
  std::uint16_t orig_net = 234;
  std::uint16_t dest_net = 234;
  std::uint32_t written = 0;  // DOS date in the low word, DOS time in the high word
  std::uint32_t arrived = 0;
  std::uint16_t reply_to = 0;
  std::uint16_t attributes = 0x0100;
  std::uint16_t next_reply = 0;
  std::string text;
  bool nul_after_text = true;
};

// The bytes of one message file.
std::string StoredMessageBytes(const StoredMessageFixture& message);
// Writes "<linux_dir>/<name>" (e.g. "12.MSG"); returns its path.
std::string WriteStoredMessage(const std::string& linux_dir, const std::string& name,
                               const StoredMessageFixture& message);

struct ParsedStoredMessage {
  bool ok = false;  // at least a whole header
  std::string from, to, subject, date_text;
  std::uint16_t times_read = 0, dest_node = 0, orig_node = 0, cost = 0, orig_net = 0, dest_net = 0;
  std::uint32_t written = 0, arrived = 0;
  std::uint16_t reply_to = 0, attributes = 0, next_reply = 0;
  std::string body;  // every byte after the header
};

ParsedStoredMessage ParseStoredMessage(const std::string& bytes);

// Lastread files: little-endian 16-bit (*.MSG) or 32-bit (Squish ".SQL")
// entries, one per slot.
std::string LastreadBytes16(const std::vector<std::uint16_t>& entries);
std::string LastreadBytes32(const std::vector<std::uint32_t>& entries);
std::vector<std::uint16_t> ParseLastread16(const std::string& bytes);
std::vector<std::uint32_t> ParseLastread32(const std::string& bytes);

}  // namespace qvtest
