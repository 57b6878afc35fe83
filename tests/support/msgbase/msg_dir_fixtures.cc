/*
 * Builds *.MSG images and lastread arrays in memory and takes them apart again, with one function
 * that puts a message on disk. StoredMessageBytes and ParseStoredMessage mirror each other offset
 * for offset, so a field moved in one has to move in the other. Strings serve as the byte buffers,
 * and no state is kept between calls.
 */
#include "tests/support/msgbase/msg_dir_fixtures.h"

#include <filesystem>
#include <fstream>

#include "platform/bytes/byte_field.h"

namespace qvtest {
namespace {

constexpr std::size_t kHeader = 190;
// The pointer holds only until the string is resized, which is why the whole header is filled in
// before the text is appended.
std::uint8_t* At(std::string& s, std::size_t offset) { return reinterpret_cast<std::uint8_t*>(&s[offset]); }
const std::uint8_t* At(const std::string& s, std::size_t offset) {
  return reinterpret_cast<const std::uint8_t*>(&s[offset]);
}

// A text field as the layout keeps it: NUL-terminated inside its size when
// it fits, all of the field when it does not.
void PutField(std::string& b, std::size_t offset, std::size_t size, const std::string& text) {
  // "Hello" in a 72-byte field gives 5 characters and 67 NULs; a 40-character name in a 36-byte
  // field keeps its first 36 and has no NUL.
  for (std::size_t i = 0; i < size; ++i) b[offset + i] = i < text.size() ? text[i] : '\0';
}

}  // namespace

std::string StoredMessageBytes(const StoredMessageFixture& m) {
  std::string b(kHeader, '\0');
  PutField(b, 0, 36, m.from);
  PutField(b, 36, 36, m.to);
  PutField(b, 72, 72, m.subject);
  PutField(b, 144, 20, m.date_text);
  bytes::PutU16(At(b, 164), m.times_read);
  bytes::PutU16(At(b, 166), m.dest_node);
  bytes::PutU16(At(b, 168), m.orig_node);
  bytes::PutU16(At(b, 170), m.cost);
  bytes::PutU16(At(b, 172), m.orig_net);
  bytes::PutU16(At(b, 174), m.dest_net);
  // Each stamp is stored as two words, low word first: 0x60002821 puts 0x2821 at 176 and 0x6000 at
  // 178.
  bytes::PutU16(At(b, 176), static_cast<std::uint16_t>(m.written & 0xFFFF));
  bytes::PutU16(At(b, 178), static_cast<std::uint16_t>(m.written >> 16));
  bytes::PutU16(At(b, 180), static_cast<std::uint16_t>(m.arrived & 0xFFFF));
  bytes::PutU16(At(b, 182), static_cast<std::uint16_t>(m.arrived >> 16));
  bytes::PutU16(At(b, 184), m.reply_to);
  bytes::PutU16(At(b, 186), m.attributes);
  bytes::PutU16(At(b, 188), m.next_reply);
  b += m.text;
  // The NUL belongs to the file, so the text "Hi" makes 193 bytes and parses back as a three-byte
  // body.
  if (m.nul_after_text) b += '\0';
  return b;
}

std::string WriteStoredMessage(const std::string& linux_dir, const std::string& name,
                               const StoredMessageFixture& message) {
  std::filesystem::create_directories(linux_dir);
  const std::string path = linux_dir + "/" + name;
  // The stream is a temporary that closes at the end of this statement, so the file can be opened
  // as soon as the path is returned.
  std::ofstream(path, std::ios::binary) << StoredMessageBytes(message);
  return path;
}

ParsedStoredMessage ParseStoredMessage(const std::string& b) {
  ParsedStoredMessage m;
  // A short image comes back with ok false and every field at its default; exactly 190 bytes is a
  // valid message with an empty body.
  if (b.size() < kHeader) return m;
  m.ok = true;
  m.from = bytes::GetText(At(b, 0), 36);
  m.to = bytes::GetText(At(b, 36), 36);
  m.subject = bytes::GetText(At(b, 72), 72);
  m.date_text = bytes::GetText(At(b, 144), 20);
  m.times_read = bytes::GetU16(At(b, 164));
  m.dest_node = bytes::GetU16(At(b, 166));
  m.orig_node = bytes::GetU16(At(b, 168));
  m.cost = bytes::GetU16(At(b, 170));
  m.orig_net = bytes::GetU16(At(b, 172));
  m.dest_net = bytes::GetU16(At(b, 174));
  // The high word is widened before the shift, because a 16-bit value promotes to signed int and
  // could overflow there.
  m.written = bytes::GetU16(At(b, 176)) | (static_cast<std::uint32_t>(bytes::GetU16(At(b, 178))) << 16);
  m.arrived = bytes::GetU16(At(b, 180)) | (static_cast<std::uint32_t>(bytes::GetU16(At(b, 182))) << 16);
  m.reply_to = bytes::GetU16(At(b, 184));
  m.attributes = bytes::GetU16(At(b, 186));
  m.next_reply = bytes::GetU16(At(b, 188));
  m.body = b.substr(kHeader);
  return m;
}

std::string LastreadBytes16(const std::vector<std::uint16_t>& entries) {
  std::string b(entries.size() * 2, '\0');
  for (std::size_t i = 0; i < entries.size(); ++i) bytes::PutU16(At(b, 2 * i), entries[i]);
  return b;
}

std::string LastreadBytes32(const std::vector<std::uint32_t>& entries) {
  std::string b(entries.size() * 4, '\0');
  for (std::size_t i = 0; i < entries.size(); ++i) bytes::PutU32(At(b, 4 * i), entries[i]);
  return b;
}

std::vector<std::uint16_t> ParseLastread16(const std::string& b) {
  std::vector<std::uint16_t> out;
  // A trailing partial entry is dropped: 5 bytes give two entries. Adding to i, not subtracting
  // from size(), keeps an empty file from wrapping.
  for (std::size_t i = 0; i + 2 <= b.size(); i += 2) out.push_back(bytes::GetU16(At(b, i)));
  return out;
}

std::vector<std::uint32_t> ParseLastread32(const std::string& b) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i + 4 <= b.size(); i += 4) out.push_back(bytes::GetU32(At(b, i)));
  return out;
}

}  // namespace qvtest
