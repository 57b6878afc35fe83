// The whole download over a line: the door (qvmail2, automatic download
// mode) on one end of a socketpair, Debian's rz as the caller's receiver on
// the other, with the test in between so that it can cut the transfer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "common/records/door_config.h"
#include "door/log/door_log.h"
#include "door/msgbase/squish_area.h"
#include "door/packet/download_session.h"
#include "door/packet/lastread_update.h"
#include "door/packet/scan_list.h"
#include "door/session/door_records.h"
#include "door/state/session_state.h"
#include "door/transfer/file_queue.h"
#include "door/transfer/protocols.h"
#include "tests/support/common/small_file_system.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_install.h"
#include "tests/support/door/door_process.h"
#include "tests/support/packet/packet_reader.h"
#include "tests/support/reply/reply_packet.h"
#include "tools/sample-bbs/sample_install.h"

namespace {

using qvtest::DoorProcess;
using qvtest::TempDir;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A long text that packs to a few hundred kilobytes, so a transfer takes
// many frames.
std::string NoiseText(std::size_t size) {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < size) {
    for (int i = 0; i < 70; ++i) text += static_cast<char>('!' + random() % 90);
    text += '\r';
  }
  return text;
}

class DownloadLineTest : public ::testing::Test {
 protected:
  DownloadLineTest() : sample_(Root().string()) {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, line_), 0);
    ::fcntl(line_[1], F_SETFD, FD_CLOEXEC);
    qvtest::ProtocolFields sz;
    sz.description = "Line Zmodem";
    sz.hotkey = 'E';
    sz.send = "sz -q %F";
    sz.receive = "rz -q";
    sz.flags = 1;
    sample_.config.protocols[0] = sz;
    sample_.caller.protocol_hotkey = 'E';
    sample_.caller.protocol_name = "Line Zmodem";
    sample_.mail[0].messages.push_back({"Ada Sysop", sample_.caller.login_name, "The long one", NoiseText(400000)});
    sample_.Write();
    std::filesystem::create_directories(Root() / "CALLER");
    for (std::size_t area = 0; area < sample_.mail.size(); ++area) before_.push_back(Lastread(area));
  }
  ~DownloadLineTest() override {
    if (rz_ > 0) {
      ::kill(rz_, SIGKILL);
      ::waitpid(rz_, nullptr, 0);
    }
    for (int fd : {line_[0], line_[1], rz_line_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  std::filesystem::path Root() const { return dir_.path(); }

  std::uint32_t Lastread(std::size_t area) const {
    const std::filesystem::path base = Root() / sample_.AreaLinuxPath(sample_.mail[area].area);
    const bool msg = sample_.IsMsgDirectory(sample_.mail[area].area);
    const std::string bytes = ReadFile(msg ? base / "LASTREAD.BBS" : std::filesystem::path(base.string() + ".SQL"));
    const std::size_t width = msg ? 2 : 4;
    const std::size_t at = static_cast<std::size_t>(sample_.CallerSlot()) * width;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i) {
      value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    }
    return value;
  }

  DoorProcess StartDoor() {
    drive_ = std::make_unique<qvtest::ScopedEnv>("QV_DRIVE_C", Root().c_str());
    DoorProcess door = DoorProcess::Spawn(QVMAIL2_PATH, Root().string(), {"-P" + std::to_string(line_[0]), "-D"});
    ::close(line_[0]);
    line_[0] = -1;
    return door;
  }

  // Reads what the door sends until `text` comes (bounded in time).
  bool ReadUntil(const std::string& text, int timeout_ms = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (received_.find(text, seen_) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{line_[1], POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(line_[1], buffer, sizeof buffer);
      if (n <= 0) return false;
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    seen_ = received_.find(text, seen_) + text.size();
    return true;
  }

  // Starts rz in CALLER/ and relays between it and the door; with
  // `kill_after` the receiver is killed once that many bytes reached it.
  // Returns the bytes the door sent it.
  std::size_t Receive(std::size_t kill_after) {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    rz_ = ::fork();
    if (rz_ == 0) {
      (void)!::chdir((Root() / "CALLER").c_str());
      ::dup2(pair[1], STDIN_FILENO);
      ::dup2(pair[1], STDOUT_FILENO);
      ::execlp("rz", "rz", "-q", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pair[1]);
    rz_line_ = pair[0];
    std::size_t to_rz = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool rz_open = true;
    while (rz_open && std::chrono::steady_clock::now() < end) {
      pollfd p[2] = {{line_[1], POLLIN, 0}, {rz_line_, POLLIN, 0}};
      if (::poll(p, 2, 200) <= 0) continue;
      char buffer[8192];
      if ((p[0].revents & (POLLIN | POLLHUP)) != 0) {
        const ssize_t n = ::read(line_[1], buffer, sizeof buffer);
        if (n <= 0) break;
        // A receiver that has finished may be gone: no SIGPIPE for that.
        if (::send(rz_line_, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) rz_open = false;
        to_rz += static_cast<std::size_t>(n);
        if (kill_after > 0 && to_rz >= kill_after) {
          ::kill(rz_, SIGKILL);
          break;
        }
      }
      if ((p[1].revents & (POLLIN | POLLHUP)) != 0) {
        const ssize_t n = ::read(rz_line_, buffer, sizeof buffer);
        if (n <= 0) {
          rz_open = false;
        } else if (::send(line_[1], buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
          break;
        }
      }
    }
    int status = 0;
    ::waitpid(rz_, &status, 0);
    rz_ = -1;
    rz_exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::close(rz_line_);
    rz_line_ = -1;
    return to_rz;
  }

  std::string Log() const { return ReadFile(Root() / "QVMAX1.LOG"); }

  TempDir dir_;
  std::unique_ptr<qvtest::ScopedEnv> drive_;
  qvtool::SampleInstall sample_;
  int line_[2] = {-1, -1};
  int rz_line_ = -1;
  pid_t rz_ = -1;
  int rz_exit_ = -1;
  std::string received_;
  std::size_t seen_ = 0;
  std::vector<std::uint32_t> before_;
};

// The logged size of the packet that was offered.
long LoggedSize(const std::string& log, std::string& name) {
  const std::size_t at = log.find("File=");
  if (at == std::string::npos) return -1;
  std::istringstream in(log.substr(at + 5));
  std::string size;
  in >> name >> size;
  return size.rfind("Size=", 0) == 0 ? std::atol(size.c_str() + 5) : -1;
}

TEST_F(DownloadLineTest, ThePacketArrivesWholeAndTheLastreadsMove) {
  DoorProcess door = StartDoor();
  ASSERT_TRUE(ReadUntil("Please begin your download of ")) << received_ << door.Output();
  ASSERT_TRUE(ReadUntil(" with "));
  // The door waits for the receiver now; its archive is complete (the exit
  // removes a remote caller's packet, so it is kept here).
  std::string name;
  const long size = LoggedSize(Log(), name);
  const std::string sent = ReadFile(Root() / "DOWN1" / name);
  ASSERT_EQ(static_cast<long>(sent.size()), size) << name;
  Receive(0);
  EXPECT_EQ(rz_exit_, 0);
  // The caller reads on to the end of the call.
  ReadUntil("no text comes after the end", 20000);
  EXPECT_EQ(door.Wait(), 0) << door.Output();
  EXPECT_EQ(ReadFile(Root() / "CALLER" / name), sent);
  for (std::size_t area = 0; area < sample_.mail.size(); ++area) {
    EXPECT_EQ(Lastread(area), sample_.mail[area].messages.size()) << area;
  }
  EXPECT_NE(Log().find("Lastread pointers updated..."), std::string::npos);
}

// A reply packet that arrives during the transfer (as a two-way protocol
// brings it) lands in the upload directory; once the packet is sent the
// door tosses it.
TEST_F(DownloadLineTest, AReplyPacketThatArrivesWithTheDownloadIsTossed) {
  qvtest::ReplyPacket replies(sample_.config.packet_id);
  replies.replies.push_back({.to = "Ada Sysop",
                             .subject = "Waiting reply",
                             .text_file = "MSG1.TXT",
                             .area_tag = "LOCAL",
                             .text = "Sent beside the last packet.\r\n"});
  const std::filesystem::path prepared = Root() / "CALLER" / "REPLY.ZIP";
  ASSERT_TRUE(replies.Pack(prepared.string()));
  // The command field holds 78 characters: the script lies in /tmp, whose
  // paths are short wherever the build tree is.
  qvtest::ScopedEnv short_temp("QV_TEST_TMP", "/tmp");
  const TempDir scripts;
  const std::filesystem::path script = scripts / "send-with-reply.sh";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\ncp '" << prepared.string() << "' '" << (Root() / "UP1").string() << "/"
        << sample_.config.packet_id << ".NEW'\nexec sz -q \"$@\"\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(Root() / "UP1");
  sample_.config.protocols[0].send = script.string() + " %F";
  ASSERT_LT(sample_.config.protocols[0].send.size(), records::protocol_field::kCommandSize);
  sample_.Write();
  DoorProcess door = StartDoor();
  ASSERT_TRUE(ReadUntil("Please begin your download of ")) << received_ << door.Output();
  Receive(0);
  EXPECT_EQ(rz_exit_, 0) << Log();
  EXPECT_TRUE(ReadUntil("Saved as message ")) << received_.substr(received_.size() > 2000 ? received_.size() - 2000 : 0);
  // The caller reads on to the end of the call, so the door's output never
  // waits for the line.
  ReadUntil("no text comes after the end", 20000);
  EXPECT_EQ(door.Wait(), 0) << door.Output();
  const std::string log = Log();
  const std::size_t sent = log.find("Lastread pointers updated...");
  const std::size_t tossed = log.find("NEW message in area LOCAL");
  ASSERT_NE(tossed, std::string::npos) << log;
  EXPECT_LT(sent, tossed) << "tossed after the download";
  EXPECT_NE(log.find("Subj: Waiting reply"), std::string::npos) << log;
}

// In the automatic download nobody is there to choose a retry: a transfer
// that fails ends the session at once, says so to the caller and in the
// log, and leaves every lastread as it was.
TEST_F(DownloadLineTest, AKilledReceiverLeavesEveryLastreadAsItWas) {
  DoorProcess door = StartDoor();
  ASSERT_TRUE(ReadUntil("Please begin your download of ")) << received_ << door.Output();
  Receive(8000);
  // The caller presses Ctrl-X as the door asked, again while the sender
  // goes on, until it gives up.
  const std::string cancel(10, '\x18');
  bool failed = false;
  for (int tries = 0; tries < 60 && !failed; ++tries) {
    ASSERT_EQ(::send(line_[1], cancel.data(), cancel.size(), MSG_NOSIGNAL), static_cast<ssize_t>(cancel.size()));
    failed = ReadUntil("Download attempt failed!", 1000);
  }
  ASSERT_TRUE(failed) << received_.substr(received_.size() > 2000 ? received_.size() - 2000 : 0);
  ReadUntil("no text comes after the end", 20000);
  EXPECT_EQ(door.Wait(), 0) << door.Output();
  EXPECT_EQ(received_.find(")hange protocol? "), std::string::npos) << "nobody chooses a retry";
  for (std::size_t area = 0; area < sample_.mail.size(); ++area) EXPECT_EQ(Lastread(area), before_[area]) << area;
  const std::string log = Log();
  EXPECT_EQ(log.find("Lastread pointers updated..."), std::string::npos);
  std::string name;
  LoggedSize(log, name);
  EXPECT_EQ(qvtest::MarkOfLogLine(log, "QVRN Download of " + name + " with Line Zmodem failed\n"), '!') << log;
  EXPECT_EQ(qvtest::MarkOfLogLine(log, "QVRN Auto download failed: no mail packet was sent.\n"), '!') << log;
  EXPECT_EQ(log.find("abandoned by the caller"), std::string::npos) << log;
}

// A caller who takes the packet and then reads nothing more holds the
// node for one stall of the line's output (ten seconds), not for one per
// drain.
TEST_F(DownloadLineTest, ACallerWhoStopsReadingAfterTheDownloadHoldsTheNodeForOneStall) {
  DoorProcess door = StartDoor();
  ASSERT_TRUE(ReadUntil("Please begin your download of ")) << received_ << door.Output();
  Receive(0);
  ASSERT_EQ(rz_exit_, 0);
  const auto received = std::chrono::steady_clock::now();
  EXPECT_EQ(door.Wait(60000), 0) << door.Output();
  const auto held = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - received);
  EXPECT_LT(held.count(), 16) << "the node waited for output nobody reads";
  EXPECT_NE(Log().find("Lastread pointers updated..."), std::string::npos);
}

struct FullDiskCase {
  const char* what;
  const char* directory;     // the one on the small file system
  const char* caller_text;   // what the caller reads about it
  const char* log_text;      // its line in the log, with the mark "!"
};

class FullDiskDownloadTest : public DownloadLineTest, public ::testing::WithParamInterface<FullDiskCase> {};

// The packet does not fit: the door ends the automatic download without
// waiting for a key, tells the caller and the log it failed, never that
// it completed, and moves no lastread.
TEST_P(FullDiskDownloadTest, EndsAtOnceAndSaysItFailed) {
  const FullDiskCase& c = GetParam();
  std::filesystem::create_directories(Root() / c.directory);
  qvtest::SmallFileSystem disk((Root() / c.directory).string(), 2 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
  disk.FillLeaving(8 << 10);
  DoorProcess door = StartDoor();
  EXPECT_TRUE(ReadUntil(c.caller_text)) << received_.substr(received_.size() > 2000 ? received_.size() - 2000 : 0);
  ReadUntil("no text comes after the end", 20000);
  EXPECT_EQ(door.Wait(30000), 0) << door.Output();
  EXPECT_EQ(received_.find("Press ENTER"), std::string::npos) << received_;
  EXPECT_EQ(received_.find("complete"), std::string::npos) << received_;
  const std::string log = Log();
  EXPECT_EQ(qvtest::MarkOfLogLine(log, c.log_text), '!') << log;
  EXPECT_EQ(qvtest::MarkOfLogLine(log, "Auto download failed: no mail packet was sent."), '!') << log;
  EXPECT_EQ(log.find("Lastread pointers updated..."), std::string::npos) << log;
  for (std::size_t area = 0; area < sample_.mail.size(); ++area) EXPECT_EQ(Lastread(area), before_[area]) << area;
  for (const auto& entry : std::filesystem::directory_iterator(Root() / "WORK1")) {
    EXPECT_TRUE(entry.is_directory()) << "left in the work directory: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Disks, FullDiskDownloadTest,
    ::testing::Values(FullDiskCase{"WorkDrive", "WORK1", "Out of disk space on work drive.", "OUT OF DISK SPACE!"},
                      FullDiskCase{"DownloadDrive", "DOWN1", "Error packing mail!",
                                   "Packing the mail packet with ZIP failed (exit code "}),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) { return info.param.what; });

TEST(ScanAndLastreadTest, RealBasesOfBothKinds) {
  TempDir dir;
  qvtool::SampleInstall sample(dir.path());
  sample.Write();
  qvtest::ScopedEnv drive("QV_DRIVE_C", dir.path().c_str());
  ASSERT_TRUE(door::SquishOpenApi(1));

  std::vector<door::AreaNode> nodes;
  std::vector<door::AreaRecord> records;
  for (const qvtool::SampleAreaMail& mail : sample.mail) {
    const auto& area = sample.bbs.message_areas[mail.area];
    door::AreaNode node;
    node.name = area.tag.substr(0, 9);
    node.selected = true;
    nodes.push_back(node);
    door::AreaRecord record;
    record.tag = area.tag;
    record.path = area.path;
    record.base_type = sample.IsMsgDirectory(mail.area) ? 1 : 0;
    records.push_back(record);
  }
  // One more selected area whose directory is not there.
  door::AreaNode gone;
  gone.name = "GONE";
  gone.selected = true;
  nodes.push_back(gone);
  door::AreaRecord missing;
  missing.tag = "GONE";
  missing.path = "C:\\NOWHERE\\";
  missing.base_type = 1;
  records.push_back(missing);

  records::DoorUser user = records::BlankDoorUser();
  user.login_name = sample.caller.login_name;
  user.alias = sample.caller.alias;
  const door::MatchCaller caller = door::MatchCallerFrom(user, records::DoorConfig{}, nullptr, nullptr);
  door::ScanSource source;
  source.nodes = &nodes;
  source.longest_name = 9;
  source.load_area = [&records](std::size_t i, door::AreaRecord& area) {
    area = records[i];
    return true;
  };
  source.caller = &caller;
  source.lastread_slot = sample.CallerSlot();
  door::DownloadScanState state;
  state.nodes.resize(nodes.size());
  door::ScanMessageAreas(source, state);

  std::int32_t total = 0;
  for (std::size_t i = 0; i < sample.mail.size(); ++i) {
    const door::ScanCounts& c = state.nodes[i].counts;
    EXPECT_EQ(c.total, static_cast<std::int32_t>(sample.mail[i].messages.size())) << records[i].tag;
    EXPECT_EQ(c.highest, c.total) << records[i].tag;
    // Another's private mail does not count as new.
    EXPECT_GT(c.new_count, 0) << records[i].tag;
    EXPECT_LE(c.new_count, c.total - static_cast<std::int32_t>(sample.mail[i].caller_lastread)) << records[i].tag;
    EXPECT_GT(c.personal, 0) << records[i].tag;
    total += c.total;
  }
  EXPECT_EQ(state.totals.total, total);
  EXPECT_EQ(state.nodes.back().counts.total, 0);
  EXPECT_EQ(state.nodes.back().prepared, 0);

  // The first area sent three of its messages' worth; the second nothing
  // (its lastread stays); the others are marked no-update or none.
  state.nodes[0].new_lastread = 1;
  state.nodes[0].choice = door::kChoiceFirstNew;
  state.nodes[2].choice = door::kChoiceNoLastread;
  state.nodes[2].new_lastread = 3;
  state.nodes[3].choice = door::kChoiceNone;
  door::UpdateLastreads(source, state, false);
  door::SquishCloseApi();

  const auto lastread = [&](std::size_t i) {
    const std::string base = dir.path() + "/" + sample.AreaLinuxPath(sample.mail[i].area);
    const bool msg = sample.IsMsgDirectory(sample.mail[i].area);
    const std::string bytes = ReadFile(msg ? base + "/LASTREAD.BBS" : base + ".SQL");
    const std::size_t width = msg ? 2 : 4;
    std::uint32_t value = 0;
    for (std::size_t b = 0; b < width; ++b) {
      value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes.at(sample.CallerSlot() * width + b))) << (8 * b);
    }
    return value;
  };
  EXPECT_EQ(lastread(0), 1u);
  for (std::size_t i = 1; i < sample.mail.size(); ++i) EXPECT_EQ(lastread(i), sample.mail[i].caller_lastread) << i;
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/NOWHERE"));
}

// Queued files with a batch protocol go in one batch; a file that went
// away is cancelled and a free download is not charged.
TEST(QueuedFilesTest, OneBatchAndOnlyCountedFilesAreCharged) {
  TempDir dir;
  qvtest::ScopedEnv drive("QV_DRIVE_C", dir.path().c_str());
  // The control file is written in the current directory.
  qvtest::ScopedChdir here(dir.path());
  door::InitSessionState(25);
  door::InitGlobals();
  door::ResetLogForTests();
  const std::filesystem::path root = dir.path();
  for (const char* sub : {"FILES", "UP", "CALLER"}) std::filesystem::create_directories(root / sub);
  const std::string counted = NoiseText(3000).substr(0, 3000);
  const std::string free = NoiseText(5000).substr(0, 5000);
  std::ofstream(root / "FILES" / "A.ZIP", std::ios::binary) << counted;
  std::ofstream(root / "FILES" / "B.ZIP", std::ios::binary) << free;

  records::DoorConfig& config = door::Records().config;
  config.upload_directory = "C:\\UP\\";
  config.protocols[0].description = "Line Zmodem";
  config.protocols[0].hotkey = 'E';
  // Several files come as "@<list file>", which sz does not read: the
  // sysop's wrapper hands it the names.
  const std::filesystem::path wrapper = root / "SENDLIST";
  std::ofstream(wrapper) << "#!/bin/sh\ncase \"$1\" in @*) exec sz -q $(cat \"${1#@}\") ;; *) exec sz -q \"$@\" ;; esac\n";
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  config.protocols[0].send_command = "C:\\SENDLIST %F";
  config.protocols[0].flags = records::kProtocolBatch;
  ASSERT_TRUE(door::SelectProtocol('E', config, door::Records().user));
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  door::Session().remote = true;
  door::Session().comm_handle = fds[0];
  const pid_t rz = ::fork();
  if (rz == 0) {
    (void)!::chdir((root / "CALLER").c_str());
    ::dup2(fds[1], STDIN_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::execlp("rz", "rz", "-q", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);

  door::FreeFileQueue();
  door::FileQueueNode a;
  a.full_path = "C:\\FILES\\A.ZIP";
  a.size = 3000;
  a.flags = door::kQueueRequested;
  door::FileQueueNode b = a;
  b.full_path = "C:\\FILES\\B.ZIP";
  b.size = 5000;
  b.flags |= door::kQueueFreeDownload;
  door::FileQueueNode gone = a;
  gone.full_path = "C:\\FILES\\GONE.ZIP";
  gone.size = 7000;
  for (const door::FileQueueNode& node : {a, gone, b}) door::AddToFileQueue(node);
  door::SendAttachedFiles();
  int status = -1;
  ::waitpid(rz, &status, 0);
  ::close(fds[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(root / "CALLER" / "A.ZIP"), counted);
  EXPECT_EQ(ReadFile(root / "CALLER" / "B.ZIP"), free);
  EXPECT_FALSE(std::filesystem::exists(root / "CALLER" / "GONE.ZIP"));
  EXPECT_EQ(door::Startup().bytes_downloaded.load(), 3000);
  EXPECT_TRUE(door::SessionFileQueue().Empty());
  door::InitSessionState(25);
  door::InitGlobals();
}

// Below a directory whose name holds a blank the archiver's words would
// split: the door refuses to pack rather than let it write elsewhere.
TEST(LocalDownloadTest, PathsWithBlanksAreNotHandedToTheArchiver) {
  TempDir dir;
  const std::filesystem::path root = std::filesystem::path(dir.path()) / "my bbs";
  std::filesystem::create_directories(root);
  qvtool::SampleInstall sample(root.string());
  sample.Write();
  qvtest::ScopedEnv drive("QV_DRIVE_C", root.c_str());
  DoorProcess door = DoorProcess::Spawn(QVMAIL2_PATH, root.string(), {"-K", "-D"});
  ASSERT_EQ(door.Wait(), 0) << door.Output();
  const std::string log = ReadFile(root / "QVMAX1.LOG");
  EXPECT_NE(log.find("cannot go to the archiver"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::is_empty(root / "DOWN1"));
  EXPECT_FALSE(std::filesystem::exists(root.parent_path() / "my"));
  EXPECT_EQ(log.find("Lastread pointers updated..."), std::string::npos);
}

// An archiver that fails leaves no packet to send and the lastreads where
// they were.
TEST(LocalDownloadTest, AFailingArchiverEndsTheDownloadWithoutMovingLastreads) {
  TempDir dir;
  const std::filesystem::path root = dir.path();
  qvtool::SampleInstall sample(root.string());
  sample.config.archivers[0].compress = "false @F @I";
  sample.Write();
  qvtest::ScopedEnv drive("QV_DRIVE_C", root.c_str());
  DoorProcess door = DoorProcess::Spawn(QVMAIL2_PATH, root.string(), {"-K", "-D"});
  ASSERT_EQ(door.Wait(), 0) << door.Output();
  const std::string log = ReadFile(root / "QVMAX1.LOG");
  EXPECT_NE(log.find("Exit Code From ZIP=1"), std::string::npos) << log;
  EXPECT_EQ(qvtest::MarkOfLogLine(log, "Packing the mail packet with ZIP failed (exit code 1)"), '!') << log;
  EXPECT_EQ(qvtest::MarkOfLogLine(log, "Auto download failed: no mail packet was sent."), '!') << log;
  EXPECT_EQ(log.find("Lastread pointers updated..."), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::is_empty(root / "DOWN1"));
}

// A local caller's automatic download: no transfer, the archive stays in
// the download directory, and the packet in it reads back as the layout
// says.
TEST(LocalDownloadTest, TheArchiveStaysInTheDownloadDirectory) {
  TempDir dir;
  const std::filesystem::path root = dir.path();
  qvtool::SampleInstall sample(dir.path());
  // An echo area of *.MSG files: its control lines stand in the text.
  std::size_t local = sample.mail.size();
  for (std::size_t i = 0; i < sample.mail.size(); ++i) {
    if (sample.bbs.message_areas[sample.mail[i].area].tag == "LOCAL") local = i;
  }
  ASSERT_LT(local, sample.mail.size());
  ASSERT_TRUE(sample.IsMsgDirectory(sample.mail[local].area));
  sample.mail[local].messages.push_back(
      {"Ada Sysop", sample.caller.login_name, "Kludged", "\x01CHRS: IBMPC 2\rThe text.\r\r\n"});
  sample.Write();
  qvtest::ScopedEnv drive("QV_DRIVE_C", dir.path().c_str());
  DoorProcess door = DoorProcess::Spawn(QVMAIL2_PATH, dir.path(), {"-K", "-D"});
  ASSERT_EQ(door.Wait(), 0) << door.Output();

  std::vector<std::filesystem::path> archives;
  for (const auto& entry : std::filesystem::directory_iterator(root / "DOWN1")) archives.push_back(entry.path());
  ASSERT_EQ(archives.size(), 1u) << ReadFile(root / "QVMAX1.LOG");
  const std::string name = archives[0].filename().string();
  EXPECT_EQ(name.substr(0, 8), "HARBOUR.");
  EXPECT_EQ(name.back(), '1');  // the first packet of the day
  std::filesystem::create_directories(root / "UNPACKED");
  ASSERT_EQ(std::system(("unzip -o -j -qq " + archives[0].string() + " -d " + (root / "UNPACKED").string()).c_str()), 0);

  const qvtest::ReadPacket packet = qvtest::ReadPacketFiles((root / "UNPACKED").string(), "HARBOUR");
  ASSERT_TRUE(packet.ok) << packet.error;
  EXPECT_EQ(packet.header.version, 3);
  EXPECT_EQ(packet.header.name, sample.caller.login_name);
  EXPECT_EQ(packet.header.packet_id, "HARBOUR");
  ASSERT_EQ(packet.areas.size(), sample.mail.size());
  for (const qvtest::ReadInfArea& area : packet.areas) EXPECT_NE(area.flags & 0x0001, 0) << area.tag;
  ASSERT_EQ(packet.mix.size(), sample.mail.size());
  // Each area's records start where the previous area's ended.
  std::size_t records = 0;
  for (const qvtest::ReadMix& mix : packet.mix) {
    EXPECT_EQ(mix.fti_offset, static_cast<std::int32_t>(records * 186)) << mix.id;
    records += mix.count;
  }
  ASSERT_EQ(records, packet.fti.size());
  std::int32_t dat = 0;
  for (const qvtest::ReadFti& fti : packet.fti) {
    EXPECT_EQ(fti.text_offset, dat) << fti.subject;
    dat += fti.text_length;
    const std::string text = qvtest::MessageText(packet, fti);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], ' ');
    EXPECT_NE(text.back(), '\r');
  }
  EXPECT_EQ(static_cast<std::size_t>(dat), packet.dat.size());
  EXPECT_NE(packet.dat.find("The text."), std::string::npos);
  const std::size_t kludge = packet.dat.find("CHRS");
  EXPECT_EQ(kludge, std::string::npos) << packet.dat.substr(kludge > 100 ? kludge - 100 : 0, 200);
  EXPECT_NE(std::filesystem::exists(root / "WORK1" / "HARBOUR.INF"), true);
}

}  // namespace
