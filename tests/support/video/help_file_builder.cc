/*
 * Builds the bytes in one pass: a header and an offset table filled with -1 come first, then each
 * topic's record is appended and its table slot patched with the offset where it landed.
 * Overridden offsets are written after that, so they win over the real ones, and the cut comes
 * last. Link texts are made apart from this, for use inside a topic's text.
 */
#include "tests/support/video/help_file_builder.h"

#include <cstdio>
#include <string>

#include "platform/bytes/byte_field.h"

namespace videotest {

std::string BuildHelpFile(const HelpFileLayout& layout) {
  int highest = layout.highest;
  if (highest < 0) highest = layout.topics.empty() ? 0 : layout.topics.rbegin()->first;
  std::size_t table = 88 + 4 * static_cast<std::size_t>(highest + 1);
  std::string out(table, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(out.data());
  std::snprintf(out.data(), 80, "test help file");
  bytes::PutU16(p + 80, layout.version);
  bytes::PutS16(p + 82, static_cast<std::int16_t>(highest));
  bytes::PutU32(p + 84, layout.magic);
  for (int t = 0; t <= highest; ++t) bytes::PutS32(p + 88 + 4 * t, -1);
  for (const auto& [topic, text] : layout.topics) {
    std::int32_t offset = static_cast<std::int32_t>(out.size());
    std::uint8_t head[6];
    auto magic = layout.record_magic.count(topic) ? layout.record_magic.at(topic) : layout.magic;
    bytes::PutU32(head, magic);
    auto length = layout.length_override.count(topic) ? layout.length_override.at(topic)
                                                    : static_cast<std::uint16_t>(text.size());
    bytes::PutU16(head + 4, length);
    out.append(reinterpret_cast<const char*>(head), 6);
    out += text;
    // A topic above highest still gets its record but has no slot to patch. The append may have
    // moved the string's storage, so the pointer is taken anew; p must not be used from here on.
    if (topic <= highest) {
      auto* q = reinterpret_cast<std::uint8_t*>(out.data());
      bytes::PutS32(q + 88 + 4 * topic, offset);
    }
  }
  for (const auto& [topic, offset] : layout.offset_override) {
    if (topic <= highest) bytes::PutS32(reinterpret_cast<std::uint8_t*>(out.data()) + 88 + 4 * topic, offset);
  }
  if (layout.cut_to != 0 && layout.cut_to < out.size()) out.resize(layout.cut_to);
  return out;
}

std::string HelpLinkText(int topic, const std::string& text) {
  char number[8];
  std::snprintf(number, sizeof number, "%6d", topic);
  return std::string("\x18\x12") + number + text + "\x18\x12\x05";
}

}  // namespace videotest
