// QVMAIL's transfers with its own protocol module: the door runs the built
// QVMAIL.OVR over its FOSSIL port, and Debian's rz and sz play the caller's
// transfer programs on the other end of a socketpair.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/common/temp_dir.h"
#include "tests/support/door/caller_end.h"
#include "tests/support/door/door_process.h"
#include "tests/support/reply/reply_packet.h"
#include "tools/sample-bbs/sample_install.h"

namespace {

namespace fs = std::filesystem;
using qvtest::CallerEnd;
using qvtest::DoorProcess;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The name of the packet that was offered, from the log's "File=" line.
std::string LoggedPacket(const std::string& log) {
  const std::size_t at = log.find("File=");
  if (at == std::string::npos) return {};
  std::istringstream in(log.substr(at + 5));
  std::string name;
  in >> name;
  return name;
}

bool ExitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

class QvmailTransferTest : public ::testing::Test {
 protected:
  QvmailTransferTest() : sample_(Root().string()) {
    // The caller keeps the built-in Zmodem.
    sample_.caller.protocol_hotkey = 'Z';
    sample_.caller.protocol_name = "Zmodem";
    // The swapper's command tail holds 127 characters, and the archiver's
    // line names Linux paths below a temporary root of any length: the
    // children run beside the door.
    sample_.config.swap_methods = 0;
    fs::create_directories(Root() / "CALLER");
  }

  fs::path Root() const { return dir_.path(); }

  DoorProcess StartDoor(const std::vector<std::string>& mode) {
    sample_.Write();
    fs::copy_file(QVMAIL_OVR_PATH, Root() / "QVMAIL.OVR", fs::copy_options::overwrite_existing);
    drive_ = std::make_unique<qvtest::ScopedEnv>("QV_DRIVE_C", Root().c_str());
    std::vector<std::string> args = {"-P" + std::to_string(caller_.door_end())};
    args.insert(args.end(), mode.begin(), mode.end());
    DoorProcess door = DoorProcess::Spawn(QVMAIL_PATH, Root().string(), args);
    caller_.CloseDoorEnd();
    return door;
  }

  std::string Log() const { return ReadFile(Root() / "QVMAX1.LOG"); }

  qvtest::TempDir dir_;
  std::unique_ptr<qvtest::ScopedEnv> drive_;
  qvtool::SampleInstall sample_;
  CallerEnd caller_;
};

TEST_F(QvmailTransferTest, ADownloadArrivesWholeThroughTheBuiltInZmodem) {
  ASSERT_TRUE(caller_.ok());
  DoorProcess door = StartDoor({"-D"});
  ASSERT_TRUE(caller_.ReadUntil("Please begin your download of ")) << caller_.received() << door.Output();
  ASSERT_TRUE(caller_.ReadUntil(" with "));
  const std::string name = LoggedPacket(Log());
  ASSERT_FALSE(name.empty()) << Log();
  const std::string sent = ReadFile(Root() / "DOWN1" / name);
  ASSERT_FALSE(sent.empty()) << name;
  const int received = caller_.Run({"rz", "-q"}, (Root() / "CALLER").string());
  caller_.DrainInBackground();
  EXPECT_EQ(door.Wait(60000), 0) << door.Output() << Log();
  EXPECT_TRUE(ExitedWith(received, 0)) << received;
  EXPECT_EQ(ReadFile(Root() / "CALLER" / name), sent);
  const std::string log = Log();
  EXPECT_NE(log.find("Executing internal protocol module"), std::string::npos) << log;
  EXPECT_NE(log.find("DOS Exit Code From Zmodem=0"), std::string::npos) << log;
  EXPECT_NE(log.find("Lastread pointers updated..."), std::string::npos) << log;
}

TEST_F(QvmailTransferTest, AnUploadThroughTheBuiltInZmodemIsTossed) {
  ASSERT_TRUE(caller_.ok());
  qvtest::ReplyPacket replies(sample_.config.packet_id);
  replies.replies.push_back({.to = "Ada Sysop",
                             .subject = "Sent from afar",
                             .text_file = "MSG1.TXT",
                             .area_tag = "LOCAL",
                             .text = "Hello over the DOS line.\r\n"});
  const std::string packet = sample_.config.packet_id + ".NEW";
  ASSERT_TRUE(replies.Pack((Root() / "CALLER" / packet).string()));
  DoorProcess door = StartDoor({"-U", "-T1"});
  ASSERT_TRUE(caller_.ReadUntil("several times to abort upload session.")) << caller_.received() << door.Output();
  const int sent = caller_.Run({"sz", "-q", packet}, (Root() / "CALLER").string());
  caller_.DrainInBackground();
  EXPECT_EQ(door.Wait(60000), 0) << door.Output() << Log();
  EXPECT_TRUE(ExitedWith(sent, 0)) << sent;
  const std::string log = Log();
  EXPECT_NE(log.find("DOS Exit Code From Zmodem=0"), std::string::npos) << log;
  EXPECT_NE(log.find("Subj: Sent from afar"), std::string::npos) << log;
}

// A local logon's control file names port "8" (counted from 1): no FOSSIL
// port answers there, and the module says so and fails.
TEST(QvmailOvrTest, ALocalLogonsPortOpensNoLine) {
  qvtest::TempDir dir;
  dir.WriteFile("TWXYZCTL.000", "8\n\n9600\n0\nsz\nBob Reader\n\n8\n\n\n\n\n\nMAIL.ZIP\n");
  dir.WriteFile("MAIL.ZIP", "packet");
  const std::string command =
      "cd '" + dir.path() + "' && exec 7>&- && '" + QVMAIL_OVR_PATH + "' TWCONTROLFILE 0 < /dev/null > out.txt 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(ExitedWith(status, 1)) << status;
  EXPECT_NE(dir.ReadFile("out.txt").find("Request to open port failed!"), std::string::npos) << dir.ReadFile("out.txt");
}

}  // namespace
