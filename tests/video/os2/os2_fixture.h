// The OS/2 back end on a recording terminal, started and ended per test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/term/recording_terminal.h"
#include "video/backend.h"
#include "video/os2/os2_backend.h"
#include "video/os2/terminal_link.h"
#include "video/os2/vio.h"
#include "video/windows.h"

namespace videotest {

class Os2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    terminal_ = std::make_unique<term::RecordingTerminal>(term::TerminalSize{80, 25});
    video::os2::UseTerminal(terminal_.get(), true);
    video::os2::VioDisplaySettings() = video::os2::VioDisplay{};
    video::VideoOptions = 0xFFFF;
    video::VideoFeatures = 0;
    video::VideoFlags = 0;
    video::SessionType = 0;
    video::PointerMode = 0;
    video::KeyboardFlags = 0;
  }
  void TearDown() override {
    while (video::OpenWindowCount() > 0) video::CloseWindow();
    video::VideoLibraryExit();
    video::os2::CloseMouse();
    video::os2::UseTerminal(nullptr, false);
  }
  // Starts the library with the given options on the recording terminal.
  void Start(std::uint16_t options = 0xFFFF, term::TerminalSize size = {80, 25}) {
    terminal_->SetReportedSize(size);
    video::VideoOptions = options;
    video::VideoLibraryInit();
  }
  term::RecordingTerminal& terminal() { return *terminal_; }

 private:
  std::unique_ptr<term::RecordingTerminal> terminal_;
};

}  // namespace videotest
