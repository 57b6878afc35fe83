// The setup screens and editors on the OS/2 back end over a recording
// terminal, in a fresh directory with a sample BBS and the configuration of
// a new installation: keys are scripted with a clock tick before each, every
// screen shown while the program waits for a key is kept, and a script that
// runs dry presses Esc (a screen that does not end on Esc aborts the test
// instead of hanging).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/records/door_config.h"
#include "platform/term/screen_shadow.h"
#include "setup/startup/setup_state.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/sample_bbs.h"
#include "tests/support/records/records_fixtures.h"
#include "tests/video/os2/os2_fixture.h"
#include "video/keys.h"

namespace setuptest {

inline constexpr video::KeyCode kEsc = 0x011B, kEnter = 0x1C0D, kUp = 0x4800, kDown = 0x5000, kEnd = 0x4F00,
                                kHome = 0x4700, kF2 = 0x3C00, kF3 = 0x3D00, kF5 = 0x3F00, kF9 = 0x4300,
                                kF10 = 0x4400, kDel = 0x5300, kIns = 0x5200, kCtrlU = 0x1615, kAltA = 0x1E00,
                                kAltB = 0x3000, kAltC = 0x2E00, kAltD = 0x2000, kAltF = 0x2100, kAltL = 0x2600,
                                kAltP = 0x1900, kBackspace = 0x0E08;

class ScreenTest : public videotest::Os2Test {
 protected:
  void SetUp() override {
    Os2Test::SetUp();
    bbs.Write();
    records::DecodeDoorConfig(reinterpret_cast<const std::uint8_t*>(qvtest::BuildDoorConfig({}).data()),
                              state.config);
    state.config.max_prm_path = bbs.PrmPath();
    Start(0);
    terminal().SetPollAdvanceMs(5);
    current = this;
    video::KeyIdleHook = &WhileWaiting;
    static const bool guard_registered = [] { return std::atexit(RefuseUnexpectedExit) == 0; }();
    (void)guard_registered;
  }
  void TearDown() override {
    video::KeyIdleHook = nullptr;
    video::ClearHotkeys();
    current = nullptr;
    Os2Test::TearDown();
  }

  // Keys, each after a pause in which the screen is kept.
  void Keys(std::initializer_list<video::KeyCode> keys) {
    for (video::KeyCode k : keys) {
      terminal().ScriptTicks(1);
      terminal().ScriptKey(k);
    }
  }
  void Type(const std::string& text) {
    for (char c : text) Keys({static_cast<video::KeyCode>(static_cast<unsigned char>(c))});
  }
  // Clears a form field from its start and types `text` into it.
  void Retype(const std::string& text) {
    Keys({kHome, kCtrlU});
    Type(text);
  }

  // True when some kept screen showed `text`.
  bool Shown(const std::string& text) const { return FindShown(text) != nullptr; }
  // The attribute of the first cell of `text` on the first kept screen that
  // showed it; -1 when none did.
  int AttrOfShown(const std::string& text) const {
    int row = 0, column = 0;
    const term::ScreenShadow* screen = FindShown(text, &row, &column);
    return screen ? screen->At(row, column).attr : -1;
  }
  // The attribute of the first cell of `text` on the last kept screen; -1
  // when that screen does not show it.
  int AttrOnLastScreen(const std::string& text) const {
    if (screens.empty()) return -1;
    const std::string all = Text(screens.back());
    const std::size_t at = all.find(text);
    if (at == std::string::npos) return -1;
    const int width = screens.back().columns() + 1;
    return screens.back().At(static_cast<int>(at) / width, static_cast<int>(at) % width).attr;
  }
  std::string AllScreens() const {
    std::string all;
    for (const term::ScreenShadow& s : screens) all += Text(s) + "----\n";
    return all;
  }
  // For a run in a child process that ends the program: every kept screen
  // goes to stderr at its end, for the parent to match.
  void DumpScreensAtExit() {
    exit_expected = true;
    dumped = this;
    std::atexit([] { std::fputs(dumped->AllScreens().c_str(), stderr); });
  }
  // The text of the last kept screen that showed both texts; empty when none did.
  std::string ScreenShowing(const std::string& first, const std::string& second) const {
    for (auto s = screens.rbegin(); s != screens.rend(); ++s) {
      const std::string all = Text(*s);
      if (all.find(first) != std::string::npos && all.find(second) != std::string::npos) return all;
    }
    return {};
  }
  // The last kept screen's text.
  std::string LastScreen() const { return screens.empty() ? std::string() : Text(screens.back()); }

  qvtest::TempDir dir;
  qvtest::ScopedChdir in{dir.path()};
  // The BBS on drive C:, so its paths are as short as on a real system.
  qvtest::ScopedEnv drive{"QV_DRIVE_C", dir.path().c_str()};
  qvtest::SampleBbs bbs{dir.path(), "C:"};
  setup::SetupState state;
  std::vector<term::ScreenShadow> screens;
  int escapes = 0;

 private:
  static std::string Text(const term::ScreenShadow& s) {
    std::string text;
    for (int r = 0; r < s.rows(); ++r) {
      for (int c = 0; c < s.columns(); ++c) text += static_cast<char>(s.At(r, c).ch);
      text += '\n';
    }
    return text;
  }
  const term::ScreenShadow* FindShown(const std::string& text, int* row = nullptr, int* column = nullptr) const {
    for (const term::ScreenShadow& s : screens) {
      const std::string all = Text(s);
      const std::size_t at = all.find(text);
      if (at == std::string::npos) continue;
      const int width = s.columns() + 1;
      if (row) *row = static_cast<int>(at) / width;
      if (column) *column = static_cast<int>(at) % width;
      return &s;
    }
    return nullptr;
  }
  static void WhileWaiting() {
    ScreenTest& t = *current;
    const term::ScreenShadow& shown = t.terminal().displayed();
    if (t.screens.empty() || !SameCells(t.screens.back(), shown)) {
      t.screens.push_back(shown);
    }
    if (!t.terminal().script_done()) return;
    if (++t.dry_polls < 50) return;
    t.dry_polls = 0;
    if (++t.escapes > 40) {
      std::fprintf(stderr, "the screen does not end on Esc\n");
      std::abort();
    }
    video::StuffKey(kEsc);
  }
  static bool SameCells(const term::ScreenShadow& a, const term::ScreenShadow& b) {
    for (int r = 0; r < a.rows(); ++r) {
      for (int c = 0; c < a.columns(); ++c) {
        if (!(a.At(r, c) == b.At(r, c))) return false;
      }
    }
    return true;
  }
  int dry_polls = 0;
  static inline ScreenTest* current = nullptr;
  static inline ScreenTest* dumped = nullptr;
  static inline bool exit_expected = false;
  // A screen that ends the program inside a test that does not expect it
  // would end the whole test binary as if it had passed.
  static void RefuseUnexpectedExit() {
    if (current == nullptr || exit_expected) return;
    std::fputs("the program ended inside a test\n", stderr);
    std::_Exit(1);
  }
};

}  // namespace setuptest
