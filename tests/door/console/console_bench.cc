/*
 * Sets up the door's process-wide state so that console code can run against a captured caller
 * line, a virtual clock and a recorded local screen. Output passes through the OS/2 line functions
 * to the far end of the DoorLine, where CallerSaw cuts out what is new since its last call. Keys
 * take the other way, into the key ring or to the local screen in use. Sleeps drive a test
 * forward: each one advances the clock and then lets the hook act.
 */
#include "tests/door/console/console_bench.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/support/text_helpers.h"
#include "door/comm/comm_ops.h"
#include "door/comm/input_ring.h"
#include "door/comm/os2_comm.h"
#include "door/console/terminal_screen.h"
#include "door/log/door_log.h"
#include "door/state/session_state.h"
#include "platform/os2/event_sem.h"
#include "tests/support/door/live_comm.h"

namespace qvtest {

namespace {

constexpr char kMarker[] = "\x02<bench>\x02";

void FillLineBinding() {
  door::CommOps& ops = door::Comm();
  ops.carrierDetect = door::Os2CarrierDetect;
  ops.inputWaiting = door::Os2InputWaiting;
  ops.purgeInput = door::Os2PurgeInput;
  ops.purgeOutput = door::Os2PurgeOutput;
  ops.readChar = door::Os2ReadChar;
  ops.writeChar = door::Os2WriteChar;
  ops.writeString = door::Os2WriteString;
  ops.writeLine = door::Os2WriteLine;
}

}  // namespace

void BenchClock::SleepMs(std::uint32_t ms) {
  tick_ms_ += ms;
  // A hook that sleeps itself still moves the time on but does not enter the hook a second time.
  if (!on_sleep || in_hook_) return;
  in_hook_ = true;
  on_sleep(ms);
  in_hook_ = false;
}

ConsoleBench::ConsoleBench(int graphics_kind, bool remote) : clock_scope_(clock_) {
  // The resets come before the setup below, so each bench starts without what an earlier test left
  // in the globals.
  ResetDoorProcessState();
  door::ResetLogForTests();
  door::LogSettings log;
  log.path = dir_ / "QVMAX.LOG";
  log.short_program_id = "Quorvane for Maximus on Linux v3.20 ";
  door::ConfigureLog(log);
  auto screen = std::make_unique<door::RecordingLocalScreen>();
  // The door owns the screen after the move; this pointer is good only until another screen is
  // set.
  recording_ = screen.get();
  door::SetLocalScreen(std::move(screen));
  door::SessionState& s = door::Session();
  s.remote = remote;
  s.comm_handle = line_.door_fd();
  s.graphics_kind = graphics_kind;
  s.caller_name = "Ada Caller";
  // An hour ahead on the virtual clock, which clock_scope_ has already installed by the time this
  // body runs.
  s.session_end.store(os2::NowSeconds() + 3600);
  door::CommSemaphores& sem = door::Semaphores();
  // The exit semaphore starts unposted and the chat semaphore posted, the state of a session that
  // is running with no chat.
  os2::DosCreateEventSem(&sem.exit, false);
  os2::DosCreateEventSem(&sem.chat, true);
  FillLineBinding();
}

ConsoleBench::~ConsoleBench() {
  ResetDoorProcessState();
  door::ResetLogForTests();
  door::SetLocalScreen(nullptr);
}

door::RecordingLocalScreen& ConsoleBench::local() {
  EXPECT_NE(recording_, nullptr) << "the terminal screen replaced the recording one";
  return *recording_;
}

void ConsoleBench::LocalKey(int code) {
  if (terminal_ != nullptr) {
    terminal_->ScriptKey(static_cast<term::KeyCode>(code));
  } else {
    recording_->QueueKey(code);
  }
}

term::RecordingTerminal& ConsoleBench::UseTerminalScreen() {
  auto device = std::make_unique<term::RecordingTerminal>();
  terminal_ = device.get();
  // Setting the new screen does away with the recording one, so its pointer is cleared first;
  // LocalKey goes by terminal_ from here on.
  recording_ = nullptr;
  door::SetLocalScreen(door::MakeTerminalScreen(std::move(device)));
  return *terminal_;
}

void ConsoleBench::Keys(const std::string& keys) {
  for (char c : keys) door::PutRingByte(static_cast<std::uint8_t>(support::ToUpperAscii(c)));
}

void ConsoleBench::ExtendedKey(int scan) {
  door::PutRingByte(0);
  door::PutRingByte(static_cast<std::uint8_t>(scan));
}

void ConsoleBench::TypeWhenWaiting(const std::string& keys) {
  waiting_keys_.assign(keys.begin(), keys.end());
  clock_.on_sleep = [this](std::uint32_t) {
    // A key is given only once the ring is empty. With "x\r", the Enter waits until the door has
    // taken the x.
    if (waiting_keys_.empty() || door::Ring().count.load() > 0) return;
    Keys(std::string(1, waiting_keys_.front()));
    waiting_keys_.pop_front();
  };
}

std::string ConsoleBench::CallerSaw() {
  // Sent by the same route as the door's own output, so once it arrives everything written earlier
  // has arrived too.
  door::Os2WriteString(kMarker);
  const std::size_t end = line_.WaitFor(kMarker, 10000, seen_);
  EXPECT_NE(end, std::string::npos) << "the marker never came";
  if (end == std::string::npos) return "";
  const std::string all = line_.Received();
  // The end found lies just past the marker. With ten bytes of output from position 0, the
  // nine-byte marker ends at 19 and the output at 19 - 9 = 10; sizeof also counts the closing
  // zero, hence the - 1.
  const std::size_t marker_at = end - (sizeof kMarker - 1);
  const std::string saw = all.substr(seen_, marker_at - seen_);
  // The next call starts behind this marker, so no output is reported twice.
  seen_ = end;
  return saw;
}

std::string ConsoleBench::Log() const {
  std::ifstream in(dir_ / "QVMAX.LOG", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qvtest
