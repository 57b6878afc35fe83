// The DOS back end started per test on an emulated PC over a recording
// terminal, with a clock that moves only as the program polls or the test
// says.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dos/setup/dos_backend.h"
#include "platform/term/recording_terminal.h"
#include "video/backend.h"
#include "video/windows.h"

namespace dossetuptest {

class DosSetupTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLibraryState(); }
  void TearDown() override {
    while (video::OpenWindowCount() > 0) video::CloseWindow();
    video::VideoLibraryExit();
    video::dos_backend::UseMachine(nullptr);
    video::dos_backend::ResetNls();
    ResetLibraryState();
  }
  // Makes the PC; the library is not started.
  dos::Machine& Make(dos::MachineSettings settings = {}) {
    terminal_ = std::make_unique<term::RecordingTerminal>(term::TerminalSize{80, 25});
    machine_ = std::make_unique<dos::Machine>(*terminal_, std::move(settings), &clock_);
    video::dos_backend::UseMachine(machine_.get());
    return *machine_;
  }
  // Makes the PC and starts the library with the options.
  dos::Machine& Start(dos::MachineSettings settings = {}, std::uint16_t options = 0) {
    Make(std::move(settings));
    video::VideoOptions = options;
    video::VideoLibraryInit();
    return *machine_;
  }
  dos::Registers Call(std::uint8_t number, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                      std::uint16_t dx = 0) {
    dos::Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    machine_->Int86(number, regs);
    return regs;
  }
  std::string Row(int row) {
    terminal_->Flush();
    return terminal_->DisplayedRow(row);
  }
  term::RecordingTerminal& terminal() { return *terminal_; }
  dos::Machine& machine() { return *machine_; }
  dos::ManualClock& clock() { return clock_; }

 private:
  static void ResetLibraryState() {
    video::VideoFlags = 0;
    video::VideoFeatures = 0;
    video::VideoOptions = 0;
    video::KeyboardFlags = 0;
    video::MouseFlags = 0x02;
    video::PointerMode = 0;
    video::AdapterType = 0;
    video::ScreenColumns = 80;
    video::ScreenRows = 25;
  }

  std::unique_ptr<term::RecordingTerminal> terminal_;
  dos::ManualClock clock_;
  std::unique_ptr<dos::Machine> machine_;
};

}  // namespace dossetuptest
