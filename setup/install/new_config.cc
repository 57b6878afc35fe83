/*
 * Fills a new configuration in memory and saves it on request. ImportMaxSettings turns the given
 * path into a form that can be stored, loads the BBS data into the setup state, resets the
 * configuration, copies the system data over and drops the loaded data again. SetInstallDefaults
 * then writes the command file, readies the door directory and adds the remaining presets. The
 * import has to run first, because its reset would wipe presets already stored. The packet id
 * functions only work on text, and the configuration is not saved until WriteConfig runs.
 */
#include "setup/install/new_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/support/shown_path.h"
#include "platform/fs/dos_fs.h"
#include "common/support/text_helpers.h"

namespace setup {

namespace cf = records::config_field;

namespace {

inline constexpr char kClosedAcs[] = ">=65000";

// The text as a field of `size` bytes keeps it: at most size - 1 characters.
std::string FitField(std::string_view text, std::size_t size) {
  // The size must be at least 1, since 0 - 1 would wrap and cut nothing. With a size of 4, "ABCDE"
  // becomes "ABC".
  return std::string(text.substr(0, size - 1));
}

// Measures with a first snprintf, then prints into a string of exactly that length. The format
// must take one %s and nothing else, as the path is the only argument.
std::string Formatted(const char* format, std::string_view path) {
  const int length = std::snprintf(nullptr, 0, format, std::string(path).c_str());
  // A failed measurement is negative and gives an empty string rather than a huge size.
  std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  // The extra 1 lets snprintf put its terminator on the string's own closing zero; without it the
  // last character would be lost.
  std::snprintf(out.data(), out.size() + 1, format, std::string(path).c_str());
  return out;
}

void StoreGatewayPresets(records::DoorConfig& c) {
  c.gateway_active = 0;
  c.gateway_acs = "Sysop";
  c.gateway_area_number = "INET";
  c.gateway_area_tag = "INTERNET_EMAIL";
  c.gateway_description = "Internet E-Mail Gateway Messages";
  c.gateway_address = {1, 1, 31, 0};
  c.gateway_to_name = "UUCP";
  c.gateway_first_line = "To: @T@";
  c.gateway_attributes = 0x0081;  // Private, Kill/Sent
}

// Stores `directory` (ending in its separator) + `name` when it fits
// whole, or else `name` alone, relative to the door directory (the door
// runs there: its command file changes to it first); returns whether the
// whole path fitted. A cut path would name another place.
bool StoreBelowDirectory(std::string& field, const std::string& directory, const std::string& name) {
  // The directory must not be empty, because the fallback reads its last character;
  // StoreInstallPresets ensures this by appending a separator.
  const std::string whole = directory + name;
  if (whole.size() < cf::kPathSize) {
    field = whole;
    return true;
  }
  // The directory itself, relative to itself, is "./" (or ".\").
  field = name.empty() ? std::string(".") + directory.back() : name;
  return false;
}

bool IsPacketIdChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating zero of its search string, so '\0' has to be ruled out
  // first.
  return c != '\0' && std::strchr("_-$#~", c) != nullptr;
}

}  // namespace

std::string DefaultMaxPrmPath() {
  const char* env = std::getenv("MAXIMUS");
  // The Linux edition offers no path the sysop did not give.
  if (env == nullptr) return support::KeepsPathsAsTyped() ? std::string() : std::string(kDefaultMaxPrmPath);
  std::string path = env;
  // Upper-casing comes before the stored form is worked out, so the path offered is the one that
  // would be stored.
  if (!support::KeepsPathsAsTyped()) path = support::UpperCased(path);
  // Too long for the field, it is offered in the form that is stored.
  if (const std::optional<std::string> stored = StoredMaxPrmPath(path)) path = *stored;
  return path.substr(0, kMaxPrmPathEntryLength);
}

bool ReadMaxPrm(SetupState& state, std::string_view path, std::string& note) {
  // A loaded file wins whatever path is given, so reading a different one needs FreeMaxPrm first.
  if (state.max_prm) return true;
  // Loading goes into a local, so a failed or partial read never reaches the state.
  maximus::MaxPrm prm;
  switch (maximus::LoadMaxPrm(path, prm)) {
    case maximus::PrmStatus::kOk:
      state.max_prm = std::move(prm);
      return true;
    case maximus::PrmStatus::kOpenFailed:
      note = "Unable to open " + support::ShownPathWithHint(path) + ".";
      return false;
    case maximus::PrmStatus::kShortHeader:
    case maximus::PrmStatus::kWrongVersion:
    case maximus::PrmStatus::kBadHeapOffset:
    case maximus::PrmStatus::kReadFailed:
      break;
  }
  // A damaged file is as unusable as one of another release.
  note = Formatted("%s is not a Max 3.0x PRM File!", support::ShownPath(path));
  return false;
}

void FreeMaxPrm(SetupState& state) { state.max_prm.reset(); }

std::vector<UnresolvedPath> CheckMaxPrmPaths(const maximus::MaxPrm& prm) {
  std::vector<UnresolvedPath> unresolved;
  for (const maximus::PrmNamedPath& named : maximus::DoorPathsOf(prm)) {
    // The kind has to match as well: a directory standing where a file is expected counts as
    // unresolved.
    const bool found = named.directory ? dosfs::IsDirectory(named.path) : dosfs::IsRegularFile(named.path);
    if (found) continue;
    // The shown path and the hint are owned by the entry, but "what" is a bare pointer whose text
    // must outlive the list.
    unresolved.push_back({named.what, support::ShownPath(named.path), support::DriveHintText(named.path)});
  }
  return unresolved;
}

std::optional<std::string> StoredMaxPrmPath(std::string_view path) {
  if (path.size() < cf::kPathSize) return std::string(path);
  if (!support::KeepsPathsAsTyped()) return std::nullopt;
  // The error_code overloads turn a failing current directory or absolute path into "no storable
  // form" instead of an exception.
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (ec) return std::nullopt;
  const std::filesystem::path full = std::filesystem::absolute(dosfs::ResolveDosPath(path), ec);
  if (ec) return std::nullopt;
  // Works on the text of the path alone, following no links. From /srv/bbs/door, the file
  // /srv/bbs/max/max.prm becomes ../max/max.prm. An empty result means no relative form exists.
  const std::string relative = full.lexically_normal().lexically_relative(here).string();
  if (relative.empty() || relative.size() >= cf::kPathSize) return std::nullopt;
  return relative;
}

std::string MaxPrmPathTooLongNote(std::string_view path) {
  return "That path has " + std::to_string(path.size()) + " characters; the configuration keeps " +
         std::to_string(cf::kPathSize - 1) + " at most.";
}

bool ImportMaxSettings(SetupState& state, std::string_view max_prm_path, std::string& note,
                       std::vector<UnresolvedPath>* unresolved) {
  // Settled before anything is read, so a path that cannot be stored leaves both the state and the
  // configuration as they were.
  const std::optional<std::string> stored = StoredMaxPrmPath(max_prm_path);
  if (!stored) {
    note = MaxPrmPathTooLongNote(max_prm_path);
    return false;
  }
  if (!ReadMaxPrm(state, *stored, note)) return false;
  // Has to run while the data is still loaded, before FreeMaxPrm below.
  if (unresolved != nullptr) *unresolved = CheckMaxPrmPaths(*state.max_prm);
  StoreImportedSettings(state.config, *state.max_prm, *stored);
  // Without this, a second import with another path would be answered from the data of the first.
  FreeMaxPrm(state);
  return true;
}

void StoreImportedSettings(records::DoorConfig& c, const maximus::MaxPrm& prm, std::string_view max_prm_path) {
  // Clears everything, so a field not set below keeps its default and nothing of an earlier
  // configuration survives.
  c = records::DoorConfig{};
  c.bbs_name = FitField(prm.system_name, cf::kBbsNameSize);
  // The system name goes into two fields, each cut to its own size, so the two copies can differ
  // in length.
  c.default_origin = FitField(prm.system_name, cf::kDefaultOriginSize);
  c.sysop_name = FitField(prm.sysop_name, cf::kSysopNameSize);
  c.address = prm.addresses[0];
  c.echotoss_path = FitField(prm.echotoss_log, cf::kPathSize);
  c.bbs_type = records::kBbsTypeText;
  c.max_prm_path = FitField(max_prm_path, cf::kPathSize);
  c.acs.fill(kClosedAcs);
  StoreGatewayPresets(c);
}

// The three parts do not depend on each other's outcome: each reports into its own result field,
// and the presets are stored even when the command file could not be written.
InstallDefaultsResult SetInstallDefaults(records::DoorConfig& c, const SetupEdition& edition,
                                         const DosDirectory& directory, const InstallSources* sources) {
  InstallDefaultsResult result;
  const InstallSources installed = sources != nullptr ? *sources : InstallSources::OfRunningProgram();
  // Stays empty for an edition that names no installed door.
  const std::string door_program =
      edition.installed_door != nullptr ? installed.program_directory + "/" + edition.installed_door : "";
  result.command_file = WriteDoorCommandFile(edition, directory, door_program);
  result.door_directory = PrepareDoorDirectory(edition, installed);
  result.paths_fit = StoreInstallPresets(c, edition, directory);
  return result;
}

bool StoreInstallPresets(records::DoorConfig& c, const SetupEdition& edition, const DosDirectory& directory) {
  // The Linux edition stores the door directory as the Linux path it is.
  const bool linux_paths = edition.path_style == support::PathStyle::kLinux;
  const char separator = linux_paths ? '/' : '\\';
  std::string here = linux_paths ? directory.linux_path : directory.Full();
  // A root such as "/" already ends in the separator and is not given a second one, while "/door"
  // becomes "/door/".
  if (here.empty() || here.back() != separator) here += separator;
  const std::string sep(1, separator);
  bool fit = StoreBelowDirectory(c.log_file, here, "QVMAX%N.LOG");
  // The call stands before "&& fit" on purpose: the other way round, one path that did not fit
  // would skip the stores after it and leave those fields unset.
  fit = StoreBelowDirectory(c.work_directory, here, kWorkDirectoryName + sep) && fit;
  fit = StoreBelowDirectory(c.download_directory, here, kDownloadDirectoryName + sep) && fit;
  fit = StoreBelowDirectory(c.upload_directory, here, kUploadDirectoryName + sep) && fit;
  fit = StoreBelowDirectory(c.swap_directory, here, "") && fit;

  c.message_limit = 0xFFFF;
  c.max_request_files = 5;
  c.new_files_days = 30;
  // Speed classes 13 and 14 are never used and stay zero.
  for (std::size_t i = 0; i <= 12; ++i) {
    c.max_packet_kb[i] = -1;
    c.max_messages[i] = 3000;
  }
  // Assigned, not or-ed, so every other option bit ends up clear.
  c.options = records::kOptionLocalKeepsOldPackets;
  c.swap_methods = records::kSwapDisk;
  c.direct_video = 1;
  c.log_classes.fill(1);
  c.unlisted_cost = 100;
  c.forced_netmail_attributes = 0;

  c.internal_protocols = 0x00FF;
  for (const records::InternalProtocolSlot& slot : records::kInternalProtocolSlots) {
    // Indexed by the slot number the table entry carries, not by its position in the table.
    c.internal_hotkeys[slot.slot] = slot.default_hotkey;
  }
  c.default_protocol_hotkey = 'Z';
  for (std::size_t i = 0; i < kPresetArchiverSlots; ++i) {
    // A slot the edition leaves empty keeps what the configuration held, which right after an
    // import is the default entry.
    if (edition.archivers[i]) c.archivers[i] = *edition.archivers[i];
  }
  if (edition.first_protocol) c.protocols[0] = *edition.first_protocol;
  return fit;
}

// Trims before cutting, so trimmed blanks do not use up the eight places; "mailpack1" becomes
// "MAILPACK". Characters that are not allowed stay in and are left for PacketIdRefusal to report.
std::string NormalizePacketId(std::string_view text) {
  std::string id = support::UpperCased(text);
  support::TrimBlanks(id);
  return id.substr(0, kPacketIdLength);
}

// Leaves refuse_reserved at its default of true, so the reserved name is not acceptable here.
bool PacketIdAcceptable(std::string_view id) { return PacketIdRefusal(id) == nullptr; }

// The first rule broken decides the message. The texts are literals, so the caller may keep the
// pointer and must not free it.
const char* PacketIdRefusal(std::string_view id, bool refuse_reserved) {
  if (id.empty()) return "The mail packet name cannot be empty.";
  if (id.size() > kPacketIdLength) return "The mail packet name holds at most 8 characters.";
  if (refuse_reserved && support::EqualsNoCase(id, kReservedPacketId)) {
    return "QUORVANE cannot be used as the mail packet name.";
  }
  for (char c : id) {
    if (!IsPacketIdChar(c)) return "Use only letters, digits and _ - $ # ~ in the mail packet name.";
  }
  return nullptr;
}

bool WriteConfig(SetupState& state) { return records::SaveConfigFile(state.config_name, state.config); }

}  // namespace setup
