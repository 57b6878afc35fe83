// The automatic download on a telnet line, as a caller with a telnet client
// and Debian's rz behind it gets it: the door in its telnet line mode runs
// the real protocol module, which frames the line the same way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_process.h"
#include "tests/support/maximus/maximus_fixtures.h"
#include "tests/support/telnet/telnet_peer.h"
#include "tools/sample-bbs/sample_install.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) { return qvtest::ReadFixtureFile(path.string()); }

// A message text that packs into an archive of many 0xFF bytes: every
// value, with long runs of 0xFF.
std::string IacHeavyText(std::size_t size) {
  std::mt19937 random(11);
  std::string text;
  while (text.size() < size) {
    for (int i = 0; i < 60; ++i) text += static_cast<char>('!' + random() % 90);
    text += std::string(static_cast<std::size_t>(random() % 40), '\xFF');
    text += '\r';
  }
  return text;
}

// The caller's screen in CP437 and in UTF-8: the transfer is never translated.
class DownloadTelnetTest : public ::testing::TestWithParam<bool> {};

TEST_P(DownloadTelnetTest, ThePacketArrivesWholeThroughTheTelnetClient) {
  const bool utf8 = GetParam();
  qvtest::TempDir dir;
  qvtool::SampleInstall sample(dir.path());
  sample.mail[0].messages.push_back({"Ada Sysop", sample.caller.login_name, "Full of IAC", IacHeavyText(200000)});
  sample.Write();
  const std::filesystem::path root = dir.path();
  std::filesystem::copy_file(QVPROTO_PATH, root / "QVMAIL2.OVR", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::create_directories(root / "CALLER");
  qvtest::ScopedEnv drive("QV_DRIVE_C", root.c_str());

  qvtest::TelnetPeer peer;
  ASSERT_TRUE(peer.ok());
  std::vector<std::string> args = {"-P" + std::to_string(peer.server_fd()), "-D", "-TELNET"};
  if (utf8) args.push_back("-UTF8");
  qvtest::DoorProcess door = qvtest::DoorProcess::Spawn(QVMAIL2_PATH, root.string(), args);
  peer.CloseServerEnd();
  ASSERT_NE(peer.WaitFor("Please begin your download of ", 60000), std::string::npos)
      << peer.Received() << door.Output();
  // The packet is complete while the door waits for the receiver (the
  // exit removes a remote caller's packet, so it is kept here).
  const std::string log = ReadFile(root / "QVMAX1.LOG");
  const std::size_t at = log.find("File=");
  ASSERT_NE(at, std::string::npos) << log;
  std::istringstream logged(log.substr(at + 5));
  std::string name;
  logged >> name;
  const std::string sent = ReadFile(root / "DOWN1" / name);
  ASSERT_GT(std::count(sent.begin(), sent.end(), '\xFF'), 10) << name;

  ASSERT_TRUE(peer.RunBehind({"rz", "-q"}, (root / "CALLER").string(), (root / "rz.log").string()));
  EXPECT_EQ(peer.WaitBehind(120000), 0) << ReadFile(root / "rz.log");
  EXPECT_EQ(door.Wait(60000), 0) << door.Output();
  EXPECT_TRUE(ReadFile(root / "CALLER" / name) == sent) << "byte for byte";
  EXPECT_NE(ReadFile(root / "QVMAX1.LOG").find("Lastread pointers updated..."), std::string::npos);
  EXPECT_EQ(peer.RepeatedAnswers(), 0);
  EXPECT_EQ(peer.StrayBytes(), 0);
  EXPECT_NE(log.find(utf8 ? "Screen characters: UTF-8" : "Screen characters: CP437"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(BothScreens, DownloadTelnetTest, ::testing::Bool());

}  // namespace
