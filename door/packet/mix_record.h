// <id>.MIX: one 14-byte index record for each area in the packet, giving
// the reader the area's message counts and where its headers start in
// <id>.FTI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace door {

inline constexpr std::size_t kMixRecordSize = 14;

namespace mix {
inline constexpr std::size_t kId = 0, kIdSize = 6;
inline constexpr std::size_t kCount = 6;
inline constexpr std::size_t kPersonal = 8;
inline constexpr std::size_t kFtiOffset = 10;
}  // namespace mix

struct MixRecord {
  std::string id;  // the packet area id, at most 5 characters
  std::uint16_t count = 0;
  std::uint16_t personal = 0;
  std::int32_t fti_offset = 0;  // of the area's first FtiRecord
};

// Writes kMixRecordSize bytes at `p` (zeroed first).
void EncodeMixRecord(const MixRecord& record, std::uint8_t* p);

}  // namespace door
