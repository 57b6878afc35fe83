// Loading the configuration and the caller's record, and the session set-up.
#include "door/session/door_records.h"

#include <cstdio>

#include "common/support/file_helpers.h"
#include "common/support/text_helpers.h"
#include "door/bbs/maximus_data.h"
#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/log/door_log.h"
#include "door/state/session_state.h"
#include "door/transfer/protocols.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

// Null until SetAccessEvaluator is called; SetupSession treats null as access refused.
AccessEvaluator access_evaluator = nullptr;

void ReplaceTokens(std::string& path, const std::string& hex, const std::string& decimal) {
  support::ReplaceAllText(path, "%T", hex, support::kNoCapacityLimit);
  support::ReplaceAllText(path, "%N", decimal, support::kNoCapacityLimit);
}

void ApplyOverride(std::string& field, bool given, const std::string& value) {
  if (given) field = value;
}

StartupFailure WrongBbsType(const std::string& type) {
  StartupFailure failure;
  failure.texts = {{12, "WRONG BBS CONFIGURATION FILE!\r\n"},
                   {10, "You cannot use the " + type + " configuration file with this door.\r\n"}};
  return failure;
}

// The node tokens %T (two hexadecimal digits) and %N (decimal) of the task.
void ExpandTaskTokens(std::string& path) {
  // Task 26 turns "NODE%T" into "NODE1A" and "NODE%N" into "NODE26". %T keeps the low eight bits
  // only, so task 300 gives "2C" there but "300" for %N.
  const int task = Session().task_number;
  char hex[8];
  std::snprintf(hex, sizeof hex, "%.2X", static_cast<unsigned>(task) & 0xFFu);
  ReplaceTokens(path, hex, std::to_string(task));
}

// The path is copied with its tokens as they are; the callers expand them, either in the returned
// copy or in the configuration beforehand.
LogSettings LogSettingsOf(const records::DoorConfig& config) {
  LogSettings settings;
  settings.path = config.log_file;
  for (std::size_t i = 0; i < settings.switches.size(); ++i) settings.switches[i] = config.log_classes[i] != 0;
  settings.style = (config.options & records::kOptionDashedLogStyle) ? LogStyle::kDashed : LogStyle::kFramed;
  settings.short_program_id = Session().short_program_id;
  settings.task_number = Session().task_number;
  return settings;
}

int SwapMethodOf(std::uint8_t swap_bits) {
  // Either memory bit wins over the disk bit, so disk and EMS together give the automatic method.
  if (swap_bits & (records::kSwapEms | records::kSwapXms)) return kSwapAutomatic;
  if (swap_bits & records::kSwapDisk) return kSwapDiskOnly;
  return kSwapNone;
}

StartupResult MakeMissingDirectory(const std::string& directory) {
  if (support::PathExists(directory)) return std::nullopt;
  std::string copy = directory;
  // The configured directories end in a backslash, which is taken off for the call: "C:\DL\" is
  // made as "C:\DL". The message keeps the full form.
  if (!copy.empty() && copy.back() == '\\') copy.pop_back();
  if (support::MakeDirectory(copy) == 0) return std::nullopt;
  return FatalError("Can't make directory '" + directory + "'; aborting.");
}

}  // namespace

void SetAccessEvaluator(AccessEvaluator evaluator) { access_evaluator = evaluator; }

StartupResult LoadDoorConfig() {
  records::DoorConfig& config = Records().config;
  const StartupFlags& flags = Startup();
  switch (records::LoadDoorConfigFile(flags.config_file, config)) {
    case records::ConfigLoad::kOk:
      break;
    case records::ConfigLoad::kCannotOpen:
      return UnableToOpen(flags.config_file);
    case records::ConfigLoad::kWrongSize:
      return FatalError(kConfigSizeTextStart + std::string(kSetupProgramText) + kConfigSizeTextEnd);
    case records::ConfigLoad::kWrongBbsType:
      // The type named in the message is read from `config`, so it is the one the loader stored
      // there before refusing the file.
      return WrongBbsType(config.bbs_type);
  }
  // Applied ahead of the early log, so the failures below already go to the path given on the
  // command line.
  ApplyOverride(config.log_file, flags.log_given, flags.log_path);
  // From here on a start-up failure is logged once the log's path is
  // known: the node's log needs the task number, which MAX.PRM gives when
  // the command line does not.
  const bool names_node = config.log_file.find('%') != std::string::npos;
  // A path such as "DOOR%N.LOG" with a negative task would open a log under a wrong name, so it
  // waits for ExpandNodeTokens. A path without "%" can be opened at once.
  if (Session().task_number >= 0 || !names_node) {
    LogSettings early_log = LogSettingsOf(config);
    // Only the copy is expanded; the configuration keeps its tokens for ExpandNodeTokens, which
    // runs when the task number is final.
    ExpandTaskTokens(early_log.path);
    ConfigureLog(early_log);
  }
  if (support::GetFileSize(kProtocolModuleFile) == -1) {
    return FatalError(std::string("Unable to locate '") + kProtocolModuleFile + "'; aborting.");
  }
  ApplyOverride(config.download_directory, flags.download_given, flags.download_dir);
  ApplyOverride(config.upload_directory, flags.upload_given, flags.upload_dir);
  ApplyOverride(config.work_directory, flags.work_given, flags.work_dir);
  // The local directories are included because ExpandNodeTokens may copy them over the other
  // three.
  for (std::string* dir : {&config.work_directory, &config.download_directory, &config.upload_directory,
                           &config.local_work_directory, &config.local_download_directory,
                           &config.local_upload_directory}) {
    support::AddBackslash(*dir);
  }
  // The configuration can turn the telnet line on but does not turn off what the command line
  // asked for.
  if (config.line_mode == records::kLineModeTelnet) Startup().telnet_line = true;
  SessionState& s = Session();
  s.options = config.options;
  s.bbs_name = config.bbs_name;
  return std::nullopt;
}

void ExpandNodeTokens() {
  records::DoorConfig& c = Records().config;
  const StartupFlags& flags = Startup();
  // A local caller gets the local directories where they are set, but a directory given on the
  // command line stays. This comes before the expansion below, so tokens in the copied paths are
  // replaced too.
  if (!Session().remote) {
    if (!c.local_download_directory.empty() && !flags.download_given) {
      c.download_directory = c.local_download_directory;
    }
    if (!c.local_upload_directory.empty() && !flags.upload_given) c.upload_directory = c.local_upload_directory;
    if (!c.local_work_directory.empty() && !flags.work_given) c.work_directory = c.local_work_directory;
  }
  for (std::string* path : {&c.work_directory, &c.download_directory, &c.upload_directory, &c.log_file,
                            &c.swap_directory, &c.echotoss_path, &c.local_flag_file, &c.net_flag_file,
                            &c.echo_flag_file}) {
    ExpandTaskTokens(*path);
  }
  // Configures the log again, now with the final path and task number, whether or not the early
  // log was set.
  ConfigureLog(LogSettingsOf(c));
}

// Makes the record of a caller the door does not know, in memory only; FindDoorUser decides
// whether and where it is stored. The caller's names must already be in the session.
void InitDoorUser() {
  DoorRecords& r = Records();
  StartupFlags& flags = Startup();
  const SessionState& s = Session();
  flags.new_caller = true;
  // DoorMain tests the automatic modes before the new-caller path, so leaving them on would skip
  // the greeting and the choice of areas.
  flags.auto_download = false;
  flags.auto_upload = false;
  records::DoorUser& user = r.user;
  user = records::BlankDoorUser();
  user.login_name = s.caller_name;
  user.alias = s.caller_alias.empty() ? s.caller_name : s.caller_alias;
  user.hotkeys = 1;
  user.graphics_off = 0;
  const auto now = static_cast<std::int32_t>(os2::NowSeconds());
  user.last_session = now;
  user.last_download = now;
  user.packet_day = now;
  user.extension_counter = 1;
  user.packets_today = 1;
  const records::ArchiverEntry& archiver = r.config.archivers[records::DefaultArchiverIndex(r.config)];
  user.archiver_hotkey = archiver.hotkey;
  user.archiver_name = archiver.name;
  SelectProtocol(r.config.default_protocol_hotkey, r.config, user);
}

// Leaves the caller's record in `user` and its place in the file in `user_offset`, by one of four
// ways: found, appended, first record of a new file, or kept in memory with offset -1 when the
// existing file cannot be opened.
void FindDoorUser() {
  DoorRecords& r = Records();
  dosfs::File file = dosfs::File::Open(records::kUserFileName, dosfs::kReadWrite);
  if (!file.IsOpen()) {
    InitDoorUser();
    // Only a missing file is made anew: one that exists but cannot be
    // opened holds every other caller's record and must not be emptied.
    if (dosfs::Exists(records::kUserFileName)) {
      LogLine(std::string("Unable to open ") + records::kUserFileName, '!');
      r.user_offset = -1;
      return;
    }
    records::CreateDoorUserFile(records::kUserFileName, r.user);
    r.user_offset = 0;
    return;
  }
  const std::int64_t offset = records::FindDoorUserByName(file, Session().caller_name, r.user);
  // Closed before AppendDoorUser, which works on the same file by name.
  file.Close();
  if (offset >= 0) {
    r.user_offset = offset;
    return;
  }
  ShowLocal(11, "Adding new user to database...\r\n");
  InitDoorUser();
  r.user_offset = records::AppendDoorUser(records::kUserFileName, r.user);
  LogLine("Adding new user", '=');
}

StartupResult SetupSession() {
  DoorRecords& r = Records();
  SessionState& s = Session();
  const MaximusData& bbs = Maximus();
  records::DoorUser& user = r.user;
  const records::DoorConfig& config = r.config;
  // The alias follows the BBS record at every logon and replaces the stored one; without an alias
  // there, the login name is used.
  user.alias = bbs.caller.user.alias.empty() ? user.login_name : bbs.caller.user.alias;
  s.hotkeys = user.hotkeys != 0;
  s.caller_flags = user.options;
  s.archiver_name = user.archiver_name;
  s.expert = user.expert != 0;
  s.graphics_off = user.graphics_off != 0;
  s.extended_info = user.extended_info != 0;
  // The null test comes first, so without an evaluator the answer is false and nothing is called.
  s.extended_info_allowed = access_evaluator != nullptr &&
                            access_evaluator(config.acs[records::kAcsControlLines], bbs.caller.user.privilege);
  s.caller_screen_length = s.remote ? bbs.caller.user.screen_length : s.screen_rows;
  if (s.graphics_off) {
    s.graphics_kind = kGraphicsPlain;
  } else {
    s.graphics_kind = (bbs.caller.user.video_mode & maximus::kVideoAvatar) ? kGraphicsAvatar : kGraphicsAnsi;
  }
  const std::int64_t now = os2::NowSeconds();
  // The product is made in 64 bits. With new_files_days at 14 the window is 1,209,600 seconds, and
  // an older last_download is moved up to its start.
  const std::int64_t window_start = now - static_cast<std::int64_t>(config.new_files_days) * 86400;
  if (user.last_download < window_start) user.last_download = static_cast<std::int32_t>(window_start);
  // Adds to the value already stored, so a second call would grant the time twice; a limit of 45
  // minutes adds 2700 seconds.
  s.session_end.store(s.session_end.load() + static_cast<std::int64_t>(bbs.time_limit_minutes) * 60);
  s.swap_path = config.swap_directory;
  s.swap_method = SwapMethodOf(config.swap_methods);
  LogLine(s.caller_name + " logging in at " + std::to_string(s.connect_rate) + " bps.", '=');
  // Runs after the tokens are expanded, so a node's own directory is made under its real name. The
  // first failure ends the set-up.
  for (const std::string* dir : {&config.work_directory, &config.download_directory, &config.upload_directory}) {
    if (auto failure = MakeMissingDirectory(*dir)) return failure;
  }
  s.protocol_name = "Zmodem";
  s.send_command = "sz";
  s.receive_command = "rz";
  s.protocol_batch = true;
  s.protocol_internal = true;
  // When SelectProtocol does not accept the stored hotkey, the configuration's default is selected
  // instead; the session takes the name from the record afterwards, whichever was used.
  if (!SelectProtocol(user.protocol_hotkey, config, user)) {
    SelectProtocol(config.default_protocol_hotkey, config, user);
  }
  s.protocol_name = user.protocol_name;
  for (std::size_t i = 0; i < config.archivers.size(); ++i) {
    // The first entry with the caller's hotkey is used; when none has it, `archiver_index` keeps
    // its earlier value.
    if (config.archivers[i].hotkey == user.archiver_hotkey) {
      r.archiver_index = i;
      break;
    }
  }
  return std::nullopt;
}

}  // namespace door
