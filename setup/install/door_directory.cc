/*
 * Fills the current directory with what the door needs: node directories, the protocol module and
 * shared files. The steps run in turn and none stops the next, so one failure still leaves the
 * others done. Names are relative, so the process must already be in the door directory. Running
 * it again is harmless to files with content, because each step first looks for what is there.
 */
#include "setup/install/door_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "common/support/install_paths.h"
#include "common/support/text_helpers.h"
#include "platform/fs/dos_fs.h"

namespace setup {

namespace {

namespace fs = std::filesystem;

inline constexpr char kSetupHelpFile[] = "QVSETUP.HLP";
inline constexpr char kCallerFilesDirectory[] = "door";

// The outcome of creation is ignored and the directory test decides: an existing directory counts
// as success, a plain file of that name as failure. The test stands before "&& all" so that it
// runs for every name.
bool MakeNodeDirectories() {
  bool all = true;
  for (const char* name : {kWorkDirectoryName, kDownloadDirectoryName, kUploadDirectoryName}) {
    const std::string dir = NodeDirectoryName(name, kFirstNode);
    std::error_code error;
    fs::create_directory(dir, error);
    all = fs::is_directory(dir, error) && all;
  }
  return all;
}

// An empty regular file is what a door directory holds before the real
// module is installed.
bool IsPlaceholder(const std::string& name) {
  // lstat looks at the link itself, so a symbolic link made by an earlier installation is not
  // taken for a placeholder.
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

bool InstallProtocolModule(const SetupEdition& edition, const InstallSources& sources) {
  const std::string name = edition.protocol_module_file;
  if (IsPlaceholder(name)) {
    ::unlink(name.c_str());
  } else if (dosfs::Exists(name)) {
    return true;
  }
  const fs::path module = fs::path(sources.program_directory) / edition.installed_protocol_module;
  std::error_code error;
  // A symbolic link can be created to a target that does not exist, so the module is checked
  // first.
  if (sources.program_directory.empty() || !fs::is_regular_file(module, error)) return false;
  fs::create_symlink(module, name, error);
  if (!error) return true;
  return fs::copy_file(module, name, error) && !error;
}

void CopyIfAbsent(const fs::path& source, std::vector<std::string>& copied) {
  const std::string name = source.filename().string();
  if (dosfs::Exists(name)) return;
  std::error_code error;
  if (fs::copy_file(source, name, error) && !error) {
    // Sets mode 0644 whatever the source had, so a copy of a read-only file can be edited by its
    // owner.
    fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read, error);
    copied.push_back(name);
  }
}

void CopySharedFiles(const InstallSources& sources, std::vector<std::string>& copied) {
  if (sources.shared_directory.empty()) return;
  const fs::path shared = sources.shared_directory;
  std::error_code error;
  if (fs::is_regular_file(shared / kSetupHelpFile, error)) CopyIfAbsent(shared / kSetupHelpFile, copied);
  const fs::path caller_files = shared / kCallerFilesDirectory;
  if (!fs::is_directory(caller_files, error)) return;
  // If the directory cannot be opened, the iterator equals the end and the loop does nothing.
  for (const fs::directory_entry& entry : fs::directory_iterator(caller_files, error)) {
    if (entry.is_regular_file(error)) CopyIfAbsent(entry.path(), copied);
  }
}

}  // namespace

InstallSources InstallSources::OfRunningProgram() {
  return {support::InstalledProgramDirectory(), support::SharedDirectory()};
}

// For node 1, "WORK%N" gives "WORK1".
std::string NodeDirectoryName(const char* name, int node) {
  std::string out = name;
  support::ReplaceAllText(out, "%N", std::to_string(node), support::kNoCapacityLimit);
  return out;
}

DoorDirectoryResult PrepareDoorDirectory(const SetupEdition& edition, const InstallSources& sources) {
  DoorDirectoryResult result;
  // Both flags stay false here, so for such an edition false means not attempted rather than
  // failed.
  if (!edition.prepares_door_directory) return result;
  result.directories_made = MakeNodeDirectories();
  result.protocol_module = InstallProtocolModule(edition, sources);
  CopySharedFiles(sources, result.copied);
  return result;
}

}  // namespace setup
