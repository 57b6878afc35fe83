// Writing the help file: every number little-endian, topics in ascending
// order right after the offset table.
#include "tools/help-compiler/help_file_writer.h"

#include "platform/bytes/byte_field.h"
#include "video/help_file.h"

namespace helpc {
namespace {

void PutU16(std::string& out, std::size_t at, std::uint16_t v) {
  bytes::PutU16(reinterpret_cast<std::uint8_t*>(out.data()) + at, v);
}
void PutU32(std::string& out, std::size_t at, std::uint32_t v) {
  bytes::PutU32(reinterpret_cast<std::uint8_t*>(out.data()) + at, v);
}

}  // namespace

std::string BuildHelpFile(const HelpBook& book, std::uint16_t version) {
  // Relies on the topics being in ascending order, so the last one has the highest number. The
  // table has a slot for number 0 too: a highest number of 1101 gives 1102 slots, or 4408 bytes.
  const int highest = book.topics.empty() ? 0 : book.topics.back().number;
  const std::size_t table_size = 4 * (static_cast<std::size_t>(highest) + 1);
  std::string out(video::kHelpTableOffset + table_size, '\0');
  // Both lengths are cut to the same limit, so this overwrites bytes in place and the offsets
  // after the title do not shift.
  out.replace(0, std::min(book.title.size(), video::kHelpTitleSize), book.title.substr(0, video::kHelpTitleSize));
  PutU16(out, video::kHelpVersionOffset, version);
  PutU16(out, video::kHelpHighestOffset, static_cast<std::uint16_t>(highest));
  PutU32(out, video::kHelpMagicOffset, video::kHelpMagic);
  for (int t = 0; t <= highest; ++t) {
    PutU32(out, video::kHelpTableOffset + 4 * static_cast<std::size_t>(t), 0xFFFFFFFFu);
  }
  for (const CompiledTopic& topic : book.topics) {
    // The size is taken before the resize below, so the stored offset is that of the topic's
    // magic, not of its text.
    PutU32(out, video::kHelpTableOffset + 4 * static_cast<std::size_t>(topic.number),
           static_cast<std::uint32_t>(out.size()));
    const std::size_t at = out.size();
    out.resize(at + video::kHelpTopicHeaderSize);
    PutU32(out, at, video::kHelpMagic);
    // The cast loses nothing for compiled books, since CompileTopic refuses text over 65535 bytes.
    PutU16(out, at + 4, static_cast<std::uint16_t>(topic.text.size()));
    out += topic.text;
  }
  return out;
}

}  // namespace helpc
