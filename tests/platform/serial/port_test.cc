// The port over a socket and a pty: line settings, carrier, purge, and the
// abort key.
#include "platform/serial/greenleaf_port.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "tests/platform/serial/transfer_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/line/line_harness.h"

namespace {

using namespace serial;

// Owns both ends of a pseudo-terminal. -1 marks an end as closed: a test that closes one itself
// must store -1, or the destructor would close that number again, perhaps after it was reused.
struct Pty {
  Pty() {
    openpty(&master, &slave, nullptr, nullptr, nullptr);
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  int master = -1;
  int slave = -1;
};

TEST(GreenleafPort, OpenFailuresGiveTheirStatus) {
  EXPECT_EQ(GreenleafPort(-1, 9600).status(), kPortInvalid);
  // Duplicating and closing at once yields a descriptor number that is known to be unused.
  int spare = dup(0);
  close(spare);
  EXPECT_EQ(GreenleafPort(spare, 9600).status(), kPortInvalid);
  Pty pty;
  // 12345 matches none of the termios speed constants, so a terminal can't be set to it.
  EXPECT_EQ(GreenleafPort(pty.slave, 12345).status(), kPortIllegalRate);
  qvtest::SocketLine line;
  EXPECT_EQ(GreenleafPort(line.a, 9600, 'X').status(), kPortInvalid);
}

TEST(GreenleafPort, TtyTakesTheRateAndGetsItsSettingsBackAtClose) {
  Pty pty;
  struct termios before {};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  int flags_before = fcntl(pty.slave, F_GETFL);
  {
    // The inner block ends the port's life without a call to Close, so the destructor has to put
    // the settings back.
    GreenleafPort port(pty.slave, 19200);
    ASSERT_EQ(port.status(), kPortOk);
    EXPECT_EQ(port.rate(), 19200);
    port.SetXonXoff(true);
    port.SetCtsHandshake(true);
    struct termios during {};
    tcgetattr(pty.slave, &during);
    EXPECT_EQ(cfgetospeed(&during), B19200);
    // With ICANON off, bytes arrive as they come instead of line by line.
    EXPECT_EQ(during.c_lflag & ICANON, 0u);
    EXPECT_NE(during.c_iflag & IXON, 0u);
    EXPECT_TRUE(port.xon_xoff());
  }
  struct termios after {};
  tcgetattr(pty.slave, &after);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(fcntl(pty.slave, F_GETFL), flags_before);
  // -1 keeps the line's own rate and reports it.
  cfsetospeed(&after, B2400);
  // Reuses the restored settings with a new speed. 2400 differs from the 19200 used above, so a
  // remembered rate would show up in the next check.
  cfsetispeed(&after, B2400);
  tcsetattr(pty.slave, TCSANOW, &after);
  EXPECT_EQ(GreenleafPort(pty.slave, -1).rate(), 2400);
}

TEST(GreenleafPort, CarrierFollowsThePeerOnSocketAndPty) {
  {
    qvtest::SocketLine line;
    GreenleafPort port(line.a, -1);
    EXPECT_TRUE(port.Carrier());
    close(line.b);
    line.b = -1;
    EXPECT_FALSE(port.Carrier());
  }
  {
    Pty pty;
    GreenleafPort port(pty.master, -1);
    EXPECT_TRUE(port.Carrier());
    // The port holds the master here, so closing the only slave descriptor is what hangs up the
    // line.
    close(pty.slave);
    pty.slave = -1;
    EXPECT_FALSE(port.Carrier());
  }
}

TEST(GreenleafPort, WritesAreBufferedUntilFlushAndPurgeDropsInput) {
  qvtest::SocketLine line;
  GreenleafPort port(line.a, -1);
  ASSERT_TRUE(port.Write("abc", 3));
  char got[8];
  // MSG_DONTWAIT turns "nothing sent yet" into an immediate error; a plain recv would block
  // forever at this point.
  EXPECT_LT(recv(line.b, got, sizeof got, MSG_DONTWAIT), 0);
  ASSERT_TRUE(port.Flush());
  EXPECT_EQ(recv(line.b, got, sizeof got, 0), 3);
  ASSERT_EQ(write(line.b, "old", 3), 3);
  usleep(1000);
  port.PurgeInput();
  EXPECT_EQ(port.ReadByte(0), kLineTimeout);
  ASSERT_EQ(write(line.b, "n", 1), 1);
  // Input that arrives after the purge must still be read: only the bytes already waiting are
  // dropped.
  EXPECT_EQ(port.ReadByte(1000), 'n');
}

TEST(GreenleafPort, ReadAfterHangUpIsLostCarrier) {
  qvtest::SocketLine line;
  GreenleafPort port(line.a, -1);
  ASSERT_EQ(write(line.b, "z", 1), 1);
  close(line.b);
  line.b = -1;
  EXPECT_EQ(port.ReadByte(1000), 'z');  // what came before the hang-up still counts
  EXPECT_EQ(port.ReadByte(1000), kLineLost);
  // Write may merely buffer the byte, so the loss can surface in either call; one failure of the
  // two is enough.
  EXPECT_FALSE(port.Write("x", 1) && port.Flush());
}

// ESC on the local keyboard cancels a running send; the peer sees the
// cancel sequence and gives up too.
TEST(TransferAbort, AbortKeyCancelsAndThePeerStops) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "in");
  // 4 << 20 is 4194304 bytes, which leaves plenty to send when the key is pressed.
  dir.WriteFile("big.bin", qvtest::TestBytes(4 << 20, 3));
  qvtest::PeerProcess peer(qvtest::LineKind::kSocketPair, {"rz", "-q"}, dir / "in");
  GreenleafPort port(peer.fd(), -1);
  qvtest::UseTestTiming(port);
  // Polled often and pressed once data flows, so that the key lands in the
  // middle of the file however fast the line is.
  port.timing.poll_ms = 1;
  port.open_hook = DirectoryHook(dir / "in");
  // Gives -1, no key, until the send has counted its first bytes, then 27 at each poll while the
  // count stays above zero.
  port.keyboard = [&port] { return port.transfer.bytes_done > 0 ? 27 : -1; };
  int result = ZmodemSend(port, dir / "big.bin", nullptr, nullptr, nullptr, {1007, 27, 1006, 0});
  EXPECT_EQ(result, kTransferAborted);
  port.Close();
  // A non-zero exit status shows that the peer did not take the shortened file for a finished
  // transfer.
  EXPECT_NE(peer.Finish(), 0);
}

}  // namespace
