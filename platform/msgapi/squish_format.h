// The records of a base's two files, encoded and decoded field by field:
// the 256-byte data-file header, the 28-byte frame header in front of every
// frame, the 238-byte stored message header and the 12-byte index record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bytes/byte_field.h"
#include "platform/msgapi/msgapi.h"

namespace msgapi {

inline constexpr std::size_t kBaseHeaderSize = 256;
inline constexpr std::size_t kFrameHeaderSize = 28;
inline constexpr std::size_t kStoredHeaderSize = 238;
inline constexpr std::size_t kIndexRecordSize = 12;
inline constexpr std::uint32_t kFrameSignature = 0xAFAE4453;

inline constexpr std::uint16_t kFrameNormal = 0;
inline constexpr std::uint16_t kFrameFree = 1;

// Index entries of damaged or removed messages carry these.
inline constexpr std::uint32_t kInvalidUid = 0xFFFFFFFF;
// The sign bit of an index hash mirrors the read attribute.
inline constexpr std::uint32_t kHashReadBit = 0x80000000;

// The data-file header. The raw image keeps the bytes this library does not
// use (the base name, reserved space) as another writer left them.
struct BaseHeader {
  std::uint16_t length = kBaseHeaderSize;
  std::uint32_t numMessages = 0;
  std::uint32_t highMessage = 0;
  std::uint32_t skipMessages = 0;
  std::uint32_t highWater = 0;
  std::uint32_t nextUid = 1;
  std::uint32_t firstFrame = 0;
  std::uint32_t lastFrame = 0;
  std::uint32_t firstFree = 0;
  std::uint32_t lastFree = 0;
  std::uint32_t endFrame = kBaseHeaderSize;
  std::uint32_t maxMessages = 0;
  std::uint16_t keepDays = 0;
  std::uint16_t frameHeaderSize = kFrameHeaderSize;
  std::array<std::uint8_t, kBaseHeaderSize> raw{};
};
void DecodeBaseHeader(const std::uint8_t* p, BaseHeader& out);
void EncodeBaseHeader(const BaseHeader& in, std::uint8_t* p);

struct FrameHeader {
  std::uint32_t signature = kFrameSignature;
  std::uint32_t next = 0;
  std::uint32_t prev = 0;
  std::uint32_t frameLength = 0;    // room after the frame header
  std::uint32_t messageLength = 0;  // stored header + control + text
  std::uint32_t controlLength = 0;
  std::uint16_t type = kFrameNormal;
};
void DecodeFrameHeader(const std::uint8_t* p, FrameHeader& out);
void EncodeFrameHeader(const FrameHeader& in, std::uint8_t* p);

// Field offsets inside a frame header, for single-field link updates.
inline constexpr std::size_t kFrameNextField = 4;
inline constexpr std::size_t kFramePrevField = 8;

void DecodeStoredHeader(const std::uint8_t* p, SquishMessageHeader& out);
void EncodeStoredHeader(const SquishMessageHeader& in, std::uint8_t* p);

// Field offsets inside a stored header, for the id that every located
// message is checked by.
inline constexpr std::size_t kStoredAttributesField = 0;
inline constexpr std::size_t kStoredUniqueIdField = 214;

// The unique id of a stored header, 0 when its attributes say it has none.
inline std::uint32_t StoredUniqueId(const std::uint8_t* p) {
  return (bytes::GetU32(p + kStoredAttributesField) & kAttrUniqueId) ? bytes::GetU32(p + kStoredUniqueIdField) : 0;
}

struct IndexRecord {
  std::uint32_t offset = 0;
  std::uint32_t uid = kInvalidUid;
  std::uint32_t hash = 0;
};
void DecodeIndexRecord(const std::uint8_t* p, IndexRecord& out);
void EncodeIndexRecord(const IndexRecord& in, std::uint8_t* p);

// The index hash of an addressee name (ASCII letters folded to lower case),
// with the read bit added when `attributes` has kAttrRead.
std::uint32_t SquishHash(std::string_view to);
std::uint32_t IndexHash(const SquishMessageHeader& header);

}  // namespace msgapi
