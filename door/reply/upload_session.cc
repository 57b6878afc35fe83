/*
 * Takes a caller's reply packet from its arrival to tossed messages and decides what becomes of
 * the packet file. UploadReplies prompts, receives, unpacks and processes;
 * ProcessPendingReplyPacket joins the same path at the unpack. A failed step stops those after it,
 * and then ClearUnpack and SettlePacket run. The packet is removed only if the steps succeeded and
 * Tossed().failed_writes did not grow meanwhile. The unpacked flag ties the clean-up to a work
 * directory that was emptied here first.
 */
#include "door/reply/upload_session.h"

#include <cstdio>
#include <optional>

#include "common/support/file_helpers.h"
#include "common/support/text_helpers.h"
#include "door/bbs/area_list.h"
#include "door/bbs/maximus_data.h"
#include "door/bbs/session_areas.h"
#include "door/console/caller_console.h"
#include "door/log/door_log.h"
#include "door/reply/dupe_database.h"
#include "door/reply/file_requests.h"
#include "door/reply/offline_config.h"
#include "door/reply/reply_toss.h"
#include "door/reply/unpack_directory.h"
#include "door/runner/program_runner.h"
#include "door/settings/area_selection.h"
#include "door/state/door_records.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"
#include "door/transfer/control_file.h"
#include "door/transfer/transfer_run.h"
#include "platform/os2/clock.h"
#include "platform/os2/exec_program.h"

namespace door {

namespace {

constexpr char kRuleChar = '\xC4';
constexpr std::size_t kBannerRule = 79;
// With the 25 characters of "Unpacking Message Bundle " before it, this rule ends at column 79
// like the full one.
constexpr std::size_t kOldBannerRule = 54;
// "Please begin your upload of " + ".NEW" + " with ".
constexpr std::size_t kPromptFixedWidth = 38;
constexpr std::uint32_t kLocalPacketMissingPauseMs = 3000;
// Replies read from one reply file at most.
constexpr std::size_t kReplyRecordsMax = 4990;
// The duplicate database remembers several whole packets: the replies of
// one never push each other out of it.
static_assert(kDupeSlotCount >= 4 * kReplyRecordsMax);
// How often the work directory is measured while the archiver runs.
constexpr int kUnpackWatchMs = 20;

constexpr char kGatewayDisabled[] = "Internet gateway disabled or not defined; skipped.";
constexpr char kGatewayInvalid[] = "Internet gateway no longer valid; skipped.";
constexpr char kGatewayDenied[] = "Internet gateway not available to you; skipped.";
constexpr char kGatewayBadAddress[] = "Internet address not valid; skipped.";

// Set once an unpack has emptied the work directory, so that only then are
// the archive's links and directories cleared away again.
bool unpacked = false;

records::DoorConfig& Config() { return Records().config; }


// Leaves the cursor where the text ends: line breaks belong to the text passed in.
void ShowFailure(std::string_view text) {
  SetColor(12);
  PrintText(text);
}

// Ends the line itself, since the gateway refusals follow "Status: " and carry no line break of
// their own.
void Refuse(std::string_view text) {
  SetColor(12);
  PrintLine(text);
}

// Tells the caller why an internet reply is skipped, or readdresses it to
// the gateway and gives the gateway's cost.
std::optional<std::uint16_t> ThroughGateway(UplRecord& record) {
  const records::DoorConfig& c = Config();
  // The four tests come before the record is changed, so a refused reply has not been half
  // readdressed.
  if (c.gateway_active == 0 || c.gateway_netmail_tag.empty()) {
    Refuse(kGatewayDisabled);
    return std::nullopt;
  }
  // The reply must carry the gateway tag configured now; one written for an earlier tag is
  // refused.
  if (!support::EqualsNoCase(record.area_tag, c.gateway_area_tag)) {
    Refuse(kGatewayInvalid);
    return std::nullopt;
  }
  if (!EvalSessionAcs(c.gateway_acs, Maximus().caller.user.privilege)) {
    Refuse(kGatewayDenied);
    return std::nullopt;
  }
  if (!IsAcceptableInternetAddress(record.internet_address)) {
    Refuse(kGatewayBadAddress);
    return std::nullopt;
  }
  ReaddressToGateway(record, c);
  PrepareGatewayMessage(record, c, c.work_directory);
  return c.gateway_cost;
}

// The target points at the live session records, so what is changed through it takes effect in
// this session without being copied back.
OfflineConfigTarget SessionOfflineConfigTarget() {
  OfflineConfigTarget target;
  target.user = &Records().user;
  target.session = &Session();
  target.areas = &Areas();
  target.save_selections = SaveAreaSelections;
  return target;
}

std::string ReplyFileName(ReplyFormat format) {
  return Config().packet_id + (format == ReplyFormat::kUpl ? ".UPL" : ".UPI");
}

// The format text must hold %s for the packet id and then %c for the last letter of the extension,
// in that order. A text longer than 159 characters is cut.
void ShowReplyFileFailure(const char* format_text, ReplyFormat format) {
  char text[160];
  std::snprintf(text, sizeof text, format_text, Config().packet_id.c_str(), format == ReplyFormat::kUpl ? 'L' : 'I');
  ShowFailure(text);
}

// Tosses the records of an open reply file, at most kReplyRecordsMax: a
// file of endless empty records would keep the line busy for hours.
template <typename ReadNext>
void TossAll(ReadNext read_next, const TossContext& context) {
  // One record is reused for every read. TossReply takes it by value, so the changes made while
  // tossing never reach the next read.
  UplRecord record;
  for (std::size_t n = 0; read_next(record); ++n) {
    // The test follows a successful read, so a file of exactly 4990 replies ends without the
    // message, and the 4991st brings it up. Each call counts afresh: a .NET file has its own 4990.
    if (n == kReplyRecordsMax) {
      ShowFailure("\r\n\r\nOnly the first " + std::to_string(kReplyRecordsMax) +
                  " replies of a packet are read; the rest are refused.\r\n");
      return;
    }
    TossReply(record, context);
  }
}

// A negative code means that no archiver ran, so there is no exit code to report.
void LogUnpackFailure(const std::string& packet, const std::string& archiver, int code) {
  const std::string what = code < 0 ? "the archiver could not be started" : "exit code " + std::to_string(code);
  LogLine("Unable to unpack reply packet '" + support::PrintableText(packet) + "' with " +
              support::PrintableText(archiver) + " (" + what + ")",
          '!');
}

// An unpack stopped at its bound: nothing of it stays to be tossed.
void RefuseOversizedPacket(const UnpackBudget& budget, const std::string& packet) {
  records::DoorConfig& c = Config();
  // A breach can be recorded only after PrepareUnpackDirectory succeeded, because Check is not
  // called otherwise. What is wiped here is therefore what the unpack left, not files found there
  // before.
  support::DeleteFiles(c.work_directory, "*.*");
  RemoveUnpackedLeftovers(c.work_directory);
  // Whole units of 1024 bytes, rounded down: 10,485,760 bytes read 10240K. A breach by less than
  // 1024 bytes can thus log the same figure for the limit and the measurement.
  const std::string limit = std::to_string(budget.limit_bytes() / 1024) + "K";
  if (budget.breach() == UnpackBudget::Breach::kLimit) {
    LogLine("Reply packet '" + support::PrintableText(packet) + "' unpacks to more than " + limit +
                ": unpack stopped at " + std::to_string(budget.measured_bytes() / 1024) + "K, packet refused",
            '!');
    ShowFailure("\r\n\r\nYour mail packet unpacks to more than " + limit +
                ".  Upload refused; nothing was tossed.\r\n");
  } else {
    LogLine("Too little disk space left in the work directory to unpack '" + support::PrintableText(packet) +
                "': unpack stopped, packet refused",
            '!');
    ShowFailure("\r\n\r\nNot enough disk space to unpack your mail packet.  Upload refused; nothing was "
                "tossed.\r\nPlease inform the SysOp.\r\n");
  }
}

// A packet tossed in full leaves the upload directory, so that it is not
// tossed again; one whose toss failed stays for the sysop, and the log
// says where.
void SettlePacket(bool tossed) {
  records::DoorConfig& c = Config();
  const std::string packet = ReplyPacketPath();
  if (!tossed) {
    // When no packet arrived there is nothing to keep, and the log stays silent.
    if (dosfs::IsRegularFile(packet)) {
      LogLine("Reply packet kept in " + support::PrintableText(dosfs::ResolveDosPath(packet)) +
                  ": its toss did not finish",
              '!');
    }
    return;
  }
  // For a remote caller every file named after the packet id goes. For a local one only the .NEW
  // file is removed, and a packet that is already gone is not logged as a failure.
  if (Session().remote) {
    support::DeleteFiles(c.upload_directory, c.packet_id + ".*");
  } else if (!dosfs::RemoveFile(packet) && dosfs::Exists(packet)) {
    LogLine("Unable to remove the tossed reply packet " + support::PrintableText(dosfs::ResolveDosPath(packet)), '!');
  }
}

// The end of an unpack's life: what the archive made besides plain files.
void ClearUnpack() {
  // Resetting the flag makes repeated calls harmless: this runs before an unpack, after the
  // processing and again at the program's exit.
  if (unpacked) RemoveUnpackedLeftovers(Config().work_directory);
  unpacked = false;
}

}  // namespace

void PromptForUpload(const std::string& packet_id, const std::string& protocol_name) {
  // The rule is as long as the sentence between the two rules: an id of 4 characters and a
  // protocol name of 6 give 4 + 6 + 38 = 48.
  const std::string rule(packet_id.size() + protocol_name.size() + kPromptFixedWidth, kRuleChar);
  PrintText("\r\n");
  SetColor(9);
  PrintText(rule);
  PrintText("\r\nPlease begin your upload of ");
  SetColor(11);
  PrintText(support::UpperCased(packet_id) + ".NEW");
  SetColor(9);
  PrintText(" with ");
  SetColor(11);
  PrintLine(protocol_name);
  SetColor(9);
  PrintLine(rule);
  SetColor(15);
  PrintText("\r\nPress <Ctrl-X> several times to abort upload session.\r\n");
  SetColor(7);
}

bool ReceiveReplyPacket() {
  const records::DoorConfig& c = Config();
  // Only kFailed stops the upload here. Whether a packet really lies in the upload directory is
  // tested by UnpackReplyPacket.
  if (ReceivePacket(c.upload_directory, c.packet_id) != TransferResult::kFailed) return true;
  ClearScreen();
  ShowFailure("\r\n\r\n\r\nError with upload.  Please try again.");
  return false;
}

bool UnpackReplyPacket() {
  records::DoorConfig& c = Config();
  // Must come before the preparation: a directory left by an earlier unpack would make
  // PrepareUnpackDirectory refuse the work directory.
  ClearUnpack();
  const bool prepared = PrepareUnpackDirectory(c.work_directory);
  const std::string packet = ReplyPacketPath();
  // An unprepared work directory skips this test, and the general unpack failure is reported below
  // instead.
  if (prepared && !dosfs::IsRegularFile(packet)) {
    if (Session().remote) {
      ShowFailure("\r\n\r\nTrouble locating " + c.packet_id + ".NEW.  Upload attempt failed.\r\n");
    } else {
      ShowLocal(12, "\r\n\r\nTo upload in local mode, you need a .NEW packet in the upload directory!\r\n");
      if (Startup().auto_upload) {
        os2::DosSleep(kLocalPacketMissingPauseMs);
        EndProgram(1);
      }
    }
    WaitForEnter();
    ClearScreen();
    return false;
  }
  // Stays -1 if the archiver is never run, so an unprepared directory ends in the failure branch
  // and not in success.
  int code = -1;
  UnpackBudget budget(c.work_directory, records::UnpackLimitBytes(c));
  // The directory is empty at this point, so this first Check in effect tests the free disk space.
  // If that is below the reserve, the archiver is not started and the packet is refused.
  if (prepared && budget.Check()) {
    // Set before the archiver starts, so that an exit in the middle of the unpack finds the flag
    // and clears up.
    unpacked = true;
    // A session that ends in the middle (inactivity, lost carrier) still
    // clears what the archive made; the exit handler removes the files.
    static bool cleanup_registered = false;
    // Registered once per process, since a session can unpack more than one packet.
    if (!cleanup_registered) RegisterExitRoutine(ClearUnpack);
    cleanup_registered = true;
    SetColor(9);
    PrintText("\r\n\r\nUnpacking your mail...");
    // The modulo keeps a stored index inside the table: with 8 entries an index of 9 would take
    // entry 1.
    const records::ArchiverEntry& archiver = c.archivers[Records().archiver_index % c.archivers.size()];
    // The archiver is a Linux program: it gets its paths resolved.
    const std::string command = ExpandTokens(
        archiver.decompress_command,
        {{"@F", ExternalProgramPath(packet)}, {"@I", ExternalProgramPath(c.work_directory)}});
    {
      // Measured as it unpacks: an archive that would fill the disk is
      // stopped on its way, not afterwards.
      os2::ScopedChildWatch watch([&budget] { return budget.Check(); }, kUnpackWatchMs);
      code = RunProgram(command, archiver.name, c.work_directory);
    }
    // The watch looks only at intervals, so what the archiver wrote after the last look is
    // measured here. Without this a small overrun at the very end would pass.
    if (code == 0) budget.Check();
    // After a breach the exit code says only that the archiver was stopped; RefuseOversizedPacket
    // writes the log line for that case.
    if (budget.breach() == UnpackBudget::Breach::kNone && code != 0) LogUnpackFailure(packet, archiver.name, code);
  }
  // The breach is tested before the exit code, because an archiver can finish with 0 and still
  // have written too much.
  if (budget.breach() != UnpackBudget::Breach::kNone) {
    RefuseOversizedPacket(budget, packet);
  } else if (code == 0) {
    return true;
  } else {
    ShowFailure("Problem unpacking your mail packet... Please inform the SysOp.\r\n");
  }
  if (Startup().auto_upload) return false;
  WaitForEnter();
  ClearScreen();
  return false;
}

void ShowUnpackBanner(const UplHeader& header, ReplyFormat format) {
  ClearScreen();
  // The older format shows a fixed title; the header's reader name and version are used only for
  // .UPL.
  if (format == ReplyFormat::kUpi) {
    SetColor(15);
    PrintText("Unpacking Message Bundle ");
    SetColor(9);
    PrintLine(std::string(kOldBannerRule, kRuleChar));
    return;
  }
  SetColor(7);
  PrintLine("Unpacking message bundle created by:");
  SetColor(15);
  std::string reader = support::PrintableText(header.reader_name);
  if (!header.version.empty()) reader += " v" + header.version;
  PrintLine(reader);
  SetColor(9);
  PrintLine(std::string(kBannerRule, kRuleChar));
}

bool ProcessUploadPacket() {
  const records::DoorConfig& c = Config();
  const std::string& work = c.work_directory;
  ReplyFormat format = ReplyFormat::kUpl;
  // A .UPL file wins. Only without one are .UPI and its companion .NET looked for, so a .NET file
  // beside a .UPL is not read.
  std::optional<std::string> reply_path = FindReplyTextFile(work, ReplyFileName(ReplyFormat::kUpl));
  std::optional<std::string> net_path;
  if (!reply_path) {
    format = ReplyFormat::kUpi;
    reply_path = FindReplyTextFile(work, ReplyFileName(ReplyFormat::kUpi));
    net_path = FindReplyTextFile(work, c.packet_id + ".NET");
  }
  if (!reply_path) {
    ClearScreen();
    ShowFailure("\r\n\r\nUpload packet missing .UPI file.  Cannot continue with upload!");
    return false;
  }
  dosfs::File reply = OpenReplyTextFile(*reply_path);
  if (!reply.IsOpen()) {
    ShowReplyFileFailure("\r\n\r\nUnable to open %s.UP%c for reading.  Upload aborted.", format);
    return false;
  }
  UplHeader header;
  if (!ReadUploadHeader(reply, format, header)) {
    ShowReplyFileFailure("\r\n\r\n%s.UP%c is damaged.  Upload aborted.", format);
    return false;
  }
  // Loaded only once the header has been read, so a missing or damaged reply file leaves the
  // stored database alone. The context keeps a pointer to this object, which has to live until the
  // last reply is tossed.
  DupeDatabase dupes;
  dupes.LoadDupeDatabase();
  ShowUnpackBanner(header, format);
  TossContext context{.work_directory = work, .tear_lines = BuildTearLines(header), .dupes = &dupes,
                      .gateway = ThroughGateway};
  TossAll([&](UplRecord& r) { return ReadUploadRecord(reply, header, format, r); }, context);
  reply.Close();
  if (net_path) {
    dosfs::File net = OpenReplyTextFile(*net_path);
    // Records of the .NET file are tossed as they stand, without the gateway step. They share the
    // duplicate database with the replies before them, so a repeat across the two files is caught
    // too.
    context.gateway = nullptr;
    if (net.IsOpen()) TossAll([&](UplRecord& r) { return ReadNetRecord(net, r); }, context);
  }
  // Saved once, after both files, so the entries of the whole packet are written together.
  dupes.SaveDupeDatabase();
  // Runs after the replies, so changes to the user, session or area records cannot alter how this
  // packet's replies were tossed.
  ProcessOfflineConfig(SessionOfflineConfigTarget(), work, c.packet_id);
  if (FindReplyTextFile(work, c.packet_id + ".REQ")) {
    FileRequestSession();
    if (Session().protocol_internal) DeleteProtocolControlFile();
  }
  // True says that the reply file was worked through, not that every reply was saved. Writes that
  // failed show only in Tossed().failed_writes, which the callers compare.
  return true;
}

void UploadReplies() {
  records::DoorConfig& c = Config();
  SessionState& s = Session();
  // Old files under this packet id go before the transfer, so a packet found afterwards came with
  // it. A local caller's packet already lies there and must stay.
  if (s.remote) support::DeleteFiles(c.upload_directory, c.packet_id + ".*");
  if (!Startup().auto_upload) ClearScreen();
  PromptForUpload(c.packet_id, s.protocol_name);
  // The counter runs for the whole session, so only its growth matters: 2 before and 3 after means
  // that this packet had a failed write and is kept.
  const long failed_before = Tossed().failed_writes;
  // The unpack is tried only if the receive succeeded; both have already told the caller about a
  // failure.
  bool done = ReceiveReplyPacket() && UnpackReplyPacket();
  if (done) {
    done = ProcessUploadPacket();
    // Nobody waits at an automatic upload's end, as after its failed unpack.
    if (!done && !Startup().auto_upload) WaitForEnter();
  }
  ClearUnpack();
  SettlePacket(done && Tossed().failed_writes == failed_before);
  if (!done) {
    Startup().logoff_choice = kLogoffNone;
    return;
  }
  // Reached even when a write failed: the packet is then kept, but the automatic upload still
  // counts as done.
  Startup().auto_mode_done = true;
}

// The parts are joined as they are, so the configured upload directory has to end with its
// separator.
std::string ReplyPacketPath() { return Config().upload_directory + Config().packet_id + ".NEW"; }

// Nothing is deleted from the upload directory beforehand, since the waiting packet is the input.
// Unlike UploadReplies, this leaves the logoff choice and auto_mode_done as they were, whatever
// the outcome.
void ProcessPendingReplyPacket() {
  if (!Session().remote) return;
  const long failed_before = Tossed().failed_writes;
  const bool done = UnpackReplyPacket() && ProcessUploadPacket();
  ClearUnpack();
  SettlePacket(done && Tossed().failed_writes == failed_before);
}

}  // namespace door
