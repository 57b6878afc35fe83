// What differs between the two editions of the setup program: its texts,
// the presets of a new configuration and the command file through which the
// BBS starts the door. The edition is chosen by which one the program's
// start-up hands on, never by conditional compilation.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "common/records/door_config.h"
#include "common/support/shown_path.h"

namespace setup {

inline constexpr char kSetupVersion[] = "3.20";
inline constexpr char kSetupVersionSuffix[] = " ";

// Archivers a new configuration defines, from entry 0 on.
inline constexpr std::size_t kPresetArchiverSlots = 3;

enum class CommandFileStyle {
  kBatch,        // "@ECHO OFF", the drive, "CD", the door with "%1" to "%9"
  kShellScript,  // an executable POSIX shell script: cd, then exec the installed door with "$@"
};

struct SetupEdition {
  const char* product_name;       // "The Quorvane Mail Door for Maximus on Linux"
  const char* host_name;          // "Maximus v3.x on Linux"
  const char* setup_name;         // "qvsetup2", as screens name the program
  const char* command_file_name;  // "QVDOOR.CMD"
  const char* door_program;       // "QVMAIL2"
  std::array<std::optional<records::ArchiverEntry>, kPresetArchiverSlots> archivers;
  std::optional<records::ProtocolEntry> first_protocol;  // external protocol #1
  CommandFileStyle command_file_style = CommandFileStyle::kBatch;
  // The Linux edition readies the door directory for its programs: the
  // work, download and upload directories, the protocol module under the
  // name the door runs it by, and the shared help files.
  bool prepares_door_directory = false;
  const char* installed_door = nullptr;             // "qvmail2", in the installed programs' directory
  const char* installed_protocol_module = nullptr;  // "qvproto"
  const char* protocol_module_file = nullptr;       // "QVMAIL2.OVR", in the door directory
  // The Linux edition keeps paths as typed and presets Linux paths.
  support::PathStyle path_style = support::PathStyle::kDos;
  // The Linux edition never swaps nor writes to a screen directly: its
  // screens leave those settings out (their bytes stay as they are).
  bool shows_dos_memory_settings = true;
};

// The OS/2 edition (qvsetup2), which is the Linux edition.
const SetupEdition& Os2Edition();
// The DOS edition (QVSETUP).
const SetupEdition& DosEdition();

}  // namespace setup
