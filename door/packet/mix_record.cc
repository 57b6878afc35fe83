/*
 * Encodes one area's index record; the id, two counts and signed offset fill bytes 0 to 13 without
 * a gap.
 */
#include "door/packet/mix_record.h"

#include <cstring>

#include "platform/bytes/byte_field.h"

namespace door {

void EncodeMixRecord(const MixRecord& record, std::uint8_t* p) {
  std::memset(p, 0, kMixRecordSize);
  bytes::PutText(p + mix::kId, mix::kIdSize, record.id);
  bytes::PutU16(p + mix::kCount, record.count);
  bytes::PutU16(p + mix::kPersonal, record.personal);
  bytes::PutS32(p + mix::kFtiOffset, record.fti_offset);
}

}  // namespace door
