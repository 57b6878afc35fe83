#include "door/msgbase/echo_toss.h"

#include <string>

#include "common/support/text_helpers.h"
#include "platform/fs/dos_fs.h"

namespace door {

namespace {

constexpr std::size_t kLineMax = 255;

bool ListHoldsTag(std::string_view path, std::string_view tag) {
  dosfs::TextReader reader;
  if (!reader.Open(path)) return false;
  std::string line;
  while (reader.ReadLine(line, kLineMax)) {
    if (support::EqualsNoCase(line, tag)) return true;
  }
  return false;
}

}  // namespace

void AddToEchoTossList(std::string_view path, std::string_view tag) {
  if (path.empty() || tag.empty()) return;
  const std::string upper = support::UpperCased(tag.substr(0, kEchoTossTagMax));
  dosfs::File file = dosfs::File::Open(path, dosfs::kReadWrite | dosfs::kCreate);
  if (!file.IsOpen()) return;
  if (ListHoldsTag(path, upper)) return;
  const std::int64_t size = file.Size();
  if (size < 0 || file.Seek(0, SEEK_END) < 0) return;
  std::string entry;
  // A last line without its line end would otherwise swallow the new tag.
  if (size > 0) {
    char last = 0;
    if (file.Seek(size - 1, SEEK_SET) < 0 || file.Read(&last, 1) != 1) return;
    if (last != '\n') entry += '\n';
  }
  entry += upper;
  entry += '\n';
  // The log is the tosser's hint only: a tag that cannot be written leaves
  // the stored reply as it is.
  static_cast<void>(file.Write(entry.data(), entry.size()));
}

}  // namespace door
