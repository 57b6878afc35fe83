// The help file: a header with a version, the highest topic number, a
// magic word and a table of topic offsets; at each offset a topic record of
// the magic, a 16-bit length and the text. The file comes from outside, so
// every offset and length is checked against the file's size.
#pragma once

#include <cstdint>
#include <string>

#include "platform/fs/dos_fs.h"

namespace video {

inline constexpr std::size_t kHelpHeaderSize = 88;  // the title's free bytes, then the fields below
inline constexpr std::size_t kHelpTitleSize = 80;   // free text: the compiler puts the book's title there
inline constexpr std::size_t kHelpVersionOffset = 80;
inline constexpr std::size_t kHelpHighestOffset = 82;
inline constexpr std::size_t kHelpMagicOffset = 84;
inline constexpr std::size_t kHelpTableOffset = 88;
inline constexpr std::size_t kHelpTopicHeaderSize = 6;  // magic, then the text length
inline constexpr std::uint32_t kHelpMagic = 0x12345678;

enum class HelpStatus { kOk, kNoHelp, kCannotOpen, kCorrupted, kWrongVersion, kNoMemory };

// The message the viewer shows for a status (kCannotOpen takes the file name).
std::string HelpStatusMessage(HelpStatus status, const std::string& file_name);

// Reads the text of topic, with runs of new lines at its end cut to one.
HelpStatus ReadHelpTopic(dosfs::File& file, std::int16_t topic, std::uint16_t version, std::string* text);

}  // namespace video
