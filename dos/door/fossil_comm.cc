/*
 * Connects the shared comm-operations table to a single FOSSIL port object. DosCommOpen() attaches
 * the line's descriptor, fills the table, opens the port, checks the carrier and then sets flow
 * control, in that order. Suspending closes the port with DTR up, and resuming opens it again
 * while the table stays filled. CommClose(), CommSuspend() and CommResume() go through the table,
 * and only for a remote FOSSIL session.
 */
#include "dos/door/fossil_comm.h"

#include <cstring>
#include <memory>

#include "door/comm/comm_ops.h"
#include "door/state/session_state.h"
#include "dos/door/dos_pc.h"
#include "dos/door/polled_supervision.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

constexpr std::uint8_t kDrainOutputFunction = 0x08;
constexpr std::uint32_t kHangupPauseMs = 1000;

std::unique_ptr<FossilPort>& Port() {
  static std::unique_ptr<FossilPort> port;
  return port;
}

bool FossilInUse() {
  const SessionState& s = Session();
  return s.comm_kind == kCommKindFossil && s.remote;
}

}  // namespace

FossilPort* CurrentFossilPort() { return Port().get(); }

StartupResult DosCommOpen() {
  SessionState& s = Session();
  if (s.comm_kind != kCommKindFossil) {
    StartupFailure failure;
    failure.texts.push_back({12, "\r\nNo communications type defined!\r\n"});
    failure.pause_ms = 0;
    return failure;
  }
  if (!s.remote) return std::nullopt;
  // Must come before the port is opened: a changed descriptor drops the emulated machine, and the
  // driver's state for an open port would go with it.
  AttachFossilDescriptor(s.comm_handle);
  if (BindFossilPort() == 0) {
    StartupFailure failure;
    failure.texts.push_back({12, "\r\nFOSSIL driver is not loaded.  Aborting.\r\n"});
    failure.texts.push_back({15, "The Quorvane Mail Door requires the use of a FOSSIL driver.\r\n"});
    failure.pause_ms = 0;
    return failure;
  }
  // Needs the filled table, since it asks for the carrier through it; a caller who has already
  // hung up ends the program here when the carrier is watched.
  CheckCarrier();
  if (s.flow_switches & (kFlowXtx | kFlowCts | kFlowXrx)) Comm().setFlowControl(s.flow_switches);
  return std::nullopt;
}

int BindFossilPort() {
  CommOps& ops = Comm();
  ops.carrierDetect = FossilCarrierDetect;
  ops.close = FossilCommClose;
  ops.setDtr = FossilSetDtr;
  ops.setFlowControl = FossilSetFlowControl;
  ops.drainOutput = FossilDrainOutput;
  ops.suspend = FossilCommSuspend;
  ops.inputWaiting = FossilInputWaiting;
  ops.purgeInput = FossilPurgeInput;
  ops.purgeOutput = FossilPurgeOutput;
  ops.readChar = FossilReadChar;
  ops.resume = FossilCommResume;
  ops.reserved = FossilCommReserved;
  ops.writeChar = FossilWriteChar;
  ops.writeString = FossilWriteString;
  ops.writeLine = FossilWriteLine;
  return FossilOpenPort();
}

int FossilOpenPort() {
  const SessionState& s = Session();
  // A locked rate wins over the connect rate: locked 38400 with a connect rate of 14400 gives
  // 38400. Zero or less means not locked.
  const long rate = s.locked_rate > 0 ? s.locked_rate : s.connect_rate;
  Port() = FossilPort::Open(s.comm_handle, rate, 'N', 8, 1);
  // Open() hands back an object even when no driver answers, so its status decides, and a failed
  // object is dropped to keep null meaning closed.
  if (Port() && Port()->status() >= 0) return 1;
  Port().reset();
  return 0;
}

int FossilCarrierDetect() { return Port() && Port()->Carrier() > 0 ? 1 : 0; }

void FossilCommClose(int keep_dtr) {
  if (!Port()) return;
  // Waiting output is drained while the line is still up; lowering DTR first could cut off the
  // last text.
  FossilDrainOutput();
  FossilSetDtr(keep_dtr);
  // Only a hang-up pauses, so that DTR stays low for a second before the driver gives the port up.
  if (!keep_dtr) os2::DosSleep(kHangupPauseMs);
  Port()->Close();
  Port().reset();
}

int FossilSetDtr(int on) {
  if (Port()) Port()->SetDtr(on != 0);
  return 0;
}

void FossilSetFlowControl(int bits) {
  if (!Port()) return;
  // Hardware flow control wins when both kinds are asked for: bits 03h give RTS/CTS alone. With
  // none of the three bits set, the port keeps what it had.
  if (bits & kFlowCts) {
    Port()->SetRtsCts(true);
    Port()->SetXonXoff(false);
  } else if (bits & (kFlowXtx | kFlowXrx)) {
    Port()->SetRtsCts(false);
    Port()->SetXonXoff(true);
  }
}

void FossilDrainOutput() { FossilCall(kDrainOutputFunction, Session().comm_handle); }

void FossilCommSuspend() { FossilCommClose(1); }

int FossilInputWaiting() { return Port() && Port()->Peek() >= 0 ? 1 : 0; }

void FossilPurgeInput() {
  if (Port()) Port()->DrainInput();
}

void FossilPurgeOutput() {
  if (Port()) Port()->PurgeOutput();
}

int FossilReadChar() {
  if (!Port()) return 0;
  const int result = Port()->ReadByte();
  // Nothing waiting and a received zero byte both come back as 0; FossilInputWaiting() tells them
  // apart.
  if (result == kPortNothingWaiting) return 0;
  return result & 0xFF;
}

void FossilCommResume() { FossilOpenPort(); }

void FossilCommReserved() {}

void FossilWriteChar(int c) {
  // A refused byte is offered again for as long as the carrier holds; with
  // the carrier not watched ("NOCD") a line that has gone would refuse it
  // for ever, so the byte is dropped then.
  while (Port() && Port()->WriteByte(c) < 0) {
    CheckCarrier();
    if (!FossilCarrierDetect()) return;
  }
}

void FossilWriteString(const char* text) {
  std::string_view rest(text, std::strlen(text));
  while (Port()) {
    if (Port()->WriteBlock(rest) != kPortShortWrite) return;
    // A short write took at least one byte, so each round makes progress. A text of 40000 bytes
    // needs two rounds at the least, 32768 and then 7232, because of the port's staging buffer.
    rest.remove_prefix(static_cast<std::size_t>(Port()->count()));
    CheckCarrier();
  }
}

void FossilWriteLine(const char* text) {
  FossilWriteString(text);
  FossilWriteString("\r\n");
}

StartupResult CommOpen() { return DosCommOpen(); }

int CommClose(int keep_dtr) {
  // Does nothing for a local caller or while the table is still empty.
  if (FossilInUse() && Comm().close != nullptr) Comm().close(keep_dtr);
  return 0;
}

int CommSuspend() {
  if (FossilInUse() && Comm().suspend != nullptr) Comm().suspend();
  return 0;
}

int CommResume() {
  if (FossilInUse() && Comm().resume != nullptr) Comm().resume();
  return 0;
}

void ResetFossilCommForTests() {
  // Closes directly, without the drain, the DTR change and the pause of FossilCommClose().
  if (Port()) Port()->Close();
  Port().reset();
  Comm() = CommOps{};
}

}  // namespace door
