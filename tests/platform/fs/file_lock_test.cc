// Whole-file locks between processes: taken at once when free, polled
// briefly and then waited for in the kernel (or with growing pauses on a
// test's clock) while another program holds them, given up after the wait
// with EAGAIN.
#include "platform/fs/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/common/file_lock_holder.h"
#include "tests/support/common/temp_dir.h"

namespace {

std::vector<std::uint32_t> pauses;
void CountPause(std::uint32_t ms) { pauses.push_back(ms); }

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pauses.clear();
    path_ = tmp_.WriteFile("SHARED.DAT", "bytes");
    fd_ = open(path_.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { close(fd_); }

  qvtest::TempDir tmp_;
  std::string path_;
  int fd_ = -1;
};

TEST_F(FileLockTest, AFreeFileLocksAtOnceAndExcludesAnotherOpenOfTheSameProcess) {
  const dosfs::LockWait wait{100, 32, CountPause};
  ASSERT_EQ(dosfs::LockWholeFile(fd_, true, wait), 0);
  EXPECT_TRUE(pauses.empty());
  const int other = open(path_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_TRUE(dosfs::WholeFileLockedElsewhere(other));
  EXPECT_EQ(dosfs::LockWholeFile(other, false, dosfs::LockWait{}), EAGAIN);
  EXPECT_TRUE(dosfs::UnlockWholeFile(fd_));
  EXPECT_FALSE(dosfs::WholeFileLockedElsewhere(other));
  EXPECT_EQ(dosfs::LockWholeFile(other, false, dosfs::LockWait{}), 0);
  close(other);
}

// The pauses double from 1 ms to the longest and add up to the wait
// exactly; then the wait gives up.
TEST_F(FileLockTest, ALockHeldElsewhereIsWaitedForWithDoublingPausesThenGivenUp) {
  qvtest::FileLockHolder holder(path_);
  ASSERT_TRUE(holder.held());
  const dosfs::LockWait wait{100, 16, CountPause};
  EXPECT_EQ(dosfs::LockWholeFile(fd_, true, wait), EAGAIN);
  const std::vector<std::uint32_t> expected = {1, 2, 4, 8, 16, 16, 16, 16, 16, 5};
  EXPECT_EQ(pauses, expected);
  EXPECT_TRUE(holder.Release());
}

// With a clock, the wait ends once its time has passed on that clock,
// however few pauses that took.
TEST_F(FileLockTest, AWaitOnAClockEndsWhenItsTimeHasPassedThere) {
  static std::uint64_t now = 0;
  now = 1000;
  qvtest::FileLockHolder holder(path_);
  ASSERT_TRUE(holder.held());
  const dosfs::LockWait wait{100, 32,
                             [](std::uint32_t ms) {
                               pauses.push_back(ms);
                               now += 40;  // each pause takes longer than asked
                             },
                             [] { return now; }};
  EXPECT_EQ(dosfs::LockWholeFile(fd_, true, wait), EAGAIN);
  const std::vector<std::uint32_t> expected = {1, 2, 4};
  EXPECT_EQ(pauses, expected);
  EXPECT_TRUE(holder.Release());
}

// A holder that lets go during the wait: the next try after its pause
// takes the lock.
TEST_F(FileLockTest, ALockFreedDuringTheWaitIsTaken) {
  static qvtest::FileLockHolder* holder = nullptr;
  qvtest::FileLockHolder held(path_);
  ASSERT_TRUE(held.held());
  holder = &held;
  const dosfs::LockWait wait{10000, 32, [](std::uint32_t ms) {
                               pauses.push_back(ms);
                               if (pauses.size() == 3) {
                                 EXPECT_TRUE(holder->Release());
                               }
                             }};
  EXPECT_EQ(dosfs::LockWholeFile(fd_, true, wait), 0);
  EXPECT_EQ(pauses.size(), 3u);
}

// Whether the kernel lists a lock request waiting on the file at `path`.
bool SomeoneWaitsFor(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
}

// Without a pacing clock the waiter sleeps in the kernel's own wait, and
// the lock is its the moment the holder lets go, long before the bound.
TEST_F(FileLockTest, AKernelWaitTakesTheLockWhenTheHolderLetsGo) {
  qvtest::FileLockHolder holder(path_);
  ASSERT_TRUE(holder.held());
  int result = -1;
  std::thread waiter([&] { result = dosfs::LockWholeFile(fd_, true, dosfs::LockWait{600000}); });
  while (!SomeoneWaitsFor(path_)) std::this_thread::yield();
  EXPECT_TRUE(holder.Release());
  waiter.join();
  EXPECT_EQ(result, 0);
  const int other = open(path_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_TRUE(dosfs::WholeFileLockedElsewhere(other));
  close(other);
}

// A holder that never lets go ends the wait at the bound, whether that
// falls within the first poll or in the kernel's wait, and the abandoned
// wait takes no lock afterwards.
TEST_F(FileLockTest, AKernelWaitEndsAtItsBoundAndLeavesNoLockBehind) {
  for (const auto& [exclusive, bound_ms] : {std::pair{true, 100u}, {false, 100u}, {true, 1u}}) {
    SCOPED_TRACE((exclusive ? "exclusive, " : "shared, ") + std::to_string(bound_ms) + " ms");
    qvtest::FileLockHolder holder(path_);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(dosfs::LockWholeFile(fd_, exclusive, dosfs::LockWait{bound_ms}), EAGAIN);
    EXPECT_FALSE(SomeoneWaitsFor(path_));
    EXPECT_TRUE(holder.Release());
    const int other = open(path_.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_EQ(dosfs::LockWholeFile(other, true, dosfs::LockWait{}), 0);
    close(other);
  }
}

TEST_F(FileLockTest, ADescriptorThatCannotLockSaysWhy) {
  EXPECT_EQ(dosfs::LockWholeFile(-1, true, dosfs::LockWait{100, 32, CountPause}), EBADF);
  EXPECT_TRUE(pauses.empty());
  EXPECT_FALSE(dosfs::UnlockWholeFile(-1));
  EXPECT_TRUE(dosfs::WholeFileLockedElsewhere(-1));
}

}  // namespace
