// Loading the BBS's data at start-up and writing back the caller's counters.
#include "door/bbs/maximus_data.h"

#include <cstdio>

#include "common/maximus/task_files.h"
#include "common/support/file_helpers.h"
#include "common/support/text_helpers.h"
#include "door/log/door_log.h"
#include "door/state/session_state.h"

namespace door {

namespace {

// `format` must hold exactly one string conversion; a result longer than 511 characters is cut.
std::string Format(const char* format, const std::string& text) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, text.c_str());
  return buffer;
}

std::string FormatNumber(const char* format, long number) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, number);
  return buffer;
}

// Two upper-case hex digits of the low byte: task 10 gives "0A", task 300 (0x12C) gives "2C".
std::string HexTask(int task) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%.2X", static_cast<unsigned>(task) & 0xFFu);
  return buffer;
}

StartupFailure CorruptPrm(const std::string& path) {
  StartupFailure failure;
  failure.texts.push_back({12, Format(kPrmCorruptFormat, path) + kBbsName + "!\r\n\n"});
  failure.texts.push_back({7, kPrmReleaseNoteStart + std::string(kBbsName) + kPrmReleaseNoteEnd});
  failure.pause_ms = 5000;
  return failure;
}

std::string WithBackslash(std::string directory) {
  support::AddBackslash(directory);
  return directory;
}

// The opened file is moved into `file`, so it stays open after the return for as long as that
// object lives.
StartupResult OpenAreaFile(const std::string& path, dosfs::File& file) {
  file = dosfs::File::Open(path, dosfs::kRead);
  if (!file.IsOpen()) return UnableToOpen(path);
  return std::nullopt;
}

StartupFailure UserNotFound(const std::string& name) {
  StartupFailure failure;
  failure.texts = {{12, "User not found in User File ["}, {7, name}, {12, "].\r\n"}};
  failure.pause_ms = 0;
  return failure;
}

StartupFailure HandleAdvice() {
  StartupFailure failure;
  failure.texts = {{10, kNoLineAdvice[0]}, {14, kNoLineAdvice[1]}, {7, kNoLineAdvice[2]}};
  failure.pause_ms = 3000;
  return failure;
}

// Reads the caller's record from whichever file this logon names.
StartupResult ReadCallerRecord(MaximusData& data) {
  const StartupFlags& flags = Startup();
  // A name on the command line wins over a user number, and any number from 0 up counts as given.
  // With neither, the record comes from the last-caller file of this task.
  const bool from_user_file = flags.local_by_name || flags.user_number >= 0;
  const std::string path = from_user_file
                               ? maximus::MaxUserFilePath(data.prm)
                               : maximus::LastCallerFileName(data.system_dir,
                                                             static_cast<unsigned>(Session().task_number));
  maximus::UserStatus status;
  std::string name;
  long number = flags.user_number;
  if (flags.local_by_name) {
    name = flags.local_name;
    // Underscores become blanks before the trim, so those at either end vanish as well:
    // "Jane_Doe_" is looked up as "Jane Doe".
    support::ReplaceChars(name, '_', ' ');
    support::TrimBlanks(name);
    status = maximus::LoadBbsUserByName(path, name, data.caller);
    number = data.caller.number;
  } else if (flags.user_number >= 0) {
    status = maximus::LoadBbsUserByNumber(path, flags.user_number, data.caller);
  } else {
    status = maximus::LoadLastCaller(path, data.caller);
    number = 0;
  }
  // Set after the load, which fills the same record; UpdateCallerRecord later names this path in
  // its log lines.
  data.caller.path = path;
  switch (status) {
    case maximus::UserStatus::kOk:
      return std::nullopt;
    case maximus::UserStatus::kOpenFailed:
      return UnableToOpen(path);
    case maximus::UserStatus::kNoSuchUser:
      return FatalError(FormatNumber("There is no user number %ld; aborting.", number));
    case maximus::UserStatus::kNotFound:
      return UserNotFound(name);
    case maximus::UserStatus::kReadFailed:
      break;
  }
  return FatalError(FormatNumber("Unable to read user #%ld; aborting.", number));
}

}  // namespace

MaximusData& Maximus() {
  static MaximusData data;
  return data;
}

// Assigns over the one object, so references obtained from Maximus() stay valid but see empty
// data.
void ResetMaximusData() { Maximus() = MaximusData{}; }

StartupResult LoadMaximusConfig(const std::string& configured_path) {
  MaximusData& data = Maximus();
  const SessionState& session = Session();
  // A path from the command line replaces the configured one. It is a copy, so expanding the
  // placeholders leaves the source string alone.
  std::string path = Startup().maximus_config.empty() ? configured_path : Startup().maximus_config;
  // A negative task number means none is known yet, and the placeholders then stay in the path as
  // written. For task 10, "%T" becomes "0A" and "%N" becomes "10".
  if (session.task_number >= 0) {
    support::ReplaceAllText(path, "%T", HexTask(session.task_number), support::kNoCapacityLimit);
    support::ReplaceAllText(path, "%N", std::to_string(session.task_number), support::kNoCapacityLimit);
  }
  // Stored before the load, so the expanded path is known even when loading fails.
  data.prm_path = path;
  switch (maximus::LoadMaxPrm(path, data.prm)) {
    case maximus::PrmStatus::kOk:
      break;
    case maximus::PrmStatus::kOpenFailed:
      return UnableToOpen(path);
    default:
      // Every other failure is a damaged or foreign file.
      return CorruptPrm(path);
  }
  data.system_dir = WithBackslash(data.prm.system_path);
  data.ipc_dir = WithBackslash(data.prm.ipc_path);
  // The node's own task number stands when the command line gave none, so
  // a node started without "-T" still shows its status to the others.
  const int task = session.task_number >= 0 ? session.task_number : data.prm.task_number;
  // Task 0 writes no status, nor does a node without an IPC directory.
  if (task > 0 && !data.ipc_dir.empty()) {
    maximus::WriteIpcStatus(maximus::IpcFileName(data.ipc_dir, static_cast<unsigned>(task)));
  }
  // These paths come from the configuration just read, so the files cannot be opened earlier. Both
  // stay open in the shared data; the first failure returns at once and leaves the class table
  // unread.
  if (auto failure = OpenAreaFile(data.prm.message_area_base + ".DAT", data.area_data)) return failure;
  if (auto failure = OpenAreaFile(data.prm.message_area_base + ".IDX", data.area_index)) return failure;
  const std::string access_path = data.prm.access_base + ".DAT";
  switch (maximus::LoadClassTable(access_path, data.classes)) {
    case maximus::AccessStatus::kOk:
      return std::nullopt;
    case maximus::AccessStatus::kOpenFailed:
      return UnableToOpen(access_path);
    case maximus::AccessStatus::kCorrupt:
      break;
  }
  return FatalError("Error reading ACCESS.DAT; corrupted?");
}

// Relies on LoadMaximusConfig having run: the task number, sysop name, port handle and file paths
// all come from what it stored.
StartupResult LoadBbsUser() {
  MaximusData& data = Maximus();
  SessionState& session = Session();
  const StartupFlags& flags = Startup();
  session.connect_rate = 0;
  // These 60 minutes stand for a logon by name or number; only a last-caller logon replaces them
  // with the record's own limit.
  data.time_limit_minutes = 60;
  // Must come before ReadCallerRecord, which builds the last-caller file name from the task
  // number.
  if (session.task_number < 0) session.task_number = data.prm.task_number;
  if (auto failure = ReadCallerRecord(data)) return failure;

  const maximus::BbsUser& user = data.caller.user;
  session.caller_name = user.name;
  session.caller_alias = user.alias.empty() ? user.name : user.alias;
  // The caller's name may have taken the alias's place here, so the length is checked again
  // against the alias field.
  if (session.caller_alias.size() > maximus::kBbsUserAliasMax) {
    session.caller_alias.resize(maximus::kBbsUserAliasMax);
  }
  session.caller_city = user.city;
  data.lastread_kind = support::EqualsNoCase(user.name, data.prm.sysop_name) ? 0 : 1;
  if (!flags.handle_given) session.comm_handle = data.prm.com_handle;
  const bool last_caller = !flags.local_by_name && flags.user_number < 0;
  // A rate of zero in the record marks a local caller even without the local logon switch.
  session.remote = !flags.local_logon && user.connect_rate != 0;
  if (last_caller) {
    session.connect_rate = user.connect_rate;
    session.locked_rate = data.prm.locked_rate;
    data.time_limit_minutes = user.time_limit;
  }
  // Tested last, so the session fields are already filled when the advice is returned.
  if (!flags.handle_given && !flags.local_logon) return HandleAdvice();
  return std::nullopt;
}

// The file name is built from the task number, so LoadBbsUser must have settled it first.
void UpdateRestartCounts(unsigned echomail, unsigned netmail) {
  MaximusData& data = Maximus();
  const std::string path =
      maximus::RestartFileName(data.system_dir, static_cast<unsigned>(Session().task_number));
  maximus::AddRestartCounts(path, echomail, netmail);
}

// Both arguments are amounts to add, not totals. The record in memory is changed before the save
// and stays changed if the save fails, so repeating the call would count the same amounts twice.
void UpdateCallerRecord(long netmail_cost, long bytes_downloaded) {
  maximus::BbsUserRecord& record = Maximus().caller;
  maximus::BbsUser& user = record.user;
  user.debit = static_cast<std::uint16_t>(user.debit + netmail_cost);
  // Only whole kilobytes count: 2047 bytes add 1 and 1023 bytes add nothing. Many small calls
  // therefore add up to less than one call with their sum.
  const auto kilobytes = static_cast<std::uint32_t>(bytes_downloaded / 1024);
  user.kb_downloaded += kilobytes;
  user.kb_downloaded_today += kilobytes;
  if (!maximus::SaveBbsUser(record)) {
    LogLine("Unable to update user information in " + record.path + ".", '!');
    return;
  }
  LogLine("Updating user information in " + record.path + ".", '=');
}

}  // namespace door
