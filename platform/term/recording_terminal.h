// The device for headless tests: it renders into memory (the bytes a real
// terminal would get and the cells it would show), plays scripted keys,
// terminal bytes, mouse states and clock ticks, and counts what was done.
//
// Time is virtual: it moves only by Delay(), by waits for keys, by scripted
// ticks before the next input, and by the optional advance per empty poll.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/term/terminal.h"

namespace term {

class RecordingTerminal : public Terminal {
 public:
  explicit RecordingTerminal(TerminalSize reported = {});

  // ---- script (played in order) ----
  // A key code.
  void ScriptKey(KeyCode key);
  // Bytes as a terminal would send them, decoded with the real decoder
  // (a sequence left open at the end is taken as the bytes stop).
  void ScriptBytes(std::string_view bytes);
  // A mouse state as it is.
  void ScriptMouse(const MouseEvent& event);
  // ticks clock ticks pass before the next scripted input arrives.
  void ScriptTicks(std::uint32_t ticks);
  // Virtual milliseconds that pass at every poll that finds no input, so
  // that programs polling the clock between peeks make progress (0: none).
  void SetPollAdvanceMs(int ms) { poll_advance_ms_ = ms; }
  // The size QuerySize reports.
  void SetReportedSize(TerminalSize size) { reported_ = size; }

  // ---- what happened ----
  // The cells as of the last Flush (what a terminal would show).
  const ScreenShadow& displayed() const { return displayed_; }
  // One row of displayed() as CP437 bytes.
  std::string DisplayedRow(int row) const;
  // Every byte a terminal would have received.
  const std::string& output() const { return output_; }
  // The bytes of the last Flush that wrote any.
  const std::string& last_write() const { return last_write_; }
  int flushes() const { return flushes_; }
  int writes() const { return writes_; }  // flushes that wrote something
  int bells() const { return bells_; }
  bool mouse_reporting() const { return mouse_reporting_; }
  // True once every scripted input has been delivered.
  bool script_done() const { return script_.empty(); }
  std::uint64_t now_ms() const { return now_ms_; }

  TerminalSize QuerySize() override { return reported_; }
  void Flush() override;
  void SetMouseReporting(bool on) override { mouse_reporting_ = on; }
  void Bell() override { ++bells_; }

 protected:
  std::uint64_t NowMs() override { return now_ms_; }
  bool Pump(int timeout_ms) override;
  void Sleep(int ms) override { now_ms_ += static_cast<std::uint64_t>(ms); }

 private:
  struct Step {
    enum class Kind : std::uint8_t { kKey, kBytes, kMouse } kind;
    std::uint64_t at_ms;
    KeyCode key;
    std::string bytes;
    MouseEvent mouse;
  };
  void DeliverStep(const Step& step);
  // Delivers every step due by now; true when any was.
  bool DeliverDue();

  TerminalSize reported_;
  std::deque<Step> script_;
  std::uint64_t script_ms_ = 0;  // arrival time of the next scripted step
  std::uint64_t now_ms_ = 0;
  int poll_advance_ms_ = 0;
  ScreenShadow displayed_;
  std::string output_;
  std::string last_write_;
  int flushes_ = 0;
  int writes_ = 0;
  int bells_ = 0;
  bool mouse_reporting_ = false;
};

}  // namespace term
