// An external transfer program on the caller's line, run through SendFiles
// and ReceivePacket with the lrzsz protocol the Linux setup presets: on a
// telnet line (the caller's telnet client with Debian's rz or sz behind it)
// the program gets a relay that frames the line; on a plain line it gets
// the line itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "door/log/door_log.h"
#include "door/state/session_state.h"
#include "door/transfer/protocols.h"
#include "door/transfer/transfer_run.h"
#include "platform/os2/com_handle.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/line/caller_line.h"
#include "tests/support/telnet/telnet_peer.h"

namespace door {
namespace {

enum class LineKind { kTelnet, kPlain };

std::string KindName(LineKind kind) { return kind == LineKind::kTelnet ? "Telnet" : "Plain"; }

// Every byte value, long runs of 0xFF and the bytes of telnet commands
// (IAC WILL, IAC DO, IAC SB ... IAC SE), as a compressed packet may hold.
std::string IacHeavyBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) {
    out += static_cast<char>(random() % 256);
    if (random() % 5 == 0) out += std::string(random() % 40, '\xFF');
    if (random() % 9 == 0) out += std::string("\xFF\xFB\x01\xFF\xFD\x00\xFF\xFA\x18\xFF\xF0\r\n\r\0", 15);
  }
  out.resize(size);
  return out;
}

// The caller's side of one transfer: a telnet client with the program
// behind it, or the program right on a socketpair.
class Caller {
 public:
  explicit Caller(LineKind kind) : kind_(kind) {
    if (kind_ == LineKind::kTelnet) {
      peer_ = std::make_unique<qvtest::TelnetPeer>();
      EXPECT_TRUE(peer_->ok());
      // The door framed the line as it started, and the client agreed.
      EXPECT_EQ(os2::ComSetTelnet(peer_->server_fd(), true), os2::kNoError);
      EXPECT_TRUE(peer_->WaitForBinaryBothWays());
    }
  }

  // Starts the caller's program; door_fd() is the door's line from now on.
  void Run(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log) {
    if (kind_ == LineKind::kTelnet) {
      EXPECT_TRUE(peer_->RunBehind(argv, cwd, log));
    } else {
      plain_ = std::make_unique<qvtest::CallerLine>(qvtest::LineKind::kSocketPair, argv, cwd, log);
      EXPECT_GE(plain_->module_fd(), 0);
    }
  }
  int door_fd() const { return kind_ == LineKind::kTelnet ? peer_->server_fd() : plain_->module_fd(); }
  // The program's exit status.
  int Wait() { return kind_ == LineKind::kTelnet ? peer_->WaitBehind() : plain_->WaitPeer(60000); }
  qvtest::TelnetPeer* peer() { return peer_.get(); }

 private:
  LineKind kind_;
  std::unique_ptr<qvtest::TelnetPeer> peer_;
  std::unique_ptr<qvtest::CallerLine> plain_;
};

class ExternalLineTest : public ::testing::TestWithParam<LineKind> {
 protected:
  ExternalLineTest() : in_dir_(dir_.path()) {
    InitSessionState(25);
    InitGlobals();
    ResetLogForTests();
    for (const char* sub : {"CALLER", "DOWN", "UP"}) std::filesystem::create_directories(dir_ / sub);
    config_.protocols[0].description = "Zmodem (lrzsz)";
    config_.protocols[0].hotkey = 'L';
    config_.protocols[0].receive_command = "rz -b -y";
    config_.protocols[0].send_command = "sz -b %F";
    SelectExternal();
    Session().remote = true;
  }
  ~ExternalLineTest() override {
    InitSessionState(25);
    InitGlobals();
  }

  void SelectExternal() {
    records::DoorUser user;
    EXPECT_TRUE(SelectProtocol('L', config_, user));
    EXPECT_FALSE(Session().protocol_internal);
  }
  void OnLine(const Caller& caller) { Session().comm_handle = caller.door_fd(); }
  std::string Path(const std::string& relative) const { return dir_ / relative; }

  qvtest::TempDir dir_;
  qvtest::ScopedChdir in_dir_;
  records::DoorConfig config_;
};

TEST_P(ExternalLineTest, APacketFullOfIacArrivesByteForByte) {
  const std::string bytes = IacHeavyBytes(600000, 3);
  dir_.WriteFile("DOWN/HARBOUR.ZIP", bytes);
  Caller caller(GetParam());
  caller.Run({"rz", "-q"}, Path("CALLER"), Path("rz.log"));
  OnLine(caller);
  const std::string packet = "DOWN\\HARBOUR.ZIP";
  EXPECT_EQ(SendFiles(&packet, nullptr, ""), TransferResult::kDone);
  EXPECT_EQ(caller.Wait(), 0) << dir_.ReadFile("rz.log");
  EXPECT_TRUE(dir_.ReadFile("CALLER/HARBOUR.ZIP") == bytes) << "byte for byte";
  if (caller.peer() != nullptr) {
    EXPECT_EQ(caller.peer()->StrayBytes(), 0);
  }
}

TEST_P(ExternalLineTest, AReplyPacketFullOfIacArrivesByteForByte) {
  const std::string bytes = IacHeavyBytes(400000, 4);
  dir_.WriteFile("CALLER/QHARBOR.NEW", bytes);
  Caller caller(GetParam());
  caller.Run({"sz", "-q", "QHARBOR.NEW"}, Path("CALLER"), Path("sz.log"));
  OnLine(caller);
  EXPECT_EQ(ReceivePacket(Path("UP/"), "QHARBOR"), TransferResult::kDone);
  EXPECT_EQ(caller.Wait(), 0) << dir_.ReadFile("sz.log");
  EXPECT_TRUE(dir_.ReadFile("UP/QHARBOR.NEW") == bytes) << "byte for byte";
}

// What the program finds as its stdin, stdout and the handle its command
// names: the line itself on a plain line, the relay on a telnet line.
TEST_P(ExternalLineTest, TheProgramIsOnTheRelayOnlyOnATelnetLine) {
  const std::string script = Path("where.sh");
  {
    std::ofstream out(script);
    // The shell's own descriptors, read before any redirection of its own.
    out << "#!/bin/sh\na=$(readlink /proc/$$/fd/0)\nb=$(readlink /proc/$$/fd/1)\nc=$(readlink /proc/$$/fd/$1)\n"
        << "printf '%s\\n' \"$a\" \"$b\" \"$c\" > '" << Path("where.txt") << "'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  config_.protocols[0].send_command = script + " %P %F";
  SelectExternal();
  dir_.WriteFile("DOWN/HARBOUR.ZIP", "x");
  Caller caller(GetParam());
  caller.Run({"sleep", "0"}, Path("CALLER"), "");
  OnLine(caller);
  char line[64] = {};
  ASSERT_GT(::readlink(("/proc/self/fd/" + std::to_string(caller.door_fd())).c_str(), line, sizeof line - 1), 0);
  const std::string packet = "DOWN\\HARBOUR.ZIP";
  ASSERT_EQ(SendFiles(&packet, nullptr, ""), TransferResult::kDone);

  std::ifstream in(Path("where.txt"));
  std::string stdin_is, stdout_is, handle_is;
  std::getline(in, stdin_is);
  std::getline(in, stdout_is);
  std::getline(in, handle_is);
  EXPECT_EQ(stdout_is, stdin_is);
  EXPECT_EQ(handle_is, stdin_is) << "the handle the command names is the program's line";
  if (GetParam() == LineKind::kTelnet) {
    EXPECT_NE(stdin_is, line);
    EXPECT_EQ(stdin_is.rfind("socket:", 0), 0u) << stdin_is;
  } else {
    EXPECT_EQ(stdin_is, line);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, ExternalLineTest, ::testing::Values(LineKind::kTelnet, LineKind::kPlain),
                         [](const auto& info) { return KindName(info.param); });

// The caller drops the line halfway through a telnet transfer: the program
// sees its line end, so the transfer fails instead of hanging.
TEST(ExternalTelnetDropTest, ACallerWhoDropsEndsTheTransfer) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir in_dir(dir.path());
  InitSessionState(25);
  InitGlobals();
  ResetLogForTests();
  std::filesystem::create_directories(dir / "CALLER");
  dir.WriteFile("BIG.ZIP", IacHeavyBytes(16u << 20, 5));
  records::DoorConfig config;
  config.protocols[0].description = "Zmodem (lrzsz)";
  config.protocols[0].hotkey = 'L';
  config.protocols[0].send_command = "sz -b %F";
  records::DoorUser user;
  ASSERT_TRUE(SelectProtocol('L', config, user));
  Session().remote = true;

  Caller caller(LineKind::kTelnet);
  caller.Run({"rz", "-q"}, dir / "CALLER", dir / "rz.log");
  Session().comm_handle = caller.door_fd();
  std::thread drop([&caller] {
    EXPECT_TRUE(caller.peer()->WaitDeliveredBehind(200000));
    caller.peer()->Hangup();
  });
  const std::string packet = "BIG.ZIP";
  EXPECT_EQ(SendFiles(&packet, nullptr, ""), TransferResult::kFailed);
  drop.join();
  EXPECT_TRUE(std::filesystem::exists(dir / "BIG.ZIP")) << "nothing of the door's is lost";
  InitSessionState(25);
  InitGlobals();
}

}  // namespace
}  // namespace door
