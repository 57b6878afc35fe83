// PURGE on a real user file: callers not seen for the given days are
// dropped, the boundary included; the rest keep their order; the previous
// file stays as USERFILE.OLD and the new one keeps the old one's mode.
#include "setup/purge/purge_users.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "setup/startup/command_line.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/records/records_fixtures.h"

namespace {

// Runs the purge against user files written into a temporary directory, with a fixed current time
// so that every age is exact. The first test goes through the command line; the others call
// PurgeUserFile directly and check its return value. The results are judged by comparing whole
// files byte for byte, so a changed record or a changed order would fail.
constexpr std::int64_t kNow = 1750000000;
constexpr std::int32_t kDay = 86400;

qvtest::DoorUserFields Caller(const char* name, std::int32_t last_session) {
  qvtest::DoorUserFields user;
  user.login_name = name;
  user.alias = name;
  user.last_session = last_session;
  return user;
}

class PurgeTest : public ::testing::Test {
 protected:
  qvtest::TempDir dir;
  // Declared after dir, so the working directory is switched once dir exists and switched back
  // before dir is destroyed.
  qvtest::ScopedChdir in{dir.path()};
};

TEST_F(PurgeTest, DropsCallersNotSeenForTheDaysAndKeepsTheRestInOrder) {
  qvtest::DoorUserFields marked = Caller("Marked Recent", kNow - 2 * kDay);
  marked.deletion_mark = 1;  // plays no part in PURGE
  // With 30 days the cutoff is 1750000000 - 30 * 86400 = 1747408000. A last session at or before
  // it is dropped, so exactly 30 days goes and 29 stays; a stamp of 0 counts as very old.
  const std::vector<qvtest::DoorUserFields> users = {
      Caller("Old Timer", kNow - 31 * kDay),
      Caller("Recent One", kNow - 29 * kDay),
      Caller("Exactly Thirty", kNow - 30 * kDay),
      marked,
      Caller("Esc\x1b[2J", kNow - 400 * kDay),
      Caller("Last Week", kNow - 7 * kDay),
      Caller("Never Stamped", 0),
  };
  const std::string original = qvtest::BuildDoorUserFile(users);
  dir.WriteFile("QVMAIL.USR", original);
  // An earlier backup is already there, so the purge has to replace it with the file it read.
  dir.WriteFile("USERFILE.OLD", "an older copy");
  ASSERT_EQ(::chmod((dir / "QVMAIL.USR").c_str(), 0640), 0);

  const char* argv[] = {"QVSETUP", "PURGE", "30"};
  std::ostringstream out;
  setup::SetupState state;
  // The clock is passed in as a function, which ties the command's cutoff to kNow.
  EXPECT_EQ(setup::ParseSetupCommandLine(3, argv, state, out, [] { return kNow; }), 0);

  EXPECT_EQ(out.str(),
            "\n\n\nThe Quorvane Mail Door user file PURGE utility, v3.20\n"
            "\nPurging users inactive more than 30 days.\n"
            "Deleting user: Old Timer\n"
            "Deleting user: Exactly Thirty\n"
            "Deleting user: Esc\u2190[2J\n"  // the escape drawn as its glyph
            "Deleting user: Never Stamped\n"
            "\n3 users kept, 4 removed.\n"
            "\nDone!\n");
  EXPECT_EQ(dir.ReadFile("QVMAIL.USR"), qvtest::BuildDoorUserFile({users[1], users[3], users[5]}));
  EXPECT_EQ(dir.ReadFile("USERFILE.OLD"), original);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "QVMAIL.USR").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the old file's mode";
}

TEST_F(PurgeTest, NoUserFileReportsTheErrorAndKeepsThePreviousCopy) {
  dir.WriteFile("USERFILE.OLD", "an older copy");
  std::ostringstream out;
  EXPECT_EQ(setup::PurgeUserFile(45, kNow, out), -1);
  EXPECT_EQ(out.str(),
            "\nPurging users inactive more than 45 days.\n"
            "\nERROR:  Cannot open user file; aborting.\n\n");
  // A failed open must leave the only backup untouched, and no empty user file may appear in its
  // place.
  EXPECT_EQ(dir.ReadFile("USERFILE.OLD"), "an older copy");
  EXPECT_FALSE(std::filesystem::exists(dir / "QVMAIL.USR"));
}

TEST_F(PurgeTest, HugeDayCountsDropNobody) {
  // The negative stamp lies before 1970 and makes an age of 3750000000 seconds, more than a signed
  // 32-bit integer holds.
  const std::vector<qvtest::DoorUserFields> users = {Caller("Ancient", -2000000000), Caller("Now", kNow)};
  dir.WriteFile("QVMAIL.USR", qvtest::BuildDoorUserFile(users));
  std::ostringstream out;
  // The day count itself exceeds 32 bits, yet the purge must succeed and return 2, the number of
  // users still in the file.
  EXPECT_EQ(setup::PurgeUserFile(setup::ParseDays("99999999999"), kNow, out), 2);
  EXPECT_EQ(dir.ReadFile("QVMAIL.USR"), qvtest::BuildDoorUserFile(users));
}

}  // namespace
