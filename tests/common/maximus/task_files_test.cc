// The per-task files: their names, the IPC status text and the restart
// counters, each written only where it belongs.
#include "common/maximus/task_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/sample_bbs.h"

namespace {

// Task 0 is the special case for the last-caller name: it keeps the full LASTUSER, while tasks 1,
// 11 and 255 replace its last two letters, so 11 gives LASTUS0B. The IPC and restart names carry
// the number for task 0 as well.
TEST(TaskFileNames, TaskNumberInTwoUpperCaseHexDigits) {
  struct Case {
    unsigned task;
    const char* last_caller;
    const char* ipc;
    const char* restart;
  };
  const Case cases[] = {
      {0, "D:\\MAX\\LASTUSER.BBS", "D:\\IPC\\IPC00.BBS", "D:\\MAX\\RESTAR00.BBS"},
      {1, "D:\\MAX\\LASTUS01.BBS", "D:\\IPC\\IPC01.BBS", "D:\\MAX\\RESTAR01.BBS"},
      {11, "D:\\MAX\\LASTUS0B.BBS", "D:\\IPC\\IPC0B.BBS", "D:\\MAX\\RESTAR0B.BBS"},
      {255, "D:\\MAX\\LASTUSFF.BBS", "D:\\IPC\\IPCFF.BBS", "D:\\MAX\\RESTARFF.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task);
    EXPECT_EQ(maximus::LastCallerFileName("D:\\MAX\\", c.task), c.last_caller);
    EXPECT_EQ(maximus::IpcFileName("D:\\IPC\\", c.task), c.ipc);
    EXPECT_EQ(maximus::RestartFileName("D:\\MAX\\", c.task), c.restart);
  }
}

class TaskFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { bbs.Write(); }
  std::string Ipc() const { return bbs.Linux("MAX/IPC/IPC01.BBS"); }
  std::string Restart() const { return bbs.Linux("MAX/RESTAR01.BBS"); }

  // dir has to stay declared before bbs: members are built in declaration order and bbs takes its
  // path from dir. Destruction runs the other way, so the directory outlives bbs.
  qvtest::TempDir dir;
  qvtest::SampleBbs bbs{dir.path()};
};

TEST_F(TaskFilesTest, IpcStatusGoesAtOffset38WithItsNul) {
  ASSERT_TRUE(maximus::WriteIpcStatus(bbs.IpcPath()));
  const std::string text = "Using Quorvane Mail Door";
  std::string expected(qvtest::kSampleIpcSize, qvtest::kSampleIpcFill);
  // The text has 24 characters, so with its NUL it covers bytes 38 to 62. The rest of the file
  // must still hold the fill byte, and the size must not change.
  expected.replace(38, text.size() + 1, text + '\0');
  EXPECT_EQ(qvtest::ReadFixtureFile(Ipc()), expected);
}

TEST_F(TaskFilesTest, MissingFilesAreNeverCreated) {
  std::filesystem::remove(Ipc());
  std::filesystem::remove(Restart());
  EXPECT_FALSE(maximus::WriteIpcStatus(bbs.IpcPath()));
  EXPECT_FALSE(maximus::AddRestartCounts(bbs.RestartPath(), 1, 1));
  EXPECT_FALSE(std::filesystem::exists(Ipc()));
  EXPECT_FALSE(std::filesystem::exists(Restart()));
}

TEST_F(TaskFilesTest, RestartCountsAddAndWrapInBytes23And24Only) {
  ASSERT_TRUE(maximus::AddRestartCounts(bbs.RestartPath(), 3, 10));
  std::string expected(qvtest::kSampleRestartSize, qvtest::kSampleRestartFill);
  // The sample file holds 5 in byte 23 and 250 in byte 24. Each counter is a single byte, and the
  // overflow of the second must not carry into a neighbour.
  expected[23] = 5 + 3;
  expected[24] = 4;  // 250 + 10 wraps
  EXPECT_EQ(qvtest::ReadFixtureFile(Restart()), expected);
}

TEST_F(TaskFilesTest, ShortRestartFileIsLeftAlone) {
  // The counters sit in bytes 23 and 24, so 25 bytes are the minimum. A length of 24 has room for
  // the first counter only, and then neither may be written.
  for (std::size_t length : {0u, 23u, 24u}) {
    SCOPED_TRACE(length);
    const std::string bytes(length, qvtest::kSampleRestartFill);
    qvtest::WriteFixtureFile(Restart(), bytes);
    EXPECT_FALSE(maximus::AddRestartCounts(bbs.RestartPath(), 1, 1));
    EXPECT_EQ(qvtest::ReadFixtureFile(Restart()), bytes);
  }
  // Just long enough: both bytes change, nothing grows.
  qvtest::WriteFixtureFile(Restart(), std::string(25, '\0'));
  EXPECT_TRUE(maximus::AddRestartCounts(bbs.RestartPath(), 1, 2));
  EXPECT_EQ(qvtest::ReadFixtureFile(Restart()), std::string(23, '\0') + "\x01\x02");
}

}  // namespace
