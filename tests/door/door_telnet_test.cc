// The door on a telnet line: a BBS hands it the TCP socket of a caller whose
// telnet client is still talking telnet ("-TELNET").
#include <gtest/gtest.h>

#include <string>

#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_install.h"
#include "tests/support/door/door_process.h"
#include "tests/support/telnet/telnet_peer.h"

namespace {

constexpr char kMenuPrompt[] = "Select: ";

class DoorTelnetTest : public ::testing::Test {
 protected:
  qvtest::DoorProcess Start(const qvtest::TelnetPeer& peer, const std::vector<std::string>& extra) {
    qvtest::DoorUserFields user;
    user.login_name = "John Smith";
    user.alias = "John Smith";
    install_.users = {user};
    install_.Write();
    std::vector<std::string> args = {"-P" + std::to_string(peer.server_fd())};
    args.insert(args.end(), extra.begin(), extra.end());
    return qvtest::DoorProcess::Spawn(QVMAIL2_PATH, install_.door_dir(), args);
  }

  qvtest::TempDir dir_;
  qvtest::DoorInstall install_{dir_.path()};
};

// Through the menus to a macro holding 0xFF, typed with a DEL on the way,
// and back out: the door sees one 0xFF, the caller sees it echoed as one.
TEST_F(DoorTelnetTest, MenusAndALineWithIacBothWays) {
  qvtest::TelnetPeer::Options options;
  options.enter_as_crlf = true;
  options.interleave_nops = true;
  qvtest::TelnetPeer peer(options);
  ASSERT_TRUE(peer.ok());
  qvtest::DoorProcess door = Start(peer, {"-TELNET"});
  peer.CloseServerEnd();
  std::size_t at = peer.WaitFor(kMenuPrompt);
  ASSERT_NE(at, std::string::npos) << peer.Received();
  ASSERT_TRUE(peer.WaitForBinaryBothWays()) << "the door offers echo, go-ahead suppression and binary mode";
  EXPECT_EQ(peer.ServerWill(), (std::set<int>{0, 1, 3}));
  EXPECT_EQ(peer.ServerDo(), (std::set<int>{0, 24})) << "binary, and the terminal type is asked for";

  at = peer.SendUntil("c", ")acro Definitions", at);
  ASSERT_NE(at, std::string::npos) << peer.Received();
  at = peer.SendUntil("m", ") of MACRO to edit", at);
  ASSERT_NE(at, std::string::npos) << peer.Received();
  at = peer.SendUntil("1", "for Macro #", at);
  ASSERT_NE(at, std::string::npos) << peer.Received();
  // The editor drops what was typed ahead as it opens: a first key is sent
  // until it shows and then erased (as often as it may have got in), the
  // line is typed once.
  at = peer.SendUntil("z", "Z", at, 10, 1000);
  ASSERT_NE(at, std::string::npos) << peer.Received();
  peer.Send(std::string(10, '\x7f'));
  peer.Send("a");
  peer.Send("x");
  peer.Send("\x7f");
  peer.Send("\xff");
  peer.Send("b\r");
  // The macro list shows it again, behind its colour.
  const std::size_t label = peer.WaitFor("#1: ", 10000, at);
  ASSERT_NE(label, std::string::npos) << peer.Received();
  at = peer.WaitFor("A\xFF" "B", 10000, label);
  ASSERT_NE(at, std::string::npos) << peer.Received();
  EXPECT_LT(at - label, 12u) << peer.Received();
  EXPECT_NE(peer.Received().find("X \b\b \b\xFF" "B"), std::string::npos) << "DEL erased the X, 0xFF echoed once";

  at = peer.SendUntil("q", ")acro Definitions", at);
  ASSERT_NE(at, std::string::npos) << peer.Received();
  at = peer.SendUntil("q", kMenuPrompt, at);
  ASSERT_NE(at, std::string::npos) << peer.Received();
  ASSERT_NE(peer.SendUntil("q", "Now Returning to ", at), std::string::npos) << peer.Received();
  EXPECT_EQ(door.Wait(), 0) << door.Output();

  EXPECT_EQ(peer.RepeatedAnswers(), 0) << "no negotiation loop";
  EXPECT_EQ(peer.StrayBytes(), 0);
  const auto users = install_.Users();
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].macros[0], "A\xFF" "B");
}

}  // namespace
