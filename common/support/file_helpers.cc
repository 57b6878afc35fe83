#include "common/support/file_helpers.h"

#include "common/support/log_hook.h"
#include "common/support/shown_path.h"
#include "platform/fs/dos_fs.h"

namespace support {


std::uint64_t GetFreeDiskSpace(std::string_view path) {
  if (dosfs::HasDrivePrefix(path)) return dosfs::FreeSpace(std::string(path.substr(0, 2)) + "\\");
  return dosfs::FreeSpace(".");
}

std::int64_t GetFileSize(std::string_view path) {
  if (path.empty()) return -1;
  const std::vector<dosfs::DirEntry> found = dosfs::FindFiles(path);
  return found.empty() ? -1 : static_cast<std::int64_t>(found.front().size);
}

void AddBackslash(std::string& directory) {
  if (directory.empty() || dosfs::IsDosSeparator(directory.back()) || directory.back() == ':') return;
  // A Linux path keeps its "/": the log and the programs it is handed to
  // show the path as the sysop wrote it.
  const std::size_t last = directory.find_last_of("\\/");
  directory += last != std::string::npos && directory[last] == '/' ? '/' : '\\';
}

void DeleteFiles(std::string& directory, std::string_view mask) {
  if (directory.empty()) return;
  AddBackslash(directory);
  const std::string pattern = directory + std::string(mask);
  LogNote('~', "Deleting '" + ShownPath(directory) + std::string(mask) + "'");
  // A mask may carry a directory of its own; delete where the search looked.
  const std::string_view where = dosfs::DosDirectoryPart(pattern);
  for (const dosfs::DirEntry& entry : dosfs::FindFiles(pattern)) {
    // A file that cannot be removed stays; no caller depends on its going.
    static_cast<void>(dosfs::RemoveFile(std::string(where) + entry.name));
  }
}

bool PathExists(std::string_view path) {
  if (path.empty()) return false;
  if (path.size() == 3 && dosfs::HasDrivePrefix(path) && path[2] == '\\') return dosfs::IsDirectory(path);
  if (path.back() == '\\') path.remove_suffix(1);
  // A root ("\" or "X:") is a directory that no search finds.
  if (path.empty()) return dosfs::IsDirectory("\\");
  if (path.back() == ':' || dosfs::IsDosSeparator(path.back())) return dosfs::IsDirectory(path);
  // A plain name is looked up, not searched for: a search lists the whole
  // parent, which holds a thousand area directories on a large system.
  const std::string_view name = path.substr(dosfs::DosDirectoryPart(path).size());
  if (name.find_first_of("*?") == std::string_view::npos) return dosfs::IsDirectory(path) || dosfs::IsRegularFile(path);
  return !dosfs::FindFiles(path, true).empty();
}

bool CreateEmptyFile(std::string_view path) {
  if (path.empty()) return false;
  return dosfs::File::Open(path, dosfs::kWrite | dosfs::kCreate | dosfs::kTruncate).IsOpen();
}

int MakePath(std::string_view path) {
  if (path.empty()) return -1;
  for (std::size_t i = 1; i < path.size(); ++i) {
    // Failures are expected here: most leading directories exist already.
    if (dosfs::IsDosSeparator(path[i]) && !(i == 2 && dosfs::HasDrivePrefix(path))) {
      static_cast<void>(dosfs::MakeDirectory(path.substr(0, i)));
    }
  }
  // The test below tells whether the whole path stands.
  static_cast<void>(dosfs::MakeDirectory(path));
  return dosfs::Exists(path) ? 0 : -1;
}

int MakeDirectory(std::string_view path) {
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return MakePath(path);
}

}  // namespace support
