// Writes help files byte for byte: the 88-byte header, the topic offset
// table and one record per topic, with knobs to damage each part.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace videotest {

struct HelpFileLayout {
  std::uint16_t version = 310;
  std::uint32_t magic = 0x12345678;
  std::int16_t highest = -1;  // -1: the highest topic given
  std::map<int, std::string> topics;  // topic number -> text
  std::map<int, std::int32_t> offset_override;  // topic -> offset written in the table
  std::map<int, std::uint32_t> record_magic;    // topic -> magic of its record
  std::map<int, std::uint16_t> length_override; // topic -> length written in its record
  std::size_t cut_to = 0;  // nonzero: the file ends after this many bytes
};

// The file's bytes.
std::string BuildHelpFile(const HelpFileLayout& layout);

// A link to topic with its text, as the topic markup writes it.
std::string HelpLinkText(int topic, const std::string& text);

}  // namespace videotest
