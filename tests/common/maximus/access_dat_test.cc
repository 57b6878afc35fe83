// ACCESS.DAT: the class records and their lookups, and the refusal of a
// damaged file.
#include "common/maximus/access_dat.h"

#include <gtest/gtest.h>

#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/sample_bbs.h"

namespace {

using maximus::AccessStatus;
using maximus::ClassTable;

// Every test gets its own temporary directory with a newly written sample BBS, so damage done by
// one test does not reach the next. `dir` must stay declared before `bbs`, which is built from its
// path.
class AccessDatTest : public ::testing::Test {
 protected:
  void SetUp() override { bbs.Write(); }
  std::string File() const { return bbs.Linux("MAX/ACCESS.DAT"); }

  qvtest::TempDir dir;
  qvtest::SampleBbs bbs{dir.path()};
  ClassTable table;
};

TEST_F(AccessDatTest, ReadsEveryClassField) {
  ASSERT_EQ(maximus::LoadClassTable(bbs.AccessDatPath(), table), AccessStatus::kOk);
  // An ASSERT, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(table.classes.size(), 2u);
  const maximus::ClassRecord& normal = table.classes[0];
  EXPECT_EQ(normal.level, 30);
  EXPECT_EQ(normal.name, "Normal");
  EXPECT_EQ(normal.alias, "NORM");
  EXPECT_EQ(normal.ratio, 5);
  EXPECT_EQ(normal.daily_limit_kb, 5000u);
  EXPECT_EQ(normal.flags, 0u);
  const maximus::ClassRecord& sysop = table.classes[1];
  EXPECT_EQ(sysop.level, 100);
  EXPECT_EQ(sysop.name, "Sysop");
  EXPECT_EQ(sysop.alias, "");
  EXPECT_EQ(sysop.daily_limit_kb, 100000u);
  EXPECT_EQ(sysop.flags, maximus::kClassSeeAllPrivate | maximus::kClassFreeNetmail |
                             maximus::kClassAnyAttribute | maximus::kClassPostReadOnly);
}

TEST_F(AccessDatTest, LookupsByLevelAndName) {
  ASSERT_EQ(maximus::LoadClassTable(bbs.AccessDatPath(), table), AccessStatus::kOk);
  EXPECT_EQ(maximus::ClassIndexByLevel(table, 30), 0u);
  EXPECT_EQ(maximus::ClassIndexByLevel(table, 100), 1u);
  // A level no class has is "none", not the first class, and grants no flags.
  EXPECT_EQ(maximus::ClassIndexByLevel(table, 50), std::nullopt);
  // A negative level must also be answered with no class rather than be converted into some index.
  EXPECT_EQ(maximus::ClassIndexByLevel(table, -1), std::nullopt);
  EXPECT_EQ(maximus::ClassFlagsForLevel(table, 50), 0u);
  EXPECT_EQ(maximus::ClassFlagsForLevel(table, 100), table.classes[1].flags);

  struct Case {
    const char* name;
    std::optional<std::uint16_t> level;
    int by_name;  // ClassLevelByName with own level 42
  };
  // Names and aliases match without regard to case. An unknown name falls back to the caller's own
  // level, 42, while "noaccess" gives -1 although no class is found for it.
  const Case cases[] = {
      {"normal", 30, 30}, {"NORM", 30, 30}, {"SYSOP", 100, 100},
      {"", std::nullopt, 42},  // the empty alias of Sysop matches nothing
      {"Guest", std::nullopt, 42}, {"noaccess", std::nullopt, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(maximus::FindClassLevel(table, c.name), c.level);
    EXPECT_EQ(maximus::ClassLevelByName(table, c.name, 42), c.by_name);
  }
}

TEST_F(AccessDatTest, RecordsAreSteppedByTheHeadersRecordSize) {
  // The same two classes in 50-byte records.
  const std::string built = qvtest::ReadFixtureFile(File());
  // Bytes 8 and 9 of the header hold the record size. Each record is copied and padded with 0x7F
  // up to 50 bytes; a loader stepping by the old size would miss the start of the second record,
  // and the Sysop checks below would fail.
  const std::size_t kOld = qvtest::kAccessFixtureRecordSize, kNew = 50;
  std::string bytes = built.substr(0, qvtest::kAccessFixtureHeaderSize);
  bytes.replace(8, 2, qvtest::U16Bytes(kNew));
  for (std::size_t i = 0; i < 2; ++i) {
    bytes += built.substr(qvtest::kAccessFixtureHeaderSize + i * kOld, kOld);
    bytes += std::string(kNew - kOld, '\x7F');
  }
  // What follows the two old records is the heap with the names, moved along unchanged.
  bytes += built.substr(qvtest::kAccessFixtureHeaderSize + 2 * kOld);
  qvtest::WriteFixtureFile(File(), bytes);
  ASSERT_EQ(maximus::LoadClassTable(bbs.AccessDatPath(), table), AccessStatus::kOk);
  ASSERT_EQ(table.classes.size(), 2u);
  EXPECT_EQ(table.classes[1].level, 100);
  EXPECT_EQ(table.classes[1].name, "Sysop");
}

TEST_F(AccessDatTest, DamagedFilesAreCorrupt) {
  using qvtest::Damage;
  const std::string built = qvtest::ReadFixtureFile(File());
  // A case either shortens the file to a length or keeps it and overwrites bytes at an offset. The
  // 0xFF case covers count and record size together: 65535 * 65535 is 4294836225, more than a
  // signed 32-bit product can hold.
  const Damage cases[] = {
      {"short header", 11},
      {"count overruns the file", Damage::kKeep, 6, qvtest::U16Bytes(5)},
      {"heap overruns the file", Damage::kKeep, 10, qvtest::U16Bytes(0x1000)},
      {"records start past the end", Damage::kKeep, 4, qvtest::U16Bytes(0x8000)},
      {"records too small for their fields", Damage::kKeep, 8, qvtest::U16Bytes(20)},
      {"65535 records of 65535 bytes", Damage::kKeep, 6, "\xFF\xFF\xFF\xFF"},
      {"heap cut short", built.size() - 1},
  };
  for (const Damage& damage : cases) {
    SCOPED_TRACE(damage.what);
    qvtest::WriteFixtureFile(File(), qvtest::Damaged(built, damage));
    EXPECT_EQ(maximus::LoadClassTable(bbs.AccessDatPath(), table), AccessStatus::kCorrupt);
    // A refused file must not leave classes behind that were read before the damage was noticed.
    EXPECT_TRUE(table.classes.empty());
  }
  // A missing file has its own status, so callers can tell it from a damaged one.
  EXPECT_EQ(maximus::LoadClassTable(bbs.Dos("MAX\\NONE.DAT"), table), AccessStatus::kOpenFailed);
}

TEST_F(AccessDatTest, NameOffsetPastTheHeapReadsEmpty) {
  // Offset 4 within the first record is its name offset; 0xFFF0 points far behind the small heap.
  // Only that name is lost: the file still loads, and the class can still be found by its alias.
  qvtest::PatchFixtureFile(File(), qvtest::kAccessFixtureHeaderSize + 4, qvtest::U16Bytes(0xFFF0));
  ASSERT_EQ(maximus::LoadClassTable(bbs.AccessDatPath(), table), AccessStatus::kOk);
  EXPECT_EQ(table.classes[0].name, "");
  EXPECT_EQ(table.classes[0].alias, "NORM");
  EXPECT_EQ(maximus::FindClassLevel(table, "NORM"), 30);
}

}  // namespace
