// Pieces of the BBS's binary records: exact reads and writes at an offset,
// and string heaps (NUL-terminated strings named by 16-bit offsets from the
// heap's start). Every reader here goes through these, so a damaged offset or
// length can only give a failed read or an empty string, never a read
// outside a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs/dos_fs.h"

namespace maximus {

// Reads exactly `size` bytes at the current position; false when the file
// ends first or the read fails.
bool ReadExact(dosfs::File& file, void* buffer, std::size_t size);

// The same at `offset`; false also for an offset that cannot be reached.
bool ReadExactAt(dosfs::File& file, std::int64_t offset, void* buffer, std::size_t size);

// Writes `size` bytes at `offset`; false on any failure.
bool WriteAt(dosfs::File& file, std::int64_t offset, const void* buffer, std::size_t size);

// The string at `offset` of `heap`: empty when the offset lies at or past the
// heap's end; cut at the heap's end when it has no NUL before it.
std::string HeapString(const std::vector<std::uint8_t>& heap, std::uint16_t offset);

// Reads exactly `length` bytes at `position` of the file into `heap`. False
// (and `heap` emptied) when the file does not hold them all; nothing is
// allocated for a length the file cannot hold.
bool ReadHeapAt(dosfs::File& file, std::int64_t position, std::size_t length,
                std::vector<std::uint8_t>& heap);

}  // namespace maximus
