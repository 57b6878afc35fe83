// A DOS door session in the test process: the emulated PC with its FOSSIL
// port on a socketpair whose other end the test plays as the caller, a
// manual clock, a recording local screen and keyboard, the log in a
// temporary directory, and the program's end caught as an exception.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "door/comm/comm_ops.h"
#include "door/console/local_screen.h"
#include "door/log/door_log.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"
#include "dos/door/dos_pc.h"
#include "dos/door/dos_session.h"
#include "dos/door/fossil_comm.h"
#include "dos/door/polled_supervision.h"
#include "platform/os2/clock.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_line.h"

namespace door {

// A clock that moves only by sleeps, Advance() and, when a step is set, a
// little on every look at it, so a loop that polls without sleeping still
// sees time pass. An action can be set to run once when a time is reached.
class SteppingClock final : public os2::Clock {
 public:
  static constexpr std::int64_t kStart = 1700000000;
  std::int64_t NowSeconds() override { return kStart + static_cast<std::int64_t>(Look() / 1000); }
  std::uint64_t TickMs() override { return Look(); }
  void SleepMs(std::uint32_t ms) override { Move(ms); }
  void WaitForWake(std::uint64_t, std::uint64_t deadline) override {
    if (deadline != os2::kNoDeadline && deadline > tick_) Move(deadline - tick_);
  }
  void Advance(std::uint64_t ms) { Move(ms); }
  void set_step_ms(std::uint64_t ms) { step_ = ms; }
  // Runs `action` once, at the first look at or after `seconds` since the start.
  void At(std::int64_t seconds, std::function<void()> action) {
    due_ = static_cast<std::uint64_t>(seconds) * 1000;
    action_ = std::move(action);
  }

 private:
  std::uint64_t Look() {
    Move(step_);
    return tick_;
  }
  void Move(std::uint64_t ms) {
    tick_ += ms;
    if (action_ && tick_ >= due_) {
      auto action = std::move(action_);
      action_ = nullptr;
      action();
    }
  }
  std::uint64_t tick_ = 0;
  std::uint64_t step_ = 0;
  std::uint64_t due_ = 0;
  std::function<void()> action_;
};

struct ProgramEnded {
  int code;
};

class DosDoorTest : public ::testing::Test {
 protected:
  DosDoorTest() : chdir_(dir_.path()), scoped_clock_(clock_) {
    ResetPcForTests();
    PcSettings().fossil_fd = line_.door_fd();
    ResetFossilCommForTests();
    ResetLogForTests();
    ResetExitChainForTests();
    ResetPolledSupervisionForTests();
    SetProcessEnderForTests([](int code) { throw ProgramEnded{code}; });
    MarkMainThread();
    auto screen = std::make_unique<RecordingLocalScreen>();
    local_ = screen.get();
    SetLocalScreen(std::move(screen));
    InitSessionState(25);
    DosInitSessionState();
    LogSettings log;
    log.path = "DOOR.LOG";
    log.short_program_id = "Quorvane/Maximus v3.20 ";
    ConfigureLog(log);
    SessionState& s = Session();
    s.comm_kind = kCommKindFossil;
    s.comm_handle = line_.door_fd();
    s.session_end.store(os2::NowSeconds() + 3600);
  }

  ~DosDoorTest() override {
    ResetFossilCommForTests();
    SetProcessEnderForTests(nullptr);
    ResetExitChainForTests();
    SetLocalScreen(nullptr);
    ResetLogForTests();
    ResetPcForTests();
  }

  // Opens the line as main would; fails the test when it does not open.
  void OpenLine() {
    const StartupResult failure = DosCommOpen();
    ASSERT_FALSE(failure.has_value()) << failure->texts.front().text;
  }

  // Runs `body`; the exit code it ended the program with, or -1 when it
  // returned.
  static int EndCode(const std::function<void()>& body) {
    try {
      body();
    } catch (const ProgramEnded& ended) {
      return ended.code;
    }
    return -1;
  }

  std::string Log() {
    CloseLog();
    return dir_.ReadFile("DOOR.LOG");
  }

  qvtest::TempDir dir_;
  qvtest::ScopedChdir chdir_;
  SteppingClock clock_;
  os2::ScopedClock scoped_clock_;
  qvtest::DoorLine line_;
  RecordingLocalScreen* local_ = nullptr;
};

}  // namespace door
