// Every protocol both ways against the caller's transfer programs, through
// the door's control file, on a socketpair and on a pty; and the naming of
// received files against a real sender.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/proto/proto_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/line/caller_line.h"

namespace {

using qvtest::CallerLine;
using qvtest::LineKind;

// One transfer of the table, seen from both ends: the module runs `verb` while `peer` is the
// argument list of the caller's program. Trailing members left out of a row keep the defaults
// here, so a short row means a socket pair, one file of 70000 bytes and 38400 bps.
struct MatrixCase {
  const char* label;
  const char* verb;               // line 5 of the control file
  std::vector<std::string> peer;  // files are added for a peer that sends
  LineKind kind = LineKind::kSocketPair;
  std::vector<std::size_t> sizes = {70000};
  long connect_rate = 38400;
};

std::ostream& operator<<(std::ostream& os, const MatrixCase& c) { return os << c.label; }

// The first letter of a verb is the direction and the second the family, so "sx1k" and "rxchk" are
// Xmodem and "szap" is not. The length test keeps the index inside a one-letter verb.
bool IsXmodemVerb(const std::string& verb) { return verb.size() > 1 && verb[1] == 'x'; }

class PeerMatrix : public ::testing::TestWithParam<MatrixCase> {};

// Files start in out/ and must end in in/ whichever side sends. Only the roles swap: the peer
// works in in/ when the module sends and in out/ when the module receives, so one comparison at
// the end serves both directions.
TEST_P(PeerMatrix, FilesArriveIntact) {
  const MatrixCase& c = GetParam();
  const bool we_send = c.verb[0] == 's';
  const bool xmodem = IsXmodemVerb(c.verb);
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_directories(dir / "in");
  std::vector<std::string> names, contents;
  for (std::size_t i = 0; i < c.sizes.size(); ++i) {
    // Zmodem carries names with blanks whole.
    names.push_back(c.verb[1] == 'z' && i == 1 ? "file 1.bin" : "file" + std::to_string(i) + ".bin");
    // The seed differs for each file, so a batch that mixes up names and contents fails the
    // comparison even where the sizes agree.
    contents.push_back(qvtest::TestBytes(c.sizes[i], static_cast<unsigned>(i + 3)));
    dir.WriteFile("out/" + names[i], contents[i]);
  }
  std::vector<std::string> argv = c.peer;
  qvtest::DoorControl control;
  control.verb = c.verb;
  control.connect_rate = c.connect_rate;
  if (we_send) {
    // Xmodem carries no file name, so the receiving peer has to be told one. Ymodem and Zmodem
    // peers take the names from the sender and get none here.
    if (xmodem) argv.push_back(names[0]);
    for (const auto& n : names) control.paths.push_back(dir / "out/" + n);
  } else {
    // Bare names are enough for a sending peer because it runs in out/, where the files are.
    argv.insert(argv.end(), names.begin(), names.end());
    // For the same reason an Xmodem receive needs a full target name, while the batch protocols
    // are given the directory and name the files themselves.
    control.paths = {xmodem ? dir / "in/" + names[0] : dir / "in"};
  }
  auto [run, peer_status, peer_log] =
      qvtest::CallWithPeer(c.kind, argv, we_send ? dir / "in" : dir / "out", dir.path(), control);
  // This has to stop the test: after a failed run the files read below may not exist, and the
  // peer's log is the better explanation.
  ASSERT_EQ(run.exit_code, 0) << run.console << "peer:\n" << peer_log;
  EXPECT_EQ(peer_status, 0) << peer_log;
  EXPECT_NE(run.Seen().find("Transfer Complete"), std::string::npos);
  for (std::size_t i = 0; i < (xmodem ? 1 : names.size()); ++i) {
    std::string got = dir.ReadFile("in/" + names[i]);
    // Xmodem knows no file length and sends whole blocks, so the received file may be longer than
    // the original. 70001 bytes in 1024-byte blocks take 69 blocks, or 70656 bytes, which leaves
    // 655 bytes of padding.
    if (xmodem) {
      // Must hold before the next line, where the unsigned subtraction would wrap round if the
      // received file were shorter.
      ASSERT_GE(got.size(), contents[i].size());
      EXPECT_LT(got.size() - contents[i].size(), 1024u);
      EXPECT_TRUE(got.compare(0, contents[i].size(), contents[i]) == 0);
      // Whatever follows the original bytes must be 0x1A padding. A file without padding passes
      // too, since the search then starts at its end and finds nothing.
      EXPECT_EQ(got.find_first_not_of('\x1a', contents[i].size()), std::string::npos);
    } else {
      EXPECT_EQ(got.size(), contents[i].size()) << names[i];
      EXPECT_TRUE(got == contents[i]) << names[i];
    }
  }
}

// The one-byte and empty files try the smallest transfers, and the file after the empty one shows
// that the batch carries on past it.
const std::vector<std::size_t> kBatch = {90000, 1, 0, 33333};

// The label becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. Some sizes sit on block edges: 128 fills a short Ymodem block exactly, 129 runs one
// byte over it, and 1025 does the same to a 1024-byte block. The checksum send differs from the
// CRC one in leaving out the peer's -c.
INSTANTIATE_TEST_SUITE_P(
    Lines, PeerMatrix,
    ::testing::Values(
        MatrixCase{"ZmodemSend", "sz", {"rz", "-q"}, LineKind::kSocketPair, kBatch},
        MatrixCase{"ZmodemReceive", "rz", {"sz", "-q"}, LineKind::kSocketPair, kBatch},
        MatrixCase{"ZedZapSend", "szap", {"rz", "-q"}, LineKind::kSocketPair, {300000}, 19200},
        MatrixCase{"ZedZapReceive8k", "rzap", {"sz", "-q", "-8"}, LineKind::kSocketPair, {300000}, 19200},
        MatrixCase{"ZmodemReceiveEscaped", "rz", {"sz", "-q", "-e"}, LineKind::kSocketPair, {80000}},
        MatrixCase{"ZmodemSendEscaped", "sz", {"rz", "-q", "-e"}, LineKind::kSocketPair, {80000}},
        MatrixCase{"ZmodemSendPty", "sz", {"rz", "-q"}, LineKind::kPty, {120000, 5}},
        MatrixCase{"ZmodemReceivePty", "rz", {"sz", "-q"}, LineKind::kPty, {120000, 5}},
        MatrixCase{"YmodemSend", "sy", {"rb", "-q"}, LineKind::kSocketPair, {50000, 128, 0}},
        MatrixCase{"YmodemReceive", "ry", {"sb", "-q"}, LineKind::kSocketPair, {50000, 129}},
        MatrixCase{"Ymodem1kSend", "sy1k", {"rb", "-q"}, LineKind::kSocketPair, {90000, 1025}},
        MatrixCase{"Ymodem1kReceive", "ry1k", {"sb", "-q", "-k"}, LineKind::kSocketPair, {90000}},
        MatrixCase{"YmodemGSend", "syg", {"rb", "-q"}, LineKind::kSocketPair, {60000}},
        MatrixCase{"YmodemGReceive", "ryg", {"sb", "-q", "-k"}, LineKind::kSocketPair, {60000, 7}},
        MatrixCase{"YmodemReceivePty", "ry", {"sb", "-q"}, LineKind::kPty, {40000}},
        MatrixCase{"XmodemSend", "sx", {"rx", "-q", "-c"}, LineKind::kSocketPair, {40000}},
        MatrixCase{"XmodemReceive", "rx", {"sx", "-q"}, LineKind::kSocketPair, {40000}},
        MatrixCase{"Xmodem1kSend", "sx1k", {"rx", "-q", "-c"}, LineKind::kSocketPair, {70001}},
        MatrixCase{"Xmodem1kReceive", "rx1k", {"sx", "-q", "-k"}, LineKind::kSocketPair, {70001}},
        MatrixCase{"XmodemChecksumSend", "sxchk", {"rx", "-q"}, LineKind::kSocketPair, {30000}},
        MatrixCase{"XmodemChecksumReceive", "rxchk", {"sx", "-q"}, LineKind::kSocketPair, {30000}},
        MatrixCase{"Xmodem1kReceivePty", "rx1k", {"sx", "-q", "-k"}, LineKind::kPty, {30000}}),
    [](const ::testing::TestParamInfo<MatrixCase>& info) { return std::string(info.param.label); });

// The same kind of transfer as in the matrix, but set up by switches instead of a control file.
// Each name is one argument, so its blanks must survive both the command line and the protocol.
TEST(CommandLineJob, SwitchesAndNamesWithBlanksSendWithZedZap) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "in");
  std::string bytes = qvtest::TestBytes(150000, 41);
  std::string other = qvtest::TestBytes(3000, 42);
  dir.WriteFile("My Mail Packet.zip", bytes);
  dir.WriteFile("My_Mail_Packet.zip", other);  // the blank-free spelling is a file of its own
  // The line comes first because its descriptor goes into the /P switch below.
  CallerLine line(LineKind::kSocketPair, {"rz", "-q"}, dir / "in", dir / "peer.log");
  qvtest::ModuleRun run;
  {
    qvtest::ScopedChdir cd(dir.path());
    run = qvtest::RunModule({"qvproto", "/P" + std::to_string(line.module_fd()), "/B9600", "/nTester", "/SZAP",
                             "My Mail Packet.zip", "My_Mail_Packet.zip"});
  }
  // The files are compared after the call has ended and the peer has given its status. The two
  // contents differ, so names that fell together or were swapped would show.
  int peer_status = line.EndCall();
  ASSERT_EQ(run.exit_code, 0) << run.console << run.Seen();
  EXPECT_EQ(peer_status, 0);
  EXPECT_TRUE(dir.ReadFile("in/My Mail Packet.zip") == bytes);
  EXPECT_TRUE(dir.ReadFile("in/My_Mail_Packet.zip") == other);
  EXPECT_NE(run.Seen().find("Sending ZedZap/32"), std::string::npos) << run.Seen();
}

// A Zmodem receive from sz into a directory that already holds something
// under the offered name.
class ExistingFile : public ::testing::Test {
 protected:
  // Offers `bytes` as `name` from out/ and returns the module's run. A test puts its existing file
  // into in/ before calling this; creating the directory again leaves that file alone.
  qvtest::ModuleRun Receive(const std::string& name, const std::string& bytes) {
    dir_.WriteFile("out/" + name, bytes);
    std::filesystem::create_directories(dir_ / "in");
    CallerLine line(LineKind::kSocketPair, {"sz", "-q", name}, dir_ / "out", dir_ / "peer.log");
    qvtest::DoorControl control;
    control.handle = line.module_fd();
    control.verb = "rz";
    control.paths = {"in"};  // relative: the module runs in dir_
    qvtest::WriteDoorControlFile(dir_.path(), 3, control);
    qvtest::ModuleRun run;
    {
      // Both the control file and the relative target "in" are looked up from the working
      // directory, so the run needs this one.
      qvtest::ScopedChdir cd(dir_.path());
      run = qvtest::RunControlFile(3);
    }
    peer_status_ = line.EndCall();
    return run;
  }
  qvtest::TempDir dir_;
  int peer_status_ = -1;
};

// The 40000 bytes on disk are a true beginning of the offered 100000, so the transfer goes on from
// there. A missing pkt.zi1 shows that the file was continued and not received again under a new
// name.
TEST_F(ExistingFile, PartialReceiveResumes) {
  std::string bytes = qvtest::TestBytes(100000, 11);
  dir_.WriteFile("in/pkt.zip", bytes.substr(0, 40000));
  qvtest::ModuleRun run = Receive("pkt.zip", bytes);
  EXPECT_EQ(run.exit_code, 0) << dir_.ReadFile("peer.log");
  EXPECT_TRUE(dir_.ReadFile("in/pkt.zip") == bytes);
  EXPECT_NE(run.Seen().find("Resuming at offset 40000"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "in/pkt.zi1"));
}

TEST_F(ExistingFile, CompleteFileIsSkippedAfterTheCrcCheck) {
  std::string bytes = qvtest::TestBytes(50000, 12);
  std::string path = dir_.WriteFile("in/pkt.zip", bytes);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  qvtest::ModuleRun run = Receive("pkt.zip", bytes);
  EXPECT_EQ(run.exit_code, 0);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // Equal bytes would prove nothing, as a second full receive would leave the same ones. The inode
  // shows that the file was not replaced and the modification time that it was not rewritten.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // A single entry rules out a renamed copy beside the original; the default-made iterator is the
  // end of the listing.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "in"), {}), 1);
}

// With equal sizes only the contents can tell the files apart. The old file must keep its bytes
// while the new one goes to pkt.zi1.
TEST_F(ExistingFile, SameSizeWithOtherBytesIsRenamed) {
  std::string bytes = qvtest::TestBytes(50000, 13);
  std::string other = qvtest::TestBytes(50000, 14);
  dir_.WriteFile("in/pkt.zip", other);
  qvtest::ModuleRun run = Receive("pkt.zip", bytes);
  EXPECT_EQ(run.exit_code, 0) << dir_.ReadFile("peer.log");
  EXPECT_TRUE(dir_.ReadFile("in/pkt.zip") == other);
  EXPECT_TRUE(dir_.ReadFile("in/pkt.zi1") == bytes);
  EXPECT_NE(run.Seen().find("Renaming in\\pkt.zip to in\\pkt.zi1"), std::string::npos);
}

}  // namespace
