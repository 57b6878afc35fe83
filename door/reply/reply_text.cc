// The shaping of a reply's text before it is stored.
#include "door/reply/reply_text.h"

#include <string_view>

#include "common/support/text_helpers.h"

namespace door {

namespace {

constexpr char kEscape = '\x1B';
constexpr char kCtrlZ = '\x1A';
constexpr char kKludgeStart = '\x01';

struct Disarmed {
  std::string_view prefix;
  std::string_view replacement;
  bool first_line_only;
};

// Lines a tosser or packer downstream reads as its own: the caller may not
// write them, so each keeps its words with one character changed.
constexpr Disarmed kDisarmed[] = {
    {"AREA:", "AREA+", true},
    {"SEEN-BY:", "SEEN+BY:", false},
    {" * Origin:", " + Origin:", false},
};

void DefuseTerminalCodes(std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kEscape && i + 1 < text.size() && text[i + 1] == '[') text[i] = '`';
    if (text[i] == kCtrlZ || text[i] == '\0') text[i] = ' ';
  }
}

void EndLinesWithCr(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // the LF gives the CR
    out.push_back(text[i] == '\n' ? '\r' : text[i]);
  }
  text = std::move(out);
}

void DisarmLines(std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  bool first = true;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\r', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string_view line(text.data() + start, end - start);
    for (const Disarmed& d : kDisarmed) {
      if ((first || !d.first_line_only) && line.starts_with(d.prefix)) {
        out += d.replacement;
        line.remove_prefix(d.prefix.size());
        break;
      }
    }
    out += line;
    first = false;
    start = end;
  }
  text = std::move(out);
}

bool IsBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// Cuts the text after the end of its last line that holds more than blanks.
void DropTrailingBlankLines(std::string& text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t line_end = end;
    if (text[line_end - 1] == '\r') --line_end;
    const std::size_t cr = line_end == 0 ? std::string::npos : text.rfind('\r', line_end - 1);
    const std::size_t line_start = cr == std::string::npos ? 0 : cr + 1;
    if (!IsBlankLine(std::string_view(text).substr(line_start, line_end - line_start))) {
      text.resize(line_end);
      return;
    }
    end = line_start;
  }
  text.clear();
}

}  // namespace

void ApplyHighBitRule(std::string& text, bool high_bit_allowed) {
  if (high_bit_allowed) return;
  for (char& c : text) {
    c = static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
    if (c == 0) c = ' ';
  }
}

void CleanReplyText(std::string& text, bool high_bit_allowed) {
  // The kludges go after the high-bit rule, so that a byte it turns into
  // ^A or CR cannot start one.
  ApplyHighBitRule(text, high_bit_allowed);
  DefuseTerminalCodes(text);
  EndLinesWithCr(text);
  if (text.find(kKludgeStart) != std::string::npos) {
    support::StripKludgeLines(text);
    for (char& c : text) {
      if (c == kKludgeStart) c = '@';
    }
  }
  DisarmLines(text);
  DropTrailingBlankLines(text);
}

}  // namespace door
