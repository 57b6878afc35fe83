// The exit handler.
#include "door/session/exit_handler.h"

#include <cstdio>
#include <filesystem>

#include "common/records/door_user.h"
#include "common/support/file_helpers.h"
#include "common/support/text_helpers.h"
#include "door/bbs/maximus_data.h"
#include "door/comm/comm_ops.h"
#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/console/sysop_side.h"
#include "door/log/door_log.h"
#include "door/session/door_records.h"
#include "door/session/session_files.h"
#include "door/state/session_state.h"
#include "door/transfer/control_file.h"
#include "platform/fs/dos_fs.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

constexpr std::uint32_t kAbnormalEndPauseMs = 2000;

void ShowBannerLinesLocally() {
  ShowLocal(9, Session().program_id);
  ShowLocal(11, std::string("\r\n") + kNoticeLine1);
  ShowLocal(15, std::string("\r\n") + kNoticeLine2 + "\r\n");
}

// After an automatic upload only the bottom two rows become the window, so the clear spares the
// rows above them; otherwise the whole screen is cleared. The lock is held throughout, so no other
// holder can change the window between the steps.
void ResetLocalScreen() {
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  LocalScreen& screen = Local();
  const int rows = screen.Rows();
  if (Startup().auto_upload) {
    screen.SetWindow(rows - 1, rows);
  } else {
    screen.SetWindow(1, rows);
  }
  screen.SetAttribute(7);
  screen.ClearWindow();
}

// The pause of an abnormal end lets the caller read why the call ends; a
// caller who has left the line reads nothing, and the node is freed at once.
bool CallerLeftTheLine() {
  // A local session, or a driver without a carrierDetect entry, counts as a caller still present,
  // so the pause is kept in both cases.
  const CommOps& comm = Comm();
  return Session().remote && comm.carrierDetect != nullptr && comm.carrierDetect() == 0;
}

// Leaves one flag file for each kind of mail that was tossed. A count of zero creates nothing and
// does not remove a flag file left from before.
void CreateFlagFiles() {
  const records::DoorConfig& c = Records().config;
  const StartupFlags& f = Startup();
  if (f.local_tossed.load() > 0) support::CreateEmptyFile(c.local_flag_file);
  if (f.netmail_tossed.load() > 0) support::CreateEmptyFile(c.net_flag_file);
  if (f.echomail_tossed.load() > 0) support::CreateEmptyFile(c.echo_flag_file);
}

// An automatic mode whose work did not go through says so where the sysop
// looks: on the local screen and in the log.
void ShowAutomaticFailure(const std::string& text) {
  LogLine(text, '!');
  ShowLocal(12, "\r\n" + text + "\r\n\r\n");
}

void AutoDownloadSummary() {
  const StartupFlags& f = Startup();
  if (!f.auto_mode_done) {
    ShowAutomaticFailure("Auto download failed: no mail packet was sent.");
    ShowBannerLinesLocally();
    return;
  }
  ShowLocal(15, "Auto download complete...");
  ShowLocal(14, "\r\nFile Name: ");
  ShowLocal(15, f.sent_packet_name);
  ShowLocal(14, "\r\nFile Size: ");
  ShowLocal(15, std::to_string(f.sent_packet_size) + "\r\n\r\n");
  ShowBannerLinesLocally();
}

void AutoUploadEnd() {
  const SessionState& s = Session();
  if (!Startup().auto_mode_done) {
    ShowAutomaticFailure("Auto upload failed: the reply packet was not processed.");
    if (s.remote) ShowBannerLinesLocally();
    return;
  }
  // A local session has no line to drop, so it gets one message and skips the log-off choices.
  if (!s.remote) {
    ShowLocal(15, "\r\nAuto upload complete...\r\n");
    return;
  }
  if (Startup().logoff_choice == kLogoffCountdown) {
    AutoLogoff(false);
  } else if (Startup().logoff_choice == kLogoffInstant) {
    PrintLine("\r\n");
    SetColor(11);
    PrintLine("Instant logoff requested...");
    PrintText("Thank you for using The Quorvane Mail Door, ");
    PrintLine(Records().user.login_name);
    LogLine("Instant logoff requested...", '=');
    // Only records the wish to hang up. ExitHandler reads it back through KeepDtrForExit, which is
    // why this function must run before that call.
    Session().keep_dtr.store(0);
  }
  ShowLocal(15, "\r\nAuto upload complete...\r\n\r\n");
  ShowBannerLinesLocally();
}

// Links of every kind (to files, to directories, dangling) that an archive
// left, removed as links: what they point at is never touched.
void RemoveLinksIn(const std::string& directory) {
  const std::string path = dosfs::ResolveDosPath(directory);
  if (path.empty()) return;
  std::error_code error;
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (it->is_symlink(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

void DeleteSessionFiles() {
  records::DoorConfig& c = Records().config;
  // Packets of a local session stay in the download and upload directories; those of a remote
  // caller are removed by packet id, whatever their extension.
  if (Session().remote) {
    const std::string mask = c.packet_id + ".*";
    support::DeleteFiles(c.download_directory, mask);
    support::DeleteFiles(c.upload_directory, mask);
  }
  // The check comes before both removals below, so a refused directory keeps its links as well as
  // its files.
  if (IsUnsafeWorkDirectory(c.work_directory, Startup().config_file)) {
    LogLine("Refusing to empty the work directory '" + c.work_directory + "'", '!');
    return;
  }
  support::DeleteFiles(c.work_directory, "*.*");
  RemoveLinksIn(c.work_directory);
}

// Makes the path absolute and resolves links and dot parts, so that two spellings of one directory
// compare equal. The path need not exist in full. An error gives an empty path, which callers must
// test for.
std::filesystem::path Canonical(const std::string& linux_path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(linux_path, ec), ec);
  return ec ? std::filesystem::path() : p;
}

}  // namespace

bool SaveDoorUser() {
  DoorRecords& r = Records();
  dosfs::File file = dosfs::File::Open(records::kUserFileName, dosfs::kReadWrite);
  if (file.IsOpen()) {
    records::DoorUser on_disk;
    // The name is compared before writing because the offset may now belong to another caller,
    // whose record would be overwritten.
    if (r.user_offset >= 0 && records::ReadDoorUserAt(file, r.user_offset, on_disk) &&
        support::EqualsNoCase(on_disk.login_name, r.user.login_name)) {
      return records::WriteDoorUserAt(file, r.user_offset, r.user);
    }
    const std::int64_t moved = records::FindDoorUserByName(file, r.user.login_name, on_disk);
    if (moved >= 0) {
      // The new offset is kept so that a later save tries the right place first.
      r.user_offset = moved;
      return records::WriteDoorUserAt(file, moved, r.user);
    }
  }
  // Reached when the file did not open or does not hold the name. The append opens the file by its
  // name, so this handle is closed first.
  file.Close();
  const std::int64_t appended = records::AppendDoorUser(records::kUserFileName, r.user);
  if (appended < 0) return false;
  r.user_offset = appended;
  return true;
}

bool IsUnsafeWorkDirectory(const std::string& directory, const std::string& config_file) {
  if (directory.empty()) return false;
  const std::filesystem::path dir = Canonical(dosfs::ResolveDosPath(directory));
  // A directory that cannot be resolved is treated as unsafe, so nothing is deleted on a guess.
  if (dir.empty() || dir == dir.root_path()) return true;
  if (dir == Canonical(".")) return true;
  const std::filesystem::path config = Canonical(dosfs::ResolveDosPath(config_file));
  return !config.empty() && dir == config.parent_path();
}

// For a time limit or inactivity the option alone decides, even against keep_dtr: with keep_dtr 0
// and kOptionKeepLineOnTimeLimit set, a time-limit exit returns 1. A lost carrier or an end by the
// system gives 0, and other reasons pass keep_dtr through.
int KeepDtrForExit(int exit_reason, int keep_dtr, unsigned options) {
  switch (exit_reason) {
    case kExitTimeLimit:
      return (options & records::kOptionKeepLineOnTimeLimit) ? 1 : 0;
    case kExitInactivity:
      return (options & records::kOptionKeepLineOnInactivity) ? 1 : 0;
    case kExitCarrierLost:
    case kExitEndedBySystem:
      return 0;
    default:
      return keep_dtr;
  }
}

// The order matters: the record is stamped before it is saved, the automatic summaries run while
// the line is still open, and the line is closed last. A failed save is logged and the remaining
// steps still run.
void ExitHandler() {
  SessionState& s = Session();
  const StartupFlags& f = Startup();
  CloseSessionFiles();
  DeleteProtocolControlFile();
  if (s.exit_reason.load() != kExitNormal && !CallerLeftTheLine()) os2::DosSleep(kAbnormalEndPauseMs);
  ResetLocalScreen();
  Records().user.last_session = static_cast<std::int32_t>(os2::NowSeconds());
  if (!SaveDoorUser()) LogLine("Unable to save the user record of " + Records().user.login_name, '!');
  CreateFlagFiles();
  const long netmail = f.netmail_tossed.load();
  const long echomail = f.echomail_tossed.load();
  if (netmail > 0 || echomail > 0) {
    // The echomail count goes first here, the reverse of the order in which the two are read
    // above.
    UpdateRestartCounts(static_cast<unsigned>(echomail), static_cast<unsigned>(netmail));
  }
  if (f.netmail_cost.load() > 0 || f.bytes_downloaded.load() > 0) {
    UpdateCallerRecord(f.netmail_cost.load(), f.bytes_downloaded.load());
  }
  LogLine(Records().user.login_name + " logging out.", '=');
  if (f.auto_download) AutoDownloadSummary();
  if (f.auto_upload) AutoUploadEnd();
  DeleteSessionFiles();
  CloseOverrideFiles();
  // Must follow AutoUploadEnd, which may have cleared keep_dtr, and precede CommClose, which takes
  // the result.
  s.keep_dtr.store(KeepDtrForExit(s.exit_reason.load(), s.keep_dtr.load(), s.options));
  CommClose(s.keep_dtr.load());
}

}  // namespace door
