/*
 * Builds the text of the door's start file, as a batch file or a shell script, and writes it to
 * the current directory. The two styles treat the directory name differently: the script quotes
 * it, while the batch text carries it bare and is refused if a character falls outside a fixed
 * set. The text is complete before the disk is touched, so a refused directory leaves no file
 * behind.
 */
#include "setup/install/door_command_file.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "common/support/install_paths.h"
#include "platform/fs/dos_fs.h"

namespace setup {

namespace {

// strchr also finds the terminating NUL of its list, so a NUL character has to be ruled out first.
bool IsLiteralInCd(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("\\_-.~#$@{}", c) != nullptr;
}

}  // namespace

// Empty text passes; it stands for the drive's root, which ForCd() writes as "\".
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

std::string ShellQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: a'b becomes 'a'\''b'.
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string DoorScriptText(std::string_view door_directory, std::string_view door_program) {
  return "#!/bin/sh\n"
         "# Starts the mail door for the BBS, in the door's directory, with the\n"
         "# BBS's arguments (-P<line> -T<node> ...).\n"
         "cd " + ShellQuoted(door_directory) + " || exit 1\n"
         "exec " + ShellQuoted(door_program) + " \"$@\"\n";
}

CommandFileStatus WriteDoorCommandFile(const SetupEdition& edition, const DosDirectory& directory,
                                       const std::string& door_program) {
  const bool script = edition.command_file_style == CommandFileStyle::kShellScript;
  std::string text;
  if (script) {
    // Quoting makes any directory safe to name in the script.
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return CommandFileStatus::kCannotCreate;
    std::string program = door_program;
    if (program.empty()) program = support::InstalledProgramDirectory() + "/" + edition.installed_door;
    text = DoorScriptText(cwd, program);
  } else {
    // The drive letter goes into the batch text outside the path, so the path's character test
    // does not cover it.
    const bool drive_ok = directory.drive >= 'A' && directory.drive <= 'Z';
    if (!drive_ok || !SafeForCommandFile(directory.path)) return CommandFileStatus::kUnsafeDirectory;
    text = DoorCommandFileText(edition, directory);
  }
  if (dosfs::Exists(edition.command_file_name)) return CommandFileStatus::kAlreadyThere;
  // Exclusive creation: a file that appears in the meantime, or a link
  // planted under the name, is not written through.
  dosfs::File file = dosfs::File::Open(edition.command_file_name,
                                       dosfs::kWrite | dosfs::kCreate | dosfs::kExclusive | dosfs::kNoFollow,
                                       script ? 0755 : 0644);
  if (!file.IsOpen()) {
    // Opening also fails when the name appeared after the first test; looking again tells that
    // case from a directory that cannot be written.
    return dosfs::Exists(edition.command_file_name) ? CommandFileStatus::kAlreadyThere
                                                    : CommandFileStatus::kCannotCreate;
  }
  if (!file.Write(text.data(), text.size())) {
    // A partial file left here would make the next run report kAlreadyThere and never write a
    // whole one.
    file.Close();
    // The failure is reported whether or not the half-written file went.
    static_cast<void>(dosfs::RemoveFile(edition.command_file_name));
    return CommandFileStatus::kCannotCreate;
  }
  return CommandFileStatus::kWritten;
}

}  // namespace setup
