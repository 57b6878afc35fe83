// Every protocol in both directions against the peer programs, on a
// socketpair and on a pty; the files must arrive byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/serial/transfer_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/line/line_harness.h"

namespace {

using qvtest::LineKind;
using qvtest::PeerProcess;
using namespace serial;

// The two members of the kX and kXChecksum pair run the same send call and differ only when
// receiving, where option 1008 is added. For kY and kY1k it is the reverse: only the send differs,
// by option 1001.
enum class Engine { kX, kX1k, kXChecksum, kY, kY1k, kZ };

// One row of the suite: our engine on one end of the line, a peer program on the other. When
// we_send is true the peer receives, so the peer command has to be a receiving program, and the
// other way round.
struct PeerCase {
  const char* label;
  Engine engine;
  bool we_send;
  std::vector<std::string> peer;  // the peer's command; file names are added
  LineKind kind = LineKind::kSocketPair;
  // Copied to port.transfer.largest_zmodem_block for every row, whatever its engine; RunEngine
  // does not pass it on.
  int largest_block = 1024;
  // One file is made for each entry, in this order. An Xmodem row must keep a single entry,
  // because its expected result is fixed at 1.
  std::vector<std::size_t> sizes = {70000};
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const PeerCase& c) { return os << c.label; }

// Returns what the engine returns, which the test compares with a file count. The list holds
// source paths and matters only for sending. The Xmodem target is needed because that protocol
// carries no file name; Ymodem and Zmodem receives get their names from the peer. Each option list
// ends with 0.
int RunEngine(const PeerCase& c, GreenleafPort& port, const std::string& list,
              const std::string& xmodem_target, qvtest::Transcript& log) {
  auto msg = log.Callback();
  switch (c.engine) {
    case Engine::kX:
    case Engine::kXChecksum: {
      bool sum = c.engine == Engine::kXChecksum;
      if (c.we_send) return XmodemSend(port, list, msg, nullptr, nullptr, {1007, 27, 1006, 0});
      if (sum) return XmodemReceive(port, xmodem_target, msg, nullptr, nullptr, {1007, 27, 1006, 1008, 0});
      return XmodemReceive(port, xmodem_target, msg, nullptr, nullptr, {1007, 27, 1006, 0});
    }
    case Engine::kX1k:
      if (c.we_send) return Xmodem1kSend(port, list, msg, nullptr, nullptr, {1007, 27, 1006, 0});
      return Xmodem1kReceive(port, xmodem_target, msg, nullptr, nullptr, {1007, 27, 1006, 0});
    case Engine::kY:
      if (c.we_send) return YmodemSend(port, list, msg, nullptr, nullptr, {1007, 27, 1006, 0});
      return YmodemReceive(port, msg, nullptr, nullptr, {1007, 27, 1006, 0});
    // The receive call is the same as for kY, since the sending side picks the block length: here
    // the peer does so through its own "-k".
    case Engine::kY1k:
      if (c.we_send) return YmodemSend(port, list, msg, nullptr, nullptr, {1007, 27, 1006, 1001, 0});
      return YmodemReceive(port, msg, nullptr, nullptr, {1007, 27, 1006, 0});
    case Engine::kZ:
      if (c.we_send) return ZmodemSend(port, list, msg, nullptr, nullptr, {1007, 27, 1006, 0});
      return ZmodemReceive(port, msg, nullptr, nullptr, {1006, 1013, 1007, 27, 0});
  }
  // Reached only with a value outside the enumerators. A negative number can't equal the expected
  // file count, so such a row fails.
  return -100;
}

// Decides three things in the test: whether a receiving peer is told the file name, which result
// is expected, and whether padding is allowed.
bool IsXmodem(Engine e) { return e == Engine::kX || e == Engine::kX1k || e == Engine::kXChecksum; }

class PeerTransfer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerTransfer, FilesArriveIntact) {
  const PeerCase& c = GetParam();
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_directories(dir / "in");
  std::vector<std::string> names, contents;
  std::string list;
  for (std::size_t i = 0; i < c.sizes.size(); ++i) {
    names.push_back("file" + std::to_string(i) + ".bin");
    // A seed of its own for each file (7, 8, 9 and so on) gives them different contents, so files
    // stored under each other's names would be noticed.
    contents.push_back(qvtest::TestBytes(c.sizes[i], static_cast<std::uint32_t>(i + 7)));
    dir.WriteFile("out/" + names[i], contents[i]);
    list += (list.empty() ? "" : " ") + (dir / "out/") + names[i];
  }
  std::vector<std::string> argv = c.peer;
  if (c.we_send) {
    // A receiving rx must be told where to store the data; rb and rz learn the names from our
    // sender and get no extra argument.
    if (IsXmodem(c.engine)) argv.push_back(names[0]);
  } else {
    for (const auto& n : names) argv.push_back(dir / "out/" + n);
  }
  PeerProcess peer(c.kind, argv, dir / "in", dir / "peer.log");
  ASSERT_GE(peer.fd(), 0);
  GreenleafPort port(peer.fd(), -1);
  ASSERT_EQ(port.status(), kPortOk);
  qvtest::UseTestTiming(port);
  port.transfer.largest_zmodem_block = c.largest_block;
  // The checks below read from in/ for both directions, so a file we receive has to be opened
  // there too.
  port.open_hook = DirectoryHook(dir / "in");
  qvtest::Transcript log;
  int result = RunEngine(c, port, list, dir / "in/" + names[0], log);
  // Our end closes before the peer's exit status is collected, and the log is read after that,
  // when the peer can write no more to it.
  port.Close();
  int peer_status = peer.Finish();
  std::string peer_log = dir.ReadFile("peer.log");
  // A batch counts every file, the empty one included, so kBatch must give 4. The assertion stops
  // here on a mismatch, with both logs, before files that may not exist are compared.
  ASSERT_EQ(result, static_cast<int>(IsXmodem(c.engine) ? 1 : names.size()))
      << log.Text() << "peer:\n" << peer_log;
  EXPECT_EQ(peer_status, 0) << peer_log;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string got = dir.ReadFile("in/" + names[i]);
    if (IsXmodem(c.engine)) {
      // Xmodem has no size: the last block comes padded.
      ASSERT_GE(got.size(), contents[i].size());
      // Padding fills up the last block only. 70001 bytes in 1024-byte blocks take 69 blocks, or
      // 70656 bytes, which leaves 655 bytes of padding.
      EXPECT_LT(got.size() - contents[i].size(), 1024u);
      EXPECT_EQ(got.substr(0, contents[i].size()), contents[i]);
      // The search starts just past the real data, so a 0x1A inside the file doesn't matter. It
      // also finds nothing when the file came without padding.
      EXPECT_EQ(got.find_first_not_of('\x1a', contents[i].size()), std::string::npos);
    } else {
      EXPECT_EQ(got.size(), contents[i].size()) << names[i];
      // Compared inside EXPECT_TRUE so that a mismatch prints the name and not two whole binary
      // files; the size check before it already tells a cut file from a damaged one.
      EXPECT_TRUE(got == contents[i]) << names[i];
    }
  }
}

// The empty file stands before the last one, so the batch has to carry on after a file that has no
// data.
const std::vector<std::size_t> kBatch = {120000, 1, 0, 33333};

// Labels become the test names, so they must be unique and purely alphanumeric. Several sizes sit
// on block edges: 128 fills one short block, 129 and 1025 go one byte over a block. The
// XmodemSendCrc and XmodemSendChecksum rows differ only in the "-c" given to rx, since the
// receiver chooses the check.
INSTANTIATE_TEST_SUITE_P(
    Lines, PeerTransfer,
    ::testing::Values(
        PeerCase{"ZmodemSendBatch", Engine::kZ, true, {"rz", "-q"}, LineKind::kSocketPair, 1024, kBatch},
        PeerCase{"ZmodemReceiveBatch", Engine::kZ, false, {"sz", "-q"}, LineKind::kSocketPair, 1024, kBatch},
        PeerCase{"ZedZapSend", Engine::kZ, true, {"rz", "-q"}, LineKind::kSocketPair, 8192, {300000}},
        PeerCase{"ZedZapReceive8k", Engine::kZ, false, {"sz", "-q", "-8"}, LineKind::kSocketPair, 8192, {300000}},
        PeerCase{"ZmodemReceiveStart8k", Engine::kZ, false, {"sz", "-q", "--start-8k", "-l", "8192"}, LineKind::kSocketPair, 8192, {200000}},
        PeerCase{"ZmodemReceiveEscaped", Engine::kZ, false, {"sz", "-q", "-e"}, LineKind::kSocketPair, 1024, {100000}},
        PeerCase{"ZmodemReceiveCrc16", Engine::kZ, false, {"sz", "-q", "-o"}, LineKind::kSocketPair, 1024, {100000}},
        PeerCase{"ZmodemSendEscaped", Engine::kZ, true, {"rz", "-q", "-e"}, LineKind::kSocketPair, 1024, {100000}},
        PeerCase{"ZmodemSendPty", Engine::kZ, true, {"rz", "-q"}, LineKind::kPty, 1024, {150000}},
        PeerCase{"ZmodemReceivePty", Engine::kZ, false, {"sz", "-q"}, LineKind::kPty, 1024, {150000}},
        PeerCase{"YmodemSend", Engine::kY, true, {"rb", "-q"}, LineKind::kSocketPair, 1024, {50000, 128, 0}},
        PeerCase{"Ymodem1kSend", Engine::kY1k, true, {"rb", "-q"}, LineKind::kSocketPair, 1024, {90000, 1025}},
        PeerCase{"YmodemReceive", Engine::kY, false, {"sb", "-q"}, LineKind::kSocketPair, 1024, {50000, 129}},
        PeerCase{"Ymodem1kReceive", Engine::kY1k, false, {"sb", "-q", "-k"}, LineKind::kSocketPair, 1024, {90000}},
        PeerCase{"YmodemReceivePty", Engine::kY, false, {"sb", "-q"}, LineKind::kPty, 1024, {40000}},
        PeerCase{"XmodemSendCrc", Engine::kX, true, {"rx", "-q", "-c"}, LineKind::kSocketPair, 1024, {40000}},
        PeerCase{"XmodemSendChecksum", Engine::kX, true, {"rx", "-q"}, LineKind::kSocketPair, 1024, {40000}},
        PeerCase{"Xmodem1kSend", Engine::kX1k, true, {"rx", "-q", "-c"}, LineKind::kSocketPair, 1024, {70001}},
        PeerCase{"XmodemReceiveCrc", Engine::kX, false, {"sx", "-q"}, LineKind::kSocketPair, 1024, {40000}},
        PeerCase{"XmodemReceiveChecksum", Engine::kXChecksum, false, {"sx", "-q"}, LineKind::kSocketPair, 1024, {40000}},
        PeerCase{"Xmodem1kReceive", Engine::kX1k, false, {"sx", "-q", "-k"}, LineKind::kSocketPair, 1024, {70001}},
        PeerCase{"Xmodem1kReceivePty", Engine::kX1k, false, {"sx", "-q", "-k"}, LineKind::kPty, 1024, {30000}}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.label); });

}  // namespace
