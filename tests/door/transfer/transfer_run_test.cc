/*
 * Runs real transfers from SendFiles to a receiver process and compares what arrives. The
 * session's comm handle is one end of a socketpair; sz sends over it while a forked rz on the
 * other end writes into RECEIVED. A test starts the receiver before it sends, and waits for the
 * receiver to end before it reads the files of a finished transfer. The log is closed before it is
 * read, so those checks come last.
 */
#include "door/transfer/transfer_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "door/log/door_log.h"
#include "door/state/session_state.h"
#include "door/transfer/protocols.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_install.h"

namespace door {
namespace {

// The door sends over one end of a socketpair; Debian's rz receives on the
// other end as the caller's program, in a directory of its own.
class SendTest : public ::testing::Test {
 protected:
  SendTest() : in_dir_(dir_.path()) {
    InitSessionState(25);
    InitGlobals();
    ResetLogForTests();
    std::filesystem::create_directories(dir_ / "RECEIVED");
    config_.protocols[0].description = "External Zmodem";
    config_.protocols[0].hotkey = 'E';
    config_.protocols[0].send_command = "sz -q %F";
    config_.protocols[0].flags = records::kProtocolBatch;
    // This user is only needed for the call; what the sends use is the selection it leaves in the
    // session.
    records::DoorUser user;
    EXPECT_TRUE(SelectProtocol('E', config_, user));
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    SessionState& s = Session();
    s.remote = true;
    s.comm_handle = fds_[0];
  }
  ~SendTest() override {
    ResetLogForTests();
    // A test that stopped early may leave rz running, so it is killed and reaped before the
    // sockets are closed.
    StopReceiver(SIGKILL);
    if (fds_[0] >= 0) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
    InitSessionState(25);
    InitGlobals();
    FreeFileQueue();
  }

  // Uses up the caller's end of the pair, so each further receiver needs a new socketpair first.
  void StartReceiver() {
    receiver_ = ::fork();
    if (receiver_ == 0) {
      (void)!::chdir((dir_ / "RECEIVED").c_str());
      ::dup2(fds_[1], STDIN_FILENO);
      ::dup2(fds_[1], STDOUT_FILENO);
      ::close(fds_[0]);
      ::close(fds_[1]);
      ::execlp("rz", "rz", "-q", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The caller's end now belongs to rz alone, so its end is the line's.
    ::close(fds_[1]);
    // Marks the end as closed; the destructor would otherwise close a number that may by then
    // belong to another descriptor.
    fds_[1] = -1;
  }
  // Signal 0 sends nothing and just waits for rz to end by itself. The result is the raw wait
  // status, so 0 means a normal exit with code 0, and -1 means there was no receiver. Clearing
  // receiver_ lets the destructor call this again without waiting for a process already reaped.
  int StopReceiver(int signal) {
    if (receiver_ <= 0) return -1;
    if (signal != 0) ::kill(receiver_, signal);
    int status = 0;
    ::waitpid(receiver_, &status, 0);
    receiver_ = -1;
    return status;
  }
  // Logs to SEND.LOG in the test's directory; Logged() reads it back.
  void StartLog() {
    LogSettings log;
    log.path = "SEND.LOG";
    ConfigureLog(log);
  }
  std::string Logged() {
    CloseLog();
    return dir_.ReadFile("SEND.LOG");
  }
  std::string MakeFile(const std::string& name, std::size_t size) {
    std::string bytes(size, '\0');
    // Seeding with the size gives the same contents on every run. The loop fills whole words of
    // four bytes, so up to three bytes at the end stay zero when the size is not a multiple of
    // four.
    std::mt19937 random(static_cast<unsigned>(size));
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
      const std::uint32_t word = random();
      std::memcpy(&bytes[i], &word, 4);
    }
    dir_.WriteFile(name, bytes);
    return bytes;
  }

  qvtest::TempDir dir_;
  qvtest::ScopedChdir in_dir_;
  records::DoorConfig config_;
  int fds_[2] = {-1, -1};
  pid_t receiver_ = -1;
};

TEST_F(SendTest, ThePacketAndTheLiveQueueArriveByteForByte) {
  const std::string packet_bytes = MakeFile("DOWN/HARBOUR.ZIP", 300000);
  const std::string queued_bytes = MakeFile("FILES/NODELIST.ZIP", 4000);
  FileQueueNode present;
  present.full_path = "FILES\\NODELIST.ZIP";
  AddToFileQueue(present);
  FileQueueNode gone;
  gone.full_path = "FILES\\GONE.ZIP";
  AddToFileQueue(gone);
  const std::string packet = "DOWN\\HARBOUR.ZIP";

  StartLog();
  StartReceiver();
  FileQueue& queue = SessionFileQueue();
  EXPECT_EQ(SendFiles(&packet, nullptr, "", "Download of HARBOUR.ZIP failed"), TransferResult::kDone);
  // Waiting for rz also makes sure it has finished writing before its file is compared.
  EXPECT_EQ(StopReceiver(0), 0);
  EXPECT_EQ(dir_.ReadFile("RECEIVED/HARBOUR.ZIP"), packet_bytes);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "TWXYZCTL.000")) << "the control file goes after the transfer";

  // The check before a send cancels what is gone, so it is never charged.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_ + 0), 0);
  // The session still holds the handle of the first pair and has to be pointed at the new one
  // before the next send.
  Session().comm_handle = fds_[0];
  StartReceiver();
  EXPECT_EQ(SendFiles(nullptr, &queue, ""), TransferResult::kDone);
  EXPECT_EQ(StopReceiver(0), 0);
  EXPECT_TRUE(queue.entries[0].Live());
  EXPECT_FALSE(queue.entries[1].Live());
  EXPECT_EQ(dir_.ReadFile("RECEIVED/NODELIST.ZIP"), queued_bytes);
  EXPECT_EQ(Logged().find("failed"), std::string::npos) << "a transfer that worked logs no failure";
}

TEST_F(SendTest, AReceiverKilledHalfwayIsAFailedTransfer) {
  // At 64 MiB the transfer is still under way when the first bytes have reached the disk and the
  // receiver is killed.
  const std::size_t size = 64u << 20;
  MakeFile("DOWN/BIG.ZIP", size);
  const std::string packet = "DOWN\\BIG.ZIP";
  StartLog();
  StartReceiver();
  // SendFiles blocks this thread, so another one watches for the partial file. It gives up after
  // 20000 waits of a millisecond and kills the receiver all the same, so the send cannot hang on
  // it.
  std::thread killer([this] {
    const auto partial = dir_ / "RECEIVED/BIG.ZIP";
    for (int i = 0; i < 20000; ++i) {
      std::error_code error;
      // On an error file_size returns the largest value, which is above 0, so the error has to be
      // checked as well or a file not there yet would pass for a started one.
      if (std::filesystem::file_size(partial, error) > 0 && !error) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(receiver_, SIGKILL);
  });
  EXPECT_EQ(SendFiles(&packet, nullptr, "", "Download of BIG.ZIP failed"), TransferResult::kFailed);
  killer.join();
  std::error_code error;
  // A partial file that is missing fails here too, since the error value is larger than any size.
  EXPECT_LT(std::filesystem::file_size(dir_ / "RECEIVED/BIG.ZIP", error), size);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "DOWN/BIG.ZIP")) << "nothing of the door's is lost";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "TWXYZCTL.000"));
  // The failure is logged by the run itself, right after the exit code and
  // before the line is taken back, where a caller who left ends the session.
  const std::string log = Logged();
  const std::size_t code = log.find("Exit Code From External Zmodem=");
  ASSERT_NE(code, std::string::npos) << log;
  const std::size_t next = log.find('\n', code) + 1;
  // Cuts out just the line after the exit code, so a failure logged any later does not satisfy the
  // checks.
  const std::string following = log.substr(next, log.find('\n', next) - next);
  EXPECT_EQ(following.substr(0, 1), "!") << log;
  EXPECT_NE(following.find("Download of BIG.ZIP failed"), std::string::npos) << log;
}

TEST_F(SendTest, NothingIsSentToALocalCallerOrWithoutAControlFile) {
  const std::string packet = "DOWN\\HARBOUR.ZIP";
  Session().remote = false;
  // A local caller gets a result of its own, so this case can be told from a failed transfer.
  EXPECT_EQ(SendFiles(&packet, nullptr, ""), TransferResult::kLocal);
  Session().remote = true;
  // The control file cannot be written where a directory has its name.
  std::filesystem::create_directories(dir_ / "TWXYZCTL.000/X");
  StartLog();
  // No receiver is running: the send has to fail on the control file, before a transfer would need
  // one.
  EXPECT_EQ(SendFiles(&packet, nullptr, "", "Download of HARBOUR.ZIP failed"), TransferResult::kFailed);
  EXPECT_EQ(qvtest::MarkOfLogLine(Logged(), "Download of HARBOUR.ZIP failed"), '!');
}

}  // namespace
}  // namespace door
