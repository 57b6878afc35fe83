/*
 * Scans the file from the top and stops at the first "!" line that names the caller or "All", so a
 * caller's own line counts only if it stands above an "All" line. The rest of that line goes to
 * ClassLevelByName, which turns it into a level.
 */
#include "common/maximus/access_file.h"

#include <algorithm>
#include <string>

#include "common/support/text_helpers.h"
#include "platform/fs/dos_fs.h"

namespace maximus {

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

int ReadAccessFile(std::string_view dos_path, std::string_view caller_name, int own_level,
                   const ClassTable& classes) {
  dosfs::TextReader reader;
  if (!reader.Open(dos_path)) return -1;
  std::string line;
  while (reader.ReadLine(line, kAccessFileLineMax)) {
    std::string_view text = Trimmed(line);
    if (text.empty() || text.front() != '!') continue;
    text = Trimmed(text.substr(1));
    // With no class after the name the search gives npos; the minimum turns that into the text's
    // length, so the substr for the class text yields nothing instead of throwing.
    const std::size_t name_end = std::min(text.find_first_of(kBlanks), text.size());
    std::string name(text.substr(0, name_end));
    std::replace(name.begin(), name.end(), '_', ' ');
    // Only the first blank splits the line: "!New_User Co Sysop" gives the name "New User" and the
    // class text "Co Sysop".
    const std::string_view class_text = Trimmed(text.substr(name_end));

    if (support::EqualsNoCase(name, "All") || support::EqualsNoCase(name, caller_name)) {
      return class_text.empty() ? own_level : ClassLevelByName(classes, class_text, own_level);
    }
  }
  return -1;
}

}  // namespace maximus
