// The sample system served over TCP as scripts/try --listen serves it: the
// listener hands each caller's socket to the door as -P<fd>, and the
// sample's real protocol module sends the packet to Debian's rz.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_process.h"
#include "tests/support/door/transfer_caller.h"
#include "tools/sample-bbs/sample_install.h"

namespace {

int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits for `text` in the listener's output; what follows it, or "" after
// the time-out.
std::string AfterInOutput(qvtest::DoorProcess& listener, const std::string& text, int timeout_ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    const std::string out = listener.Output();
    const std::size_t at = out.find(text);
    if (at != std::string::npos) return out.substr(at + text.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

TEST(DoorListenerTest, ACallerOverTcpGetsThePacketThroughTheSamplesProtocolModule) {
  qvtest::TempDir dir;
  qvtest::ScopedEnv drive(qvtool::kSampleDriveVariable, dir.path().c_str());
  qvtool::SampleInstall sample(dir.path());
  sample.protocol_module = QVPROTO_PATH;
  sample.Write();
  std::filesystem::create_directories(dir / "CALLER");
  std::filesystem::create_directories(dir / "LISTENER");

  qvtest::DoorProcess listener = qvtest::DoorProcess::Spawn(
      QV_DOOR_LISTENER_PATH, dir / "LISTENER", {"0", dir.path(), QVMAIL2_PATH, "-T1", "-D"});
  const std::string port_text = AfterInOutput(listener, "Listening on 127.0.0.1:");
  ASSERT_FALSE(port_text.empty()) << listener.Output();
  const int line = ConnectTo(std::atoi(port_text.c_str()));
  ASSERT_GE(line, 0);
  qvtest::TransferCaller caller(line);
  ASSERT_TRUE(caller.ReadUntil("Please begin your download of ")) << caller.received() << listener.Output();
  EXPECT_EQ(caller.RunTransfer(dir / "CALLER", {"rz", "-q"}), 0);
  EXPECT_TRUE(caller.ReadToEnd()) << caller.received();
  ::close(line);
  EXPECT_FALSE(AfterInOutput(listener, "The door ended with exit code 0").empty()) << listener.Output();
  listener.Signal(SIGTERM);
  listener.Wait();

  const std::string log = qvtest::ReadFixtureFile(dir / "QVMAX1.LOG");
  EXPECT_NE(log.find(" Exit Code From Zmodem=0"), std::string::npos) << log;
  std::size_t received = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "CALLER")) {
    EXPECT_EQ(entry.path().filename().string().rfind("HARBOUR.", 0), 0u) << entry.path();
    ++received;
  }
  EXPECT_EQ(received, 1u);
}

// A listener started where another one ran before (a fixture that serves
// twice) names its own port at once, never the one the earlier listener
// left in the directory's output file.
TEST(DoorListenerTest, ASecondListenerInTheSameDirectoryNamesItsOwnPort) {
  qvtest::TempDir dir;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // The "door" is a program that ends at once: only the listener is tried.
    qvtest::DoorProcess listener = qvtest::DoorProcess::Spawn(QV_DOOR_LISTENER_PATH, dir.path(),
                                                              {"0", dir.path(), "/bin/true"});
    const std::string port_text = AfterInOutput(listener, "Listening on 127.0.0.1:");
    ASSERT_FALSE(port_text.empty()) << listener.Output();
    const int line = ConnectTo(std::atoi(port_text.c_str()));
    ASSERT_GE(line, 0) << "port " << std::atoi(port_text.c_str()) << ": " << listener.Output();
    EXPECT_FALSE(AfterInOutput(listener, "The door ended with exit code 0").empty()) << listener.Output();
    ::close(line);
    listener.Signal(SIGTERM);
    EXPECT_EQ(listener.Wait(), 128 + SIGTERM);
  }
}

}  // namespace
