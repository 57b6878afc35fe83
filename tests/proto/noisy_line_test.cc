// The module on a bad line: a seeded relay slows it, corrupts bytes or
// drops the link; and the sysop's Esc cancels a transfer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/serial/line_crc.h"
#include "platform/term/key_codes.h"
#include "tests/proto/proto_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/line/caller_line.h"

namespace {

using qvtest::CallerLine;
using qvtest::LineKind;

struct NoisyCase {
  const char* label;
  const char* verb;
  std::vector<std::string> peer;
  qvtest::RelayOptions relay;
  std::size_t size;
  int exit_code;
  const char* last_message;
  // Bytes on the line (both ways) a recovering send may take; 0: no bound.
  std::uint64_t wire_limit = 0;
};

std::ostream& operator<<(std::ostream& os, const NoisyCase& c) { return os << c.label; }

struct Outcome {
  qvtest::ModuleRun run;
  int peer_status = -1;
  std::string sent, received, peer_log;
  std::uint64_t corrupted = 0;
  std::uint64_t wire = 0;  // bytes that crossed the line, both ways
  std::string to_peer, to_engine;  // with the relay's `record`
};

Outcome RunOverRelay(const std::string& verb, const std::vector<std::string>& peer_argv,
                     const qvtest::RelayOptions& options, std::size_t size,
                     const std::function<void(qvtest::WatchingTerminal&)>& prepare = {}) {
  Outcome o;
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_directories(dir / "in");
  const bool we_send = verb[0] == 's';
  const bool xmodem = verb[1] == 'x';
  o.sent = qvtest::TestBytes(size, 21);
  dir.WriteFile("out/data.bin", o.sent);
  std::vector<std::string> argv = peer_argv;
  argv.push_back(we_send && !xmodem ? std::string() : "data.bin");
  if (argv.back().empty()) argv.pop_back();
  CallerLine line(LineKind::kSocketPair, argv, we_send ? dir / "in" : dir / "out", dir / "peer.log");
  {
    qvtest::NoisyRelay relay(line.module_fd(), options);
    qvtest::DoorControl control;
    control.handle = relay.engine_fd();
    control.verb = verb;
    control.paths = {we_send ? dir / "out/data.bin" : xmodem ? dir / "in/data.bin" : dir / "in"};
    qvtest::WriteDoorControlFile(dir.path(), 0, control);
    qvtest::ScopedChdir cd(dir.path());
    o.run = qvtest::RunControlFile(0, prepare);
    o.corrupted = relay.corrupted();
    o.wire = relay.on_the_wire();
    // The relay goes with the scope: a peer still finishing must not lose
    // the line under it, and what it still sends is read off, so that the
    // relay never blocks on a full line.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    char sink[4096];
    while (!line.AwaitPeer(10) && std::chrono::steady_clock::now() < deadline)
      while (recv(relay.engine_fd(), sink, sizeof sink, MSG_DONTWAIT) > 0) {
      }
    o.to_peer = relay.Recorded(true);
    o.to_engine = relay.Recorded(false);
  }
  o.peer_status = line.EndCall(0);
  o.received = dir.ReadFile("in/data.bin");
  o.peer_log = dir.ReadFile("peer.log");
  return o;
}

class NoisyLine : public ::testing::TestWithParam<NoisyCase> {};

TEST_P(NoisyLine, RecoversOrEndsCleanly) {
  const NoisyCase& c = GetParam();
  Outcome o = RunOverRelay(c.verb, c.peer, c.relay, c.size);
  EXPECT_EQ(o.run.exit_code, c.exit_code) << o.peer_log << o.run.Seen();
  EXPECT_NE(o.run.Seen().find(c.last_message), std::string::npos) << o.run.Seen();
  EXPECT_GE(o.peer_status, 0) << "the peer did not end";
  if (c.relay.corrupt_one_in) {
    EXPECT_GT(o.corrupted, 0u);
    std::printf("[ wire     ] %s: %llu bytes on the line for %zu bytes of file, %llu corrupted\n", c.label,
                static_cast<unsigned long long>(o.wire), c.size, static_cast<unsigned long long>(o.corrupted));
    RecordProperty("wire_bytes", std::to_string(o.wire));
  }
  if (c.wire_limit) {
    EXPECT_LE(o.wire, c.wire_limit) << o.run.Seen();
  }
  if (c.exit_code != 0) return;
  EXPECT_EQ(o.peer_status, 0) << o.peer_log << o.run.Seen();
  ASSERT_GE(o.received.size(), o.sent.size());
  EXPECT_TRUE(o.received.compare(0, o.sent.size(), o.sent) == 0);
  if (c.verb[1] != 'x') {
    EXPECT_EQ(o.received.size(), o.sent.size());
  }
}

qvtest::RelayOptions Corrupt(std::uint32_t seed, std::uint64_t rate = 0, std::uint32_t one_in = 10000) {
  qvtest::RelayOptions r;
  r.seed = seed;
  r.corrupt_one_in = one_in;
  r.bytes_per_second = rate;
  return r;
}

qvtest::RelayOptions DropAfter(std::uint64_t bytes) {
  qvtest::RelayOptions r;
  r.drop_after_bytes = bytes;
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Relay, NoisyLine,
    ::testing::Values(
        NoisyCase{"ZmodemReceiveCorrupted", "rz", {"sz", "-q"}, Corrupt(5, 2000000), 200000, 0, "Transfer Complete"},
        NoisyCase{"ZmodemSendCorrupted", "sz", {"rz", "-q"}, Corrupt(6), 200000, 0, "Transfer Complete"},
        NoisyCase{"XmodemSendCorrupted", "sx1k", {"rx", "-q", "-c"}, Corrupt(8), 60000, 0, "Transfer Complete"},
        NoisyCase{"YmodemGAbortsOnCorruption", "ryg", {"sb", "-q"}, Corrupt(9), 300000, 1, "Unsuccessful Transfer"},
        NoisyCase{"DroppedLinkZmodemReceive", "rz", {"sz", "-q"}, DropAfter(60000), 200000, 1, "LOST CARRIER"},
        NoisyCase{"DroppedLinkYmodemSend", "sy", {"rb", "-q"}, DropAfter(30000), 100000, 1, "LOST CARRIER"},
        NoisyCase{"DroppedLinkZmodemSend", "sz", {"rz", "-q"}, DropAfter(80000), 300000, 1, "LOST CARRIER"},
        // A line of a known rate, one byte in 10,000 or in 1,000 damaged:
        // either end resends little more than what each error cost (an
        // error costs the receiver what the sender streamed before the
        // ZRPOS reached it, so a noisy line holds the sender to probes).
        NoisyCase{"ZmodemSendOneIn10000", "sz", {"rz", "-q"}, Corrupt(11, 2000000, 10000), 400000, 0,
                  "Transfer Complete", 1000000},
        NoisyCase{"ZmodemSendOneIn1000", "sz", {"rz", "-q"}, Corrupt(12, 2000000, 1000), 400000, 0,
                  "Transfer Complete", 1600000},
        NoisyCase{"ZmodemReceiveOneIn10000", "rz", {"sz", "-q"}, Corrupt(13, 2000000, 10000), 400000, 0,
                  "Transfer Complete", 1000000},
        NoisyCase{"ZmodemReceiveOneIn1000", "rz", {"sz", "-q"}, Corrupt(14, 2000000, 1000), 400000, 0,
                  "Transfer Complete", 1600000}),
    [](const ::testing::TestParamInfo<NoisyCase>& info) { return std::string(info.param.label); });

// A stray end byte met while hunting for the next block after a damaged
// one must not end the file early (seed 7 puts one there).
TEST(NoisyXmodemReceive, RecoversFromCorruption) {
  Outcome o = RunOverRelay("rx", {"sx", "-q"}, Corrupt(7, 1000000), 100000);
  EXPECT_EQ(o.run.exit_code, 0) << o.run.Seen();
  EXPECT_EQ(o.peer_status, 0) << o.peer_log;
  ASSERT_GE(o.received.size(), o.sent.size());
  EXPECT_TRUE(o.received.compare(0, o.sent.size(), o.sent) == 0);
}

// The last subpacket arrives damaged and rz's request to resend it is lost
// as well. rz then passes over our end of file, at an offset it does not
// expect, and waits for data: the send must resend what was not
// acknowledged rather than repeat the end of file until it gives up.
TEST(NoisyZmodemSend, LostRequestForTheLastDataIsRecovered) {
  qvtest::RelayOptions clean;
  clean.record = true;
  Outcome first = RunOverRelay("sz", {"rz", "-q"}, clean, 3000);
  ASSERT_EQ(first.run.exit_code, 0) << first.run.Seen();
  // The last subpacket ends in ZDLE ZCRCE; rz's header before its ZFIN
  // answers our end of file, and in the damaged run asks for the data.
  const std::size_t frame_end = first.to_peer.rfind("\x18h");
  const std::size_t zfin = first.to_engine.rfind("**\x18" "B");
  ASSERT_NE(frame_end, std::string::npos);
  ASSERT_NE(zfin, std::string::npos);
  const std::size_t answer = first.to_engine.rfind("**\x18" "B", zfin - 1);
  ASSERT_NE(answer, std::string::npos);
  qvtest::RelayOptions damaged;
  damaged.damage_to_peer = {frame_end - 1};
  damaged.damage_to_engine = {answer + 6};  // a hex digit: the CRC fails
  Outcome o = RunOverRelay("sz", {"rz", "-q"}, damaged, 3000);
  EXPECT_EQ(o.corrupted, 2u);
  EXPECT_EQ(o.run.exit_code, 0) << o.peer_log << o.run.Seen();
  EXPECT_EQ(o.peer_status, 0) << o.peer_log;
  EXPECT_EQ(o.received, o.sent);
}

TEST(LocalKeyboard, EscCancelsTheTransfer) {
  qvtest::RelayOptions slow;
  slow.bytes_per_second = 100000;
  Outcome o = RunOverRelay("sz", {"rz", "-q"}, slow, 1000000, [](qvtest::WatchingTerminal& screen) {
    screen.SetPollAdvanceMs(55);
    screen.ScriptTicks(2);
    screen.ScriptKey(term::kKeyEsc);
  });
  EXPECT_EQ(o.run.exit_code, 1);
  EXPECT_NE(o.run.Seen().find("Unsuccessful Transfer"), std::string::npos);
  EXPECT_NE(o.peer_status, 0) << "the receiver was not cancelled";
  EXPECT_LT(o.received.size(), o.sent.size());
}

// A Ymodem sender that offers 5000 bytes and ends after the first 1024:
// what a receiver sees when it takes a stray end byte for the real one.
void SendShortYmodemFile(int fd) {
  auto await = [fd](int timeout_ms) {
    struct pollfd p {fd, POLLIN, 0};
    unsigned char c = 0;
    if (poll(&p, 1, timeout_ms) <= 0 || read(fd, &c, 1) != 1) return -1;
    return static_cast<int>(c);
  };
  auto block = [fd](std::uint8_t number, const std::string& data) {
    std::string out;
    out += data.size() == 128 ? '\x01' : '\x02';
    out += static_cast<char>(number);
    out += static_cast<char>(~number);
    out += data;
    std::uint16_t crc = serial::UpdateCrc16(0, data.data(), data.size());
    out += static_cast<char>(crc >> 8);
    out += static_cast<char>(crc & 0xFF);
    return write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
  };
  std::string header("short.bin\0" "5000 0 0", 18);
  header.resize(128, '\0');
  if (await(5000) != 'C' || !block(0, header) || await(5000) != 0x06 || await(5000) != 'C') return;
  if (!block(1, std::string(1024, 'y')) || await(5000) != 0x06) return;
  // A receiver may ask for the end byte twice before it takes it.
  int reply = -1;
  for (int tries = 0; tries < 2 && reply != 0x06; ++tries) {
    if (write(fd, "\x04", 1) != 1) return;
    reply = await(5000);
  }
  if (reply != 0x06 || await(5000) != 'C') return;
  block(0, std::string(128, '\0'));
  await(2000);
}

TEST(YmodemReceive, FileEndingBeforeItsSizeFails) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "in");
  qvtest::SocketLine line;
  std::thread sender(SendShortYmodemFile, line.b);
  qvtest::DoorControl control;
  control.handle = line.a;
  control.verb = "ry";
  control.paths = {"in"};
  qvtest::WriteDoorControlFile(dir.path(), 0, control);
  qvtest::ModuleRun run;
  {
    qvtest::ScopedChdir cd(dir.path());
    run = qvtest::RunControlFile(0);
  }
  sender.join();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.Seen().find("- File ended before its size"), std::string::npos) << run.Seen();
  EXPECT_NE(run.Seen().find("Unsuccessful Transfer"), std::string::npos);
}

}  // namespace
