// A caller on Debian's telnet client in a UTF-8 terminal (tmux), served as
// scripts/try --listen serves the sample: the listener and the door on a
// telnet line. Each way of choosing the screen's character set is tried
// through what the caller's terminal shows and what the log says.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_process.h"
#include "tests/support/term/tmux_session.h"
#include "tools/sample-bbs/sample_install.h"

namespace {

const char kUtf8Corner[] = "\u2554\u2550\u2550";  // the boxes' top left
const char kUtf8Mark[] = "\u25A0  ";              // an option that is on
const char kPrompt[] = "Select:";                  // the end of the menus' prompt bar

bool TelnetAvailable() { return std::system("command -v telnet >/dev/null 2>&1") == 0; }

// What follows `text` in the listener's output from `*from` on, or "" after
// the time-out; `*from` moves past it.
std::string AfterInOutput(qvtest::DoorProcess& listener, const std::string& text, std::size_t* from) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    const std::string out = listener.Output();
    const std::size_t at = out.find(text, *from);
    if (at != std::string::npos) {
      *from = at + text.size();
      return out.substr(at + text.size());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

class TelnetCallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvtest::TmuxAvailable() || !TelnetAvailable()) GTEST_SKIP() << "needs tmux and telnet";
    sample_.protocol_module = QVPROTO_PATH;
    sample_.Write();
    std::filesystem::create_directories(dir_ / "LISTENER");
  }

  // Serves the sample on a telnet line with the door's extra switches.
  void Serve(const std::vector<std::string>& switches) {
    std::vector<std::string> args = {"0", dir_.path(), QVMAIL2_PATH, "-T1", "-TELNET"};
    args.insert(args.end(), switches.begin(), switches.end());
    listener_.emplace(qvtest::DoorProcess::Spawn(QV_DOOR_LISTENER_PATH, dir_ / "LISTENER", args));
    seen_ = 0;
    port_ = std::atoi(AfterInOutput(*listener_, "Listening on 127.0.0.1:", &seen_).c_str());
  }

  // A menu drops the keys typed before it asks: a key goes once the screen
  // shows the menu with `text` and ends in its prompt, the last thing drawn
  // before it asks (an earlier menu's prompt is no longer the last line
  // once anything new is drawn).
  static bool MenuShown(qvtest::TmuxSession& tmux, const std::string& text) {
    return tmux.WaitUntil([&](const std::string& screen) {
      const std::size_t end = screen.find_last_not_of(" \n");
      if (end == std::string::npos) return false;
      const std::size_t last_line = screen.rfind('\n', end);
      const std::size_t start = last_line == std::string::npos ? 0 : last_line + 1;
      return screen.find(text) < start && screen.find(kPrompt, start) != std::string::npos;
    });
  }

  // One call: through the intro to the main menu, then the configuration
  // menu; `then` runs there; Q to the main menu, with `bundle` the download's
  // bundling prompt and its abort, then Q back to the BBS.
  template <typename Then>
  void Call(Then then, bool bundle = false) {
    ASSERT_GT(port_, 0) << listener_->Output();
    qvtest::TmuxSession tmux(terminal_env_ + "LANG=C.UTF-8 LC_ALL=C.UTF-8 telnet 127.0.0.1 " + std::to_string(port_),
                             80, 25);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Press ENTER to continue...")) << tmux.Capture();
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    ASSERT_TRUE(MenuShown(tmux, "ownload New Mail")) << tmux.Capture();
    main_menu_ = tmux.Capture();
    // A hotkey, without Enter.
    ASSERT_TRUE(tmux.SendText("c"));
    ASSERT_TRUE(MenuShown(tmux, "Indicates Option is ON")) << tmux.Capture();
    config_menu_ = tmux.Capture();
    then(tmux);
    ASSERT_TRUE(tmux.SendText("q"));
    ASSERT_TRUE(MenuShown(tmux, "ownload New Mail")) << tmux.Capture();
    if (bundle) {
      ASSERT_TRUE(tmux.SendText("d"));
      // The prompt's line is read once the prompt is whole.
      ASSERT_TRUE(tmux.WaitFor("to gather ALL NEW mail.")) << tmux.Capture();
      bundling_ = tmux.Capture();
      ASSERT_TRUE(tmux.SendText("q\r"));
      ASSERT_TRUE(tmux.WaitFor("Abort download session? (y/n)")) << tmux.Capture();
      ASSERT_TRUE(tmux.SendText("y"));
      ASSERT_TRUE(tmux.WaitFor("as READ? (y/n)")) << tmux.Capture();
      ASSERT_TRUE(tmux.SendText("n"));
      // The scan table has pushed the earlier menu off the screen.
      ASSERT_TRUE(MenuShown(tmux, "ownload New Mail")) << tmux.Capture();
    }
    ASSERT_TRUE(tmux.SendText("q"));
    EXPECT_FALSE(AfterInOutput(*listener_, "The door ended with exit code 0", &seen_).empty())
        << listener_->Output();
  }

  void TearDown() override {
    if (!listener_) return;
    listener_->Signal(SIGTERM);
    listener_->Wait();
  }

  std::string Log() { return qvtest::ReadFixtureFile(dir_ / "QVMAX1.LOG"); }

  qvtest::TempDir dir_;
  qvtest::ScopedEnv drive_{qvtool::kSampleDriveVariable, dir_.path().c_str()};
  qvtool::SampleInstall sample_{dir_.path()};
  std::optional<qvtest::DoorProcess> listener_;
  int port_ = 0;
  std::size_t seen_ = 0;  // how far the listener's output has been read
  std::string main_menu_;
  std::string config_menu_;
  std::string bundling_;
  std::string terminal_env_;  // before the telnet command, e.g. "TERM=ansi "
};

TEST_F(TelnetCallerTest, TheTerminalIsAskedAndTheCallersChoiceHoldsNextTime) {
  Serve({});
  Call([](qvtest::TmuxSession&) {}, true);
  EXPECT_NE(main_menu_.find(kUtf8Corner), std::string::npos) << main_menu_;
  EXPECT_NE(bundling_.find("\u2500\u2500\u2500\u2500"), std::string::npos) << bundling_;
  EXPECT_NE(bundling_.find("NETMAIL\u00BBNETMAIL"), std::string::npos) << bundling_;
  EXPECT_NE(config_menu_.find(std::string(kUtf8Mark) + "H)otkey Menu Selections"), std::string::npos) << config_menu_;
  EXPECT_NE(config_menu_.find(std::string(kUtf8Mark) + "D)isplay UTF-8 Characters"), std::string::npos);
  EXPECT_NE(config_menu_.find("\u2593\u2593\u2593 "), std::string::npos) << "the prompt bar";
  EXPECT_NE(Log().find("Screen characters: UTF-8 (detected: one character moved the cursor 1 column)"),
            std::string::npos)
      << Log();

  // The caller switches UTF-8 off; the next call keeps that choice.
  Call([](qvtest::TmuxSession& tmux) {
    ASSERT_TRUE(tmux.SendText("d"));
    // The menu is drawn anew without UTF-8: the option's mark goes as the
    // screen is cleared, then the new menu shows.
    ASSERT_TRUE(tmux.WaitForGone(std::string(kUtf8Mark) + "D)isplay UTF-8 Characters")) << tmux.Capture();
    ASSERT_TRUE(MenuShown(tmux, "Indicates Option is ON")) << tmux.Capture();
  });
  Call([](qvtest::TmuxSession&) {});
  EXPECT_EQ(main_menu_.find(kUtf8Corner), std::string::npos) << main_menu_;
  EXPECT_NE(Log().find("Screen characters: CP437 (the caller's choice)"), std::string::npos) << Log();
}

// The telnet client sends $TERM as its terminal type.
struct TerminalTypeCase {
  const char* term;
  const char* log;
};

class TelnetTerminalTypeTest : public TelnetCallerTest, public ::testing::WithParamInterface<TerminalTypeCase> {};

TEST_P(TelnetTerminalTypeTest, ATerminalTypeThatTellsDecidesBeforeAnyTest) {
  terminal_env_ = std::string("TERM=") + GetParam().term + " ";
  Serve({});
  Call([](qvtest::TmuxSession&) {});
  EXPECT_NE(Log().find(GetParam().log), std::string::npos) << Log();
  EXPECT_EQ(Log().find("(detected:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TelnetTerminalTypeTest,
    ::testing::Values(TerminalTypeCase{"ansi", "Screen characters: CP437 (terminal type ANSI)"},
                      TerminalTypeCase{"xterm-utf8", "Screen characters: UTF-8 (terminal type XTERM-UTF8)"}));

class TelnetSwitchTest : public TelnetCallerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TelnetSwitchTest, TheBbsSwitchDecides) {
  const bool utf8 = GetParam();
  Serve({utf8 ? "-UTF8" : "-CP437"});
  Call([](qvtest::TmuxSession&) {});
  EXPECT_EQ(main_menu_.find(kUtf8Corner) != std::string::npos, utf8) << main_menu_;
  EXPECT_NE(Log().find(utf8 ? "Screen characters: UTF-8 (the -UTF8 switch)" : "Screen characters: CP437 (the -CP437 switch)"),
            std::string::npos)
      << Log();
  EXPECT_EQ(Log().find("(detected:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothSets, TelnetSwitchTest, ::testing::Bool());

}  // namespace
