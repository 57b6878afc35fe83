// Field offsets of the base's records.
#include "platform/msgapi/squish_format.h"

#include <cstring>

#include "platform/bytes/byte_field.h"

namespace msgapi {
namespace {

// Data-file header.
constexpr std::size_t kHdrLength = 0;
constexpr std::size_t kHdrNumMessages = 4;
constexpr std::size_t kHdrHighMessage = 8;
constexpr std::size_t kHdrSkipMessages = 12;
constexpr std::size_t kHdrHighWater = 16;
constexpr std::size_t kHdrNextUid = 20;
constexpr std::size_t kHdrFirstFrame = 104;
constexpr std::size_t kHdrLastFrame = 108;
constexpr std::size_t kHdrFirstFree = 112;
constexpr std::size_t kHdrLastFree = 116;
constexpr std::size_t kHdrEndFrame = 120;
constexpr std::size_t kHdrMaxMessages = 124;
constexpr std::size_t kHdrKeepDays = 128;
constexpr std::size_t kHdrFrameHeaderSize = 130;

// Frame header.
constexpr std::size_t kFrmSignature = 0;
constexpr std::size_t kFrmLength = 12;
constexpr std::size_t kFrmMessageLength = 16;
constexpr std::size_t kFrmControlLength = 20;
constexpr std::size_t kFrmType = 24;
// 26: a reserved word, zero.

// Stored message header.
constexpr std::size_t kMsgAttributes = kStoredAttributesField;
constexpr std::size_t kMsgFrom = 4;
constexpr std::size_t kMsgTo = 40;
constexpr std::size_t kMsgSubject = 76;
constexpr std::size_t kMsgOrigin = 148;
constexpr std::size_t kMsgDestination = 156;
constexpr std::size_t kMsgWritten = 164;
constexpr std::size_t kMsgArrived = 168;
constexpr std::size_t kMsgUtcOffset = 172;
constexpr std::size_t kMsgReplyTo = 174;
constexpr std::size_t kMsgReplies = 178;
constexpr std::size_t kMsgUniqueId = kStoredUniqueIdField;
constexpr std::size_t kMsgDateText = 218;

// Index record.
constexpr std::size_t kIdxOffset = 0;
constexpr std::size_t kIdxUid = 4;
constexpr std::size_t kIdxHash = 8;

// Each record is coded by one function for both directions, so the field
// list is written once: Encode puts the record's fields into the bytes,
// decode takes them out (and only reads the bytes it is given).
template <bool Encode>
void U16(std::uint8_t* p, std::uint16_t& v) {
  if constexpr (Encode) bytes::PutU16(p, v); else v = bytes::GetU16(p);
}

template <bool Encode>
void S16(std::uint8_t* p, std::int16_t& v) {
  if constexpr (Encode) bytes::PutS16(p, v); else v = bytes::GetS16(p);
}

template <bool Encode>
void U32(std::uint8_t* p, std::uint32_t& v) {
  if constexpr (Encode) bytes::PutU32(p, v); else v = bytes::GetU32(p);
}

// A text field of N bytes; in memory it keeps at most N - 1 and its NUL.
// Decoded as one copy of fixed size: what follows the first NUL is never
// read, so it need not be searched for or cleared.
template <bool Encode, std::size_t N>
void Text(std::uint8_t* p, char (&field)[N]) {
  if constexpr (Encode) {
    bytes::PutText(p, N, std::string_view(field, strnlen(field, N)));
  } else {
    std::memcpy(field, p, N - 1);
    field[N - 1] = '\0';
  }
}

template <bool Encode>
void Address(std::uint8_t* p, NetAddress& a) {
  U16<Encode>(p, a.zone);
  U16<Encode>(p + 2, a.net);
  U16<Encode>(p + 4, a.node);
  U16<Encode>(p + 6, a.point);
}

// The stamp's date is the low word, its time the high word.
template <bool Encode>
void Stamp(std::uint8_t* p, DosStamp& s) {
  U16<Encode>(p, s.date);
  U16<Encode>(p + 2, s.time);
}

template <bool Encode>
void CodeBaseHeader(std::uint8_t* p, BaseHeader& h) {
  U16<Encode>(p + kHdrLength, h.length);
  U32<Encode>(p + kHdrNumMessages, h.numMessages);
  U32<Encode>(p + kHdrHighMessage, h.highMessage);
  U32<Encode>(p + kHdrSkipMessages, h.skipMessages);
  U32<Encode>(p + kHdrHighWater, h.highWater);
  U32<Encode>(p + kHdrNextUid, h.nextUid);
  U32<Encode>(p + kHdrFirstFrame, h.firstFrame);
  U32<Encode>(p + kHdrLastFrame, h.lastFrame);
  U32<Encode>(p + kHdrFirstFree, h.firstFree);
  U32<Encode>(p + kHdrLastFree, h.lastFree);
  U32<Encode>(p + kHdrEndFrame, h.endFrame);
  U32<Encode>(p + kHdrMaxMessages, h.maxMessages);
  U16<Encode>(p + kHdrKeepDays, h.keepDays);
  U16<Encode>(p + kHdrFrameHeaderSize, h.frameHeaderSize);
}

template <bool Encode>
void CodeFrameHeader(std::uint8_t* p, FrameHeader& f) {
  U32<Encode>(p + kFrmSignature, f.signature);
  U32<Encode>(p + kFrameNextField, f.next);
  U32<Encode>(p + kFramePrevField, f.prev);
  U32<Encode>(p + kFrmLength, f.frameLength);
  U32<Encode>(p + kFrmMessageLength, f.messageLength);
  U32<Encode>(p + kFrmControlLength, f.controlLength);
  U16<Encode>(p + kFrmType, f.type);
}

template <bool Encode>
void CodeStoredHeader(std::uint8_t* p, SquishMessageHeader& h) {
  U32<Encode>(p + kMsgAttributes, h.attributes);
  Text<Encode>(p + kMsgFrom, h.from);
  Text<Encode>(p + kMsgTo, h.to);
  Text<Encode>(p + kMsgSubject, h.subject);
  Address<Encode>(p + kMsgOrigin, h.origin);
  Address<Encode>(p + kMsgDestination, h.destination);
  Stamp<Encode>(p + kMsgWritten, h.written);
  Stamp<Encode>(p + kMsgArrived, h.arrived);
  S16<Encode>(p + kMsgUtcOffset, h.utcOffset);
  U32<Encode>(p + kMsgReplyTo, h.replyTo);
  for (int i = 0; i < kMaxReplies; ++i) U32<Encode>(p + kMsgReplies + 4 * i, h.replies[i]);
  U32<Encode>(p + kMsgUniqueId, h.uniqueId);
  Text<Encode>(p + kMsgDateText, h.dateText);
}

template <bool Encode>
void CodeIndexRecord(std::uint8_t* p, IndexRecord& r) {
  U32<Encode>(p + kIdxOffset, r.offset);
  U32<Encode>(p + kIdxUid, r.uid);
  U32<Encode>(p + kIdxHash, r.hash);
}

}  // namespace

void DecodeBaseHeader(const std::uint8_t* p, BaseHeader& out) {
  std::memcpy(out.raw.data(), p, kBaseHeaderSize);
  CodeBaseHeader<false>(out.raw.data(), out);
}

// Over the header's own image, so bytes this library does not use (the
// base name, the reserved space) stay as another writer left them.
void EncodeBaseHeader(const BaseHeader& in, std::uint8_t* p) {
  BaseHeader copy = in;
  CodeBaseHeader<true>(copy.raw.data(), copy);
  std::memcpy(p, copy.raw.data(), kBaseHeaderSize);
}

void DecodeFrameHeader(const std::uint8_t* p, FrameHeader& out) {
  CodeFrameHeader<false>(const_cast<std::uint8_t*>(p), out);
}

void EncodeFrameHeader(const FrameHeader& in, std::uint8_t* p) {
  FrameHeader copy = in;
  std::memset(p, 0, kFrameHeaderSize);  // the reserved word is zero
  CodeFrameHeader<true>(p, copy);
}

void DecodeStoredHeader(const std::uint8_t* p, SquishMessageHeader& out) {
  CodeStoredHeader<false>(const_cast<std::uint8_t*>(p), out);
}

void EncodeStoredHeader(const SquishMessageHeader& in, std::uint8_t* p) {
  SquishMessageHeader copy = in;
  CodeStoredHeader<true>(p, copy);
}

void DecodeIndexRecord(const std::uint8_t* p, IndexRecord& out) {
  std::uint8_t image[kIndexRecordSize];
  std::memcpy(image, p, sizeof image);
  CodeIndexRecord<false>(image, out);
}

void EncodeIndexRecord(const IndexRecord& in, std::uint8_t* p) {
  IndexRecord copy = in;
  CodeIndexRecord<true>(p, copy);
}

// Other writers fold only A-Z, so a locale's wider folding would give
// hashes they never match.
std::uint32_t SquishHash(std::string_view to) {
  std::uint32_t hash = 0;
  for (unsigned char ch : to) {
    if (ch == 0) break;
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<unsigned char>(ch - 'A' + 'a');
    hash = (hash << 4) + ch;
    const std::uint32_t top = hash & 0xF0000000u;
    if (top != 0) hash |= top | (top >> 24);
  }
  return hash & 0x7FFFFFFFu;
}

std::uint32_t IndexHash(const SquishMessageHeader& header) {
  const std::uint32_t hash = SquishHash(std::string_view(header.to, strnlen(header.to, sizeof header.to)));
  return (header.attributes & kAttrRead) ? (hash | kHashReadBit) : hash;
}

}  // namespace msgapi
