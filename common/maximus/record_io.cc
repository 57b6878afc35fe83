/*
 * Wraps file access so that a transfer counts as done only when it is complete, and bounds heap
 * strings by the heap's own size.
 */
#include "common/maximus/record_io.h"

#include <cstdio>

#include "platform/bytes/byte_field.h"

namespace maximus {

bool ReadExact(dosfs::File& file, void* buffer, std::size_t size) {
  // A zero size succeeds without a read, which lets an empty heap load.
  return size == 0 || file.Read(buffer, size) == static_cast<std::int64_t>(size);
}

bool ReadExactAt(dosfs::File& file, std::int64_t offset, void* buffer, std::size_t size) {
  return offset >= 0 && file.Seek(offset, SEEK_SET) == offset && ReadExact(file, buffer, size);
}

bool WriteAt(dosfs::File& file, std::int64_t offset, const void* buffer, std::size_t size) {
  return offset >= 0 && file.Seek(offset, SEEK_SET) == offset && file.Write(buffer, size);
}

std::string HeapString(const std::vector<std::uint8_t>& heap, std::uint16_t offset) {
  if (offset >= heap.size()) return {};
  return bytes::GetText(heap.data() + offset, heap.size() - offset);
}

bool ReadHeapAt(dosfs::File& file, std::int64_t position, std::size_t length,
                std::vector<std::uint8_t>& heap) {
  // A damaged length is refused before anything is allocated for it.
  const std::int64_t size = file.Size();
  // The signs are tested before the casts, since a size of -1 would become a huge unsigned limit.
  // Position 900 with length 200 in a 1000-byte file gives 1100 and is refused.
  if (position < 0 || size < 0 || static_cast<std::uint64_t>(position) + length >
                                      static_cast<std::uint64_t>(size)) {
    heap.clear();
    return false;
  }
  heap.assign(length, 0);
  if (!ReadExactAt(file, position, heap.data(), length)) {
    heap.clear();
    return false;
  }
  return true;
}

}  // namespace maximus
