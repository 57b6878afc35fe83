#include "door/msgbase/message_text.h"

#include <algorithm>

namespace door {

namespace {

constexpr std::string_view kOrigin = "* Origin:";

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsLineEndOrSoft(char c) { return IsLineEnd(c) || c == kSoftReturn; }

void AppendWithoutKludges(std::string& out, std::string_view text) {
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t mark = text.find(kKludgeMark, p);
    if (mark == std::string_view::npos) {
      out.append(text.substr(p));
      return;
    }
    out.append(text.substr(p, mark - p));
    p = FindStop<'\r', '\n'>(text, mark);
    while (p < text.size() && IsLineEndOrSoft(text[p])) ++p;
  }
}

// Where the origin line of `all` begins (at its line ends): the first
// "\r\n * Origin:", else the first "\r * Origin:"; npos when neither is
// there. The star is rare in a text, so each one is looked at for what
// stands before it.
std::size_t FindOriginLine(std::string_view all) {
  std::size_t after_cr = std::string_view::npos;
  for (std::size_t p = all.find('*', 2); p != std::string_view::npos; p = all.find('*', p + 1)) {
    if (all[p - 1] != ' ' || all.compare(p, kOrigin.size(), kOrigin) != 0) continue;
    if (p >= 3 && all[p - 3] == '\r' && all[p - 2] == '\n') return p - 3;
    if (all[p - 2] == '\r' && after_cr == std::string_view::npos) after_cr = p - 2;
  }
  return after_cr;
}

// Ends `text` after the origin line of what it holds from `from` on.
void CutAfterOriginLine(std::string& text, std::size_t from) {
  const std::string_view all = std::string_view(text).substr(from);
  std::size_t at = FindOriginLine(all);
  if (at == std::string_view::npos) return;
  while (at < all.size() && IsLineEnd(all[at])) ++at;
  text.resize(from + FindStop<'\r', '\n', kSoftReturn, '\0'>(all, at));
}

}  // namespace

// Kludges are taken out before the origin line is looked for: a kludge
// taken out may join an origin line to what stood before it. Plain
// searches, no vector code of our own: in a profile of the packet bench
// the shaping takes a few percent of a *.MSG download and about a seventh
// of a Squish scan and bundle (some 0.15 us a message), which the packing
// and the transfer that follow dwarf.
void AppendPacketText(std::string& out, std::size_t from, std::string_view text) {
  from = std::min(from, out.size());
  AppendWithoutKludges(out, text.substr(0, text.find('\0')));
  CutAfterOriginLine(out, from);
}

std::string KludgeAt(std::string_view text, std::size_t start) {
  start = std::min(start, text.size());
  return std::string(text.substr(start, FindStop<'\r', '\n'>(text, std::min(start + 1, text.size())) - start));
}

std::string FmptLine(std::uint16_t point, std::string_view line_end) {
  std::string line = "\x01" "FMPT ";
  line += std::to_string(point);
  line += line_end;
  return line;
}

}  // namespace door
