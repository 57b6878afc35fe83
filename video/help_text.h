// The markup of help topics: lines ended by new lines, "^", "&" and "~"
// highlight toggles, backslash escapes and cross-reference links
// (0x18 0x12, six characters holding the target topic, the link text,
// 0x18 0x12 0x05). Markup takes no columns.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace video {

enum class HelpStyle : std::uint8_t { kText, kCaret, kAmpersand, kTilde, kLink };

struct HelpCell {
  std::uint8_t ch;
  HelpStyle style;
  std::int16_t link;  // index into the line's links, -1 outside a link
};

struct HelpLink {
  int first_column, last_column;
  std::int16_t target;
};

struct HelpLine {
  std::vector<HelpCell> cells;  // what the line shows, one per column
  std::vector<HelpLink> links;
};

// Splits a topic into its shown lines; text after the last new line (or
// after a NUL) is not shown. A link without its end marker is plain text.
std::vector<HelpLine> ParseHelpText(std::string_view text);

}  // namespace video
