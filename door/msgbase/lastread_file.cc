/*
 * Reads and writes single entries of a lastread file, each found at slot times width. A read
 * answers 0 on failure, so a caller cannot tell a missing entry from a stored 0. A write first
 * grows the file with zeros where it is too short, then stores the value.
 */
#include "door/msgbase/lastread_file.h"

#include <cstdio>
#include <vector>

#include "platform/bytes/byte_field.h"

namespace door {

std::uint32_t ReadLastreadEntry(std::string_view path, int slot, std::size_t width) {
  if (slot < 0) return 0;
  dosfs::File file = dosfs::File::Open(path, kLastreadRead);
  return ReadLastreadEntry(file, slot, width);
}

// `width` must not exceed 4, the size of the buffer; a width other than 2 is decoded as 32 bits.
std::uint32_t ReadLastreadEntry(dosfs::File& file, int slot, std::size_t width) {
  if (slot < 0 || !file.IsOpen()) return 0;
  std::uint8_t entry[4] = {};
  const std::int64_t at = static_cast<std::int64_t>(slot) * static_cast<std::int64_t>(width);
  if (file.ReadAt(entry, width, at) != static_cast<std::int64_t>(width)) return 0;
  return width == 2 ? bytes::GetU16(entry) : bytes::GetU32(entry);
}

dosfs::File OpenLastreadForWrite(std::string_view path) {
  return dosfs::File::Open(path, dosfs::kReadWrite | dosfs::kCreate, 0666);
}

bool ExtendLastreadFile(dosfs::File& file, int slot, std::size_t width) {
  if (slot < 0) return false;
  // Slot 5 at width 2 needs 12 bytes, so a 6-byte file gets 6 zeros.
  const std::int64_t needed = (static_cast<std::int64_t>(slot) + 1) * static_cast<std::int64_t>(width);
  const std::int64_t size = file.Size();
  if (size < 0) return false;
  if (size >= needed) return true;
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(needed - size), 0);
  return file.Seek(size, SEEK_SET) >= 0 && file.Write(zeros.data(), zeros.size());
}

bool WriteLastreadEntry(dosfs::File& file, int slot, std::size_t width, std::uint32_t value) {
  if (!ExtendLastreadFile(file, slot, width)) return false;
  std::uint8_t entry[4] = {};
  if (width == 2) {
    bytes::PutU16(entry, static_cast<std::uint16_t>(value));
  } else {
    bytes::PutU32(entry, value);
  }
  // Extending may leave the position at the file's end, hence the seek back to the entry.
  return file.Seek(static_cast<std::int64_t>(slot) * static_cast<std::int64_t>(width), SEEK_SET) >= 0 &&
         file.Write(entry, width);
}

}  // namespace door
