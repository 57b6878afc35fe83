// The OS/2 binding over the inherited COM handle.
#include "door/comm/os2_comm.h"

#include <cstdio>
#include <cstring>

#include "door/comm/comm_ops.h"
#include "door/comm/door_threads.h"
#include "door/comm/input_ring.h"
#include "door/comm/worker_gate.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"
#include "platform/os2/com_handle.h"

namespace door {

namespace {

// A live line that takes none of the queued output for this long is given
// up on: the caller stopped reading.
constexpr std::uint64_t kDrainStallMs = 10000;
constexpr std::uint32_t kSuspendPauseMs = 700;
constexpr std::uint32_t kCloseSettleMs = 100;
constexpr std::uint32_t kHangupPauseMs = 500;

bool started = false;

// The output still queued when a drain gave up on a stalled line. A later
// drain that finds no less queued gives up at once: a caller who stopped
// reading holds the node for one stall, not one per drain.
std::uint32_t stalled_output = 0;

os2::HFile Handle() { return Session().comm_handle; }

void CloseSemaphores() {
  CommSemaphores& s = Semaphores();
  for (os2::Hev* hev : {&s.comm, &s.exit, &s.chat, &s.input}) {
    if (*hev != 0) os2::DosCloseEventSem(*hev);
    *hev = 0;
  }
}

bool CreateSemaphores() {
  struct Row {
    os2::Hev CommSemaphores::*field;
    bool posted;
    const char* failure;
  };
  static const Row kRows[] = {
      {&CommSemaphores::comm, true, "\r\nUnable to create comm semaphore.  Aborting.\r\n"},
      {&CommSemaphores::exit, false, "\r\nUnable to create exit semaphore.  Aborting.\r\n"},
      {&CommSemaphores::chat, true, "\r\nUnable to create chat semaphore.  Aborting.\r\n"},
      {&CommSemaphores::input, false, "\r\nUnable to create input semaphore.  Aborting.\r\n"},
  };
  for (const Row& row : kRows) {
    if (os2::DosCreateEventSem(&(Semaphores().*row.field), row.posted) != os2::kNoError) {
      ReportLocalFailure(row.failure);
      CloseSemaphores();
      return false;
    }
  }
  return true;
}

void Os2SetFlowControl(int) {}
void Os2CommReserved() {}

void FillTable() {
  CommOps& ops = Comm();
  ops.carrierDetect = Os2CarrierDetect;
  ops.close = Os2CommClose;
  ops.setDtr = Os2SetDtr;
  ops.setFlowControl = Os2SetFlowControl;
  ops.drainOutput = Os2DrainOutput;
  ops.suspend = Os2CommSuspend;
  ops.inputWaiting = Os2InputWaiting;
  ops.purgeInput = Os2PurgeInput;
  ops.purgeOutput = Os2PurgeOutput;
  ops.readChar = Os2ReadChar;
  ops.resume = Os2CommResume;
  ops.reserved = Os2CommReserved;
  ops.writeChar = Os2WriteChar;
  ops.writeString = Os2WriteString;
  ops.writeLine = Os2WriteLine;
}

std::uint32_t QueuedOutput() {
  std::uint32_t count = 0;
  if (os2::ComGetTransmitCount(Handle(), &count) != os2::kNoError) return 0;
  return count;
}

// A caller is on a line whose bytes must settle around a child program or
// the close; a local session and a line whose caller has gone have none.
bool CallerOnLine() { return Session().remote && Os2CarrierDetect(); }

void Write(const void* data, std::size_t size) {
  std::uint32_t actual = 0;
  os2::DosWrite(Handle(), data, static_cast<std::uint32_t>(size), &actual);
}

}  // namespace

int StartOs2Comm() {
  if (!started) {
    if (Session().remote && !Os2CarrierDetect()) {
      char text[80];
      std::snprintf(text, sizeof text, "\r\nNo carrier on comm handle: %d\r\n", Handle());
      ReportLocalFailure(text);
      return 0;
    }
    // The framing goes under everything before the first byte is read.
    if (Session().remote && Startup().telnet_line) {
      Startup().telnet_framed = os2::ComSetTelnet(Handle(), true) == os2::kNoError;
    }
    if (!CreateSemaphores()) return 0;
    // Filled before the workers start: the carrier thread's first round may
    // already owe the caller a warning, and it writes through the table.
    FillTable();
    const char* failure = nullptr;
    if (!StartWorkerThreads(&failure)) {
      ReportLocalFailure(failure);
      CloseSemaphores();
      Comm() = CommOps{};
      return 0;
    }
    started = true;
  }
  FillTable();
  return 1;
}

int Os2CarrierDetect() {
  std::uint8_t signals = 0;
  if (os2::ComGetModemInput(Handle(), &signals) != os2::kNoError) return 0;
  return (signals & os2::kModemDcd) ? 1 : 0;
}

int Os2SetDtr(int on) {
  std::uint16_t error = 0;
  return static_cast<int>(on ? os2::ComSetModemControl(Handle(), os2::kControlDtr, 0xFF, &error)
                             : os2::ComSetModemControl(Handle(), 0x00, 0xFE, &error));
}

void Os2DrainOutput() {
  std::uint32_t queued = QueuedOutput();
  if (queued > 0 && stalled_output > 0 && queued >= stalled_output) return;
  std::uint64_t progress_at = os2::TickMs();
  while (queued > 0) {
    if (!Os2CarrierDetect()) return;  // nobody is left to take the rest
    if (os2::TickMs() - progress_at >= kDrainStallMs) {
      stalled_output = queued;
      return;
    }
    os2::DosSleep(2);
    const std::uint32_t now = QueuedOutput();
    if (now < queued) progress_at = os2::TickMs();
    queued = now;
  }
  stalled_output = 0;
}

void Os2CommSuspend() {
  os2::DosResetEventSem(Semaphores().comm, nullptr);
  AwaitWorkersParked();
  if (!CallerOnLine()) return;
  Os2DrainOutput();
  os2::DosSleep(kSuspendPauseMs);
}

void Os2CommResume() {
  ClearInputRing();
  if (Session().remote) {
    Os2PurgeInput();
    Os2DrainOutput();
  }
  os2::DosPostEventSem(Semaphores().comm);
}

void Os2CommClose(int keep_dtr) {
  os2::DosResetEventSem(Semaphores().comm, nullptr);
  AwaitWorkersParked();
  if (CallerOnLine()) {
    os2::DosSleep(kCloseSettleMs);
    Os2DrainOutput();
  }
  if (Session().remote) {
    if (!keep_dtr) {
      Os2SetDtr(0);
      os2::DosClose(Handle());
      os2::DosSleep(kHangupPauseMs);
    }
  }
  CloseSemaphores();
}

int Os2InputWaiting() {
  std::uint32_t count = 0;
  if (os2::ComGetReceiveCount(Handle(), &count) != os2::kNoError) return 0;
  return static_cast<int>(count & 0xFFFFu);
}

void Os2PurgeInput() { os2::DevFlushInput(Handle()); }

void Os2PurgeOutput() { os2::DevFlushOutput(Handle()); }

int Os2ReadChar() {
  std::uint8_t byte = 0;
  std::uint32_t actual = 0;
  if (os2::DosRead(Handle(), &byte, 1, &actual) != os2::kNoError || actual != 1) return 0;
  return byte;
}

void Os2WriteChar(int c) {
  const auto byte = static_cast<std::uint8_t>(c);
  Write(&byte, 1);
}

void Os2WriteString(const char* text) { Write(text, std::strlen(text)); }

void Os2WriteLine(const char* text) {
  char buffer[kWriteLineBuffer];
  const std::size_t length = std::min(std::strlen(text), kWriteLineBuffer - 3);
  std::memcpy(buffer, text, length);
  buffer[length] = '\r';
  buffer[length + 1] = '\n';
  Write(buffer, length + 2);
}

void ResetOs2CommForTests() {
  CloseSemaphores();
  started = false;
  stalled_output = 0;
  Comm() = CommOps{};
}

}  // namespace door
