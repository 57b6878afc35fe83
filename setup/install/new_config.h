// A new configuration: the import of the system data from the BBS's MAX.PRM,
// the presets of every other setting, the packet id and the first write.
// The installation screens call these in order; messages meant for the note
// box come back as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/install/current_directory.h"
#include "setup/install/door_command_file.h"
#include "setup/install/door_directory.h"
#include "setup/install/edition_presets.h"
#include "setup/startup/setup_state.h"

namespace setup {

// Characters the MAX.PRM path field of the installation holds.
inline constexpr std::size_t kMaxPrmPathEntryLength = 68;
inline constexpr char kDefaultMaxPrmPath[] = "C:\\MAX\\MAX.PRM";
inline constexpr char kReservedPacketId[] = "QUORVANE";
inline constexpr std::size_t kPacketIdLength = 8;

// The path the installation offers first: $MAXIMUS (upper-cased unless
// paths are kept as typed) in the form StoredMaxPrmPath gives, else cut to
// the entry field; when it is unset, the
// DOS edition offers "C:\MAX\MAX.PRM" and the Linux edition nothing.
std::string DefaultMaxPrmPath();

// Loads MAX.PRM into the state unless one is loaded already (then nothing
// happens). False with the note box's message in `note` when the file
// cannot be opened ("Unable to open %s.", with the Linux edition's drive
// hint) or is no configuration of this BBS
// release, damaged ones included ("%s is not a Max 3.0x PRM File!").
bool ReadMaxPrm(SetupState& state, std::string_view path, std::string& note);
// Drops the loaded MAX.PRM.
void FreeMaxPrm(SetupState& state);

// A path MAX.PRM names that the door needs and that names nothing.
struct UnresolvedPath {
  const char* what;   // "User file"
  std::string shown;  // the path as the edition shows it
  std::string hint;   // the Linux edition's drive hint, or empty
};

// The paths of MAX.PRM that the door opens at start-up and that do not
// resolve now, in the order DoorPathsOf gives them.
std::vector<UnresolvedPath> CheckMaxPrmPaths(const maximus::MaxPrm& prm);

// The form of a MAX.PRM path that the configuration stores whole: the path
// as given when it fits the field; else, in the Linux edition, the path
// relative to the current directory (the door directory) when that fits;
// else nothing, since a cut path would name another file.
std::optional<std::string> StoredMaxPrmPath(std::string_view path);
// The note for a path StoredMaxPrmPath refuses.
std::string MaxPrmPathTooLongNote(std::string_view path);

// Zeroes the configuration, then stores what MAX.PRM gives (system name,
// sysop name, address, ECHOTOSS.LOG path, each cut to its field), the BBS
// type, the MAX.PRM path (as StoredMaxPrmPath gives it), the access-control
// strings and the gateway presets. The loaded MAX.PRM is freed again. False
// (configuration untouched) when the path cannot be stored whole (with
// MaxPrmPathTooLongNote) or ReadMaxPrm fails.
// When `unresolved` is given, it receives what CheckMaxPrmPaths finds.
bool ImportMaxSettings(SetupState& state, std::string_view max_prm_path, std::string& note,
                       std::vector<UnresolvedPath>* unresolved = nullptr);

// The import's stores without the file: zeroes the configuration and takes
// the system data of a loaded MAX.PRM as ImportMaxSettings does.
void StoreImportedSettings(records::DoorConfig& config, const maximus::MaxPrm& prm, std::string_view max_prm_path);

struct InstallDefaultsResult {
  CommandFileStatus command_file = CommandFileStatus::kCannotCreate;
  // False when the directory is too long for a path field: those fields
  // then hold their paths relative to it rather than a cut path that names
  // another place.
  bool paths_fit = true;
  DoorDirectoryResult door_directory;  // what the Linux edition readied
};

// Stores the presets that do not come from MAX.PRM (below); false when the
// directory is too long for the path fields (see InstallDefaultsResult).
bool StoreInstallPresets(records::DoorConfig& config, const SetupEdition& edition, const DosDirectory& directory);

// Stores the presets that do not come from MAX.PRM (paths below the current
// directory, limits, options, protocols, the edition's archivers and
// protocol), writes the edition's command file when there is none and, in
// the Linux edition, readies the door directory from `sources` (the running
// program's installation when not given).
InstallDefaultsResult SetInstallDefaults(records::DoorConfig& config, const SetupEdition& edition,
                                         const DosDirectory& directory, const InstallSources* sources = nullptr);

// The packet id as the entry field leaves it: upper-cased, blanks trimmed,
// at most 8 characters.
std::string NormalizePacketId(std::string_view text);
// A packet id the installation accepts: not empty, not "QUORVANE" in any
// case, and nothing but characters of a file's base name, since every
// packet file is named after it (no separators, dots, wildcards, blanks or
// control characters).
bool PacketIdAcceptable(std::string_view id);
// Why a packet id cannot be taken, as the sysop reads it; null when it can.
// The reserved id is refused only when `refuse_reserved` is set (the
// installation asks for an id of the sysop's own).
const char* PacketIdRefusal(std::string_view id, bool refuse_reserved = true);

// Creates (or empties) the configuration file and writes the 8192 bytes;
// false when it cannot, and the configuration stays in memory.
bool WriteConfig(SetupState& state);

}  // namespace setup
