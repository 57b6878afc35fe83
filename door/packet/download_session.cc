/*
 * Takes one mail download from the area scan to the logoff. DownloadMail runs the steps in a fixed
 * order: scan, bundling prompt, packet files in the work directory, archive in the download
 * directory, menu, transfer; a step that returns 0 before the menu ends the run there. The steps
 * share state through accessors to one scan state, one context and one packet record, so the
 * context must be built before the scan and the archive recorded before the menu reads it.
 * Lastread pointers are updated after a send that returned 0, or when the caller aborts and asks
 * for the messages to be marked as read.
 */
#include "door/packet/download_session.h"

#include <cstdio>
#include <mutex>
#include <memory>
#include <vector>

#include "common/support/file_helpers.h"
#include "common/support/text_helpers.h"
#include "door/bbs/area_list.h"
#include "door/bbs/maximus_data.h"
#include "door/bbs/session_areas.h"
#include "door/console/auto_logoff.h"
#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/log/door_log.h"
#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/squish_area.h"
#include "door/packet/archive_name.h"
#include "door/packet/bundling_commands.h"
#include "door/packet/lastread_update.h"
#include "door/packet/new_files.h"
#include "door/packet/packet_files.h"
#include "door/packet/scan_list.h"
#include "door/runner/program_runner.h"
#include "door/state/door_records.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"
#include "door/transfer/control_file.h"
#include "door/transfer/file_queue.h"
#include "door/transfer/protocols.h"
#include "door/transfer/transfer_run.h"
#include "platform/fs/dos_fs.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

constexpr char kRuleChar = '\xC4';

// The finished archive as the menu and the sending screen show it. `size` is -1 when the file was
// not found; `estimate` is the whole time in seconds, which `minutes` and `seconds` split for
// display.
struct PacketState {
  std::string name;  // without directory
  std::int64_t size = 0;
  unsigned estimate = 0;
  unsigned minutes = 0;
  unsigned seconds = 0;
};

PacketState& Packet() {
  static PacketState state;
  return state;
}

// What one download reads of the session, built when it starts.
struct DownloadContext {
  // `source.caller` and the bundler's personal test keep the address of this member, so the
  // context must not be moved or copied while a download runs.
  MatchCaller caller;
  ScanSource source;
  ScanTableCaller table;
  // The level of the area the bundler has loaded: the reader's personal
  // test checks private mail at that level.
  std::shared_ptr<int> bundle_level = std::make_shared<int>(0);
};

// The static keeps one object at one address for the whole program. BuildContext refills its
// fields at each download instead of replacing it, so pointers into it stay good.
DownloadContext& Context() {
  static DownloadContext context;
  return context;
}

// Loading goes through the session's current area, so a scan or a bundle run leaves the current
// area at the last index it asked for.
bool SessionLoadArea(std::size_t index, AreaRecord& area) {
  Areas().SetCurrent(index);
  return Areas().LoadCurrentArea(area);
}

bool SessionAcs(std::string_view acs, int level) { return EvalSessionAcs(std::string(acs), level); }

void Show(int color, std::string_view text) {
  SetColor(color);
  PrintText(text);
}

void Wait(std::uint32_t ms) { os2::DosSleep(ms); }

void TouchActivity() { Session().last_activity.store(os2::NowSeconds()); }

bool Remote() { return Session().remote; }
bool Automatic() { return Startup().auto_download; }
// Key 0 counts as Enter too, so in DownloadMenu it starts the normal download. AskKeys, in
// contrast, ignores 0 and asks again.
bool IsEnter(int key) { return key == 0 || key == '\r' || key == '\n'; }

const records::DoorConfig& Config() { return Records().config; }
records::DoorUser& User() { return Records().user; }

void EchoKey(int key) {
  if (Session().hotkeys) PrintLine(std::string(1, static_cast<char>(key)));
}

// A menu key until one of `keys`, echoed as a line in hot-key mode.
int AskKeys(std::string_view keys) {
  for (;;) {
    const int key = GetMenuChoice();
    // The sign test comes before the narrowing to char, so zero and negative results cannot match
    // one of the keys. There is no other way out of the loop.
    if (key > 0 && keys.find(static_cast<char>(key)) != std::string_view::npos) {
      EchoKey(key);
      return key;
    }
  }
}

// The caller's read settings as they stand now: the configuration menu
// may have changed them since start-up.
void TakeReadSettings() {
  MsgBaseContext& context = MsgBase();
  context.extended_info = Session().extended_info;
  context.mark_personal_received = Session().mark_personal_received;
}

// The context holds pointers to the area nodes and to its own `caller`, but plain values such as
// the lastread slot are taken once here. A change to those values during the download is not seen
// until the next one.
void BuildContext() {
  DownloadContext& c = Context();
  MaximusData& bbs = Maximus();
  c.caller = MatchCallerFrom(User(), Config(), &bbs.classes, SessionAcs);
  c.source.nodes = &Areas().nodes();
  c.source.longest_name = Areas().longest_name_length();
  c.source.load_area = SessionLoadArea;
  c.source.caller = &c.caller;
  c.source.lastread_kind = static_cast<std::uint8_t>(bbs.lastread_kind);
  c.source.lastread_slot = bbs.caller.user.lastread_slot;
  c.source.echo_toss_path = Config().echotoss_path;
  c.table = {Session().caller_name, Session().caller_alias};
}

// Taken anew for each packet, because privilege, credit and debit are copied as they stand, while
// the configuration, user and classes are passed by address and must outlive the job.
InfContext SessionInfContext() {
  const MaximusData& bbs = Maximus();
  InfContext inf;
  inf.config = &Config();
  inf.user = &User();
  inf.caller_level = bbs.caller.user.privilege;
  inf.netmail_credit = bbs.caller.user.credit;
  inf.netmail_debit = bbs.caller.user.debit;
  inf.classes = &bbs.classes;
  inf.prm_flags = bbs.prm.flags;
  inf.acs = SessionAcs;
  return inf;
}

// Old packets that cannot be removed stay; the new one gets a name of its own.
void DeleteMatching(const std::string& directory, const std::string& mask) {
  // Directory and mask are joined as they are, so a configured directory must end with its
  // separator. Entries carry the bare name, hence the directory in front again.
  for (const dosfs::DirEntry& entry : dosfs::FindFiles(directory + mask)) {
    static_cast<void>(dosfs::RemoveFile(directory + entry.name));
  }
}

// The work directory is emptied in every case, because PackMailPacket later hands each file in it
// to the archiver and a leftover would go out with the mail. Old packets match the packet id with
// any extension: id DEMO gives DEMO.*. A local session with the keep option leaves those in the
// download directory.
void ClearOldFiles() {
  const records::DoorConfig& config = Config();
  const std::string old_packets = config.packet_id + ".*";
  DeleteMatching(config.work_directory, "*.*");
  if (Remote() || (config.options & records::kOptionLocalKeepsOldPackets) == 0) {
    DeleteMatching(config.download_directory, old_packets);
  }
  if (Remote()) DeleteMatching(config.upload_directory, old_packets);
}

// The commands change the scan nodes in place through a pointer, but work on their own copy of the
// prepared total. The console calls capture locals by reference, so `io` must not outlive this
// function.
int RunBundlingPrompt() {
  DownloadScanState& state = DownloadScan();
  DownloadContext& c = Context();
  BundlingScan scan;
  scan.nodes = c.source.nodes;
  scan.scan = &state.nodes;
  scan.prepared_total = state.prepared_total;
  scan.message_limit = state.limits.message_limit;
  // The relist shows the prepared total as the commands left it.
  BundlingPromptIo io = ConsolePromptIo(
      [&state, &c, &scan] {
        state.prepared_total = scan.prepared_total;
        RelistScanTable(c.source, state, c.table, Session().caller_screen_length);
      },
      [&state, &c] { UpdateLastreads(c.source, state, true); });
  const int go = BundlingCommandPrompt(scan, SettingsFromUser(User(), Automatic(), !Remote()), io);
  // Without this copy WritePacketFiles would give the bundler the total from before the caller's
  // commands.
  state.prepared_total = scan.prepared_total;
  return go;
}

// Copies the reader's files, then bundles the messages, then writes the INF file. A 0 from either
// of the last two makes the result 0, and DownloadMail then packs nothing.
int WritePacketFiles() {
  DownloadScanState& state = DownloadScan();
  DownloadContext& c = Context();
  PacketJob job;
  job.inf = SessionInfContext();
  job.work_directory = Config().work_directory;
  job.nodes = c.source.nodes;
  // Both callbacks below share this one integer: loading an area stores its level first, and the
  // personal test reads it for each message. The test therefore depends on the bundler loading an
  // area before it matches that area's messages.
  std::shared_ptr<int> level = c.bundle_level;
  job.load_area = [level](std::size_t index, AreaRecord& area) {
    *level = Areas().nodes()[index].level;
    return SessionLoadArea(index, area);
  };
  job.scan = &state.nodes;
  job.prepared_total = state.prepared_total;
  job.limit = state.limits.packet;
  job.lastread_kind = c.source.lastread_kind;
  job.echo_toss_path = c.source.echo_toss_path;
  const MatchCaller* caller = &c.caller;
  job.personal_match = [caller, level](std::string_view to, std::string_view from, bool is_private, bool& personal) {
    return PersonalMatch(*caller, *level, to, from, is_private, personal);
  };
  SetColor(11);
  PrintLine("\r\nPreparing to bundle mail...");
  CopyReaderFiles(job);
  PacketBundler bundler(job);
  const int bundled = bundler.BundleMessages();
  if (bundled == 0) return 0;
  if (WriteInfFile(job) == 0) return 0;
  PrintLine("");
  return 1;
}

// Must run after the packet files are written and before PackMailPacket, which archives what the
// work directory holds at that moment. The list starts from the user's `last_download`, which
// MarkDownloadTime moves only after a send.
void BuildNewFiles() {
  const records::DoorUser& user = User();
  if (!NewFilesListWanted(Config().options, user.options)) return;
  SetColor(11);
  PrintText("\rBuilding new files list since last mail download...");
  const MaximusData& bbs = Maximus();
  NewFilesJob job;
  job.area_base = bbs.prm.file_area_base;
  job.work_directory = Config().work_directory;
  job.program_id = Session().program_id;
  job.caller_name = Session().caller_name;
  job.level = bbs.caller.user.privilege;
  job.classes = &bbs.classes;
  job.last_download = user.last_download;
  job.colour = (user.options & records::kUserPlainNewFiles) == 0;
  job.may_access = SessionAcs;
  // The colour is set once, before the first piece of text, and later pieces follow in it. The
  // callback holds this flag by reference, so the job must not be kept after this function
  // returns.
  bool first = true;
  job.show = [&first](std::string_view text) {
    if (first) SetColor(13);
    first = false;
    PrintText(text);
  };
  BuildNewFilesList(job);
}

// Either the door's option or the caller's own numeric extensions will do, but only in a local
// session. In automatic mode DownloadMenu then goes straight to the normal choice, without its
// size check and log line.
bool LocalKeepsNames() {
  return !Remote() && ((Config().options & records::kOptionLocalKeepsOldPackets) != 0 ||
                       (User().options & records::kUserNumericExtensions) != 0);
}

// Called once the archiver has returned 0 and the archive was found. The name and size go to the
// packet record, which the menu and SendPacket read, and to the start-up record.
void RecordPacket(const std::string& name) {
  PacketState& packet = Packet();
  packet.name = name;
  packet.size = support::GetFileSize(Config().download_directory + name);
  Startup().sent_packet_name = name;
  Startup().sent_packet_size = static_cast<long>(packet.size);
}

// A path as the archiver gets it: resolved for a Linux program, and
// refused when it would not stay one word of the command line (a blank
// would split it and let the archiver write elsewhere).
std::string ArchiverWord(const std::string& dos_path, bool& refused) {
  const std::string word = ExternalProgramPath(dos_path);
  // The flag is set and never cleared, so one variable can collect the verdict over the archive
  // and all input files; it must start as false. The control test looks at the DOS path, the blank
  // test at the resolved word.
  if (!IsTransferablePath(dos_path) || word.find_first_of(" \t") != std::string::npos) refused = true;
  return word;
}

// The files of the work directory as the archiver sees them.
std::string ArchiverInput(const std::string& work_directory, bool& refused) {
  std::string input;
  for (const dosfs::DirEntry& entry : dosfs::FindFiles(work_directory + "*.*")) {
    // The blank goes between words only: two files give "first second", each with its full path,
    // and an empty directory gives an empty string.
    if (!input.empty()) input += ' ';
    input += ArchiverWord(work_directory + entry.name, refused);
  }
  return input;
}

// `code` is the archiver's exit code (-1: it was not run, or it left no
// archive behind).
void PackingFailed(const std::string& archiver, int code) {
  PrintLine("");
  SetColor(12);
  PrintText("Error packing mail!  Please check disk space, memory, or compress command.");
  LogLine("Packing the mail packet with " + archiver + " failed (exit code " + std::to_string(code) + ")", '!');
  WaitForEnter();
}

// A user who has switched the new files list off keeps the old date, so a list asked for later
// reaches back to the last download that did set it.
void MarkDownloadTime() {
  if ((User().options & records::kUserNoNewFiles) == 0) User().last_download = static_cast<std::int32_t>(os2::NowSeconds());
}

// Can run twice in one download: RunChoice calls it before AutoLogoff, and DownloadMail again if
// control comes back. FreeScanList must therefore accept a list that is already empty.
void FinishSession() {
  FreeScanList(DownloadScan());
}

}  // namespace

const std::string& PacketName() { return Packet().name; }
std::int64_t PacketSize() { return Packet().size; }

// `all` is true when the caller marks everything as read, false after a sent packet. It reads the
// scan list, so it must come before FinishSession frees that list.
void UpdateLastreads(bool all) { UpdateLastreads(Context().source, DownloadScan(), all); }

// Picks a free name, clears the way for it, runs the archiver over the work directory and records
// the result. On 0 the caller has already been told through PackingFailed, so DownloadMail adds no
// message of its own.
int PackMailPacket() {
  const records::DoorConfig& config = Config();
  records::DoorUser& user = User();
  // The modulo keeps an index past the end inside the table: with 10 entries, index 12 picks entry
  // 2.
  const records::ArchiverEntry& archiver = config.archivers[Records().archiver_index % config.archivers.size()];
  SetColor(9);
  PrintLine("");
  PrintText("Packing your mail with ");
  Show(11, archiver.name);
  SetColor(9);
  PrintLine(".  One moment please...");

  ArchiveNaming naming;
  naming.packet_id = config.packet_id;
  naming.now = os2::NowSeconds();
  naming.numeric = (user.options & records::kUserNumericExtensions) != 0;
  naming.keep_old = !Remote() && (config.options & records::kOptionLocalKeepsOldPackets) != 0;
  // A name counts as taken when the file has any size, even 0, since only -1 means that it was not
  // found.
  naming.exists = [&config](const std::string& name) {
    return support::GetFileSize(config.download_directory + name) != -1;
  };
  const std::string name = ChooseArchiveName(user, naming);
  const std::string archive = config.download_directory + name;
  // The archiver would add to an old archive of the same name: one that
  // cannot be removed fails the packing rather than go out with old mail.
  if (!dosfs::RemoveFile(archive) && dosfs::Exists(archive)) {
    PackingFailed(archiver.name, -1);
    return 0;
  }

  bool refused = false;
  const std::string archive_word = ArchiverWord(archive, refused);
  const std::string input = ArchiverInput(config.work_directory, refused);
  // Stays -1 when a path was refused, so the failure branch below also handles the case where the
  // archiver never ran.
  int code = -1;
  if (!refused) {
    code = RunProgram(ExpandArchiverTemplate(archiver.compress_command, archive_word, input), archiver.name, "");
  } else {
    LogLine("Packet paths with blanks or control characters cannot go to the archiver", '!');
  }
  // Done before the result is looked at, so the message files are removed after a failed packing
  // as well.
  DeleteMatching(config.work_directory, "*.*");
  ClearScreen();
  // Exit code 0 is not enough; the archive must also be in the download directory, or there would
  // be nothing to send.
  if (code != 0 || support::GetFileSize(archive) == -1) {
    PackingFailed(archiver.name, code);
    return 0;
  }
  RecordPacket(name);
  return 1;
}

// Ten bits are reckoned per byte and 7 percent added for overhead, all in whole numbers. 100000
// bytes at 9600 give 960 per second, 104 seconds, then 111, shown as 1:51. A rate of 0 or less is
// taken as 9600. A rate below 10 gives 0 per second, and the second test then returns 0 instead of
// dividing by it.
unsigned EstimateTransferTime(std::int64_t bytes, long connect_rate, unsigned& minutes, unsigned& seconds) {
  const std::int64_t cps = (connect_rate > 0 ? connect_rate : 9600) / 10;
  const std::int64_t total = cps > 0 ? (bytes / cps) * 107 / 100 : 0;
  minutes = static_cast<unsigned>(total / 60);
  seconds = static_cast<unsigned>(total % 60);
  return static_cast<unsigned>(total);
}

void ShowPacketReady(const std::string& name, std::int64_t size) {
  PacketState& packet = Packet();
  // Showing the packet also refreshes the stored estimate, which ShowSendingScreen prints later.
  packet.estimate = EstimateTransferTime(size, Session().connect_rate, packet.minutes, packet.seconds);
  char text[64];
  SetColor(11);
  PrintText("\r\nYour mail packet is ready for download:\r\n");
  Show(9, "File Name: ");
  SetColor(10);
  PrintLine(name);
  Show(9, "File Size: ");
  std::snprintf(text, sizeof text, "%ld bytes", static_cast<long>(size));
  SetColor(10);
  PrintLine(text);
  Show(9, "Est. Time: ");
  // The precision pads the seconds to two digits, so 65 seconds read 1:05.
  std::snprintf(text, sizeof text, "%u:%.02u minutes\r\n", packet.minutes, packet.seconds);
  SetColor(10);
  PrintLine(text);
}

namespace {

void MenuEntry(const char* key, const char* rest) {
  Show(11, key);
  SetColor(9);
  PrintLine(rest);
}

void ShowDownloadMenu(bool no_logoff_choices) {
  const PacketState& packet = Packet();
  ShowPacketReady(packet.name, packet.size);
  const bool queued = !SessionFileQueue().Empty();
  if (queued) ListFileQueue();
  MenuEntry("A", ")bort download session");
  if (queued) MenuEntry("E", ")dit file attach list");
  if (!no_logoff_choices) {
    MenuEntry("I", ")nstant logoff after transfer");
    MenuEntry("C", ")ountdown before logoff");
  }
  Show(11, "P");
  Show(9, ")rotocol change (");
  Show(11, Session().protocol_name);
  SetColor(9);
  PrintLine(")");
  MenuEntry("[ENTER]", " to begin normal download");
  Show(15, "\r\nSelect: ");
}

int AbortChoice() {
  Show(10, "Mark the scanned messages as READ? ");
  Show(3, "(y/n) ");
  return AskKeys("YN") == 'Y' ? kDownloadAbortRead : kDownloadAbortKeep;
}

}  // namespace

// Checks that the archive is there and that the time suffices before it offers anything. Automatic
// mode never reaches the menu and takes its answer from the start-up record. kDownloadStop means
// that the caller has already seen the reason.
int DownloadMenu() {
  const bool no_logoff = (Config().options & records::kOptionNoGoodbye) != 0;
  if (Automatic() && LocalKeepsNames()) return kDownloadNormal;
  PacketState& packet = Packet();
  // An empty name is caught first, because the path would then be the bare directory. The size is
  // read from disk again rather than taken from the packing step.
  packet.size = packet.name.empty() ? -1 : support::GetFileSize(Config().download_directory + packet.name);
  if (packet.size < 0) {
    SetColor(12);
    PrintText("\r\nError building mail bundle!\r\nFile not found.");
    WaitForEnter();
    return kDownloadStop;
  }
  if (Automatic()) ShowPacketReady(packet.name, packet.size);
  // The interactive path has not called ShowPacketReady yet, and both the log line and the time
  // check need these figures.
  packet.estimate = EstimateTransferTime(packet.size, Session().connect_rate, packet.minutes, packet.seconds);
  char text[200];
  std::snprintf(text, sizeof text, "File=%s  Size=%ld  Time=%u:%.02u", packet.name.c_str(),
                static_cast<long>(packet.size), packet.minutes, packet.seconds);
  LogLine(text, '*');
  // Only remote callers are held to the clock. With an estimate of 111 seconds, 110 left is
  // refused and 111 is accepted; a session end already past gives a negative rest and is refused
  // too.
  if (Remote() && Session().session_end.load() - os2::NowSeconds() < static_cast<std::int64_t>(packet.estimate)) {
    ShowPacketReady(packet.name, packet.size);
    SetColor(12);
    PrintText("Sorry!  You don't have enough time left for the transfer.\r\n");
    LogLine("Not enough time remaining for transfer!", '=');
    WaitForEnter();
    return kDownloadStop;
  }
  if (Automatic()) {
    if (Startup().logoff_choice == kLogoffInstant) return kDownloadInstant;
    if (Startup().logoff_choice == kLogoffCountdown) return kDownloadCountdown;
    return kDownloadNormal;
  }
  for (;;) {
    ShowDownloadMenu(no_logoff);
    // Asked again on each round, because EditFileQueue may have emptied the queue since the menu
    // was last drawn.
    const bool queued = !SessionFileQueue().Empty();
    const bool hotkeys = Session().hotkeys;
    // Hot keys take only the menu's own keys; a line answer is taken as
    // it comes.
    int key = 0;
    for (;;) {
      key = GetMenuChoice();
      const bool offered = IsEnter(key) || key == 'A' || key == 'P' || (key == 'E' && queued) ||
                           ((key == 'C' || key == 'I') && !no_logoff);
      if (!hotkeys || offered) break;
    }
    if (IsEnter(key)) return kDownloadNormal;
    switch (key) {
      case 'A':
        EchoKey(key);
        return AbortChoice();
      case 'C':
      case 'I':
        // Reached with line input, where the loop above lets every key through. The `continue`
        // belongs to the menu loop, so the menu is drawn again.
        if (no_logoff) continue;
        EchoKey(key);
        return key == 'C' ? kDownloadCountdown : kDownloadInstant;
      case 'E':
        if (queued) {
          EditFileQueue();
          ClearScreen();
          continue;
        }
        // E without a queue leaves the switch like an unknown key: a blank line, then the menu
        // again.
        break;
      case 'P':
        ProtocolMenu(Config(), User());
        ClearScreen();
        continue;
      default:
        break;
    }
    PrintLine("");
  }
}

// `kind` comes from RunChoice: 1 normal, 2 countdown, 3 instant logoff; it changes only the text
// after the file size. The figures are those last stored in the packet record.
void ShowSendingScreen(int kind) {
  const SessionState& s = Session();
  const int label = s.mono ? 7 : 9;
  const int value = s.mono ? 7 : 11;
  const PacketState& packet = Packet();
  const std::string rule(79, kRuleChar);
  char text[128];
  {
    // The inner block limits the lock to the clearing, so it is released before the text is
    // written.
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    Local().ClearWindow();
  }
  ShowLocal(label, "                         The Quorvane Mail System is\r\n");
  ShowLocal(value, "                                sending mail to\r\n");
  const records::DoorUser& user = User();
  const std::string caller = user.alias.empty() ? user.login_name : user.login_name + " (" + user.alias + ")";
  // Centres the name on 80 columns: 20 characters get 30 blanks. From 80 characters on the indent
  // is 0, which keeps the unsigned subtraction from wrapping round.
  const std::size_t indent = caller.size() / 2 < 40 ? 40 - caller.size() / 2 : 0;
  ShowLocal(15, std::string(indent, ' ') + caller + "\r\n");
  ShowLocal(label, rule + "\r\n");
  ShowLocal(label, "File Name: ");
  ShowLocal(value, packet.name);
  ShowLocal(label, "\r\nFile Size: ");
  const char* suffix = kind == 2   ? "      Countdown Logoff Requested\r\n"
                       : kind == 3 ? "      Instant Logoff Requested\r\n"
                                   : "\r\n";
  std::snprintf(text, sizeof text, "%ld bytes%s", static_cast<long>(packet.size), suffix);
  ShowLocal(value, text);
  ShowLocal(label, "Est. Time: ");
  std::snprintf(text, sizeof text, "%u:%.02u mins", packet.minutes, packet.seconds);
  ShowLocal(value, text);
  ShowLocal(label, "\r\n" + rule + "\r\n");
}

namespace {

void ChargeQueue(FileQueue& queue) {
  // The totals must be read before the queue is freed in the next step.
  Startup().bytes_downloaded.fetch_add(static_cast<long>(FileQueueTotals(queue).counted_bytes));
  FreeFileQueue();
}

// The sysop reads in the log what did not arrive and with which protocol.
std::string FailedAttemptLine(bool batch) {
  const std::string what = batch ? std::string("Batch download") : "Download of " + Packet().name;
  return what + " with " + Session().protocol_name + " failed";
}

// Called for the mail packet, not for a batch of attached files. A failed transfer leaves the
// user's packet counter where it was.
void PacketDelivered() {
  AdvancePacketCounter(User());
  Startup().auto_mode_done = true;
}

// After a failed attempt: true to try again (the protocol maybe changed);
// never in an automatic mode.
bool RetryAfterFailure() {
  ClearScreen();
  SetColor(13);
  PrintText("\r\nDownload attempt failed!");
  if (AutomaticMode()) return false;  // nobody is there to choose a retry
  Show(14, "\r\nA");
  Show(7, ")bort download session, ");
  Show(14, "R");
  Show(7, ")etry download, or ");
  Show(14, "C");
  Show(7, ")hange protocol? ");
  const int key = AskKeys("ARC");
  if (key == 'A') {
    SetColor(15);
    PrintText("\r\nDownload attempt aborted...");
    Wait(1500);
    return false;
  }
  // C and R both lead to another attempt; C visits the protocol menu first, and SendPacket reads
  // the protocol anew on each pass.
  if (key == 'C') ProtocolMenu(Config(), User());
  ClearScreen();
  return true;
}

}  // namespace

// Returns 0 when sent, 1 when not. `batch` means the file queue alone, without the mail packet. A
// failed attempt repeats until RetryAfterFailure says no.
int SendPacket(int kind, bool batch) {
  FileQueue& queue = SessionFileQueue();
  if (!Remote()) {
    if (!Automatic() && !batch) {
      TouchActivity();
      ShowSendingScreen(kind);
      PrintText("\r\n");
      WaitForEnter();
    } else if (batch) {
      ClearScreen();
    }
    // Nothing is transferred in a local session: the archive already lies in the download
    // directory, so the packet counts as delivered at once.
    if (!batch) PacketDelivered();
    return 0;
  }
  const std::string path = Config().download_directory + Packet().name;
  int result = 1;
  for (;;) {
    SetColor(9);
    if (batch) {
      PrintText("\r\n\r\nPlease begin your batch download");
    } else {
      PrintText("\r\n\r\nPlease begin your download of ");
      Show(11, Packet().name);
    }
    Show(9, " with ");
    SetColor(11);
    PrintLine(Session().protocol_name);
    SetColor(15);
    PrintText("Press <Ctrl-X> several times to abort download session.\r\n");
    TransferResult sent;
    // The transfer logs its own failure: a caller who dropped the line ends
    // the session as soon as the line is taken back.
    if (batch) {
      sent = SendFiles(nullptr, &queue, Config().upload_directory, FailedAttemptLine(batch));
    } else {
      ShowSendingScreen(kind);
      // A batch protocol takes the queue along with the packet in one transfer; with any other the
      // packet goes alone and the queue follows below.
      sent = SendFiles(&path, Session().protocol_batch ? &queue : nullptr, Config().upload_directory,
                       FailedAttemptLine(batch));
    }
    // Every result other than kFailed counts as sent.
    result = sent == TransferResult::kFailed ? 1 : 0;
    if (result == 0) break;
    if (!RetryAfterFailure()) {
      // In automatic mode nobody chose to give up, so the log does not blame the caller.
      if (!AutomaticMode()) LogLine("Download session abandoned by the caller", '!');
      break;
    }
  }
  DeleteProtocolControlFile();
  TouchActivity();
  if (result == 0) {
    if (!batch) PacketDelivered();
    // With a batch protocol the queue went out in the same transfer, so it is charged and freed
    // here, and only after success.
    if (Session().protocol_batch && !queue.Empty()) ChargeQueue(queue);
  }
  // Does not depend on the packet's result. SendAttachedFiles comes back into SendPacket only with
  // a batch protocol, so this call cannot recurse.
  if (!Session().protocol_batch && !queue.Empty()) SendAttachedFiles();
  return result;
}

// Returns 1 when the file was sent and 0 when it was skipped or failed in automatic mode. An
// interactive failure asks the question again, so answering N is the way out.
int OfferFileDownload(const std::string& full_path, const std::string& name, bool requested) {
  for (;;) {
    SetColor(7);
    PrintLine("");
    PrintText(requested ? "You have requested the file: " : "The following file has been attached: ");
    Show(10, name);
    SetColor(7);
    PrintLine("");
    // In an automatic mode the caller asked for the file and nobody answers:
    // it is sent once, without the question.
    const bool automatic = AutomaticMode();
    if (!automatic) {
      Show(14, "Do you want to download this file  [y,n]? ");
      if (AskKeys("YN") == 'N') {
        SetColor(12);
        PrintText("\r\nDownload skipped.");
        return 0;
      }
    }
    Show(9, "\r\n\r\nPlease begin your download of ");
    Show(11, name);
    Show(9, " with ");
    SetColor(11);
    PrintLine(Session().protocol_name);
    Wait(1500);
    const bool sent = SendFiles(&full_path, nullptr, Config().upload_directory) != TransferResult::kFailed;
    // The '!' mark is kept for a failure in automatic mode; an interactive caller sees the
    // question return and can try again.
    LogLine((sent ? "Sent file: " : "Send failed: ") + full_path, sent || !automatic ? '=' : '!');
    ClearScreen();
    if (sent) return 1;
    if (automatic) return 0;
  }
}

void SendAttachedFiles() {
  FileQueue& queue = SessionFileQueue();
  if (Session().protocol_batch) {
    SendPacket(0, true);
    // After a successful batch SendPacket has already charged and freed the queue; this call drops
    // what a failed one left, without charging it.
    FreeFileQueue();
    return;
  }
  // Comes before the loop so that the `Live` test can pass over the entries it cancels.
  CancelMissingQueueFiles(queue);
  for (const FileQueueNode& entry : queue.entries) {
    if (!entry.Live()) continue;
    // Bytes are charged for a file that was really sent, is not marked free and has a size above
    // 0: a sent file of 5000 bytes adds 5000, a skipped one nothing.
    if (OfferFileDownload(entry.full_path, std::string(entry.NamePart()), true) == 1 &&
        (entry.flags & kQueueFreeDownload) == 0 && entry.size > 0) {
      Startup().bytes_downloaded.fetch_add(entry.size);
    }
  }
  FreeFileQueue();
}

namespace {

// The exit reason, the DTR flag and the freeing of the scan list must all be settled before
// EndProgram. Lastreads must already be updated, since they need that list.
void InstantLogoff() {
  PrintLine("");
  SetColor(11);
  PrintText("\r\n\nInstant logoff requested...");
  PrintLine("");
  PrintText("Thank you for using The Quorvane Mail Door, ");
  PrintLine(User().login_name);
  PrintLine("Please call again soon!");
  LogLine("Instant logoff requested...", '=');
  Wait(1000);
  Session().exit_reason.store(kExitNormal);
  Session().keep_dtr.store(0);
  FinishSession();
  EndProgram(0);
}

void RunChoice(int choice, PendingReplyStep process_pending_reply) {
  switch (choice) {
    case kDownloadNormal:
      if (SendPacket(1, false) == 0) {
        UpdateLastreads(false);
        MarkDownloadTime();
      }
      return;
    case kDownloadCountdown:
      if (SendPacket(2, false) == 0) {
        UpdateLastreads(false);
        MarkDownloadTime();
      }
      // The pending reply and the countdown follow whether or not the transfer succeeded; only the
      // lastreads and the download time depend on it.
      process_pending_reply();
      FinishSession();
      AutoLogoff(true);
      return;
    case kDownloadInstant:
      // A failed transfer returns through the countdown, so the lastreads and the download time
      // below stay untouched and the mail can be fetched again.
      if (SendPacket(3, false) != 0) {
        PrintText("\r\n");
        SetColor(12);
        PrintLine("Transfer unsuccessful...");
        SetColor(15);
        PrintLine("Resorting to countdown logoff for 'Second Chance'!");
        FinishSession();
        AutoLogoff(true);
        return;
      }
      process_pending_reply();
      MarkDownloadTime();
      if (Remote()) Wait(1500);
      // Must precede InstantLogoff, which frees the scan list this update reads.
      UpdateLastreads(false);
      InstantLogoff();
      return;
    case kDownloadAbortRead:
      SetColor(12);
      PrintText("\r\nDownload session aborted...");
      LogLine("Download session aborted.", '=');
      UpdateLastreads(true);
      return;
    case kDownloadAbortKeep:
      SetColor(12);
      PrintText("\r\nDownload session aborted...");
      SetColor(15);
      PrintText("Last read pointers NOT updated...");
      LogLine("Download session aborted...", '=');
      LogLine("Last read pointers NOT updated...", '=');
      Wait(1500);
      return;
    // kDownloadStop ends here: DownloadMenu has shown its message, and neither lastreads nor the
    // download time move.
    default:
      return;
  }
}

}  // namespace

void DownloadMail(PendingReplyStep process_pending_reply) {
  ClearScreen();
  SetColor(15);
  PrintLine("Building mail data...");
  TakeReadSettings();
  BuildContext();
  // Clears the previous download's name, so a run that ends before packing leaves PacketName()
  // empty.
  Packet() = PacketState{};
  DownloadScanState& state = DownloadScan();
  if (BuildScanList(Areas().nodes(), User(), Config(), Session().connect_rate, Remote()) == 0) {
    FinishSession();
    return;
  }
  // Placed after the list check, so a run with nothing to scan leaves the old packets where they
  // are.
  ClearOldFiles();
  DownloadContext& c = Context();
  ShowScanTableHeader(c.table, state.keywords_in_use, state.filters_in_use);
  ScanMessageAreas(c.source, state);
  ShowScanTableTotals(state.totals.total, state.totals.new_count, state.totals.keyword_hits,
                      state.totals.filter_hits, state.totals.personal, state.prepared_total);
  // The order of the two tests matters: an abort at the prompt gives 0 and keeps WritePacketFiles
  // from running at all.
  if (RunBundlingPrompt() == 0 || WritePacketFiles() == 0) {
    FinishSession();
    return;
  }
  BuildNewFiles();
  if (PackMailPacket() == 0) {
    FinishSession();
    return;
  }
  RunChoice(DownloadMenu(), process_pending_reply);
  FinishSession();
}

}  // namespace door
