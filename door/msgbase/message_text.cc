#include "door/msgbase/message_text.h"

namespace door {

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsLineEndOrSoft(char c) { return IsLineEnd(c) || c == kSoftReturn; }

}  // namespace

std::string RemoveKludges(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t mark = text.find(kKludgeMark, i);
    if (mark == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, mark - i));
    i = mark;
    while (i < text.size() && !IsLineEnd(text[i])) ++i;
    while (i < text.size() && IsLineEndOrSoft(text[i])) ++i;
  }
  return out;
}

void CutAfterOriginLine(std::string& text) {
  std::size_t at = text.find("\r\n * Origin:");
  if (at == std::string::npos) at = text.find("\r * Origin:");
  if (at == std::string::npos) return;
  while (at < text.size() && IsLineEnd(text[at])) ++at;
  std::size_t end = at;
  while (end < text.size() && !IsLineEndOrSoft(text[end]) && text[end] != '\0') ++end;
  text.resize(end);
}

std::string KludgeAt(std::string_view text, std::size_t start, std::string_view stops) {
  const std::size_t end = text.find_first_of(stops, start + 1);
  return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string FmptLine(std::uint16_t point, std::string_view line_end) {
  std::string line = "\x01" "FMPT ";
  line += std::to_string(point);
  line += line_end;
  return line;
}

}  // namespace door
