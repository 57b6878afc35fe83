// The relay between a caller's telnet line and a program's plain line, over
// two socketpairs: the test writes and reads the caller's wire bytes on one
// and the program's bytes on the other.
#include "platform/telnet/telnet_relay.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace telnet {
namespace {

using Bytes = std::string;

bool SendAll(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until `size` bytes have come, the other end has closed or nothing
// came for `quiet_ms`.
Bytes ReadUpTo(int fd, std::size_t size, int quiet_ms = 10000) {
  Bytes out;
  char buffer[65536];
  while (out.size() < size) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, quiet_ms) <= 0) break;
    const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, size - out.size()), 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// What has arrived already, without waiting for more.
Bytes Waiting(int fd) { return ReadUpTo(fd, static_cast<std::size_t>(-1), 0); }

Bytes Escaped(const Bytes& data) {
  Bytes out;
  for (char c : data) {
    out += c;
    if (c == '\xFF') out += '\xFF';
  }
  return out;
}

// Every byte value, with long runs of 0xFF and the bytes of commands.
Bytes IacHeavy(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out;
  while (out.size() < size) {
    out += static_cast<char>(random() % 256);
    if (random() % 7 == 0) out += Bytes(random() % 30, '\xFF');
    if (random() % 11 == 0) out += "\xFF\xFB\x01\xFF\xFD\x00";
  }
  out.resize(size);
  return out;
}

class TelnetRelayTest : public ::testing::Test {
 protected:
  TelnetRelayTest() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line_), 0);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, program_), 0);
  }
  ~TelnetRelayTest() override {
    if (relay_.valid()) {
      CloseCaller();
      relay_.wait();
    }
    for (int fd : {line_[0], line_[1], program_[0], program_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }

  void Start(std::vector<std::uint8_t> pending = {}) {
    relay_ = std::async(std::launch::async, [this, pending = std::move(pending)]() mutable {
      return RunTelnetRelay(line_[0], program_[0], std::move(pending));
    });
  }
  RelayEnd Finish() { return relay_.get(); }

  int caller() const { return line_[1]; }
  int program() const { return program_[1]; }
  void CloseCaller() { CloseOne(line_[1]); }
  // The program has ended: its end of the relay is gone.
  void CloseProgram() { CloseOne(program_[1]); }

 private:
  static void CloseOne(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  int line_[2] = {-1, -1};     // [0] the door's line, [1] the caller's client
  int program_[2] = {-1, -1};  // [0] the relay's end, [1] the program's line
  std::future<RelayEnd> relay_;
};

struct InboundCase {
  const char* name;
  Bytes wire;     // what the caller's client sends
  Bytes data;     // what the program reads
  Bytes replies;  // what the relay answers to the client
};

void PrintTo(const InboundCase& c, std::ostream* out) { *out << c.name; }

const InboundCase kInbound[] = {
    {"DoubledIacIsOneByte", Bytes("a\xFF\xFF" "b\xFF\xFF\xFF\xFF", 8), Bytes("a\xFF" "b\xFF\xFF", 5), ""},
    {"CommandsAreTakenOut", Bytes("x\xFF\xF1y\xFF\xF9z", 7), "xyz", ""},
    {"SubnegotiationIsTakenOut", Bytes("1\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0" "2", 11), "12", ""},
    {"LineEndsOfBinaryDataAreKept", Bytes("\r\n\r\0\r", 5), Bytes("\r\n\r\0\r", 5), ""},
    {"NegotiationIsAnswered", Bytes("p\xFF\xFD\x18q\xFF\xFB\x1F", 8), "pq", "\xFF\xFC\x18\xFF\xFE\x1F"},
    {"AgreedOptionsAreNotAnsweredAgain", Bytes("\xFF\xFD\x00\xFF\xFB\x00" "ok", 8), "ok", ""},
};

class TelnetRelayInboundTest : public TelnetRelayTest, public ::testing::WithParamInterface<InboundCase> {};

TEST_P(TelnetRelayInboundTest, TheProgramReadsOnlyTheCallersData) {
  const InboundCase& c = GetParam();
  Start();
  ASSERT_TRUE(SendAll(caller(), c.wire));
  EXPECT_EQ(ReadUpTo(program(), c.data.size()), c.data);
  // An end marker shows that nothing else reaches either side.
  ASSERT_TRUE(SendAll(caller(), "#"));
  EXPECT_EQ(ReadUpTo(program(), 1), "#");
  if (!c.replies.empty()) {
    EXPECT_EQ(ReadUpTo(caller(), c.replies.size()), c.replies);
  }
  CloseProgram();
  EXPECT_EQ(Finish(), RelayEnd::kProgramEnded);
  EXPECT_EQ(Waiting(caller()), "") << "no answer beyond the expected ones";
}

INSTANTIATE_TEST_SUITE_P(Table, TelnetRelayInboundTest, ::testing::ValuesIn(kInbound),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TelnetRelayTest, ACommandSplitAcrossReadsIsStillTakenOut) {
  Start();
  ASSERT_TRUE(SendAll(caller(), Bytes("A\xFF", 2)));
  // The relay has read the first piece once the program has its data.
  ASSERT_EQ(ReadUpTo(program(), 1), "A");
  ASSERT_TRUE(SendAll(caller(), Bytes("\xFA\x18", 2)));
  ASSERT_TRUE(SendAll(caller(), Bytes("\x00xterm\xFF", 7)));
  ASSERT_TRUE(SendAll(caller(), Bytes("\xF0" "B\xFF", 3)));
  ASSERT_TRUE(SendAll(caller(), Bytes("\xFF" "C", 2)));
  EXPECT_EQ(ReadUpTo(program(), 3), "B\xFF" "C");
  CloseProgram();
  EXPECT_EQ(Finish(), RelayEnd::kProgramEnded);
}

TEST_F(TelnetRelayTest, DataDecodedBeforeTheRelayGoesFirst) {
  Start({'o', 'l', 'd', 0xFF});
  ASSERT_TRUE(SendAll(caller(), Bytes("new\xFF\xFF", 5)));
  EXPECT_EQ(ReadUpTo(program(), 8), Bytes("old\xFFnew\xFF", 8));
  CloseProgram();
  EXPECT_EQ(Finish(), RelayEnd::kProgramEnded);
}

// The program writes far more than the relay and the sockets hold, then
// ends before the caller has read any of it: all of it still arrives.
TEST_F(TelnetRelayTest, OutputOfAProgramThatHasEndedAllReachesTheCaller) {
  const Bytes output = IacHeavy(3 << 20, 5);
  Start();
  std::thread writer([&] {
    EXPECT_TRUE(SendAll(program(), output));
    CloseProgram();
  });
  const Bytes expected = Escaped(output);
  const Bytes received = ReadUpTo(caller(), expected.size());
  writer.join();
  EXPECT_EQ(Finish(), RelayEnd::kProgramEnded);
  EXPECT_TRUE(received == expected) << "byte for byte, every 0xFF doubled: " << received.size() << " of "
                                    << expected.size();
  EXPECT_EQ(Waiting(caller()), "");
}

TEST_F(TelnetRelayTest, BothWaysAtOnceWithoutLoss) {
  const Bytes upstream = IacHeavy(2 << 20, 7);
  const Bytes downstream = IacHeavy(2 << 20, 9);
  Start();
  std::thread caller_writes([&] { EXPECT_TRUE(SendAll(caller(), Escaped(upstream))); });
  std::thread program_writes([&] { EXPECT_TRUE(SendAll(program(), downstream)); });
  std::future<Bytes> caller_reads =
      std::async(std::launch::async, [&] { return ReadUpTo(caller(), Escaped(downstream).size()); });
  const Bytes read_by_program = ReadUpTo(program(), upstream.size());
  caller_writes.join();
  program_writes.join();
  EXPECT_TRUE(read_by_program == upstream);
  EXPECT_TRUE(caller_reads.get() == Escaped(downstream));
  CloseProgram();
  EXPECT_EQ(Finish(), RelayEnd::kProgramEnded);
}

// The caller drops the line: the program's line ends both ways, so that a
// program waiting to read or write is not left hanging.
TEST_F(TelnetRelayTest, ACallerWhoDropsEndsTheProgramsLine) {
  Start();
  ASSERT_TRUE(SendAll(caller(), "partial"));
  ASSERT_EQ(ReadUpTo(program(), 7), "partial");
  CloseCaller();
  EXPECT_EQ(Finish(), RelayEnd::kLineEnded);
  EXPECT_EQ(ReadUpTo(program(), 1), "") << "the program reads the end of its line";
  const char byte = 'x';
  EXPECT_EQ(::send(program(), &byte, 1, MSG_NOSIGNAL), -1);
}

}  // namespace
}  // namespace telnet
