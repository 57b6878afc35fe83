// Existing files at the receiver: resumed or skipped only when the
// file-CRC exchange shows they match the offered file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "tests/platform/serial/transfer_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/line/line_harness.h"

namespace {

using namespace serial;

struct ReceiveOutcome {
  int result;
  std::string log;
};

// Our Zmodem receive from the peer's send of `file`.
ReceiveOutcome ReceiveFromPeer(qvtest::TempDir& dir, const std::string& file) {
  qvtest::PeerProcess peer(qvtest::LineKind::kSocketPair, {"sz", "-q", dir / file}, dir / "in");
  GreenleafPort port(peer.fd(), -1);
  qvtest::UseTestTiming(port);
  port.open_hook = DirectoryHook(dir / "in");
  qvtest::Transcript log;
  int result = ZmodemReceive(port, log.Callback(), nullptr, nullptr, {1006, 1013, 1007, 27, 0});
  port.Close();
  peer.Finish();
  return {result, log.Text()};
}

struct ExistingCase {
  const char* label;
  std::size_t have;     // bytes already at the receiver
  bool matching;        // they are the start of the offered file
  const char* message;  // expected in the transcript ("" none)
  int files;            // the receive's result
  bool renamed;         // the offered file went to "NAME.1"
};

std::ostream& operator<<(std::ostream& os, const ExistingCase& c) { return os << c.label; }

class ExistingFile : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(ExistingFile, IsResumedSkippedOrKept) {
  const ExistingCase& c = GetParam();
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "in");
  std::string offered = qvtest::TestBytes(100000, 21);
  dir.WriteFile("data.bin", offered);
  std::string existing = offered.substr(0, c.have);
  if (!c.matching) existing[existing.size() / 2] ^= 0x55;
  dir.WriteFile("in/data.bin", existing);
  ReceiveOutcome out = ReceiveFromPeer(dir, "data.bin");
  EXPECT_EQ(out.result, c.files) << out.log;
  if (*c.message) {
    EXPECT_NE(out.log.find(c.message), std::string::npos) << out.log;
  }
  if (c.renamed) {
    EXPECT_EQ(dir.ReadFile("in/data.bin"), existing);
    EXPECT_TRUE(dir.ReadFile("in/data.bin.1") == offered);
  } else {
    EXPECT_TRUE(dir.ReadFile("in/data.bin") == offered);
    EXPECT_FALSE(std::filesystem::exists(dir / "in/data.bin.1"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Zmodem, ExistingFile,
    ::testing::Values(ExistingCase{"PartialMatchResumes", 40000, true, "Resuming at offset 40000", 1, false},
                      ExistingCase{"PartialMismatchIsKept", 40000, false, "", 1, true},
                      ExistingCase{"CompleteMatchIsSkipped", 100000, true, "", 0, false},
                      ExistingCase{"CompleteMismatchIsKept", 100000, false, "", 1, true}),
    [](const ::testing::TestParamInfo<ExistingCase>& info) { return std::string(info.param.label); });

// A receiver that resumes a file it already holds whole asks for data at
// the end: the sender still opens a data frame there, empty, before the end
// of file, as receivers that take an end of file only after data expect.
TEST(ZmodemSendResume, NothingLeftStillOpensAnEmptyFrame) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "in");
  const std::string bytes = qvtest::TestBytes(20480, 31);
  dir.WriteFile("whole.bin", bytes);
  dir.WriteFile("in/whole.bin", bytes);
  qvtest::PeerProcess peer(qvtest::LineKind::kSocketPair, {"rz", "-q", "--resume"}, dir / "in");
  qvtest::RelayOptions options;
  options.record = true;
  int sent = 0, peer_status = -1;
  std::string to_peer, to_us;
  {
    qvtest::NoisyRelay relay(peer.fd(), options);
    GreenleafPort port(relay.engine_fd(), -1);
    qvtest::UseTestTiming(port);
    port.open_hook = DirectoryHook("");
    sent = ZmodemSend(port, dir / "whole.bin", nullptr, nullptr, nullptr, {1007, 27, 1006, 0});
    peer_status = peer.Finish();
    to_peer = relay.Recorded(true);
    to_us = relay.Recorded(false);
  }
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(peer_status, 0);
  EXPECT_TRUE(dir.ReadFile("in/whole.bin") == bytes);
  const std::vector<std::string> asked = qvtest::ZmodemFrames(to_us);
  ASSERT_NE(std::find(asked.begin(), asked.end(), "ZRPOS 20480"), asked.end()) << ::testing::PrintToString(asked);
  const std::vector<std::string> frames = qvtest::ZmodemFrames(to_peer);
  const auto data = std::find(frames.begin(), frames.end(), "ZDATA 20480");
  ASSERT_NE(data, frames.end()) << ::testing::PrintToString(frames);
  ASSERT_GE(frames.end() - data, 3);
  EXPECT_EQ(data[1], "data 0 ZCRCE");
  EXPECT_EQ(data[2], "ZEOF 20480");
}

struct PairResult {
  int sent;
  int received;
};

// Our sender against our receiver on a socketpair.
PairResult RunPair(const std::string& list, FileOpenHook receive_hook, TransferOptions receive_options) {
  qvtest::SocketLine line;
  GreenleafPort sender(line.a, -1), receiver(line.b, -1);
  qvtest::UseTestTiming(sender);
  qvtest::UseTestTiming(receiver);
  sender.open_hook = DirectoryHook("");
  receiver.open_hook = std::move(receive_hook);
  sender.transfer.largest_zmodem_block = 8192;
  int sent = 0;
  std::thread send([&] { sent = ZmodemSend(sender, list, nullptr, nullptr, nullptr, {1007, 27, 1006, 0}); });
  int received = ZmodemReceive(receiver, nullptr, nullptr, nullptr, receive_options);
  send.join();
  return {sent, received};
}

// A file found complete at the receiver counts as delivered for the send;
// one the receiver merely refused does not.
TEST(ZmodemSendResult, CompleteAtReceiverSucceedsRefusedFails) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "in");
  std::string bytes = qvtest::TestBytes(50000, 4);
  dir.WriteFile("same.bin", bytes);
  dir.WriteFile("in/same.bin", bytes);
  PairResult complete = RunPair(dir / "same.bin", DirectoryHook(dir / "in"), {1006, 1013, 1007, 27, 0});
  EXPECT_EQ(complete.sent, 1);
  EXPECT_EQ(complete.received, 0);

  FileOpenHook refuse = [](TransferStatus& st, std::string&, std::string_view) {
    st.status_code = kTransferSkipFile;
    return dosfs::File();
  };
  PairResult refused = RunPair(dir / "same.bin", refuse, {1006, 1013, 1007, 27, 0});
  EXPECT_EQ(refused.sent, kTransferIncomplete);
  EXPECT_EQ(refused.received, 0);
}

// Two files of one batch with the same name and bytes: the second must not
// be taken as already there, since this run wrote the first.
TEST(ZmodemReceiveNames, NeverSkipsOntoAFileThisRunWrote) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "in");
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  std::string bytes = qvtest::TestBytes(30000, 8);
  dir.WriteFile("a/twin.bin", bytes);
  dir.WriteFile("b/twin.bin", bytes);
  PairResult r = RunPair(dir / "a/twin.bin" + " " + dir / "b/twin.bin", DirectoryHook(dir / "in"),
                         {1006, 1013, 1007, 27, 0});
  EXPECT_EQ(r.sent, 2);
  EXPECT_EQ(r.received, 2);
  EXPECT_TRUE(dir.ReadFile("in/twin.bin") == bytes);
  EXPECT_TRUE(dir.ReadFile("in/twin.bin.1") == bytes);
}

// Names from the peer keep only their last component.
TEST(ZmodemReceiveNames, PeerPathsStayInTheReceiveDirectory) {
  struct Row {
    const char* offered;
    const char* stored;
  } rows[] = {{"../../escape.bin", "escape.bin"}, {"C:\\DOS\\evil.bin", "evil.bin"},
              {"/etc/passwd", "passwd"},         {"..", ""},
              {"sub/", ""}};
  for (const Row& row : rows) EXPECT_EQ(SafeReceiveName(row.offered), row.stored) << row.offered;
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "in");
  TransferStatus st;
  std::string name = "../../outside.bin";
  dosfs::File f = DirectoryHook(dir / "in")(st, name, "WB");
  ASSERT_TRUE(f.IsOpen());
  EXPECT_TRUE(std::filesystem::exists(dir / "in/outside.bin"));
  name = "..";
  EXPECT_FALSE(DirectoryHook(dir / "in")(st, name, "WB").IsOpen());
}

// The status record the display reads while a ZedZap file goes by.
TEST(ZmodemStatus, RecordShowsFileProgressAndBlockLength) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "in");
  dir.WriteFile("s.bin", qvtest::TestBytes(100000, 5));
  qvtest::SocketLine line;
  GreenleafPort sender(line.a, -1), receiver(line.b, -1);
  qvtest::UseTestTiming(sender);
  qvtest::UseTestTiming(receiver);
  sender.open_hook = receiver.open_hook = DirectoryHook(dir / "in");
  sender.transfer.largest_zmodem_block = 8192;
  std::vector<std::int64_t> progress;
  int largest_block = 0;
  bool saw_new_file = false, crc32 = false;
  StatusCallback watch = [&](TransferStatus& st) {
    if (st.new_file) {
      saw_new_file = true;
      st.new_file = false;
      return;
    }
    progress.push_back(st.bytes_done);
    largest_block = std::max(largest_block, st.zmodem_block_length);
    crc32 = (st.crc_flags & kCrcFlag32) != 0 && st.sending && st.file.IsOpen() && st.file_size == 100000;
  };
  std::thread send([&] { ZmodemSend(sender, dir / "s.bin", nullptr, watch, nullptr, {1007, 27, 1006, 0}); });
  ZmodemReceive(receiver, nullptr, nullptr, nullptr, {1006, 1013, 1007, 27, 0});
  send.join();
  EXPECT_TRUE(saw_new_file);
  EXPECT_TRUE(crc32);
  EXPECT_EQ(largest_block, 8192);
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100000);
  EXPECT_EQ(sender.transfer.file_name, "<none>");
}

}  // namespace
