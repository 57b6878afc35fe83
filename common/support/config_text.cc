/*
 * Reads sections of key and value lines through a dosfs::TextReader. FindConfigSection rewinds and
 * leaves the reader behind a header; ReadSectionLine then yields that section's lines until it
 * returns false, and SplitKeyValue takes one such line apart. The reader's position is the state
 * that links these calls.
 */
#include "common/support/config_text.h"

#include "common/support/text_helpers.h"

namespace support {

namespace {

constexpr std::size_t kMaxSectionLine = 255;
constexpr std::size_t kMaxKeyValue = 80;

std::string CleanSide(std::string_view side) {
  std::string out(side.substr(0, kMaxKeyValue));
  TrimBlanks(out);
  return out;
}

}  // namespace

void CleanConfigLine(std::string& line) {
  // Cutting comes before trimming, so blanks ahead of a comment go too: "a = 1  ; note" becomes "a
  // = 1".
  const std::size_t cut = line.find_first_of("\n;");
  if (cut != std::string::npos) line.resize(cut);
  for (char& c : line) {
    if (c == '\t') c = ' ';
  }
  TrimBlanks(line);
}

bool SplitKeyValue(std::string_view line, std::string& key, std::string& value) {
  key.clear();
  value.clear();
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  // Blanks after the "=" are dropped before CleanSide cuts, so they don't use up the value's 80
  // characters.
  std::string_view rest = line.substr(eq + 1);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  key = CleanSide(line.substr(0, eq));
  value = CleanSide(rest);
  return !key.empty();
}

bool FindConfigSection(std::string_view name, dosfs::TextReader& file) {
  if (!file.Seek(0)) return false;
  std::string line;
  while (file.ReadLine(line, kMaxSectionLine)) {
    CleanConfigLine(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') continue;
    std::string inside = line.substr(1, line.size() - 2);
    CleanConfigLine(inside);
    // Equal lengths plus a match at position 0 make this a whole-name test: "Area" doesn't find
    // "[Areas]".
    if (inside.size() == name.size() && FindTextNoCase(name, inside) == 0u) return true;
  }
  return false;
}

bool ReadSectionLine(std::string& line, std::size_t size, dosfs::TextReader& file) {
  const std::int64_t start = file.Tell();
  // With an unsigned size of 0, size - 1 would wrap to a huge limit.
  if (!file.ReadLine(line, size == 0 ? 0 : size - 1)) return false;
  CleanConfigLine(line);
  if (!line.empty() && line.front() == '[') {
    // The header goes back to the next section's reader; this section ends
    // here whether or not it could.
    static_cast<void>(file.Seek(start));
    line.clear();
    return false;
  }
  return true;
}

bool ParseBoolean(bool* out, std::string_view text) {
  const bool yes = StartsWithNoCase(text, "ON") || StartsWithNoCase(text, "YES") || StartsWithNoCase(text, "TRUE");
  if (out != nullptr) *out = yes;
  return yes;
}

}  // namespace support
