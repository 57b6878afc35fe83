// The COM handle over a socketpair and a pty, with the peer as the caller.
#include "platform/os2/com_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/os2/clock.h"
#include "platform/os2/thread.h"
#include "tests/support/common/loopback_tcp.h"
#include "tests/support/common/slow_reader_clock.h"

namespace os2 {
namespace {

// Bounds every wait for data that the kernel moves on its own (a pty hands
// bytes over asynchronously); a correct run never gets near it.
constexpr int kSafetyMs = 5000;

// The BBS holds a pty's slave side in raw mode; the caller's bridge holds
// the master.
void OpenRawPty(int* master, int* slave) {
  EXPECT_EQ(::openpty(master, slave, nullptr, nullptr, nullptr), 0);
  termios t;
  ::tcgetattr(*slave, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(*slave, TCSANOW, &t);
}

// The door's end of a line and the caller's end.
struct Line {
  int door = -1;
  int peer = -1;
  ComKind kind = ComKind::kOther;

  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  explicit Line(ComKind k) : kind(k) {
    if (k == ComKind::kSocket) {
      int fds[2];
      EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
      door = fds[0];
      peer = fds[1];
    } else {
      OpenRawPty(&peer, &door);
    }
  }
  ~Line() {
    if (door >= 0) DosClose(door);
    ClosePeer();
  }
  void ClosePeer() {
    if (peer >= 0) ::close(peer);
    peer = -1;
  }
  void PeerSends(const std::string& bytes) const {
    ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads what the peer has been sent, waiting at most kSafetyMs for `size`.
  std::string PeerReceives(std::size_t size) const {
    std::string got;
    while (got.size() < size) {
      pollfd p{peer, POLLIN, 0};
      if (::poll(&p, 1, kSafetyMs) <= 0) break;
      char buf[4096];
      ssize_t n = ::read(peer, buf, std::min(sizeof buf, size - got.size()));
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Waits until `count` bytes are waiting on the door's side.
  // Part of the bytes may be there before the rest, so input that is ready
  // does not end the wait.
  std::uint32_t AwaitReceiveCount(std::uint32_t count) const {
    std::uint32_t have = 0;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSafetyMs);
    for (;;) {
      EXPECT_EQ(ComGetReceiveCount(door, &have), kNoError);
      if (have >= count || std::chrono::steady_clock::now() > give_up) return have;
      if (have == 0) {
        ComWaitInput(door, kSafetyMs);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  bool Carrier() const {
    std::uint8_t signals = 0xFF;
    EXPECT_EQ(ComGetModemInput(door, &signals), kNoError);
    return (signals & kModemDcd) != 0;
  }
};

std::string KindName(const ::testing::TestParamInfo<ComKind>& info) {
  return info.param == ComKind::kSocket ? "Socket" : "Pty";
}

class ComLineTest : public ::testing::TestWithParam<ComKind> {};

TEST_P(ComLineTest, KindIsRecognised) {
  Line line(GetParam());
  ComKind kind = ComKind::kSerial;
  ASSERT_EQ(ComQueryKind(line.door, &kind), kNoError);
  EXPECT_EQ(kind, GetParam());
}

// A telnet line: every read, count, wait and purge sees the caller's data
// only, the client's negotiation is answered, and writes double 0xFF.
TEST_P(ComLineTest, TelnetFramingSitsUnderEveryOperation) {
  Line line(GetParam());
  ASSERT_EQ(ComSetTelnet(line.door, true), kNoError);
  EXPECT_TRUE(ComIsTelnet(line.door));
  EXPECT_EQ(line.PeerReceives(12), std::string("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00", 12));

  // Only negotiation: nothing to read, and no end of the line either.
  line.PeerSends(std::string("\xFF\xFB\x18\xFF\xFD\x03", 6));
  EXPECT_EQ(ComWaitInput(line.door, 200), kErrorTimeout);
  EXPECT_EQ(line.PeerReceives(3), "\xFF\xFE\x18") << "terminal type refused; go-ahead suppression was offered";

  line.PeerSends(std::string("a\xFF\xFF" "b\r\0", 6));
  ASSERT_EQ(line.AwaitReceiveCount(4), 4u);
  char buf[16];
  std::uint32_t got = 0;
  ASSERT_EQ(DosRead(line.door, buf, sizeof buf, &got), kNoError);
  EXPECT_EQ(std::string(buf, got), "a\xFF" "b\r");

  std::uint32_t written = 0;
  ASSERT_EQ(DosWrite(line.door, "x\xFFy", 3, &written), kNoError);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(line.PeerReceives(4), "x\xFF\xFFy");

  // A purge drops the data and still answers what came with it.
  line.PeerSends(std::string("junk\xFF\xFD\x05", 7));
  ASSERT_EQ(line.AwaitReceiveCount(4), 4u);
  ASSERT_EQ(DevFlushInput(line.door), kNoError);
  std::uint32_t left = 9;
  ASSERT_EQ(ComGetReceiveCount(line.door, &left), kNoError);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(line.PeerReceives(3), "\xFF\xFC\x05");
}

// A relay that takes a telnet line over gets the data the framing decoded
// and no reader took, once; a plain line has none to give.
TEST_P(ComLineTest, DecodedInputIsHandedOverOnce) {
  Line line(GetParam());
  std::vector<std::uint8_t> taken;
  ASSERT_EQ(ComTakeDecodedInput(line.door, &taken), kNoError);
  EXPECT_TRUE(taken.empty());
  ASSERT_EQ(ComSetTelnet(line.door, false), kNoError);
  line.PeerSends(std::string("abc\xFF\xFF", 5));
  ASSERT_EQ(line.AwaitReceiveCount(4), 4u);
  char first = 0;
  std::uint32_t got = 0;
  ASSERT_EQ(DosRead(line.door, &first, 1, &got), kNoError);
  EXPECT_EQ(first, 'a');
  ASSERT_EQ(ComTakeDecodedInput(line.door, &taken), kNoError);
  EXPECT_EQ(std::string(taken.begin(), taken.end()), "bc\xFF");
  std::uint32_t left = 9;
  ASSERT_EQ(ComGetReceiveCount(line.door, &left), kNoError);
  EXPECT_EQ(left, 0u);
}

TEST_P(ComLineTest, CarrierDropsWhenThePeerGoesWithoutTakingData) {
  Line line(GetParam());
  EXPECT_TRUE(line.Carrier());
  line.PeerSends("hi");
  ASSERT_EQ(line.AwaitReceiveCount(2), 2u);
  EXPECT_TRUE(line.Carrier());
  EXPECT_EQ(line.AwaitReceiveCount(2), 2u) << "the carrier test consumed input";
  line.ClosePeer();
  EXPECT_FALSE(line.Carrier());
  EXPECT_FALSE(line.Carrier()) << "a lost carrier stays lost";
  if (GetParam() == ComKind::kSocket) {
    // What came before the end is still there, then the end itself.
    char buf[8];
    std::uint32_t got = 0;
    ASSERT_EQ(DosRead(line.door, buf, sizeof buf, &got), kNoError);
    EXPECT_EQ(std::string(buf, got), "hi");
    ASSERT_EQ(DosRead(line.door, buf, sizeof buf, &got), kNoError);
    EXPECT_EQ(got, 0u);
  }
}

TEST_P(ComLineTest, ReceiveCountAndInputPurge) {
  Line line(GetParam());
  line.PeerSends("12345");
  EXPECT_EQ(line.AwaitReceiveCount(5), 5u);
  ASSERT_EQ(DevFlushInput(line.door), kNoError);
  std::uint32_t count = 99;
  ASSERT_EQ(ComGetReceiveCount(line.door, &count), kNoError);
  EXPECT_EQ(count, 0u);
  // What arrives after the purge is kept, and only that.
  line.PeerSends("ab");
  ASSERT_EQ(line.AwaitReceiveCount(2), 2u);
  char buf[16];
  std::uint32_t got = 0;
  ASSERT_EQ(DosRead(line.door, buf, sizeof buf, &got), kNoError);
  EXPECT_EQ(std::string(buf, got), "ab");
}

TEST_P(ComLineTest, WritesReachThePeerWholeAndInOrder) {
  Line line(GetParam());
  std::string text;
  for (int i = 0; i < 20000; ++i) text += static_cast<char>('a' + i % 26);
  std::string received;
  std::thread reader([&] { received = line.PeerReceives(text.size()); });
  std::uint32_t actual = 0;
  EXPECT_EQ(DosWrite(line.door, text.data(), static_cast<std::uint32_t>(text.size()), &actual), kNoError);
  EXPECT_EQ(actual, text.size());
  reader.join();
  EXPECT_EQ(received, text);
}

TEST_P(ComLineTest, WakingABlockedReaderAndClosingUnderIt) {
  Line line(GetParam());
  EXPECT_EQ(ComWaitInput(line.door, 0), kErrorTimeout) << "a silent line has no input";
  std::atomic<ApiRet> first{12345}, second{12345};
  Tid tid = 0;
  ASSERT_EQ(DosCreateThread(
                &tid,
                [&] {
                  char byte;
                  std::uint32_t got;
                  first = DosRead(line.door, &byte, 1, &got);
                  second = DosRead(line.door, &byte, 1, &got);
                },
                4096),
            kNoError);
  ASSERT_EQ(ComWakeReader(line.door), kNoError);
  // The second read blocks on a silent line until the handle is closed.
  while (first == 12345u) std::this_thread::yield();
  EXPECT_EQ(first, kErrorInterrupt);
  ASSERT_EQ(DosClose(line.door), kNoError);
  ASSERT_EQ(DosWaitThread(tid), kNoError);
  EXPECT_EQ(second, kErrorInvalidHandle);
  line.door = -1;
}

INSTANTIATE_TEST_SUITE_P(Lines, ComLineTest, ::testing::Values(ComKind::kSocket, ComKind::kPty),
                         KindName);

TEST(ComSocketTest, DroppingDtrEndsTheCallWhileTheBbsHoldsACopy) {
  Line line(ComKind::kSocket);
  int bbs_copy = ::dup(line.door);
  std::uint16_t com_error = 0xFFFF;
  ASSERT_EQ(ComSetModemControl(line.door, 0x00, 0xFE, &com_error), kNoError);
  EXPECT_EQ(com_error, 0u);
  EXPECT_EQ(line.PeerReceives(1), "") << "the peer must see the end of the line";
  EXPECT_FALSE(line.Carrier());
  ::close(bbs_copy);
}

TEST(ComSocketTest, TransmitCountShowsWhatThePeerHasNotTaken) {
  Line line(ComKind::kSocket);
  std::uint32_t actual = 0;
  ASSERT_EQ(DosWrite(line.door, "queued", 6, &actual), kNoError);
  std::uint32_t count = 0;
  std::uint8_t status = 0;
  ASSERT_EQ(ComGetTransmitCount(line.door, &count), kNoError);
  EXPECT_GT(count, 0u);
  ASSERT_EQ(ComGetTransmitStatus(line.door, &status), kNoError);
  EXPECT_EQ(status & kTransmitQueued, kTransmitQueued);
  ASSERT_EQ(line.PeerReceives(6), "queued");
  ASSERT_EQ(ComGetTransmitStatus(line.door, &status), kNoError);
  EXPECT_EQ(status & kTransmitQueued, 0);
  // Output already handed to a socket cannot be taken back.
  EXPECT_EQ(DevFlushOutput(line.door), kNoError);
}

TEST(ComSocketTest, WritesOfTwoThreadsNeverInterleave) {
  Line line(ComKind::kSocket);
  // A small, non-blocking send buffer forces partial writes and EAGAIN.
  int small = 4096;
  ::setsockopt(line.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ::fcntl(line.door, F_SETFL, ::fcntl(line.door, F_GETFL) | O_NONBLOCK);
  constexpr std::size_t kBlock = 50000;
  constexpr int kBlocksEach = 4;
  std::string received;
  std::thread reader([&] { received = line.PeerReceives(2 * kBlock * kBlocksEach); });
  auto writer = [&](char fill) {
    std::string block(kBlock, fill);
    for (int i = 0; i < kBlocksEach; ++i) {
      std::uint32_t actual = 0;
      EXPECT_EQ(DosWrite(line.door, block.data(), kBlock, &actual), kNoError);
      EXPECT_EQ(actual, kBlock);
    }
  };
  std::thread a(writer, 'A'), b(writer, 'B');
  a.join();
  b.join();
  reader.join();
  ASSERT_EQ(received.size(), 2 * kBlock * kBlocksEach);
  for (std::size_t at = 0; at < received.size(); at += kBlock) {
    EXPECT_EQ(received.substr(at, kBlock), std::string(kBlock, received[at]))
        << "the block at " << at << " was split by the other thread's bytes";
  }
}

TEST(ComSocketTest, WriteToAVanishedPeerFailsWithoutKillingTheProcess) {
  Line line(ComKind::kSocket);
  line.ClosePeer();
  std::uint32_t actual = 7;
  EXPECT_EQ(DosWrite(line.door, "x", 1, &actual), kErrorBrokenPipe);
  EXPECT_EQ(actual, 0u);
}

TEST(ComPtyTest, DroppingDtrLosesTheCarrierUntilRaised) {
  Line line(ComKind::kPty);
  ASSERT_EQ(ComSetModemControl(line.door, 0x00, 0xFE, nullptr), kNoError);
  EXPECT_FALSE(line.Carrier());
  ASSERT_EQ(ComSetModemControl(line.door, 0x01, 0xFF, nullptr), kNoError);
  EXPECT_TRUE(line.Carrier());
  EXPECT_EQ(ComSetModemControl(line.door, 0x01, 0xFE, nullptr), kErrorInvalidParameter)
      << "raising and dropping DTR at once";
}

TEST(ComHandleTest, HangupSignalCountsAsLostCarrier) {
  Line line(ComKind::kSocket);
  InstallComSignals();
  EXPECT_TRUE(line.Carrier());
  ::raise(SIGHUP);
  EXPECT_TRUE(HangupSignalled());
  EXPECT_FALSE(line.Carrier());
  ClearHangupSignal();
  EXPECT_TRUE(line.Carrier());
  // SIGPIPE is ignored too: a write into a pipe nobody reads fails instead.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  std::uint32_t actual = 0;
  EXPECT_EQ(DosWrite(fds[1], "x", 1, &actual), kErrorBrokenPipe);
  EXPECT_EQ(DosClose(fds[1]), kNoError);
}

TEST(ComHandleTest, ClosedAndReusedDescriptors) {
  std::uint32_t count = 0;
  EXPECT_EQ(ComGetReceiveCount(-1, &count), kErrorInvalidHandle);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ComKind kind = ComKind::kSerial;
  ASSERT_EQ(ComQueryKind(fds[0], &kind), kNoError);
  EXPECT_EQ(kind, ComKind::kOther);
  ASSERT_EQ(ComQueryKind(fds[1], &kind), kNoError);
  ASSERT_EQ(DosClose(fds[0]), kNoError);
  EXPECT_EQ(DosRead(fds[0], &count, 1, &count), kErrorInvalidHandle);
  EXPECT_EQ(DosClose(fds[0]), kErrorInvalidHandle);
  // A descriptor closed behind the layer's back and reused for a socket is
  // seen for what it is now.
  int stale = fds[1];
  ::close(stale);
  int again[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, again), 0);
  for (int fd : again) {
    ASSERT_EQ(ComQueryKind(fd, &kind), kNoError);
    EXPECT_EQ(kind, ComKind::kSocket) << (fd == stale ? "reused descriptor" : "new descriptor");
    DosClose(fd);
  }
}

// The door's end of a line whose caller end reads only when the test says:
// a TCP connection to 127.0.0.1 with a small window, or a raw pty. The
// door's output is filled up to what the line holds.
struct FullLine {
  int door = -1;
  int caller = -1;

  explicit FullLine(bool tcp) {
    if (tcp) {
      const qvtest::LoopbackTcp pair = qvtest::ConnectLoopbackTcp(4096);
      door = pair.accepted;
      caller = pair.connecting;
      // A small send buffer of its own keeps what a reader must take short.
      int small = 16384;
      ::setsockopt(door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      const std::string block(4096, 'x');
      while (::send(door, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
      }
    } else {
      OpenRawPty(&caller, &door);
    }
  }
  ~FullLine() {
    if (door >= 0) DosClose(door);
    if (caller >= 0) ::close(caller);
  }
  FullLine(const FullLine&) = delete;
  FullLine& operator=(const FullLine&) = delete;
};

// Virtual milliseconds that `step` took on `clock`.
template <typename Step>
std::uint64_t Took(Clock& clock, Step step) {
  const std::uint64_t start = clock.TickMs();
  step();
  return clock.TickMs() - start;
}

// A caller who never reads: the write gives up once the line has taken
// nothing for ten seconds of the clock, the carrier counts as lost from then
// on, and every later write fails at once instead of waiting again. The
// descriptor's own flags stay as the BBS set them.
TEST(ComStallTest, AWriteTheLineTakesNothingOfLosesTheCarrier) {
  for (const bool tcp : {true, false}) {
    SCOPED_TRACE(tcp ? "tcp" : "pty");
    FullLine line(tcp);
    ASSERT_GE(line.door, 0);
    const int flags = ::fcntl(line.door, F_GETFL);
    // Every look at the clock costs a second; nobody reads.
    qvtest::SlowReaderClock clock(-1, line.door, 1000);
    ScopedClock scoped(clock);
    const std::string big(1 << 20, 'y');
    std::uint32_t actual = 0;
    ApiRet rc = kNoError;
    std::future<void> write = std::async(std::launch::async, [&] {
      rc = DosWrite(line.door, big.data(), static_cast<std::uint32_t>(big.size()), &actual);
    });
    // Only a write that waits for ever gets near this.
    if (write.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ::close(line.caller);
      line.caller = -1;
      write.wait();
      FAIL() << "the write waited on a caller who never reads";
    }
    EXPECT_EQ(rc, kErrorWriteFault);
    EXPECT_LT(actual, big.size());
    EXPECT_GE(clock.TickMs(), 10000u);
    std::uint8_t signals = 0xFF;
    ASSERT_EQ(ComGetModemInput(line.door, &signals), kNoError);
    EXPECT_EQ(signals & kModemDcd, 0);
    EXPECT_LT(Took(clock, [&] { EXPECT_EQ(DosWrite(line.door, "z", 1, &actual), kErrorWriteFault); }), 10000u);
    EXPECT_EQ(::fcntl(line.door, F_GETFL), flags);
  }
}

// A caller who reads, however slowly, keeps the line: a write that waits
// far longer than a stall in all still gets out whole, since each read
// lets some of it go.
TEST(ComStallTest, ASlowReaderIsNeverCutOff) {
  FullLine line(true);
  ASSERT_GE(line.door, 0);
  qvtest::SlowReaderClock clock(line.caller, line.door, 1000);
  ScopedClock scoped(clock);
  const std::string more(32768, 'y');
  std::uint32_t actual = 0;
  const std::uint64_t took = Took(clock, [&] {
    EXPECT_EQ(DosWrite(line.door, more.data(), static_cast<std::uint32_t>(more.size()), &actual), kNoError);
  });
  EXPECT_EQ(actual, more.size());
  EXPECT_GT(clock.reads(), 3);
  EXPECT_GT(took, 10000u) << "longer than a stall, since the caller kept reading";
  std::uint8_t signals = 0;
  ASSERT_EQ(ComGetModemInput(line.door, &signals), kNoError);
  EXPECT_EQ(signals & kModemDcd, kModemDcd);
}

}  // namespace
}  // namespace os2
