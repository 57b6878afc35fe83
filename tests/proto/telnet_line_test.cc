// Zmodem over a telnet line: the module on the server end of a TCP
// connection whose client is a telnet client with Debian's rz or sz behind
// it, after the door's opening negotiation; and the same file without the
// mode on a plain line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os2/com_handle.h"
#include "tests/proto/proto_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/line/caller_line.h"
#include "tests/support/telnet/telnet_peer.h"

namespace {

// Every telnet command and the line ends a telnet client treats specially,
// in runs, among bytes of every value.
std::string TelnetHostileBytes(std::size_t size) {
  const std::string pieces[] = {
      std::string("\xFF", 1),          std::string("\xFF\xFF", 2),     std::string("\xFF\xFB\x01", 3),
      std::string("\xFF\xFD\x00", 3),  std::string("\xFF\xFA\x1F\x00\x50\xFF\xF0", 7),
      std::string("\r\0", 2),          std::string("\r\n", 2),         std::string("\xFF\xF4\xFF\xF1", 4),
      std::string("\x18\x18\x18", 3),  std::string("\xFF\xFE\x18\r", 4),
  };
  const std::string filler = qvtest::TestBytes(size, 9);
  std::string out;
  for (std::size_t i = 0; out.size() < size; ++i) {
    out += pieces[i % std::size(pieces)];
    out += filler.substr((i * 37) % (filler.size() - 64), i % 23);
    if (i % 5 == 0) out += std::string(64, '\xFF');
  }
  out.resize(size);
  return out;
}

class TelnetLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.ok());
    std::filesystem::create_directories(dir_ / "caller");
    std::filesystem::create_directories(dir_ / "bbs");
    // What the door does as it opens its line in telnet mode.
    ASSERT_EQ(os2::ComSetTelnet(peer_.server_fd(), true), os2::kNoError);
    ASSERT_TRUE(peer_.WaitForBinaryBothWays()) << "the client agrees to binary mode both ways";
  }

  void ExpectCleanNegotiation() {
    EXPECT_EQ(peer_.RepeatedAnswers(), 0) << "no negotiation loop";
    EXPECT_EQ(peer_.StrayBytes(), 0);
    EXPECT_EQ(peer_.ServerDo().count(31), 0u) << "the window size was refused";
  }

  qvtest::TempDir dir_;
  qvtest::TelnetPeer peer_;
  const std::string bytes_ = TelnetHostileBytes(300000);
};

TEST_F(TelnetLineTest, ZmodemDownloadThroughTheDoorsControlFile) {
  dir_.WriteFile("bbs/hostile.bin", bytes_);
  ASSERT_TRUE(peer_.RunBehind({"rz", "-q"}, dir_ / "caller", dir_ / "rz.log"));
  qvtest::DoorControl control;
  control.handle = peer_.server_fd();
  control.driver = "5";  // the door in its telnet line mode
  control.verb = "sz";
  control.paths = {dir_ / "bbs/hostile.bin"};
  qvtest::WriteDoorControlFile(dir_.path(), 0, control);
  qvtest::ModuleRun run;
  {
    qvtest::ScopedChdir cd(dir_.path());
    run = qvtest::RunControlFile(0);
  }
  EXPECT_EQ(peer_.WaitBehind(), 0) << dir_.ReadFile("rz.log");
  ASSERT_EQ(run.exit_code, 0) << run.console << run.Seen();
  const std::string got = dir_.ReadFile("caller/hostile.bin");
  EXPECT_EQ(got.size(), bytes_.size());
  EXPECT_TRUE(got == bytes_) << "byte for byte";
  ExpectCleanNegotiation();
}

TEST_F(TelnetLineTest, ZmodemUploadWithTheTelnetDriverSwitch) {
  dir_.WriteFile("caller/hostile.bin", bytes_);
  ASSERT_TRUE(peer_.RunBehind({"sz", "-q", "hostile.bin"}, dir_ / "caller", dir_ / "sz.log"));
  qvtest::ModuleRun run;
  {
    qvtest::ScopedChdir cd(dir_.path());
    run = qvtest::RunModule({"QVMAIL2.OVR", "/P" + std::to_string(peer_.server_fd()), "/RZ", "/UTELNET", "bbs/"});
  }
  EXPECT_EQ(peer_.WaitBehind(), 0) << dir_.ReadFile("sz.log");
  ASSERT_EQ(run.exit_code, 0) << run.console << run.Seen();
  const std::string got = dir_.ReadFile("bbs/hostile.bin");
  EXPECT_EQ(got.size(), bytes_.size());
  EXPECT_TRUE(got == bytes_) << "byte for byte";
  ExpectCleanNegotiation();
}

// Without the mode nothing changes: the same bytes on a plain line.
TEST(PlainLineTest, TheTelnetHostileFileNeedsNoModeOnAPlainLine) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "caller");
  const std::string bytes = TelnetHostileBytes(300000);
  dir.WriteFile("hostile.bin", bytes);
  qvtest::CallerLine line(qvtest::LineKind::kSocketPair, {"rz", "-q"}, dir / "caller", dir / "rz.log");
  ASSERT_GE(line.module_fd(), 0);
  qvtest::ModuleRun run;
  {
    qvtest::ScopedChdir cd(dir.path());
    run = qvtest::RunModule({"QVMAIL2.OVR", "/P" + std::to_string(line.module_fd()), "/SZ", "hostile.bin"});
  }
  EXPECT_EQ(line.EndCall(), 0) << dir.ReadFile("rz.log");
  ASSERT_EQ(run.exit_code, 0) << run.console;
  EXPECT_TRUE(dir.ReadFile("caller/hostile.bin") == bytes);
}

}  // namespace
