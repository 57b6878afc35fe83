// A door console for tests without worker threads: the real OS/2 line
// binding over a DoorLine (the test plays the caller), the session's exit
// and chat semaphores, a clock on which every pause passes at once, a
// recording local screen (or a terminal screen over a recording device),
// a log file, and keys put straight into the key ring.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "door/console/local_screen.h"
#include "platform/os2/clock.h"
#include "platform/term/recording_terminal.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_line.h"

namespace qvtest {

// Virtual time for a door without workers: sleeps pass at once, and each
// sleep lets the test act (the door sleeps whenever it waits for a key or
// idles in chat, so that is when the test "types").
class BenchClock final : public os2::Clock {
 public:
  std::int64_t NowSeconds() override { return kStart + static_cast<std::int64_t>(tick_ms_ / 1000); }
  std::uint64_t TickMs() override { return tick_ms_; }
  void SleepMs(std::uint32_t ms) override;
  // No worker waits on this clock.
  void WaitForWake(std::uint64_t, std::uint64_t) override {}

  std::function<void(std::uint32_t ms)> on_sleep;

 private:
  static constexpr std::int64_t kStart = 1700000000;
  std::uint64_t tick_ms_ = 0;
  bool in_hook_ = false;
};

class ConsoleBench {
 public:
  explicit ConsoleBench(int graphics_kind = 0, bool remote = true);
  ~ConsoleBench();

  DoorLine& line() { return line_; }
  BenchClock& clock() { return clock_; }
  const TempDir& dir() const { return dir_; }
  // The recording local screen (not there once UseTerminalScreen replaced
  // it).
  door::RecordingLocalScreen& local();
  // Puts a terminal screen over a recording device in its place; the
  // device shows the cells.
  term::RecordingTerminal& UseTerminalScreen();

  // Keys as the input thread stores them (upper-cased); an extended key
  // as 0 and its scan code.
  void Keys(const std::string& keys);
  void ExtendedKey(int scan);
  // Keys typed one at a time whenever the door waits for one with an empty
  // ring (replaces the clock's sleep hook).
  void TypeWhenWaiting(const std::string& keys);
  // A key (scan code << 8 | character) at the local keyboard of the screen
  // in use.
  void LocalKey(int code);

  // What the caller received since the last call: a marker is sent behind
  // it and waited for.
  std::string CallerSaw();
  // The log file's text.
  std::string Log() const;

 private:
  BenchClock clock_;
  os2::ScopedClock clock_scope_;
  TempDir dir_;
  DoorLine line_;
  door::RecordingLocalScreen* recording_ = nullptr;
  term::RecordingTerminal* terminal_ = nullptr;
  std::size_t seen_ = 0;
  std::deque<char> waiting_keys_;
};

}  // namespace qvtest
