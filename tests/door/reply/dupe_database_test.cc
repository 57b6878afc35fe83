// QVDUPES.DAT: the ring of the CRCs of tossed replies, on disk.
#include "door/reply/dupe_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/support/crc32.h"
#include "platform/os2/clock.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/common/file_lock_holder.h"

namespace door {
namespace {

UplRecord Reply(int n) {
  UplRecord record;
  const std::string subject = "Reply number " + std::to_string(n);
  for (std::size_t i = 0; i < subject.size(); ++i) record.image[72 + i] = static_cast<std::uint8_t>(subject[i]);
  return record;
}

std::uint32_t U32At(const std::string& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
  return v;
}

std::string U32Bytes(std::uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  return out;
}

// A file of the earlier 2000-byte ring: the position, then 499 slots
// (missing ones empty).
std::string SmallDupeFile(std::uint32_t position, const std::vector<std::uint32_t>& slots) {
  std::string bytes = U32Bytes(position);
  for (std::uint32_t n = 0; n < kSmallDupeSlotCount; ++n) {
    bytes += U32Bytes(n < slots.size() ? slots[n] : kDupeEmptySlot);
  }
  return bytes;
}

class DupeDatabaseTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_ / "QVDUPES.DAT"; }
  qvtest::TempDir dir_;
};

TEST_F(DupeDatabaseTest, ReplySavedOnceIsADuplicateInTheNextSession) {
  DupeDatabase first;
  first.LoadDupeDatabase(Path());
  EXPECT_EQ(first.position(), 0u);
  EXPECT_FALSE(first.IsDuplicateReply(Reply(1)));
  first.AddDupeCrc(Reply(1));
  EXPECT_TRUE(first.SaveDupeDatabase());

  const std::string bytes = dir_.ReadFile("QVDUPES.DAT");
  ASSERT_EQ(bytes.size(), kDupeFileSize);
  EXPECT_EQ(U32At(bytes, 0), 1u);
  const UplRecord one = Reply(1);
  EXPECT_EQ(U32At(bytes, 4), support::Crc32Buffer(one.image.data(), kUplRecordSize));
  EXPECT_EQ(U32At(bytes, 8), kDupeEmptySlot);
  EXPECT_EQ(U32At(bytes, kDupeFileSize - 4), kDupeEmptySlot);

  DupeDatabase second;
  second.LoadDupeDatabase(Path());
  EXPECT_TRUE(second.IsDuplicateReply(Reply(1)));
  EXPECT_FALSE(second.IsDuplicateReply(Reply(2)));
}

// Files of the earlier ring: every entry they hold is found, they become
// the oldest entries in the order they were written, and the first change
// rewrites the file at full size with the old entries kept.
struct SmallFileCase {
  const char* name;
  std::string file;
  std::vector<std::uint32_t> oldest_first;  // what slots 1, 2, ... hold after the load
};

std::vector<SmallFileCase> SmallFileCases() {
  std::vector<std::uint32_t> full(kSmallDupeSlotCount);
  for (std::uint32_t n = 0; n < kSmallDupeSlotCount; ++n) full[n] = 1000 + n;
  std::vector<std::uint32_t> wrapped_order;  // position 10: slots 11..499, then 1..10
  for (std::uint32_t n = 10; n < kSmallDupeSlotCount; ++n) wrapped_order.push_back(1000 + n);
  for (std::uint32_t n = 0; n < 10; ++n) wrapped_order.push_back(1000 + n);
  return {
      {"full ring, last slot written last", SmallDupeFile(499, full), full},
      {"full ring that wrapped", SmallDupeFile(10, full), wrapped_order},
      {"three entries", SmallDupeFile(3, {11, 12, 13}), {11, 12, 13}},
      {"damaged position", SmallDupeFile(0x7FFF0000u, {11, 12, 13}), {11, 12, 13}},
      {"position past the ring", SmallDupeFile(500, {11, 12, 13}), {11, 12, 13}},
      {"cut short", U32Bytes(1) + U32Bytes(21) + U32Bytes(22).substr(0, 2), {0xFFFF0016u, 21}},
      {"a hole", SmallDupeFile(3, {5, kDupeEmptySlot, 7}), {5, 7}},
  };
}

TEST_F(DupeDatabaseTest, TodaysSmallFilesAreReadAndGrowOnTheirFirstChange) {
  for (const SmallFileCase& c : SmallFileCases()) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile("QVDUPES.DAT", c.file);
    DupeDatabase db;
    db.LoadDupeDatabase(Path());
    ASSERT_EQ(db.position(), c.oldest_first.size());
    for (std::uint32_t n = 1; n <= c.oldest_first.size(); ++n) EXPECT_EQ(db.slot(n), c.oldest_first[n - 1]) << n;
    EXPECT_EQ(db.slot(static_cast<std::uint32_t>(c.oldest_first.size()) + 1), kDupeEmptySlot);

    ASSERT_EQ(db.CheckAndRecord(Reply(1)), DupeCheck::kNew);
    const std::string bytes = dir_.ReadFile("QVDUPES.DAT");
    ASSERT_EQ(bytes.size(), kDupeFileSize);
    DupeDatabase later;
    later.LoadDupeDatabase(Path());
    EXPECT_TRUE(later.IsDuplicateReply(Reply(1)));
    for (std::uint32_t n = 1; n <= c.oldest_first.size(); ++n) EXPECT_EQ(later.slot(n), c.oldest_first[n - 1]) << n;
    EXPECT_EQ(later.slot(later.position()), ReplyRecordCrc(Reply(1)));
  }
}

TEST_F(DupeDatabaseTest, AReplyIsForgottenOnlyAfterAWholeRingMoreAndTheRingWraps) {
  DupeDatabase db;
  db.LoadDupeDatabase(Path());
  for (int n = 0; n < static_cast<int>(kDupeSlotCount); ++n) db.AddDupeCrc(Reply(n));
  EXPECT_EQ(db.position(), kDupeSlotCount);
  EXPECT_TRUE(db.IsDuplicateReply(Reply(0)));
  db.AddDupeCrc(Reply(static_cast<int>(kDupeSlotCount)));
  EXPECT_EQ(db.position(), 1u) << "after the last slot comes slot 1";
  EXPECT_EQ(db.slot(1), ReplyRecordCrc(Reply(static_cast<int>(kDupeSlotCount))));
  EXPECT_FALSE(db.IsDuplicateReply(Reply(0)));
  EXPECT_TRUE(db.IsDuplicateReply(Reply(1)));
}

// The earlier ring forgot the start of any packet of more than 499
// replies while it was tossed; the same packets recorded twice now find
// every reply the second time.
TEST_F(DupeDatabaseTest, APacketRecordedTwiceIsFoundWholeTheSecondTime) {
  for (const int count : {1, 499, 500, 2000, 4990}) {
    SCOPED_TRACE(count);
    dir_.WriteFile("QVDUPES.DAT", SmallDupeFile(499, std::vector<std::uint32_t>(499, 77)));
    for (int round = 0; round < 2; ++round) {
      DupeDatabase db;
      db.LoadDupeDatabase(Path());
      int found = 0;
      for (int n = 0; n < count; ++n) found += db.CheckAndRecord(Reply(count * 10 + n)) == DupeCheck::kDuplicate;
      EXPECT_EQ(found, round == 0 ? 0 : count) << "round " << round;
    }
  }
}

TEST_F(DupeDatabaseTest, AForgottenReplyIsNewAgainAndLeavesTheOthersFound) {
  DupeDatabase db;
  db.LoadDupeDatabase(Path());
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(db.CheckAndRecord(Reply(n)), DupeCheck::kNew);
  db.Forget(Reply(2));
  DupeDatabase later;
  later.LoadDupeDatabase(Path());
  EXPECT_EQ(later.slot(2), kDupeEmptySlot);
  EXPECT_FALSE(later.IsDuplicateReply(Reply(2)));
  EXPECT_TRUE(later.IsDuplicateReply(Reply(3))) << "an entry behind the emptied slot is still found";
  EXPECT_EQ(later.CheckAndRecord(Reply(2)), DupeCheck::kNew);
  EXPECT_EQ(later.CheckAndRecord(Reply(1)), DupeCheck::kDuplicate);
}

TEST_F(DupeDatabaseTest, UnwritableFileIsCheckedInMemory) {
  DupeDatabase db;
  db.LoadDupeDatabase(dir_ / "NO_SUCH_DIR/QVDUPES.DAT");
  db.AddDupeCrc(Reply(1));
  EXPECT_FALSE(db.SaveDupeDatabase());
  EXPECT_TRUE(db.IsDuplicateReply(Reply(1)));
  EXPECT_EQ(db.CheckAndRecord(Reply(2)), DupeCheck::kNew);
  EXPECT_NE(db.TakeLockFailure().find("cannot open it"), std::string::npos);
  EXPECT_EQ(db.TakeLockFailure(), "") << "told once";
  EXPECT_EQ(db.CheckAndRecord(Reply(2)), DupeCheck::kDuplicate);
}

// Two nodes that loaded the same file and tossed different replies: the
// second save keeps the first node's entries.
TEST_F(DupeDatabaseTest, TwoNodesSavingMergeWhatEachAdded) {
  DupeDatabase a, b;
  a.LoadDupeDatabase(Path());
  b.LoadDupeDatabase(Path());
  a.AddDupeCrc(Reply(1));
  b.AddDupeCrc(Reply(2));
  b.AddDupeCrc(Reply(1));  // both tossed this one: it is stored once
  a.SaveDupeDatabase();
  b.SaveDupeDatabase();
  DupeDatabase later;
  later.LoadDupeDatabase(Path());
  EXPECT_TRUE(later.IsDuplicateReply(Reply(1)));
  EXPECT_TRUE(later.IsDuplicateReply(Reply(2)));
  EXPECT_EQ(later.position(), 2u);
  EXPECT_EQ(later.slot(3), kDupeEmptySlot);
}

// A recorded reply is on disk before the check returns, and a node that
// loaded the file earlier sees it at its own check.
TEST_F(DupeDatabaseTest, ARecordedReplyIsWrittenAtOnceAndSeenByTheOtherNodes) {
  DupeDatabase first, second;
  first.LoadDupeDatabase(Path());
  second.LoadDupeDatabase(Path());
  ASSERT_EQ(first.CheckAndRecord(Reply(5)), DupeCheck::kNew);
  const std::string bytes = dir_.ReadFile("QVDUPES.DAT");
  ASSERT_EQ(bytes.size(), kDupeFileSize);
  EXPECT_EQ(U32At(bytes, 0), 1u);
  EXPECT_EQ(U32At(bytes, 4), ReplyRecordCrc(Reply(5)));
  EXPECT_EQ(second.CheckAndRecord(Reply(5)), DupeCheck::kDuplicate);
  EXPECT_EQ(second.CheckAndRecord(Reply(6)), DupeCheck::kNew);
  EXPECT_EQ(first.CheckAndRecord(Reply(6)), DupeCheck::kDuplicate);
}

// Another program holds the lock: the check waits for it, then records.
TEST_F(DupeDatabaseTest, ACheckWaitsForTheLockOfAnotherProgram) {
  dir_.WriteFile("QVDUPES.DAT", "");
  qvtest::FileLockHolder holder(Path());
  ASSERT_TRUE(holder.held());
  DupeDatabase db;
  db.LoadDupeDatabase(Path());
  std::atomic<bool> released{false};
  std::atomic<bool> done_before_release{false};
  std::thread check([&] {
    EXPECT_EQ(db.CheckAndRecord(Reply(9)), DupeCheck::kNew);
    done_before_release = !released.load();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  released = true;
  ASSERT_TRUE(holder.Release());
  check.join();
  EXPECT_FALSE(done_before_release) << "the check ended only after the lock was let go";
  EXPECT_EQ(db.lock_failure(), "");
  DupeDatabase later;
  later.LoadDupeDatabase(Path());
  EXPECT_TRUE(later.IsDuplicateReply(Reply(9)));
}

// A lock never let go ends the wait after the bound (virtual time here),
// says why once, does not hold up the next checks, and what was recorded
// meanwhile reaches the file once the lock is free.
TEST_F(DupeDatabaseTest, ALockNeverFreedEndsTheWaitAfterTheBound) {
  os2::ManualClock clock;
  os2::ScopedClock scoped(clock);
  dir_.WriteFile("QVDUPES.DAT", "");
  qvtest::FileLockHolder holder(Path());
  ASSERT_TRUE(holder.held());
  DupeDatabase db;
  db.LoadDupeDatabase(Path());
  const std::uint64_t start = os2::TickMs();
  EXPECT_EQ(db.CheckAndRecord(Reply(1)), DupeCheck::kNew);
  EXPECT_GE(os2::TickMs() - start, static_cast<std::uint64_t>(kDupeLockWaitMs));
  EXPECT_NE(db.TakeLockFailure().find("locked by another program"), std::string::npos);
  const std::uint64_t second = os2::TickMs();
  EXPECT_EQ(db.CheckAndRecord(Reply(1)), DupeCheck::kDuplicate) << "checked against what it holds";
  EXPECT_EQ(db.CheckAndRecord(Reply(2)), DupeCheck::kNew);
  EXPECT_EQ(os2::TickMs(), second) << "later checks try once";
  EXPECT_EQ(db.TakeLockFailure(), "");
  ASSERT_TRUE(holder.Release());
  EXPECT_TRUE(db.SaveDupeDatabase());
  DupeDatabase later;
  later.LoadDupeDatabase(Path());
  EXPECT_TRUE(later.IsDuplicateReply(Reply(1)));
  EXPECT_TRUE(later.IsDuplicateReply(Reply(2)));
}

}  // namespace
}  // namespace door
