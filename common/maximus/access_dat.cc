/*
 * Loads a table of access classes from a binary file and answers lookups on it by level or by
 * name. LoadClassTable opens the file and hands it to ReadClassTable, which takes the layout from
 * the header, reads records and string heap as one block and decodes each record. The lookups scan
 * the loaded table in file order, so the first match wins when levels or names repeat.
 */
#include "common/maximus/access_dat.h"

#include "common/maximus/record_io.h"
#include "common/support/text_helpers.h"
#include "platform/bytes/byte_field.h"
#include "platform/fs/dos_fs.h"

namespace maximus {

namespace {

// The name and alias fields hold 16-bit heap offsets, not text, so decoding needs the heap as well
// as the record.
ClassRecord DecodeClassRecord(const std::uint8_t* p, const std::vector<std::uint8_t>& heap) {
  ClassRecord c;
  c.level = bytes::GetU16(p + cls::kLevel);
  c.name = HeapString(heap, bytes::GetU16(p + cls::kName));
  c.alias = HeapString(heap, bytes::GetU16(p + cls::kAlias));
  c.ratio = bytes::GetU16(p + cls::kRatio);
  c.daily_limit_kb = bytes::GetU32(p + cls::kDailyLimitKb);
  c.flags = bytes::GetU32(p + cls::kFlags);
  return c;
}

AccessStatus ReadClassTable(dosfs::File& file, ClassTable& out) {
  std::uint8_t header[kAccessHeaderSize];
  if (!ReadExact(file, header, sizeof header)) return AccessStatus::kCorrupt;
  const std::size_t count = bytes::GetU16(header + access::kRecordCount);
  const std::size_t size = bytes::GetU16(header + access::kRecordSize);
  const std::size_t heap_length = bytes::GetU16(header + access::kHeapLength);
  // An empty table passes whatever its record size; otherwise each record must be long enough for
  // the decoder's fixed offsets.
  if (count > 0 && size < kClassRecordMinimum) return AccessStatus::kCorrupt;

  // The heap follows the last record directly; one read takes both.
  std::vector<std::uint8_t> body;
  if (!ReadHeapAt(file, bytes::GetU16(header + access::kRecordOffset),
                  count * size + heap_length, body)) {
    return AccessStatus::kCorrupt;
  }
  // With 12 records of 100 bytes, the heap starts at body offset 1200.
  const std::vector<std::uint8_t> heap(body.begin() + static_cast<std::ptrdiff_t>(count * size),
                                       body.end());
  out.classes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Stepping by the file's own record size lets records longer than the minimum load, their
    // extra bytes ignored.
    out.classes.push_back(DecodeClassRecord(body.data() + i * size, heap));
  }
  return AccessStatus::kOk;
}

}  // namespace

AccessStatus LoadClassTable(std::string_view dos_path, ClassTable& out) {
  out = ClassTable{};
  dosfs::File file = dosfs::File::Open(dos_path, dosfs::kRead);
  if (!file.IsOpen()) return AccessStatus::kOpenFailed;
  const AccessStatus status = ReadClassTable(file, out);
  if (status != AccessStatus::kOk) out = ClassTable{};
  return status;
}

std::optional<std::size_t> ClassIndexByLevel(const ClassTable& table, int level) {
  for (std::size_t i = 0; i < table.classes.size(); ++i) {
    if (table.classes[i].level == level) return i;
  }
  return std::nullopt;
}

// An unknown level gives 0, the same as a class with no flags set.
std::uint32_t ClassFlagsForLevel(const ClassTable& table, int level) {
  const std::optional<std::size_t> index = ClassIndexByLevel(table, level);
  return index ? table.classes[*index].flags : 0;
}

std::optional<std::uint16_t> FindClassLevel(const ClassTable& table, std::string_view name) {
  for (const ClassRecord& c : table.classes) {
    // Without the empty check, an empty name would match the first class that has no alias.
    if (support::EqualsNoCase(c.name, name) || (!c.alias.empty() && support::EqualsNoCase(c.alias, name))) {
      return c.level;
    }
  }
  return std::nullopt;
}

int ClassLevelByName(const ClassTable& table, std::string_view name, int own_level) {
  // Tested before the table, so a class named NOACCESS cannot change the -1.
  if (support::EqualsNoCase(name, "NOACCESS")) return -1;
  return FindClassLevel(table, name).value_or(own_level);
}

}  // namespace maximus
