// Parsing topic text into lines, styled cells and links.
#include "video/help_text.h"

namespace video {
namespace {

constexpr char kLinkMark1 = 0x18, kLinkMark2 = 0x12, kLinkEnd = 0x05;
constexpr std::size_t kTargetChars = 6;

// The topic of a link: the decimal number at the start of six characters.
std::int16_t LinkTarget(std::string_view six) {
  std::size_t i = 0;
  while (i < six.size() && six[i] == ' ') ++i;
  int value = 0;
  // Six digits give at most 999999, which fits an int, so the clamp to 32767 can wait until the
  // end. "12ab" after two blanks gives 12, and a field with no leading number gives 0.
  for (; i < six.size() && six[i] >= '0' && six[i] <= '9'; ++i) value = value * 10 + (six[i] - '0');
  return static_cast<std::int16_t>(value > 0x7FFF ? 0x7FFF : value);
}

// Where a link's text ends (its end marker) when the link at `at` is whole,
// else npos.
std::size_t LinkEnd(std::string_view line, std::size_t at) {
  // The shortest candidate has two mark bytes, six target characters and one more byte, nine in
  // all.
  if (line.size() - at < 2 + kTargetChars + 1) return std::string_view::npos;
  // The scan steps over a backslash together with the character after it, so an escaped 0x18 does
  // not end the link. The first unescaped 0x18 decides: without the other two marker bytes behind
  // it, the link is not whole.
  std::size_t p = at + 2 + kTargetChars;
  while (p < line.size() && line[p] != kLinkMark1) p += (line[p] == '\\' && p + 1 < line.size()) ? 2 : 1;
  if (p + 3 <= line.size() && line[p + 1] == kLinkMark2 && line[p + 2] == kLinkEnd) return p;
  return std::string_view::npos;
}

bool IsLinkStart(std::string_view line, std::size_t i) {
  return i + 1 < line.size() && line[i] == kLinkMark1 && line[i + 1] == kLinkMark2;
}

// The highlight belongs to the caller, so a toggle left on at the end of one line still applies to
// the next.
HelpLine ParseLine(std::string_view line, HelpStyle* highlight) {
  HelpLine out;
  for (std::size_t i = 0; i < line.size();) {
    char c = line[i];
    if (IsLinkStart(line, i)) {
      std::size_t end = LinkEnd(line, i);
      if (end != std::string_view::npos) {
        HelpLink link{static_cast<int>(out.cells.size()), 0, LinkTarget(line.substr(i + 2, kTargetChars))};
        // Cells take the index the link will have once it is pushed. A link without text adds no
        // cells and is not pushed, so the next link can use the same index.
        auto index = static_cast<std::int16_t>(out.links.size());
        for (std::size_t p = i + 2 + kTargetChars; p < end; ++p) {
          char t = line[p];
          if (t == '^' || t == '&' || t == '~') continue;  // no toggles inside a link
          if (t == '\\' && p + 1 < end) t = line[++p];
          out.cells.push_back({static_cast<std::uint8_t>(t), HelpStyle::kLink, index});
        }
        link.last_column = static_cast<int>(out.cells.size()) - 1;
        if (link.last_column >= link.first_column) out.links.push_back(link);
        i = end + 3;
        continue;
      }
    }
    // The bytes of a link start that is not whole also arrive here and become ordinary cells.
    HelpStyle toggled = c == '^' ? HelpStyle::kCaret : c == '&' ? HelpStyle::kAmpersand
                        : c == '~' ? HelpStyle::kTilde : HelpStyle::kText;
    // One highlight holds at a time, and a different toggle replaces it. In "^a&b&c", a is kCaret,
    // b is kAmpersand and c is kText, not kCaret again.
    if (toggled != HelpStyle::kText) {
      *highlight = *highlight == toggled ? HelpStyle::kText : toggled;
      ++i;
      continue;
    }
    // The escaped character skips the toggle test above. A backslash that ends the line has
    // nothing to escape and is shown itself.
    if (c == '\\' && i + 1 < line.size()) c = line[++i];
    out.cells.push_back({static_cast<std::uint8_t>(c), *highlight, -1});
    ++i;
  }
  return out;
}

}  // namespace

std::vector<HelpLine> ParseHelpText(std::string_view text) {
  std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<HelpLine> lines;
  HelpStyle highlight = HelpStyle::kText;
  std::size_t start = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', start)) {
    lines.push_back(ParseLine(text.substr(start, nl - start), &highlight));
    start = nl + 1;
  }
  return lines;
}

}  // namespace video
