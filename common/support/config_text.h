// The text sections of the offline configuration file: "[Name]" lines that
// open a section, "key = value" lines inside it, ";" comments.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/fs/dos_fs.h"

namespace support {

// Cuts the line at its first LF and at its first ";", turns tabs into blanks
// and trims blanks at both ends.
void CleanConfigLine(std::string& line);

// Splits "key = value" at the first "=": each side is cut to 80 characters and
// trimmed. False when there is no "=" or the key is empty.
bool SplitKeyValue(std::string_view line, std::string& key, std::string& value);

// Reads the file from its start up to the line "[name]" (the name compared
// case-blind, blanks inside the brackets ignored) and leaves the reader
// after it; false when no such line exists.
bool FindConfigSection(std::string_view name, dosfs::TextReader& file);

// Reads and cleans the next line of the current section (at most size - 1
// characters; it may be empty). False at the end of the file, and at the next
// section's "[" line, which the reader is put back in front of.
bool ReadSectionLine(std::string& line, std::size_t size, dosfs::TextReader& file);

// True when the text begins, case-blind, with "ON", "YES" or "TRUE"; the
// answer is also stored through `out` when it is given.
bool ParseBoolean(bool* out, std::string_view text);

}  // namespace support
