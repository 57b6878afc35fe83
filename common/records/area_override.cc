/*
 * Converts between a record's byte image and its fields, keeping the full image in `raw` so that
 * bytes without a field survive a decode, edit and encode.
 */
#include "common/records/area_override.h"

#include <cstring>

#include "platform/bytes/byte_field.h"

namespace records {

using namespace override_field;

void DecodeAreaOverride(const std::uint8_t* image, AreaOverride& out) {
  // Copies the full record size, so `image` must hold that many bytes even though the fields are
  // picked out separately.
  std::memcpy(out.raw.data(), image, kAreaOverrideSize);
  out.flags = bytes::GetU16(image + kFlags);
  out.area_number = bytes::GetText(image + kAreaNumber, kAreaNumberSize);
  out.tag = bytes::GetText(image + kTag, kTagSize);
  out.description = bytes::GetText(image + kDescription, kDescriptionSize);
  out.origin = bytes::GetText(image + kOrigin, kOriginSize);
  out.read_acs = bytes::GetText(image + kReadAcs, kAcsSize);
  out.write_acs = bytes::GetText(image + kWriteAcs, kAcsSize);
}

void EncodeAreaOverride(const AreaOverride& in, std::uint8_t* image) {
  // The kept image goes down first and the fields over it; in the reverse order the old bytes
  // would wipe out every edit.
  std::memcpy(image, in.raw.data(), kAreaOverrideSize);
  bytes::PutU16(image + kFlags, in.flags);
  bytes::PutText(image + kAreaNumber, kAreaNumberSize, in.area_number);
  bytes::PutText(image + kTag, kTagSize, in.tag);
  bytes::PutText(image + kDescription, kDescriptionSize, in.description);
  bytes::PutText(image + kOrigin, kOriginSize, in.origin);
  bytes::PutText(image + kReadAcs, kAcsSize, in.read_acs);
  bytes::PutText(image + kWriteAcs, kAcsSize, in.write_acs);
}

}  // namespace records
