// The 190-byte header at the start of every *.MSG message file, decoded and
// encoded field by field; the message text follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace door {

inline constexpr std::size_t kStoredMessageHeaderSize = 190;

namespace msghdr {
inline constexpr std::size_t kFrom = 0;
inline constexpr std::size_t kTo = 36;
inline constexpr std::size_t kSubject = 72;
inline constexpr std::size_t kDate = 144;
inline constexpr std::size_t kTimesRead = 164;
inline constexpr std::size_t kDestNode = 166;
inline constexpr std::size_t kOrigNode = 168;
inline constexpr std::size_t kCost = 170;
inline constexpr std::size_t kOrigNet = 172;
inline constexpr std::size_t kDestNet = 174;
inline constexpr std::size_t kWrittenDate = 176;
inline constexpr std::size_t kWrittenTime = 178;
inline constexpr std::size_t kArrivedDate = 180;
inline constexpr std::size_t kArrivedTime = 182;
inline constexpr std::size_t kReplyTo = 184;
inline constexpr std::size_t kAttributes = 186;
inline constexpr std::size_t kNextReply = 188;
inline constexpr std::size_t kNameSize = 36;
inline constexpr std::size_t kSubjectSize = 72;
inline constexpr std::size_t kDateSize = 20;
}  // namespace msghdr

// Attribute bits of the stored header.
inline constexpr std::uint16_t kMsgPrivate = 0x0001;
inline constexpr std::uint16_t kMsgReceived = 0x0004;
inline constexpr std::uint16_t kMsgLocal = 0x0100;
// The bits a packet's header carries of a *.MSG message.
inline constexpr std::uint16_t kMsgPacketFlags = 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x0020 | 0x0040 |
                                                 0x0080 | 0x0100 | 0x0200 | 0x0800;

struct StoredMessageHeader {
  std::string from;
  std::string to;
  std::string subject;
  std::string date;
  std::uint16_t times_read = 0;
  std::uint16_t dest_node = 0;
  std::uint16_t orig_node = 0;
  std::uint16_t cost = 0;
  std::uint16_t orig_net = 0;
  std::uint16_t dest_net = 0;
  std::uint16_t written_date = 0;
  std::uint16_t written_time = 0;
  std::uint16_t arrived_date = 0;
  std::uint16_t arrived_time = 0;
  std::uint16_t reply_to = 0;
  std::uint16_t attributes = 0;
  std::uint16_t next_reply = 0;
};

// Reads kStoredMessageHeaderSize bytes; a text field that fills its whole
// size keeps all of it.
void DecodeStoredMessageHeader(const std::uint8_t* p, StoredMessageHeader& out);
// Writes kStoredMessageHeaderSize bytes, every text NUL-terminated in its field.
void EncodeStoredMessageHeader(const StoredMessageHeader& in, std::uint8_t* p);

}  // namespace door
