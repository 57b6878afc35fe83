// The command file through which the BBS starts the door: it switches to the
// setup program's directory and runs the door with the arguments the BBS
// passes. Written once, at installation, and never over an existing file.
// The DOS edition writes a batch file; the Linux edition an executable
// shell script.
#pragma once

#include <string>
#include <string_view>

#include "setup/install/current_directory.h"
#include "setup/install/edition_presets.h"

namespace setup {

enum class CommandFileStatus {
  kWritten,
  kAlreadyThere,     // a file (or anything) of that name exists: left alone
  kUnsafeDirectory,  // the directory holds characters the command processor would read as syntax
  kCannotCreate,
};

// True when every character of the text is one that the command processor
// takes literally in a CD argument: letters, digits and \ _ - . ~ # $ @ { }.
// Blanks, quotes, control and high-bit characters, % ^ & | < > ( ) ! , ; =
// and all the rest are refused, since the file is run by others.
bool SafeForCommandFile(std::string_view text);

// The four lines, each ended by CR LF as a batch file of these systems is:
// "@ECHO OFF", the drive, "CD" with the directory, the door program with
// "%1" to "%9".
std::string DoorCommandFileText(const SetupEdition& edition, const DosDirectory& directory);

// The text in single quotes as the shell reads it back unchanged, whatever
// it holds ("'" becomes "'\''").
std::string ShellQuoted(std::string_view text);

// The shell script: "#!/bin/sh", a cd to the door directory (the script
// ends when it fails) and the door run in the shell's place with every
// argument ("$@").
std::string DoorScriptText(std::string_view door_directory, std::string_view door_program);

// Writes the edition's command file into the current directory when no file
// of that name exists (case-blind); the existing one is never touched. A
// shell script names `door_program` (a Linux path; empty: the edition's
// door in the installed programs' directory) and the current directory.
CommandFileStatus WriteDoorCommandFile(const SetupEdition& edition, const DosDirectory& directory,
                                       const std::string& door_program = {});

}  // namespace setup
