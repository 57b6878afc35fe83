/*
 * Exercises the file queue: what may enter it, how it is totalled, how missing files drop out, and
 * the screens that edit, list and offer it. Entries added with AddToFileQueue land in one queue
 * shared through SessionFileQueue(), while the totals and missing-file tests build a queue of
 * their own. In the screen tests the menu blocks the test thread, so a second thread types as the
 * caller. That thread keeps typing until the done flag is set, so the flag has to be set before
 * the join.
 */
#include "door/transfer/file_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/common/temp_dir.h"
#include "tests/support/door/live_comm.h"

namespace door {
namespace {

// Flags passed here replace the default instead of adding to it, so an entry made with
// kQueueCancelled does not carry kQueueRequested as well.
FileQueueNode Entry(const std::string& path, std::int32_t size, std::uint16_t minutes, std::uint16_t seconds,
                    std::uint8_t flags = kQueueRequested) {
  FileQueueNode n;
  n.full_path = path;
  n.size = size;
  n.minutes = minutes;
  n.seconds = seconds;
  n.flags = flags;
  return n;
}

class FileQueueTest : public ::testing::Test {
 protected:
  // The shared queue outlives each test, so it is emptied on both sides; a leftover entry would
  // shift the indexes the tests rely on.
  FileQueueTest() { FreeFileQueue(); }
  ~FileQueueTest() override { FreeFileQueue(); }
};

TEST_F(FileQueueTest, APathIsQueuedOnceWhateverItsCase) {
  AddToFileQueue(Entry("C:\\FILES\\NODELIST.ZIP", 1000, 0, 10));
  AddToFileQueue(Entry("c:\\files\\nodelist.zip", 2000, 0, 20));
  // The second path differs only in case and is dropped, so the first entry keeps its size of 1000
  // and does not take over 2000.
  ASSERT_EQ(SessionFileQueue().entries.size(), 1u);
  EXPECT_EQ(SessionFileQueue().entries[0].size, 1000);
  EXPECT_EQ(SessionFileQueue().entries[0].NamePart(), "NODELIST.ZIP");
  EXPECT_TRUE(IsFileQueued("C:\\Files\\Nodelist.Zip"));
  EXPECT_FALSE(IsFileQueued("C:\\FILES\\OTHER.ZIP"));

  FileQueueNode plain = Entry("README", 5, 0, 1);
  AddToFileQueue(plain);
  EXPECT_EQ(SessionFileQueue().entries[1].NamePart(), "README");
  // A path that is too long is cut to kQueuePathMax and still queued, here as the third entry.
  AddToFileQueue(Entry(std::string(200, 'A'), 5, 0, 1));
  EXPECT_EQ(SessionFileQueue().entries[2].full_path.size(), kQueuePathMax);
}

TEST_F(FileQueueTest, TotalsCarrySecondsAndLeaveOutCancelledAndFreeBytes) {
  struct TotalCase {
    std::vector<FileQueueNode> entries;
    unsigned count, minutes, seconds;
    std::int64_t bytes, counted;
  };
  // In the first case 1:40 and 1:20 make 2 minutes and 60 seconds, which has to come out as 3:00.
  // A cancelled entry adds nothing, neither time nor bytes. A free download adds its time and its
  // 100 bytes to the 150, but only the other 50 are counted bytes. A size of -1 still makes one
  // file, of zero bytes.
  const TotalCase cases[] = {
      {{Entry("A", 100, 1, 40), Entry("B", 200, 1, 20)}, 2, 3, 0, 300, 300},
      {{Entry("A", 100, 0, 30), Entry("B", 200, 0, 30)}, 2, 1, 0, 300, 300},
      {{Entry("A", 100, 2, 5), Entry("B", 900, 9, 9, kQueueCancelled)}, 1, 2, 5, 100, 100},
      {{Entry("A", 100, 0, 1, kQueueFreeDownload), Entry("B", 50, 0, 1)}, 2, 0, 2, 150, 50},
      {{Entry("A", -1, 0, 0)}, 1, 0, 0, 0, 0},
  };
  for (const TotalCase& c : cases) {
    FileQueue queue;
    queue.entries = c.entries;
    const FileQueueSums s = FileQueueTotals(queue);
    EXPECT_EQ(s.count, c.count);
    EXPECT_EQ(s.minutes, c.minutes);
    EXPECT_EQ(s.seconds, c.seconds);
    EXPECT_EQ(s.bytes, c.bytes);
    EXPECT_EQ(s.counted_bytes, c.counted);
  }
}

TEST_F(FileQueueTest, MissingFilesAreCancelledBeforeASend) {
  qvtest::TempDir dir;
  dir.WriteFile("HERE.ZIP", "x");
  FileQueue queue;
  queue.entries = {Entry(dir / "HERE.ZIP", 1, 0, 1), Entry(dir / "GONE.ZIP", 1, 0, 1)};
  EXPECT_EQ(CancelMissingQueueFiles(queue), 1);
  EXPECT_TRUE(queue.entries[0].Live());
  // The missing file keeps its place in the queue and only stops being live, which is why the
  // total below drops to 1.
  EXPECT_FALSE(queue.entries[1].Live());
  EXPECT_EQ(FileQueueTotals(queue).count, 1u);
}

class FileQueueScreenTest : public FileQueueTest {
 protected:
  void SetUp() override { ASSERT_TRUE(live_.opened()); }
  qvtest::LiveComm live_;
};

TEST_F(FileQueueScreenTest, EditorTogglesEntriesAndTheListShowsLiveTotals) {
  AddToFileQueue(Entry("C:\\FILES\\FIRST.ZIP", 1000, 1, 40));
  AddToFileQueue(Entry("C:\\FILES\\SECOND.ZIP", 2000, 2, 5));
  AddToFileQueue(Entry("C:\\FILES\\THIRD.ZIP", 4000, 3, 0));
  qvtest::DoorLine& line = live_.line();
  std::atomic<bool> done{false};
  std::thread caller([&] {
    // Each answer is typed (again, when the editor dropped it) until the
    // next round's prompt comes.
    std::size_t at = line.WaitFor(")uit edit: ");
    // After '-' and 2 only the second entry is live; 0 and 9 lie outside the three entries and
    // must change nothing.
    for (const char* keys : {"-\r", "2\r", "0\r", "9\r"}) {
      at = line.SendUntil(keys, ")uit edit: ", at);
      if (at == std::string::npos) return;
    }
    while (!done.load()) line.SendUntil("Q\r", "never shown", at, 1, 200);
  });
  EditFileQueue();
  done.store(true);
  caller.join();
  const std::vector<FileQueueNode>& e = SessionFileQueue().entries;
  EXPECT_FALSE(e[0].Live());
  EXPECT_TRUE(e[1].Live());
  EXPECT_FALSE(e[2].Live());
  const std::string seen = line.Received();
  EXPECT_NE(seen.find("Add/Remove files from file queue:"), std::string::npos);
  EXPECT_NE(seen.find("File # 1: "), std::string::npos);
  EXPECT_NE(seen.find("Invalid input!"), std::string::npos);

  // Received() holds everything since the line opened, so the list is cut out from this point on.
  const std::size_t before = line.Received().size();
  ListFileQueue();
  // Only the totals line ends right after "mins"; the entry lines go on with spaces. Waiting for
  // the line end therefore waits for the whole list.
  ASSERT_NE(line.WaitFor("mins\r\n", 10000, before), std::string::npos);
  const std::string list = line.Received().substr(before);
  EXPECT_NE(list.find("Attaches : "), std::string::npos);
  EXPECT_NE(list.find("FIRST.ZIP"), std::string::npos);
  EXPECT_NE(list.find("Cancelled"), std::string::npos);
  EXPECT_NE(list.find("   2000 bytes, "), std::string::npos);
  EXPECT_NE(list.find("  2:05 mins    "), std::string::npos);
  EXPECT_NE(list.find("File Request"), std::string::npos);
  EXPECT_NE(list.find("                1 Files   "), std::string::npos) << list;
  EXPECT_NE(list.find("    2000 bytes, "), std::string::npos);
  EXPECT_NE(list.find("  2:05 mins\r\n"), std::string::npos);
}

TEST_F(FileQueueScreenTest, RequestMenuOffersTransferOnlyOutsideTheAutomaticUpload) {
  qvtest::DoorLine& line = live_.line();
  std::atomic<bool> done{false};
  std::thread caller([&] {
    line.WaitFor("Select: ");
    while (!done.load()) line.SendUntil("TE", "never shown", 0, 1, 200);
  });
  // The caller types T before E. With true the T is not on offer and must be passed over, or the
  // menu would return it first.
  EXPECT_EQ(FileRequestMenu(true), 'E');
  done.store(true);
  caller.join();
  EXPECT_EQ(line.Received().find(")ransfer files with mail download"), std::string::npos);

  const std::size_t before = line.Received().size();
  // The flag is cleared before the second thread starts; still set, it would end the typing loop
  // before a key was sent.
  done.store(false);
  std::thread again([&] {
    line.WaitFor("Select: ", 10000, before);
    while (!done.load()) line.SendUntil("T", "never shown", 0, 1, 200);
  });
  EXPECT_EQ(FileRequestMenu(false), 'T');
  done.store(true);
  again.join();
  EXPECT_NE(line.Received().find(")ransfer files with mail download", before), std::string::npos);
}

}  // namespace
}  // namespace door
