// One Zmodem batch of awkward sizes both ways through the door's control
// file, against the caller programs of a shell (lrzsz) and of a web
// terminal (the zmodem.js library in node): every file byte for byte, both
// ends content, and the file's mode carried to the receiver.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/proto/proto_fixture.h"
#include "tests/support/common/temp_dir.h"

namespace {

using qvtest::LineKind;

const std::string kPeerModules = QV_SOURCE_DIR "/tests/peers/node_modules";
const std::string kPeerDriver = QV_SOURCE_DIR "/tests/support/line/zmodem_js_peer.js";

enum class Peer { kLrzsz, kZmodemJs };
enum class Content { kRandom, kControls };

struct BatchCase {
  const char* label;
  Peer peer;
  bool we_send;
  Content content;
};

std::ostream& operator<<(std::ostream& os, const BatchCase& c) { return os << c.label; }

const std::vector<std::size_t> kSizes = {0, 1, 1023, 1024, 100 * 1000, 5 * 1000 * 1000};
constexpr unsigned kMode = 0640;  // neither the creation default nor the mode of a file sent without one

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// The web terminal's library is installed by scripts/setup-machine; a
// machine without it fails here rather than passing without the peer.
void RequireNodePeer() {
  ASSERT_TRUE(OnPath("node")) << "node is not on PATH: run scripts/setup-machine";
  ASSERT_TRUE(std::filesystem::exists(kPeerModules + "/zmodem.js/package.json"))
      << "zmodem.js is not installed in " << kPeerModules << ": run scripts/setup-machine";
}

std::vector<std::string> PeerArgs(const BatchCase& c, const qvtest::TempDir& dir, const std::vector<std::string>& names) {
  std::vector<std::string> argv;
  if (c.peer == Peer::kLrzsz) {
    argv = c.we_send ? std::vector<std::string>{"rz", "-q"} : std::vector<std::string>{"sz", "-q"};
  } else {
    argv = {"node", kPeerDriver, kPeerModules};
    if (c.we_send)
      argv.insert(argv.end(), {"receive", dir / "in", dir / "report"});
    else
      argv.insert(argv.end(), {"send", dir / "report"});
  }
  if (!c.we_send) argv.insert(argv.end(), names.begin(), names.end());
  return argv;
}

// The mode the receiver got for `name`: from the peer's report when the
// web peer received, else from the file on disk.
unsigned ReceivedMode(const BatchCase& c, const qvtest::TempDir& dir, const std::string& name) {
  if (c.peer == Peer::kZmodemJs && c.we_send) {
    std::istringstream report(dir.ReadFile("report"));
    for (std::string n, size, mode; report >> n >> size >> mode;)
      if (n == name) return static_cast<unsigned>(std::stoul(mode, nullptr, 8)) & 07777;
    return 0;
  }
  struct stat st {};
  if (stat((dir / "in/" + name).c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class BatchPeers : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchPeers, EveryFileArrivesWhole) {
  const BatchCase& c = GetParam();
  if (c.peer == Peer::kZmodemJs) {
    RequireNodePeer();
    if (HasFatalFailure()) return;
  }
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_directories(dir / "in");
  std::vector<std::string> names, contents;
  for (std::size_t i = 0; i < kSizes.size(); ++i) {
    names.push_back("f" + std::to_string(kSizes[i]) + ".bin");
    const unsigned seed = static_cast<unsigned>(i + 17);
    contents.push_back(c.content == Content::kRandom ? qvtest::TestBytes(kSizes[i], seed)
                                                     : qvtest::ControlBytes(kSizes[i], seed));
    const std::string path = dir.WriteFile("out/" + names[i], contents[i]);
    ASSERT_EQ(chmod(path.c_str(), kMode), 0);
  }
  qvtest::DoorControl control;
  control.verb = c.we_send ? "sz" : "rz";
  if (c.we_send) {
    for (const auto& n : names) control.paths.push_back(dir / "out/" + n);
  } else {
    control.paths = {dir / "in"};
  }
  auto [run, peer_status, peer_log] = qvtest::CallWithPeer(LineKind::kSocketPair, PeerArgs(c, dir, names),
                                                           c.we_send ? dir / "in" : dir / "out", dir.path(), control);
  ASSERT_EQ(run.exit_code, 0) << run.Seen() << "peer:\n" << peer_log;
  EXPECT_EQ(peer_status, 0) << peer_log;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(std::filesystem::exists(dir / "in/" + names[i])) << names[i];
    const std::string got = dir.ReadFile("in/" + names[i]);
    EXPECT_EQ(got.size(), contents[i].size()) << names[i];
    EXPECT_TRUE(got == contents[i]) << names[i];
    // Our receiver keeps its own creation mode; the peers take the one sent.
    if (c.we_send) {
      EXPECT_EQ(ReceivedMode(c, dir, names[i]), kMode) << names[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, BatchPeers,
    ::testing::Values(BatchCase{"ToRzRandom", Peer::kLrzsz, true, Content::kRandom},
                      BatchCase{"ToRzControls", Peer::kLrzsz, true, Content::kControls},
                      BatchCase{"FromSzRandom", Peer::kLrzsz, false, Content::kRandom},
                      BatchCase{"FromSzControls", Peer::kLrzsz, false, Content::kControls},
                      BatchCase{"ToZmodemJsRandom", Peer::kZmodemJs, true, Content::kRandom},
                      BatchCase{"ToZmodemJsControls", Peer::kZmodemJs, true, Content::kControls},
                      BatchCase{"FromZmodemJsRandom", Peer::kZmodemJs, false, Content::kRandom},
                      BatchCase{"FromZmodemJsControls", Peer::kZmodemJs, false, Content::kControls}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.label); });

}  // namespace
