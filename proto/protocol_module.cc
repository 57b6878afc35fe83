/*
 * Takes one job from its arguments to an exit code. ProtocolModuleMain parses the job, opens the
 * port and settles both rates before it builds the status window, which copies them.
 * PrepareTransfer then hangs the file-open and keyboard hooks on the port, and RunTransfer picks
 * the engine entry for the protocol and direction. The engine calls back into the window while it
 * runs, and its result, tightened by checks for short files and missing files, chooses the last
 * message and the exit code.
 */
#include "proto/protocol_module.h"

#include <map>
#include <set>

#include "platform/serial/transfer_entries.h"
#include "platform/term/key_codes.h"
#include "platform/term/null_terminal.h"
#include "proto/command_line.h"
#include "proto/receive_naming.h"
#include "proto/status_window.h"

namespace proto {
namespace {

constexpr int kAbortKey = 27;  // Esc on the local keyboard

// Why a port did not open, by its status.
struct PortFailure {
  int status;
  const char* text;
};
constexpr PortFailure kPortFailures[] = {
    {serial::kPortIllegalRate, "An illegal baud rate was requested."},
    {serial::kPortNoMemory, "Not enough memory to set up transfer buffers."},
    {serial::kPortInUse, "Com port requested is already in use."},
    {serial::kPortInvalid, "Com port requested is invalid."},
};

// ZedZap's subpacket grows with the line's speed.
struct BlockStep {
  long rate;
  int block;
};
// Fastest first, because LargestZmodemBlock takes the first row whose rate is reached; in rising
// order every rate from 2400 up would stop at 2048.
constexpr BlockStep kZedZapBlocks[] = {{9600, 8192}, {4800, 4096}, {2400, 2048}};
constexpr int kPlainZmodemBlock = 1024;

// A status with no row in kPortFailures keeps the default text about /U, so a refusal is never
// printed without a reason.
int ReportPortFailure(std::ostream& out, std::ostream& refusals, int status) {
  ShowModuleBanner(out);
  out.flush();
  refusals << "Request to open port failed!\n";
  const char* reason = "Please check the documentation regarding the /U parameter.";
  for (const PortFailure& row : kPortFailures)
    if (row.status == status) reason = row.text;
  refusals << reason << "\n";
  refusals.flush();
  return kExitFailure;
}

// The engines take a blank-separated list; a name holding a blank goes in
// as an alias that the file-open hook maps back to the real name.
std::string EngineFileList(const std::vector<std::string>& files, std::map<std::string, std::string>& aliases) {
  // The real names are collected first so that no alias can equal one of them. With "a b" and
  // "a_b" to send, "a b" turns into "a_b", which is taken, and so becomes "a_b_"; the list reads
  // "a_b_ a_b" and only the first is mapped back.
  std::set<std::string> plain(files.begin(), files.end());
  std::string list;
  for (const std::string& name : files) {
    std::string listed = name;
    if (listed.find(' ') != std::string::npos) {
      for (char& c : listed)
        if (c == ' ') c = '_';
      while (aliases.count(listed) || plain.count(listed)) listed += '_';
      aliases[listed] = name;
    }
    if (!list.empty()) list += ' ';
    list += listed;
  }
  return list;
}

// Returns the engine's result unchanged; the caller reads a negative one as failure. The flag
// ended_short is only ever set here, so the caller must start it at false.
int RunTransfer(const ProtocolJob& job, serial::GreenleafPort& port, StatusWindow& window, const std::string& list,
                bool& ended_short) {
  serial::MessageCallback message = [&window](const std::string& text) { window.ShowTransferMessage(text); };
  serial::StatusCallback status;
  if (IsZmodemFamily(job.protocol))
    status = [&window](serial::TransferStatus& st) { window.ShowZmodemStatus(st); };
  else
    status = [&window](serial::TransferStatus& st) { window.ShowXYmodemStatus(st); };
  // A Ymodem file that ends before its offered size has lost its tail (an
  // end byte read amid a damaged block, say): the receive is not whole.
  serial::EndOfFileCallback end_of_file = [&ended_short](serial::TransferStatus& st) {
    StatusWindow::IgnoreEndOfFile(st);
    // A negative size gives nothing to compare with and is passed over. An offer of 1000 bytes
    // that ends at 872 sets the flag, and later whole files in the same batch do not clear it.
    if (!st.sending && st.file_size >= 0 && st.bytes_done < st.file_size) ended_short = true;
  };
  const bool send = job.send == 1;
  // Each option list ends with 0, and 1007 is followed by its argument, the abort key, so the two
  // must stay together. Only the Xmodem receives are given receive_path here; the batch protocols
  // get their target names through the open hook.
  switch (job.protocol) {
    case kXmodem:
      if (job.xmodem_checksum) {
        if (send) return serial::XmodemSend(port, list, message, status, end_of_file, {1007, kAbortKey, 1006, 1008, 0});
        return serial::XmodemReceive(port, job.receive_path, message, status, end_of_file,
                                     {1007, kAbortKey, 1006, 1008, 0});
      }
      if (send) return serial::XmodemSend(port, list, message, status, end_of_file, {1007, kAbortKey, 1006, 0});
      return serial::XmodemReceive(port, job.receive_path, message, status, end_of_file, {1007, kAbortKey, 1006, 0});
    case kXmodem1k:
      if (send) return serial::Xmodem1kSend(port, list, message, status, end_of_file, {1007, kAbortKey, 1006, 0});
      return serial::Xmodem1kReceive(port, job.receive_path, message, status, end_of_file, {1007, kAbortKey, 1006, 0});
    case kYmodem:
      if (send) return serial::YmodemSend(port, list, message, status, end_of_file, {1007, kAbortKey, 1006, 0});
      return serial::YmodemReceive(port, message, status, end_of_file, {1007, kAbortKey, 1006, 0});
    case kYmodem1k:
      if (send) return serial::YmodemSend(port, list, message, status, end_of_file, {1007, kAbortKey, 1006, 1001, 0});
      return serial::YmodemReceive(port, message, status, end_of_file, {1007, kAbortKey, 1006, 0});
    case kYmodemG:
      if (send) return serial::YmodemSend(port, list, message, status, end_of_file, {1007, kAbortKey, 1006, 1011, 0});
      return serial::YmodemReceive(port, message, status, end_of_file, {1007, kAbortKey, 1006, 1011, 0});
    case kZmodem:
    case kZedZap:
      if (send) return serial::ZmodemSend(port, list, message, status, end_of_file, {1007, kAbortKey, 1006, 0});
      return serial::ZmodemReceive(port, message, status, end_of_file, {1006, 1013, 1007, kAbortKey, 0});
    default:
      return serial::kTransferFailed;
  }
}

// The engine's state, hooks and flow control for the job; returns the file
// list the send entries take.
std::string PrepareTransfer(const ProtocolJob& job, serial::GreenleafPort& port, StatusWindow& window,
                            const std::shared_ptr<term::Terminal>& terminal) {
  // Needs the final connect rate: a job still holding -1 would give ZedZap the plain 1024-byte
  // block.
  port.transfer.largest_zmodem_block = LargestZmodemBlock(job.protocol, job.connect_rate);
  port.transfer.new_file = false;
  ReceiveNaming naming;
  naming.protocol = job.protocol;
  naming.receive_path = job.receive_path;
  naming.message = [&window](const std::string& text) { window.ShowTransferMessage(text); };
  // Must run before the hook is made, since it fills the aliases that are moved into the hook with
  // the rest of naming.
  std::string list = EngineFileList(job.send_files, naming.send_aliases);
  port.open_hook = OpenTransferFile(std::move(naming));
  // The hook holds its own share of the terminal, which keeps it alive for as long as the port may
  // ask for a key.
  port.keyboard = [terminal]() -> int {
    term::KeyCode key = terminal->ReadKey(0);
    return key == term::kNoKey ? -1 : key;
  };
  // Xmodem and Ymodem send XON and XOFF byte values unescaped as data, so software flow control
  // would damage their blocks; Zmodem escapes them.
  port.SetXonXoff(IsZmodemFamily(job.protocol));
  port.SetCtsHandshake(true);
  return list;
}

// The last message, a pause to read it when someone can, and the screen
// given back. Without a local screen nobody reads it, and the door waits.
void EndInWindow(StatusWindow& window, os2::Clock& clock, bool local_screen, const char* text, int pause_ms) {
  // Relies on SaveScreen and SaveCursorState having run before anything was drawn. The message is
  // flushed before the pause, and the restored screen after it.
  window.ShowTransferMessage(text);
  window.Flush();
  if (local_screen) clock.SleepMs(static_cast<std::uint32_t>(pause_ms));
  window.RestoreScreen();
  window.RestoreCursorState();
  window.Flush();
}

}  // namespace

void ShowModuleBanner(std::ostream& out) {
  out << "\n"
      << kModuleTitle << "\n"
      << "The Quorvane Mail Door's own file transfers over the caller's line.\n"
      << "Xmodem, Ymodem and Zmodem for any caller's transfer program.\n"
      << "\n";
}

int ReportUsageError(std::ostream& out, std::ostream& refusals, const std::string& message) {
  ShowModuleBanner(out);
  // The banner first where both streams reach the same terminal.
  out.flush();
  refusals << "Invalid command line " << message << "\n\n";
  refusals.flush();
  return kExitFailure;
}

int LargestZmodemBlock(int protocol, long connect_rate) {
  // For ZedZap, 7200 misses 9600 but reaches 4800 and gives 4096; 1200 reaches no row and falls
  // back to 1024.
  if (protocol != kZedZap) return kPlainZmodemBlock;
  for (const BlockStep& step : kZedZapBlocks)
    if (connect_rate >= step.rate) return step.block;
  return kPlainZmodemBlock;
}

// The out, clock and open_terminal devices must be set, as they are used unchecked; the other
// three may be left empty.
int ProtocolModuleMain(const std::vector<std::string>& args, const ModuleDevices& devices) {
  std::ostream& out = *devices.out;
  std::ostream& refusals = devices.refusals ? *devices.refusals : out;
  os2::Clock& clock = *devices.clock;
  ProtocolJob job;
  if (UsageError error = ParseCommandLine(args, job)) return ReportUsageError(out, refusals, *error);

  const int line = devices.line_handle ? devices.line_handle(job.port_handle) : job.port_handle;
  serial::GreenleafPort port(line, job.locked_rate, 'N', 8, 1);
  if (port.status() < 0) return ReportPortFailure(out, refusals, port.status());
  // The port's actual rate replaces the requested one before the connect rate falls back to it.
  // With both at -1 on a line running at 19200, both become 19200.
  job.locked_rate = port.rate();
  if (job.connect_rate == -1) job.connect_rate = job.locked_rate;
  if (job.driver_type == kDriverTelnet) port.SetTelnet();
  port.PurgeInput();
  if (devices.tune_port) devices.tune_port(port);

  std::shared_ptr<term::Terminal> terminal = devices.open_terminal(line);
  const bool local_screen = terminal != nullptr;
  if (!local_screen) terminal = std::make_shared<term::NullTerminal>();
  StatusWindow window(*terminal, clock, job);
  // Both saves come before the first drawing; otherwise the end of the run would put back the
  // transfer window itself.
  window.SaveCursorState();
  window.SaveScreen();
  window.ClearWindowRows();
  window.DrawTransferWindow();
  window.Flush();

  if (!port.Carrier()) {
    port.Close();
    EndInWindow(window, clock, local_screen, "NO CARRIER", kPauseNoCarrier);
    return kExitFailure;
  }

  std::string list = PrepareTransfer(job, port, window, terminal);
  bool ended_short = false;
  int result = RunTransfer(job, port, window, list, ended_short);
  // A session that ran to its end owes nothing to the line: the peer may
  // hang up at once after the last exchange.
  const bool session_ended = result >= 0;
  if (job.send == 0 && !IsZmodemFamily(job.protocol) && ended_short && result >= 0) {
    window.ShowTransferMessage("File ended before its size");
    result = serial::kTransferFailed;
  }
  // A send is whole only when every file arrived or was already there.
  if (job.send == 1 && result >= 0 && static_cast<std::size_t>(result) != job.send_files.size())
    result = serial::kTransferIncomplete;

  // Any engine failure counts as a lost carrier when the carrier is gone, whatever code the engine
  // returned.
  if (!session_ended && (result == serial::kTransferLostCarrier || !port.Carrier())) {
    port.Close();
    EndInWindow(window, clock, local_screen, "LOST CARRIER", kPauseNoCarrier);
    return kExitFailure;
  }
  // Reached with the carrier still up or after a finished session; the port stays open until the
  // message has been shown.
  if (result < 0) {
    EndInWindow(window, clock, local_screen, "Unsuccessful Transfer", kPauseFailed);
    port.Close();
    return kExitFailure;
  }
  EndInWindow(window, clock, local_screen, "Transfer Complete", kPauseComplete);
  port.Close();
  return kExitSuccess;
}

}  // namespace proto
