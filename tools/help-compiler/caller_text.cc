// Caller text files: converted line by line, each page measured as the
// door will show it.
#include "tools/help-compiler/caller_text.h"

#include <vector>

#include "common/support/text_helpers.h"
#include "tools/help-compiler/help_source.h"

namespace helpc {
namespace {

constexpr char kEscape = 0x1B;

// "\e" and "\\" of an ANSI source; false for any other backslash.
bool ExpandAnsiEscapes(const std::string& line, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    // A backslash that ends the line has nothing to escape and is refused too.
    if (i + 1 >= line.size()) return false;
    const char next = line[++i];
    if (next == 'e') {
      out += kEscape;
    } else if (next == '\\') {
      out += '\\';
    } else {
      return false;
    }
  }
  return true;
}

// Columns of a CP437 line; an escape sequence ("ESC [" up to its final
// letter) takes none.
int ShownColumns(const std::string& line) {
  int columns = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == kEscape && i + 1 < line.size() && line[i + 1] == '[') {
      // Skips ESC and the bracket; the loop then stops on the final letter, which the outer loop
      // steps over. "ESC[1;31mHi" therefore counts 2 columns. An ESC without a bracket counts as
      // one.
      i += 2;
      while (i < line.size() && !((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= 'a' && line[i] <= 'z'))) ++i;
      continue;
    }
    ++columns;
  }
  return columns;
}

}  // namespace

// The order of the steps matters: control characters are refused before "\e" is expanded, so an
// escape can only come from its written form, and the width is measured after conversion, when
// each character is one byte.
std::optional<std::string> BuildCallerText(const std::string& name, const std::string& source, bool ansi,
                                           std::string& error) {
  std::string out;
  int page_lines = 0;
  int line_number = 0;
  std::size_t start = 0;
  const auto fail = [&](const std::string& what) {
    error = name + ":" + std::to_string(line_number) + ": " + what;
    return std::nullopt;
  };
  while (start < source.size()) {
    ++line_number;
    std::size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(start, end - start);
    // Passes the end when the last line has no newline. A final newline adds no empty line.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char c : line) {
      if (c == '\t') return fail("a tab (use blanks)");
      // The cast keeps UTF-8 bytes from 0x80 up from comparing as negative where char is signed.
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control character (write \\e in an ANSI screen)");
    }
    std::string expanded = line;
    if (ansi && !ExpandAnsiEscapes(line, expanded)) return fail("a backslash other than \\e or \\\\");
    std::string cp437;
    std::size_t bad_at = 0;
    if (!Utf8ToCp437(expanded, cp437, bad_at)) return fail("a character that CP437 does not have");
    // A pause line starts a new page and is itself neither counted nor measured for width.
    if (support::FindTextNoCase("{PAUSE}", cp437)) {
      page_lines = 0;
    } else {
      const int columns = ShownColumns(cp437);
      if (columns > kCallerLineColumns) {
        return fail(std::to_string(columns) + " columns wide; a caller's line holds " +
                    std::to_string(kCallerLineColumns));
      }
      if (++page_lines > kCallerPageLines) {
        return fail("the page has more than " + std::to_string(kCallerPageLines) + " lines; put {PAUSE} before it");
      }
    }
    out += cp437 + "\r\n";
  }
  if (out.empty()) {
    line_number = 0;
    return fail("the file is empty");
  }
  return out;
}

}  // namespace helpc
