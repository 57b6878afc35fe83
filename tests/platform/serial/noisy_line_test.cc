// Transfers through a seeded relay that slows the line, corrupts about one
// byte in 10,000 in each direction, or drops the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "tests/platform/serial/transfer_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/line/line_harness.h"

namespace {

using namespace serial;
using qvtest::NoisyRelay;
using qvtest::PeerProcess;
using qvtest::RelayOptions;

// Directions are seen from the engine under test, so kZmodemSend runs against a receiving peer
// such as rz.
enum class Kind { kZmodemSend, kZmodemReceive, kXmodemSend, kXmodemReceive };

struct NoisyCase {
  const char* label;
  Kind kind;
  // Program and options only; the test appends the file name where the peer needs one.
  std::vector<std::string> peer;
  std::size_t size;
  RelayOptions relay;
  // False marks the dropped-link rows, which must end with kTransferLostCarrier instead of a
  // complete file.
  bool must_succeed;
};

// Lets gtest print a failing parameter by its label instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const NoisyCase& c) { return os << c.label; }

class NoisyLine : public ::testing::TestWithParam<NoisyCase> {};

// Each row runs the engine against an external program with the relay between them. Source and
// result share a name but not a directory: the original lies in the temp directory, the received
// copy in its "in" subdirectory.
TEST_P(NoisyLine, RecoversOrFailsCleanly) {
  const NoisyCase& c = GetParam();
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "in");
  std::string content = qvtest::TestBytes(c.size, 11);
  dir.WriteFile("noisy.bin", content);
  bool we_send = c.kind == Kind::kZmodemSend || c.kind == Kind::kXmodemSend;
  std::vector<std::string> argv = c.peer;
  // A sending peer gets the full path of the source. A receiving one gets a bare name, which lands
  // in its directory "in".
  argv.push_back(we_send ? "noisy.bin" : dir / "noisy.bin");
  // rz learns the name from the sender's offer, so the word just added comes off again. rx keeps
  // it, because Xmodem transmits no name.
  if (c.kind == Kind::kZmodemSend) argv.pop_back();
  PeerProcess peer(qvtest::LineKind::kSocketPair, argv, dir / "in", dir / "peer.log");
  // The order of construction matters: the relay needs the peer's descriptor, and the port needs
  // the relay's.
  NoisyRelay relay(peer.fd(), c.relay);
  GreenleafPort port(relay.engine_fd(), -1);
  qvtest::UseTestTiming(port);
  port.open_hook = DirectoryHook(dir / "in");
  qvtest::Transcript log;
  int result = -100;
  switch (c.kind) {
    case Kind::kZmodemSend:
      result = ZmodemSend(port, dir / "noisy.bin", log.Callback(), nullptr, nullptr, {1007, 27, 1006, 0});
      break;
    case Kind::kZmodemReceive:
      result = ZmodemReceive(port, log.Callback(), nullptr, nullptr, {1006, 1013, 1007, 27, 0});
      break;
    case Kind::kXmodemSend:
      result = Xmodem1kSend(port, dir / "noisy.bin", log.Callback(), nullptr, nullptr, {1007, 27, 1006, 0});
      break;
    case Kind::kXmodemReceive:
      // Xmodem offers no file name, so the target path is passed in here, while ZmodemReceive
      // above gets none and depends on open_hook.
      result = XmodemReceive(port, dir / "in/noisy.bin", log.Callback(), nullptr, nullptr, {1007, 27, 1006, 0});
      break;
  }
  // Read before Close, so that it shows the state the transfer left behind and not that of a
  // closed port.
  bool carrier = port.Carrier();
  port.Close();
  // A corrupted "OO" at the very end leaves the peer waiting for it.
  peer.Finish(10000);
  // A dropped link leaves at best part of the file, so the content is not compared.
  if (!c.must_succeed) {
    EXPECT_EQ(result, kTransferLostCarrier) << log.Text();
    EXPECT_FALSE(carrier);
    return;
  }
  // The result counts files on success, here a single one.
  ASSERT_EQ(result, 1) << log.Text() << dir.ReadFile("peer.log");
  std::string got = dir.ReadFile("in/noisy.bin");
  // Xmodem sends no length and pads its last block: in blocks of 128 bytes, 60000 bytes arrive as
  // 60032. Cutting to the original size removes the padding, and std::min keeps a short file
  // short, so the size check still catches it.
  if (c.kind == Kind::kXmodemSend || c.kind == Kind::kXmodemReceive) got.resize(std::min(got.size(), content.size()));
  EXPECT_EQ(got.size(), content.size());
  // Comparing inside EXPECT_TRUE keeps the binary content out of the failure message, which gives
  // the first differing offset instead.
  EXPECT_TRUE(got == content) << "first difference at "
                              << (std::mismatch(got.begin(), got.end(), content.begin(), content.end()).first - got.begin())
                              << "\n" << log.Text();
  // Without a single damaged byte the run would say nothing about recovery.
  EXPECT_GT(relay.corrupted(), 0u);
}

RelayOptions Noise(std::uint32_t seed) {
  RelayOptions r;
  r.seed = seed;
  r.corrupt_one_in = 10000;
  // About 4 MB per second, so 300000 bytes take less than a tenth of a second to pass.
  r.bytes_per_second = 4 << 20;
  return r;
}

// The byte count must stay below the size of the file in the row, or the transfer could finish
// before the link drops.
RelayOptions DropAfter(std::uint64_t bytes) {
  RelayOptions r;
  r.drop_after_bytes = bytes;
  r.corrupt_one_in = 0;
  r.seed = 5;
  return r;
}

// At one byte in 10,000, a file of 300000 bytes meets about 30 errors and one of 30000 about
// three. The labels become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Relay, NoisyLine,
    ::testing::Values(
        NoisyCase{"ZmodemSendRecovers", Kind::kZmodemSend, {"rz", "-q"}, 300000, Noise(1), true},
        NoisyCase{"ZmodemReceiveRecovers", Kind::kZmodemReceive, {"sz", "-q"}, 300000, Noise(2), true},
        NoisyCase{"ZedZapReceiveRecovers", Kind::kZmodemReceive, {"sz", "-q", "-8"}, 300000, Noise(3), true},
        NoisyCase{"XmodemSendRecovers", Kind::kXmodemSend, {"rx", "-q", "-c"}, 30000, Noise(4), true},
        NoisyCase{"XmodemReceiveRecovers", Kind::kXmodemReceive, {"sx", "-q"}, 60000, Noise(5), true},
        NoisyCase{"ZmodemSendDroppedLink", Kind::kZmodemSend, {"rz", "-q"}, 400000, DropAfter(100000), false},
        NoisyCase{"ZmodemReceiveDroppedLink", Kind::kZmodemReceive, {"sz", "-q"}, 400000, DropAfter(100000), false},
        NoisyCase{"XmodemReceiveDroppedLink", Kind::kXmodemReceive, {"sx", "-q"}, 200000, DropAfter(50000), false}),
    [](const ::testing::TestParamInfo<NoisyCase>& info) { return std::string(info.param.label); });

// Ymodem-G has no way to repeat a block: a corrupted one ends the transfer
// on both sides, promptly and with a failure.
TEST(NoisyLine, YmodemGAbortsOnTheFirstError) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "in");
  dir.WriteFile("g.bin", qvtest::TestBytes(300000, 9));
  qvtest::SocketLine line;
  RelayOptions noise = Noise(6);
  // Replaces the pace set by Noise; its seed and error rate stay.
  noise.bytes_per_second = 0;
  NoisyRelay relay(line.b, noise);
  GreenleafPort sender(line.a, -1), receiver(relay.engine_fd(), -1);
  qvtest::UseTestTiming(sender);
  qvtest::UseTestTiming(receiver);
  sender.open_hook = receiver.open_hook = DirectoryHook(dir / "in");
  int sent = 0;
  // Both ends must run at once, since each waits for the other's answers. The thread writes sent,
  // which may be read only after the join.
  std::thread send([&] {
    sent = YmodemSend(sender, dir / "g.bin", nullptr, nullptr, nullptr, {1007, 27, 1006, 1011, 0});
  });
  int received = YmodemReceive(receiver, nullptr, nullptr, nullptr, {1007, 27, 1006, 1011, 0});
  send.join();
  EXPECT_EQ(received, kTransferFailed);
  // Any negative result will do for the sender; only the receiver's code is fixed.
  EXPECT_LT(sent, 0);
}

TEST(NoisyLine, YmodemGStreamsACleanLine) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "in");
  // Neither size is a multiple of 1024, so the exact comparisons below also show that the padding
  // of the last block was removed.
  std::string a = qvtest::TestBytes(200000, 1), b = qvtest::TestBytes(777, 2);
  dir.WriteFile("a.bin", a);
  dir.WriteFile("b.bin", b);
  qvtest::SocketLine line;
  GreenleafPort sender(line.a, -1), receiver(line.b, -1);
  qvtest::UseTestTiming(sender);
  qvtest::UseTestTiming(receiver);
  sender.open_hook = receiver.open_hook = DirectoryHook(dir / "in");
  int sent = 0;
  std::thread send([&] {
    // Both paths travel in one string, separated by a space, and form a single batch.
    sent = YmodemSend(sender, dir / "a.bin" + " " + dir / "b.bin", nullptr, nullptr, nullptr,
                      {1007, 27, 1006, 1011, 0});
  });
  int received = YmodemReceive(receiver, nullptr, nullptr, nullptr, {1007, 27, 1006, 1011, 0});
  send.join();
  // Each side reports the number of files in the batch.
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(received, 2);
  EXPECT_TRUE(dir.ReadFile("in/a.bin") == a);
  EXPECT_TRUE(dir.ReadFile("in/b.bin") == b);
}

}  // namespace

// A receiver the machine does not run for a while, several times in a row,
// on a line already judged noisy: the sender waits longer at each silence
// instead of flooding it with restarts, and the file arrives.
TEST(NoisyLine, ZmodemSendOutwaitsAStalledReceiver) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "in");
  const std::string content = qvtest::TestBytes(600000, 12);
  dir.WriteFile("stall.bin", content);
  PeerProcess peer(qvtest::LineKind::kSocketPair, {"rz", "-q"}, dir / "in", dir / "peer.log");
  RelayOptions stalls;
  stalls.damage_to_peer = {20000};  // the line counts as noisy from here
  // All three stalls come after the damage at 20000 and well before the end at 600000, so the
  // sender still has data to send at each.
  stalls.stall_to_peer_at = {320000, 330000, 340000};
  stalls.stall_ms = 700;
  NoisyRelay relay(peer.fd(), stalls);
  GreenleafPort port(relay.engine_fd(), -1);
  qvtest::UseTestTiming(port);
  port.open_hook = DirectoryHook(dir / "in");
  qvtest::Transcript log;
  const int result = ZmodemSend(port, dir / "stall.bin", log.Callback(), nullptr, nullptr, {1007, 27, 1006, 0});
  port.Close();
  const int peer_status = peer.Finish(10000);
  ASSERT_EQ(result, 1) << log.Text() << dir.ReadFile("peer.log");
  EXPECT_EQ(peer_status, 0) << dir.ReadFile("peer.log");
  EXPECT_TRUE(dir.ReadFile("in/stall.bin") == content);
  // The count depends on the word "Resending" in the engine's log lines; if that wording changes,
  // this search must change with it.
  const auto restarts = std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& line) {
    return line.find("Resending") != std::string::npos;
  });
  // One for the damage, a few for each stall: not one per short wait.
  EXPECT_LE(restarts, 20) << log.Text();
}
