// The door on a telnet line with the Linux setup's external lrzsz protocol,
// as a caller with a telnet client and Debian's rz or sz behind it gets it:
// qvmail2 in its automatic download and upload modes, on the sample system.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_install.h"
#include "tests/support/door/door_process.h"
#include "tests/support/maximus/maximus_fixtures.h"
#include "tests/support/reply/reply_packet.h"
#include "tests/support/telnet/telnet_peer.h"
#include "tools/sample-bbs/sample_install.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) { return qvtest::ReadFixtureFile(path.string()); }

// A message text that packs into an archive of many 0xFF bytes.
std::string IacHeavyText(std::size_t size) {
  std::mt19937 random(13);
  std::string text;
  while (text.size() < size) {
    for (int i = 0; i < 60; ++i) text += static_cast<char>('!' + random() % 90);
    text += std::string(static_cast<std::size_t>(random() % 40), '\xFF');
    text += "\xFF\xFB\x01\xFF\xFD\x00\r";
  }
  return text;
}

class ExternalTelnetDoorTest : public ::testing::Test {
 protected:
  ExternalTelnetDoorTest() : sample_(dir_.path()) {
    // The Linux setup's preset.
    sample_.config.protocols[0] = {"Zmodem (lrzsz)", 'L', "rz -b -y", "sz -b %F", 0};
    sample_.caller.protocol_hotkey = 'L';
    sample_.caller.protocol_name = "Zmodem (lrzsz)";
    fs::create_directories(Root() / "CALLER");
  }

  fs::path Root() const { return dir_.path(); }
  std::string Log() const { return ReadFile(Root() / "QVMAX1.LOG"); }

  // Starts the door on the telnet client's line with `mode` ("-D", "-U").
  qvtest::DoorProcess StartDoor(const std::string& mode) {
    sample_.Write();
    drive_ = std::make_unique<qvtest::ScopedEnv>("QV_DRIVE_C", Root().c_str());
    qvtest::DoorProcess door = qvtest::DoorProcess::Spawn(
        QVMAIL2_PATH, Root().string(), {"-P" + std::to_string(peer_.server_fd()), mode, "-T1", "-TELNET"});
    peer_.CloseServerEnd();
    return door;
  }

  // Waits for the download's offer; the name of the packet, which is
  // complete by then (the exit removes a remote caller's packet, so its
  // bytes are kept here).
  std::string AwaitOffer(std::string& bytes) {
    EXPECT_NE(peer_.WaitFor("Please begin your download of ", 60000), std::string::npos) << peer_.Received();
    const std::string log = Log();
    const std::size_t at = log.find("File=");
    if (at == std::string::npos) return "";
    std::istringstream logged(log.substr(at + 5));
    std::string name;
    logged >> name;
    bytes = ReadFile(Root() / "DOWN1" / name);
    return name;
  }

  qvtest::TempDir dir_;
  qvtool::SampleInstall sample_;
  std::unique_ptr<qvtest::ScopedEnv> drive_;
  qvtest::TelnetPeer peer_;
};

TEST_F(ExternalTelnetDoorTest, ThePacketArrivesWholeThroughSzAndTheTelnetClient) {
  sample_.mail[0].messages.push_back({"Ada Sysop", sample_.caller.login_name, "Full of IAC", IacHeavyText(200000)});
  ASSERT_TRUE(peer_.ok());
  qvtest::DoorProcess door = StartDoor("-D");
  std::string sent;
  const std::string name = AwaitOffer(sent);
  ASSERT_GT(std::count(sent.begin(), sent.end(), '\xFF'), 10) << name;

  ASSERT_TRUE(peer_.RunBehind({"rz", "-q"}, (Root() / "CALLER").string(), (Root() / "rz.log").string()));
  EXPECT_EQ(peer_.WaitBehind(120000), 0) << ReadFile(Root() / "rz.log");
  EXPECT_EQ(door.Wait(60000), 0) << door.Output();
  EXPECT_TRUE(ReadFile(Root() / "CALLER" / name) == sent) << "byte for byte";
  EXPECT_NE(Log().find("Executing 'sz -b "), std::string::npos) << Log();
  EXPECT_NE(Log().find("Lastread pointers updated..."), std::string::npos) << Log();
  EXPECT_EQ(peer_.StrayBytes(), 0);
}

TEST_F(ExternalTelnetDoorTest, AReplyPacketArrivesThroughTheTelnetClientIntoRz) {
  qvtest::ReplyPacket replies(sample_.config.packet_id);
  replies.replies.push_back({.to = "Ada Sysop",
                             .subject = "Over telnet",
                             .text_file = "MSG1.TXT",
                             .area_tag = "LOCAL",
                             .text = "Sent by the caller's own sz.\r\n"});
  // A file of many 0xFF bytes: the unpack's checks fail on any byte the
  // line changed.
  replies.extra_files["NOISE.BIN"] = IacHeavyText(150000);
  const std::string packet = sample_.config.packet_id + ".NEW";
  ASSERT_TRUE(replies.Pack((Root() / "CALLER" / packet).string()));
  ASSERT_TRUE(peer_.ok());
  qvtest::DoorProcess door = StartDoor("-U");
  ASSERT_NE(peer_.WaitFor("several times to abort upload session.", 60000), std::string::npos) << Log();

  ASSERT_TRUE(peer_.RunBehind({"sz", "-q", packet}, (Root() / "CALLER").string(), (Root() / "sz.log").string()));
  EXPECT_EQ(peer_.WaitBehind(120000), 0) << ReadFile(Root() / "sz.log");
  EXPECT_EQ(door.Wait(60000), 0) << door.Output() << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("Executing 'rz -b -y'"), std::string::npos) << log;
  EXPECT_NE(log.find("Subj: Over telnet"), std::string::npos) << log;
  EXPECT_EQ(peer_.StrayBytes(), 0);
}

// The caller drops the line in the middle of the download: sz sees its line
// end and fails, the door logs the failed transfer and ends the session
// without waiting for the line, as it does on a plain line.
TEST_F(ExternalTelnetDoorTest, ACallerWhoDropsMidTransferEndsTheSession) {
  // A packet of a few megabytes, far more than the line holds in flight.
  for (int i = 0; i < 80; ++i) {
    sample_.mail[0].messages.push_back({"Ada Sysop", sample_.caller.login_name, "Long", IacHeavyText(60000)});
  }
  ASSERT_TRUE(peer_.ok());
  qvtest::DoorProcess door = StartDoor("-D");
  std::string sent;
  const std::string name = AwaitOffer(sent);
  ASSERT_GT(sent.size(), 1000000u) << Log();

  ASSERT_TRUE(peer_.RunBehind({"rz", "-q"}, (Root() / "CALLER").string(), (Root() / "rz.log").string()));
  ASSERT_TRUE(peer_.WaitDeliveredBehind(100000)) << ReadFile(Root() / "rz.log");
  peer_.Hangup();
  const auto dropped = std::chrono::steady_clock::now();
  EXPECT_NE(door.Wait(60000), -1) << "the door ends by itself: " << door.Output();
  // Nothing is left to drain or to show once the line is gone: the node is
  // free in about a second (loosely bounded for a busy machine).
  const auto held = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - dropped);
  EXPECT_LT(held.count(), 8) << "the node stayed held after the caller left";
  const std::string log = Log();
  EXPECT_EQ(qvtest::MarkOfLogLine(log, "Exit Code From Zmodem (lrzsz)="), '~') << log;
  EXPECT_EQ(log.find("Exit Code From Zmodem (lrzsz)=0"), std::string::npos) << log;
  // The failed transfer is logged as such, whether the lost carrier or the
  // transfer's end reaches the log first.
  EXPECT_EQ(qvtest::MarkOfLogLine(log, "Download of " + name + " with Zmodem (lrzsz) failed"), '!') << log;
  EXPECT_EQ(qvtest::MarkOfLogLine(log, "Auto download failed: no mail packet was sent."), '!') << log;
  EXPECT_EQ(log.find("Lastread pointers updated..."), std::string::npos) << log;
}

}  // namespace
