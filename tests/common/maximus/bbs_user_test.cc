// The caller's record: read from the last-caller file or the user file by
// number or name with the first record's stride, and written back with only
// the bytes that were read.
#include "common/maximus/bbs_user.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/sample_bbs.h"

namespace {

using maximus::BbsUserRecord;
using maximus::UserStatus;

// Loads caller records from the last-caller file and from a user file of three users, then saves
// changed records and compares the whole file byte for byte. The tests share one BbsUserRecord
// member, which a load fills with the user's fields and with the path, offset, number and length
// that SaveBbsUser needs to find the same bytes again. A save therefore has to follow a successful
// load. WriteUserFile varies the stride, since the length byte in the first record decides how far
// apart the records lie.
class BbsUserTest : public ::testing::Test {
 protected:
  // The third user goes in before anything is written, so number 2 is the last valid one and 3 the
  // first that does not exist.
  BbsUserTest() {
    qvtest::UserFields third;
    third.name = "Mary Major";
    third.privilege = 20;
    bbs.users.push_back(third);
  }
  // Writes the user file with `stride` and `length_byte` in every record.
  void WriteUserFile(std::size_t stride, std::uint8_t length_byte) {
    // A copy is changed, so bbs.users keeps its own length bytes for later writes.
    std::vector<qvtest::UserFields> users = bbs.users;
    for (auto& u : users) u.record_length = length_byte;
    qvtest::WriteFixtureFile(UserFile(), qvtest::BuildUserFile(users, stride));
  }
  std::string UserFile() const { return bbs.Linux("MAX/USER.BBS"); }

  qvtest::TempDir dir;
  qvtest::SampleBbs bbs{dir.path()};
  BbsUserRecord record;
};

TEST_F(BbsUserTest, LastCallerReadsEveryFieldAtItsOffset) {
  bbs.Write();
  ASSERT_EQ(maximus::LoadLastCaller(bbs.LastCallerPath(), record), UserStatus::kOk);
  const maximus::BbsUser& u = record.user;
  EXPECT_EQ(u.name, "John Smith");
  EXPECT_EQ(u.city, "Springfield");
  EXPECT_EQ(u.alias, "JS");
  EXPECT_EQ(u.lastread_slot, 7);
  EXPECT_EQ(u.time_limit, 45);
  EXPECT_EQ(u.video_mode, 0x01) << "ANSI";
  EXPECT_EQ(u.record_length, 23);
  EXPECT_EQ(u.connect_rate, 9600);
  EXPECT_EQ(u.screen_length, 25);
  EXPECT_EQ(u.credit, 200);
  EXPECT_EQ(u.debit, 10);
  EXPECT_EQ(u.keys, 0x101u);
  EXPECT_EQ(u.kb_uploaded, 1200u);
  EXPECT_EQ(u.kb_downloaded, 3400u);
  EXPECT_EQ(u.kb_downloaded_today, 56u);
  EXPECT_EQ(u.privilege, 30);
  EXPECT_EQ(record.path, bbs.LastCallerPath());
  EXPECT_EQ(record.offset, 0);
  // A record from the last-caller file has no number in the user file, which -1 marks.
  EXPECT_EQ(record.number, -1);
  EXPECT_EQ(record.length, 460u);
}

TEST_F(BbsUserTest, NumberAndNameUseTheFirstRecordsStride) {
  struct Case {
    std::uint8_t length_byte;
    std::size_t stride;
  };
  // The length byte counts units of 20 bytes: 23 gives 460, 9 gives 180 and 25 gives 500. Zero
  // also means 180.
  const Case cases[] = {{23, 460}, {0, 180}, {9, 180}, {25, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stride);
    WriteUserFile(c.stride, c.length_byte);
    const std::int64_t third = static_cast<std::int64_t>(2 * c.stride);
    // No more than 460 bytes of a record are read. With a stride of 500 the third record starts at
    // 1000 and its last 40 bytes are left alone.
    const std::size_t read = std::min<std::size_t>(c.stride, 460);

    ASSERT_EQ(maximus::LoadBbsUserByNumber(bbs.UserFilePath(), 2, record), UserStatus::kOk);
    EXPECT_EQ(record.user.name, "Mary Major");
    EXPECT_EQ(record.offset, third);
    EXPECT_EQ(record.number, 2);
    EXPECT_EQ(record.length, read);

    ASSERT_EQ(maximus::LoadBbsUserByName(bbs.UserFilePath(), "MARY major", record),
              UserStatus::kOk);
    EXPECT_EQ(record.user.name, "Mary Major");
    EXPECT_EQ(record.offset, third);
    EXPECT_EQ(record.number, 2);
    EXPECT_EQ(record.length, read);

    EXPECT_EQ(maximus::LoadBbsUserByNumber(bbs.UserFilePath(), 3, record),
              UserStatus::kNoSuchUser);
  }
}

TEST_F(BbsUserTest, BadRequestsAndDamagedFilesGiveErrors) {
  WriteUserFile(460, 23);
  EXPECT_EQ(maximus::LoadBbsUserByNumber(bbs.UserFilePath(), -1, record), UserStatus::kNoSuchUser);
  EXPECT_EQ(maximus::LoadBbsUserByName(bbs.UserFilePath(), "Nobody Here", record),
            UserStatus::kNotFound);
  // A search without a match must not leave the name of a record it passed over.
  EXPECT_EQ(record.user.name, "");
  EXPECT_EQ(maximus::LoadBbsUserByNumber(bbs.Dos("MAX\\NOUSER.BBS"), 0, record),
            UserStatus::kOpenFailed);
  EXPECT_EQ(maximus::LoadLastCaller(bbs.Dos("MAX\\LASTUS7F.BBS"), record), UserStatus::kOpenFailed);

  // A length byte naming records too short to hold it.
  WriteUserFile(460, 5);
  // 5 units of 20 bytes give a stride of only 100.
  EXPECT_EQ(maximus::LoadBbsUserByNumber(bbs.UserFilePath(), 0, record), UserStatus::kReadFailed);
  EXPECT_EQ(maximus::LoadBbsUserByName(bbs.UserFilePath(), "Ada Sysop", record),
            UserStatus::kReadFailed);
  // A file too short to tell its stride.
  qvtest::WriteFixtureFile(UserFile(), std::string(100, '\0'));
  EXPECT_EQ(maximus::LoadBbsUserByNumber(bbs.UserFilePath(), 0, record), UserStatus::kReadFailed);

  // A last-caller record shorter than its own stride.
  const std::string last = bbs.Linux("MAX/LASTUS01.BBS");
  // The length byte still says 23, so 460 bytes are expected and the 300 present are refused.
  qvtest::WriteFixtureFile(last, qvtest::BuildUserRecord(bbs.last_caller, 300));
  EXPECT_EQ(maximus::LoadLastCaller(bbs.LastCallerPath(), record), UserStatus::kReadFailed);
  qvtest::UserFields old = bbs.last_caller;
  // With a zero length byte the stride is 180, so the same kind of file is complete at 180 bytes.
  old.record_length = 0;
  qvtest::WriteFixtureFile(last, qvtest::BuildUserRecord(old, 180));
  ASSERT_EQ(maximus::LoadLastCaller(bbs.LastCallerPath(), record), UserStatus::kOk);
  EXPECT_EQ(record.length, 180u);
  EXPECT_EQ(record.user.connect_rate, 9600);
  EXPECT_EQ(record.user.privilege, 0);  // beyond the 180 bytes of the record
}

TEST_F(BbsUserTest, SaveWritesTheCountersAndNothingElse) {
  WriteUserFile(460, 23);
  const std::string before = qvtest::ReadFixtureFile(UserFile());
  ASSERT_EQ(maximus::LoadBbsUserByNumber(bbs.UserFilePath(), 1, record), UserStatus::kOk);
  record.user.debit = 0x1234;
  record.user.kb_downloaded = 0x01020304;
  record.user.kb_downloaded_today = 0x0A0B0C0D;
  record.user.name = "Someone Else";  // never written back
  ASSERT_TRUE(maximus::SaveBbsUser(record));

  std::string expected = before;
  // User 1 starts at 460. The debit lies at 178 in the record and the two download counters at 206
  // and 210, all stored low byte first, so 0x1234 becomes 34 12.
  expected.replace(460 + 178, 2, "\x34\x12");
  expected.replace(460 + 206, 4, "\x04\x03\x02\x01");
  expected.replace(460 + 210, 4, "\x0D\x0C\x0B\x0A");
  // Comparing the whole file also proves that the changed name and the neighbouring records were
  // left as they were.
  EXPECT_EQ(qvtest::ReadFixtureFile(UserFile()), expected);
}

TEST_F(BbsUserTest, ShortStrideWritesBackOnlyTheStridesBytes) {
  WriteUserFile(180, 0);
  const std::string before = qvtest::ReadFixtureFile(UserFile());
  ASSERT_EQ(maximus::LoadBbsUserByName(bbs.UserFilePath(), "john smith", record),
            UserStatus::kOk);
  ASSERT_EQ(record.offset, 180);
  record.user.debit = 0x0102;
  // With 180-byte records, offset 206 of user 1 is byte 386 of the file, inside the third user's
  // record, which starts at 360. Writing the counter would damage that user.
  record.user.kb_downloaded = 77;  // at 206: past the record, not written
  ASSERT_TRUE(maximus::SaveBbsUser(record));

  std::string expected = before;
  // The debit fills bytes 178 and 179, the last two of the short record, so it is still written.
  expected.replace(180 + 178, 2, "\x02\x01");
  EXPECT_EQ(qvtest::ReadFixtureFile(UserFile()), expected);
}

TEST_F(BbsUserTest, SaveFailsWhenTheFileIsGone) {
  WriteUserFile(460, 23);
  ASSERT_EQ(maximus::LoadBbsUserByNumber(bbs.UserFilePath(), 0, record), UserStatus::kOk);
  // The file goes away between load and save. The save has to fail and must not create a new file
  // holding a single record.
  std::filesystem::remove(UserFile());
  EXPECT_FALSE(maximus::SaveBbsUser(record));
  EXPECT_FALSE(std::filesystem::exists(UserFile()));
}

TEST_F(BbsUserTest, TextFieldsWithoutNulAreBounded) {
  bbs.last_caller.name = std::string(40, 'N');
  bbs.last_caller.alias = std::string(36, 'a');
  bbs.last_caller.city = "Town";
  bbs.Write();
  ASSERT_EQ(maximus::LoadLastCaller(bbs.LastCallerPath(), record), UserStatus::kOk);
  // The two limits differ: a name may use 36 characters, an alias only 35. The city reads as
  // usual, so neither long text disturbs it.
  EXPECT_EQ(record.user.name, std::string(36, 'N'));
  EXPECT_EQ(record.user.alias, std::string(35, 'a'));
  EXPECT_EQ(record.user.city, "Town");
}

}  // namespace
