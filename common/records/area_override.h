// One record of OVERRIDE.QV: the sysop's replacement, for the door only, of
// how a message area is presented. Records lie back to back from offset 0,
// 1024 bytes each; OVERRIDE.IDX finds them by the upper-cased tag.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace records {

inline constexpr std::size_t kAreaOverrideSize = 1024;

namespace override_field {
inline constexpr std::size_t kFlags = 0;         // u16
inline constexpr std::size_t kAreaNumber = 2;    // 40 bytes
inline constexpr std::size_t kTag = 42;          // 40 bytes, upper case, the index key
inline constexpr std::size_t kDescription = 82;  // 61 bytes
inline constexpr std::size_t kOrigin = 143;      // 62 bytes
inline constexpr std::size_t kReadAcs = 205;     // 41 bytes
inline constexpr std::size_t kWriteAcs = 246;    // 41 bytes
inline constexpr std::size_t kAreaNumberSize = 40;
inline constexpr std::size_t kTagSize = 40;
inline constexpr std::size_t kDescriptionSize = 61;
inline constexpr std::size_t kOriginSize = 62;
inline constexpr std::size_t kAcsSize = 41;
}  // namespace override_field

// Flag bits at offset 0.
inline constexpr std::uint16_t kOverrideDeleted = 0x0001;
inline constexpr std::uint16_t kOverrideDefaultArea = 0x0002;
inline constexpr std::uint16_t kOverrideForced = 0x0004;
inline constexpr std::uint16_t kOverrideLeftOut = 0x0008;
inline constexpr std::uint16_t kOverrideCarriedFlag = 0x0010;

struct AreaOverride {
  std::uint16_t flags = 0;
  std::string area_number;
  std::string tag;
  std::string description;
  std::string origin;
  std::string read_acs;
  std::string write_acs;
  // The record as it was read; the bytes no field covers are written back
  // from here unchanged.
  std::array<std::uint8_t, kAreaOverrideSize> raw{};
};

// Decodes the 1024 bytes at `image`.
void DecodeAreaOverride(const std::uint8_t* image, AreaOverride& out);
// Encodes into 1024 bytes at `image`: the raw bytes, then every field over
// them, each text cut to its field and NUL-padded.
void EncodeAreaOverride(const AreaOverride& in, std::uint8_t* image);

}  // namespace records
