/*
 * Turns one variable-length area record into a MaxAreaRecord. The fixed part is read first, since
 * its two counts tell where the heap starts and how long it is; the heap is then loaded whole and
 * a table of fields drives the copying of strings. The offset of the following record is worked
 * out on the way, so that a caller can walk the file without an index.
 */
#include "common/maximus/area_files.h"

#include <vector>

#include "common/maximus/record_io.h"
#include "common/support/text_helpers.h"
#include "platform/bytes/byte_field.h"

namespace maximus {

namespace {

struct AreaStringField {
  std::size_t offset;
  std::size_t max;
  std::string MaxAreaRecord::*field;
};

// Each row ties the place of a heap-offset word in the fixed part to a length limit and the member
// that receives the string.
constexpr AreaStringField kAreaStringFields[] = {
    {marea::kName, kAreaNameMax, &MaxAreaRecord::name},
    {marea::kReadAcs, kAreaAcsMax, &MaxAreaRecord::read_acs},
    {marea::kPath, kAreaPathMax, &MaxAreaRecord::path},
    {marea::kTag, kAreaTagMax, &MaxAreaRecord::tag},
    {marea::kDescription, kAreaDescriptionMax, &MaxAreaRecord::description},
    {marea::kOrigin, kAreaOriginMax, &MaxAreaRecord::origin},
    {marea::kAccessFile, kAreaAccessFileMax, &MaxAreaRecord::access_file},
};

}  // namespace

bool IsDivisionRecord(std::uint16_t attributes) {
  return (attributes & (kAreaDivisionBegin | kAreaDivisionEnd)) != 0;
}

bool ReadMaxAreaRecord(dosfs::File& data, std::int64_t offset, MaxAreaRecord& out) {
  out = MaxAreaRecord{};
  std::uint8_t fixed[kMaxAreaFixedSize];
  if (!ReadExactAt(data, offset, fixed, sizeof fixed)) return false;
  out.entry_count = bytes::GetU16(fixed + marea::kEntryCount);
  out.heap_length = bytes::GetU16(fixed + marea::kHeapLength);
  // A record at offset 4 with 3 entries and a 100-byte heap has its heap at 4 + 66 + 24 = 94, and
  // the next record begins at 194.
  const std::int64_t heap_at = offset + static_cast<std::int64_t>(kMaxAreaFixedSize) +
                               static_cast<std::int64_t>(out.entry_count) * kMaxAreaEntrySize;
  out.next_offset = heap_at + out.heap_length;
  std::vector<std::uint8_t> heap;
  if (!ReadHeapAt(data, heap_at, out.heap_length, heap)) return false;
  // The attributes stay 0 as well, so IsDivisionRecord is false for such a record, while
  // next_offset is already set and a walk can go on.
  if (out.heap_length == 0) return true;  // kept with every field empty

  for (const AreaStringField& f : kAreaStringFields) {
    out.*f.field = HeapString(heap, bytes::GetU16(fixed + f.offset)).substr(0, f.max);
  }
  out.tag = support::UpperCased(out.tag);
  out.address = DecodeFidoAddress(fixed + marea::kAddress);
  out.attributes = bytes::GetU16(fixed + marea::kAttributes);
  out.base_type = bytes::GetU16(fixed + marea::kBaseType);
  return true;
}

}  // namespace maximus
