#include "setup/install/door_command_file.h"

#include <cstring>

#include "platform/fs/dos_fs.h"

namespace setup {

namespace {

bool IsLiteralInCd(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("\\_-.~#$@{}", c) != nullptr;
}

}  // namespace

bool SafeForCommandFile(std::string_view text) {
  for (char c : text) {
    if (!IsLiteralInCd(c)) return false;
  }
  return true;
}

std::string DoorCommandFileText(const SetupEdition& edition, const DosDirectory& directory) {
  std::string text = "@ECHO OFF\r\n";
  text += directory.drive;
  text += ":\r\n";
  text += "CD " + directory.ForCd() + "\r\n";
  text += std::string(edition.door_program) + " %1 %2 %3 %4 %5 %6 %7 %8 %9\r\n";
  return text;
}

CommandFileStatus WriteDoorCommandFile(const SetupEdition& edition, const DosDirectory& directory) {
  const bool drive_ok = directory.drive >= 'A' && directory.drive <= 'Z';
  if (!drive_ok || !SafeForCommandFile(directory.path)) return CommandFileStatus::kUnsafeDirectory;
  if (dosfs::Exists(edition.command_file_name)) return CommandFileStatus::kAlreadyThere;
  // Exclusive creation: a file that appears in the meantime, or a link
  // planted under the name, is not written through.
  dosfs::File file = dosfs::File::Open(edition.command_file_name,
                                       dosfs::kWrite | dosfs::kCreate | dosfs::kExclusive | dosfs::kNoFollow);
  if (!file.IsOpen()) {
    return dosfs::Exists(edition.command_file_name) ? CommandFileStatus::kAlreadyThere
                                                    : CommandFileStatus::kCannotCreate;
  }
  const std::string text = DoorCommandFileText(edition, directory);
  if (!file.Write(text.data(), text.size())) {
    file.Close();
    dosfs::RemoveFile(edition.command_file_name);
    return CommandFileStatus::kCannotCreate;
  }
  return CommandFileStatus::kWritten;
}

}  // namespace setup
