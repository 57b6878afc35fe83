// The lastread files beside a message base: arrays of little-endian entries
// (16-bit message numbers for *.MSG, 32-bit unique ids for Squish), one per
// lastread slot. A missing file or entry reads as 0, and so does a FIFO or
// device put in a lastread file's place: its reads never wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/fs/dos_fs.h"

namespace door {

// How a lastread file is opened for reading: without waiting.
inline constexpr unsigned kLastreadRead = dosfs::kRead | dosfs::kNoWait;

// The entry of `slot` (`width` 2 or 4); 0 when the file or entry is missing.
std::uint32_t ReadLastreadEntry(std::string_view path, int slot, std::size_t width);
// The same from a file already open for reading.
std::uint32_t ReadLastreadEntry(dosfs::File& file, int slot, std::size_t width);

// Opens the file for a write, creating it when missing; an existing file is
// never emptied.
dosfs::File OpenLastreadForWrite(std::string_view path);

// Extends the file with zero entries up to and including the slot's entry;
// false on a failed write.
bool ExtendLastreadFile(dosfs::File& file, int slot, std::size_t width);

// Stores `value` as the slot's entry (extending the file first); false on
// failure.
bool WriteLastreadEntry(dosfs::File& file, int slot, std::size_t width, std::uint32_t value);

}  // namespace door
