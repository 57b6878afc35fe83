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
#include "tests/support/common/temp_dir.h"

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

// A database file: the position, then 499 slots (missing ones empty).
std::string DupeFile(std::uint32_t position, const std::vector<std::uint32_t>& slots) {
  std::string bytes = U32Bytes(position);
  for (std::uint32_t n = 0; n < kDupeSlotCount; ++n) bytes += U32Bytes(n < slots.size() ? slots[n] : kDupeEmptySlot);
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
  first.SaveDupeDatabase();

  const std::string bytes = dir_.ReadFile("QVDUPES.DAT");
  ASSERT_EQ(bytes.size(), kDupeFileSize);
  EXPECT_EQ(U32At(bytes, 0), 1u);
  const UplRecord one = Reply(1);
  EXPECT_EQ(U32At(bytes, 4), support::Crc32Buffer(one.image.data(), kUplRecordSize));
  EXPECT_EQ(U32At(bytes, 8), kDupeEmptySlot);

  DupeDatabase second;
  second.LoadDupeDatabase(Path());
  EXPECT_TRUE(second.IsDuplicateReply(Reply(1)));
  EXPECT_FALSE(second.IsDuplicateReply(Reply(2)));
}

TEST_F(DupeDatabaseTest, TheLastSlotIsSearchedToo) {
  std::vector<std::uint32_t> slots(kDupeSlotCount);
  for (std::uint32_t n = 0; n < kDupeSlotCount; ++n) slots[n] = 1000 + n;
  slots[kDupeSlotCount - 1] = ReplyRecordCrc(Reply(7));
  dir_.WriteFile("QVDUPES.DAT", DupeFile(499, slots));
  DupeDatabase db;
  db.LoadDupeDatabase(Path());
  EXPECT_TRUE(db.IsDuplicateReply(Reply(7)));
  EXPECT_FALSE(db.IsDuplicateReply(Reply(8)));
}

TEST_F(DupeDatabaseTest, AReplyIsForgottenAfter499MoreAndTheRingWraps) {
  DupeDatabase db;
  db.LoadDupeDatabase(Path());
  db.AddDupeCrc(Reply(0));
  for (int n = 1; n <= 498; ++n) db.AddDupeCrc(Reply(n));
  EXPECT_EQ(db.position(), 499u);
  EXPECT_TRUE(db.IsDuplicateReply(Reply(0)));
  db.AddDupeCrc(Reply(499));
  EXPECT_EQ(db.position(), 1u) << "after slot 499 comes slot 1";
  EXPECT_EQ(db.slot(1), ReplyRecordCrc(Reply(499)));
  EXPECT_FALSE(db.IsDuplicateReply(Reply(0)));
  EXPECT_TRUE(db.IsDuplicateReply(Reply(1)));
}

TEST_F(DupeDatabaseTest, DamagedPositionStartsTheRingAtSlotOne) {
  for (const std::uint32_t position : {500u, 0xFFFFFFFFu, 0x7FFF0000u}) {
    SCOPED_TRACE(position);
    dir_.WriteFile("QVDUPES.DAT", DupeFile(position, {11, 12, 13}));
    DupeDatabase db;
    db.LoadDupeDatabase(Path());
    EXPECT_EQ(db.position(), 0u);
    db.AddDupeCrc(Reply(1));
    EXPECT_EQ(db.slot(1), ReplyRecordCrc(Reply(1)));
    EXPECT_EQ(db.slot(2), 12u);
    db.SaveDupeDatabase();
    EXPECT_EQ(dir_.ReadFile("QVDUPES.DAT").size(), kDupeFileSize);
  }
}

TEST_F(DupeDatabaseTest, ShortFileFillsOnlyWhatItHoldsAndTheSearchStopsAtAnEmptySlot) {
  const std::uint32_t crc = ReplyRecordCrc(Reply(3));
  dir_.WriteFile("QVDUPES.DAT", U32Bytes(1) + U32Bytes(crc) + "\x01\x02");
  DupeDatabase db;
  db.LoadDupeDatabase(Path());
  EXPECT_TRUE(db.IsDuplicateReply(Reply(3)));
  EXPECT_EQ(db.slot(3), kDupeEmptySlot);

  // A CRC behind an empty slot is not reached.
  dir_.WriteFile("QVDUPES.DAT", DupeFile(3, {5, kDupeEmptySlot, crc}));
  db.LoadDupeDatabase(Path());
  EXPECT_FALSE(db.IsDuplicateReply(Reply(3)));
}

TEST_F(DupeDatabaseTest, UnwritableFileIsSkippedQuietly) {
  DupeDatabase db;
  db.LoadDupeDatabase(dir_ / "NO_SUCH_DIR/QVDUPES.DAT");
  db.AddDupeCrc(Reply(1));
  db.SaveDupeDatabase();
  EXPECT_TRUE(db.IsDuplicateReply(Reply(1)));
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

// A CRC added during an update is on disk before the next reply: a crash
// later loses none of it.
TEST_F(DupeDatabaseTest, ACrcAddedInAnUpdateIsWrittenAtOnce) {
  DupeDatabase db;
  db.LoadDupeDatabase(Path());
  ASSERT_TRUE(db.BeginUpdate());
  db.AddDupeCrc(Reply(5));
  const std::string bytes = dir_.ReadFile("QVDUPES.DAT");
  ASSERT_EQ(bytes.size(), kDupeFileSize);
  EXPECT_EQ(U32At(bytes, 0), 1u);
  EXPECT_EQ(U32At(bytes, 4), ReplyRecordCrc(Reply(5)));
  db.EndUpdate();
}

// While one node checks and stores a reply, another waits, and then sees
// what the first one stored.
TEST_F(DupeDatabaseTest, AnUpdateWaitsForTheOtherNodesUpdate) {
  DupeDatabase first, second;
  first.LoadDupeDatabase(Path());
  second.LoadDupeDatabase(Path());
  ASSERT_TRUE(first.BeginUpdate());
  std::atomic<bool> released{false};
  std::atomic<bool> saw_release{false};
  std::atomic<bool> duplicate{false};
  std::thread other([&] {
    if (second.BeginUpdate()) {
      saw_release = released.load();
      duplicate = second.IsDuplicateReply(Reply(9));
      second.EndUpdate();
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  first.AddDupeCrc(Reply(9));
  released = true;
  first.EndUpdate();
  other.join();
  EXPECT_TRUE(saw_release) << "the second update began only after the first ended";
  EXPECT_TRUE(duplicate);
}

}  // namespace
}  // namespace door
