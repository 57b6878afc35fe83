#include "door/msgbase/message_text.h"

#include <algorithm>
#include <cstring>

#include "common/support/byte_scan.h"

namespace door {

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsLineEndOrSoft(char c) { return IsLineEnd(c) || c == kSoftReturn; }

}  // namespace

std::string RemoveKludges(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendWithoutKludges(out, text);
  return out;
}

void AppendWithoutKludges(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const auto* mark = static_cast<const char*>(std::memchr(p, kKludgeMark, static_cast<std::size_t>(end - p)));
    if (mark == nullptr) {
      out.append(p, static_cast<std::size_t>(end - p));
      break;
    }
    out.append(p, static_cast<std::size_t>(mark - p));
    p = support::FindFirstOf<'\r', '\n'>(mark, end);
    while (p < end && IsLineEndOrSoft(*p)) ++p;
  }
}

// One pass over the text for both forms: each "* Origin:" (its star is
// rare in a text, so found fast) is looked at for what stands before it.
void CutAfterOriginLine(std::string& text, std::size_t from) {
  static constexpr std::string_view kOrigin = "* Origin:";
  const std::string_view all = std::string_view(text).substr(std::min(from, text.size()));
  std::size_t at = std::string::npos;
  std::size_t after_cr = std::string::npos;  // the first "\r * Origin:"
  for (std::size_t p = all.find('*', 2); p != std::string_view::npos; p = all.find('*', p + 1)) {
    if (all[p - 1] != ' ' || all.compare(p, kOrigin.size(), kOrigin) != 0) continue;
    if (p >= 3 && all[p - 3] == '\r' && all[p - 2] == '\n') {
      at = p - 3;
      break;
    }
    if (all[p - 2] == '\r' && after_cr == std::string::npos) after_cr = p - 2;
  }
  if (at == std::string::npos) at = after_cr;
  if (at == std::string::npos) return;
  while (at < all.size() && IsLineEnd(all[at])) ++at;
  const char* line = all.data() + at;
  const char* end = support::FindFirstOf<'\r', '\n', kSoftReturn, '\0'>(line, all.data() + all.size());
  text.resize(text.size() - all.size() + static_cast<std::size_t>(end - all.data()));
}

// The stops are one or two characters: a plain loop beats a search that
// looks each character up in them.
std::string KludgeAt(std::string_view text, std::size_t start, std::string_view stops) {
  const auto stop = [stops](char c) {
    for (char s : stops)
      if (c == s) return true;
    return false;
  };
  const auto end = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(std::min(start + 1, text.size())),
                                text.end(), stop);
  return std::string(text.substr(start, static_cast<std::size_t>(end - text.begin()) - start));
}

std::string FmptLine(std::uint16_t point, std::string_view line_end) {
  std::string line = "\x01" "FMPT ";
  line += std::to_string(point);
  line += line_end;
  return line;
}

}  // namespace door
