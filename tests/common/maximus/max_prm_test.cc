// MAX.PRM: every header field and heap string the door and setup use, and
// the refusals and bounds of a damaged file.
#include "common/maximus/max_prm.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/fs/dos_fs.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/sample_bbs.h"

namespace {

using maximus::LoadMaxPrm;
using maximus::MaxPrm;
using maximus::PrmStatus;

// Loads MAX.PRM from a sample board and compares the header fields and heap strings with what the
// fixture wrote. The file is a fixed-size header followed by a heap, and the header stores where
// the heap starts and where the strings lie in it. SetUp gives two fields telling values before
// writing; the damage tests then change the bytes on disk and load again, expecting either a
// status that names the fault or strings cut at the heap's bounds.
class MaxPrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.prm.flags = 0x4000;
    // A negative value shows that the handle is read as a signed number.
    bbs.prm.com_handle = -2;
    bbs.Write();
  }
  std::string PrmFile() const { return bbs.Linux("MAX/MAX.PRM"); }

  qvtest::TempDir dir;
  qvtest::SampleBbs bbs{dir.path()};
  MaxPrm prm;
};

TEST_F(MaxPrmTest, ReadsEveryFieldAtItsOffset) {
  ASSERT_EQ(LoadMaxPrm(bbs.PrmPath(), prm), PrmStatus::kOk);
  EXPECT_EQ(prm.task_number, 1);
  EXPECT_EQ(prm.com_handle, -2);
  EXPECT_EQ(prm.locked_rate, 38400);
  EXPECT_EQ(prm.nodelist_version, 7);
  EXPECT_EQ(prm.ratio_threshold_kb, 500);
  EXPECT_EQ(prm.addresses[0], (maximus::FidoAddress{1, 234, 56, 0}));
  EXPECT_EQ(prm.addresses[1], (maximus::FidoAddress{2, 345, 67, 0}));
  // The fixture fills two addresses, so the third slot reads as all zeros.
  EXPECT_EQ(prm.addresses[2], maximus::FidoAddress{});
  EXPECT_EQ(prm.flags, maximus::kPrmFlagAliasRule);
  EXPECT_EQ(prm.sysop_name, "Ada Sysop");
  EXPECT_EQ(prm.system_name, "Quiet Harbour BBS");
  EXPECT_EQ(prm.system_path, bbs.Dos("MAX\\"));
  EXPECT_EQ(prm.nodelist_path, bbs.Dos("NODELIST\\"));
  EXPECT_EQ(prm.ipc_path, bbs.Dos("MAX\\IPC\\"));
  EXPECT_EQ(prm.user_file, bbs.UserFilePath());
  EXPECT_EQ(prm.access_base, bbs.Dos("MAX\\ACCESS"));
  EXPECT_EQ(prm.echotoss_log, bbs.Dos("MAX\\ECHOTOSS.LOG"));
  EXPECT_EQ(prm.message_area_base, bbs.MessageAreaBase());
  EXPECT_EQ(prm.file_area_base, bbs.FileAreaBase());
  EXPECT_EQ(prm.header.size(), maximus::kPrmHeaderSize);
  // Header and heap together cover the whole file, with no byte left out between them or at the
  // end.
  EXPECT_EQ(prm.heap.size(), qvtest::ReadFixtureFile(PrmFile()).size() - maximus::kPrmHeaderSize);
}

TEST_F(MaxPrmTest, AllFifteenAddressesAreRead) {
  // Fifteen addresses fill the whole table. They differ only in the third number, so slot 14 must
  // give 14, and a wrong step between slots would show.
  bbs.prm.addresses.clear();
  for (std::uint16_t i = 0; i < 15; ++i) bbs.prm.addresses.push_back({1, 100, i, 0});
  bbs.Write();
  ASSERT_EQ(LoadMaxPrm(bbs.PrmPath(), prm), PrmStatus::kOk);
  EXPECT_EQ(prm.addresses[14], (maximus::FidoAddress{1, 100, 14, 0}));
  EXPECT_EQ(prm.sysop_name, "Ada Sysop");  // the header after the addresses is intact
}

TEST_F(MaxPrmTest, DamagedFilesAreRefused) {
  using qvtest::Damage;
  const std::string original = qvtest::ReadFixtureFile(PrmFile());
  // One more than the file size is the smallest offset that is refused; an offset equal to the
  // size is allowed and means an empty heap. The cast fits the two-byte field.
  const auto past_end = static_cast<std::uint16_t>(original.size() + 1);
  // A bare number is the size the file is cut to. The other cases overwrite bytes: the signature
  // is at 0, the version at 1 and the heap offset at 2.
  const std::pair<Damage, PrmStatus> cases[] = {
      {{"short header", 828}, PrmStatus::kShortHeader},
      {{"empty file", 0}, PrmStatus::kShortHeader},
      {{"version 8", Damage::kKeep, 1, "\x08"}, PrmStatus::kWrongVersion},
      {{"no signature", Damage::kKeep, 0, "X"}, PrmStatus::kWrongVersion},
      {{"heap past the end", Damage::kKeep, 2, qvtest::U16Bytes(past_end)},
       PrmStatus::kBadHeapOffset},
  };
  for (const auto& [damage, expected] : cases) {
    SCOPED_TRACE(damage.what);
    // Damage is applied to the original bytes, so the cases do not add up.
    qvtest::WriteFixtureFile(PrmFile(), qvtest::Damaged(original, damage));
    EXPECT_EQ(LoadMaxPrm(bbs.PrmPath(), prm), expected);
  }
  EXPECT_EQ(LoadMaxPrm(bbs.Dos("MAX\\NONE.PRM"), prm), PrmStatus::kOpenFailed);
}

TEST_F(MaxPrmTest, HeapAtTheEndOfTheFileGivesEmptyStrings) {
  std::string bytes = qvtest::ReadFixtureFile(PrmFile());
  // Leaves the header alone, with its heap offset now pointing exactly at the end of the file.
  bytes.resize(maximus::kPrmHeaderSize);
  qvtest::WriteFixtureFile(PrmFile(), bytes);
  ASSERT_EQ(LoadMaxPrm(bbs.PrmPath(), prm), PrmStatus::kOk);
  EXPECT_TRUE(prm.heap.empty());
  EXPECT_EQ(prm.sysop_name, "");
  EXPECT_EQ(prm.file_area_base, "");
}

TEST_F(MaxPrmTest, HeapStringsAreBoundedByTheHeap) {
  // An offset past the heap reads as empty; the last string, its NUL cut
  // off, runs to the heap's end and no further.
  std::string bytes = qvtest::ReadFixtureFile(PrmFile());
  bytes.replace(qvtest::kPrmFixtureSysopNameField, 2, qvtest::U16Bytes(0xFFFF));
  // The next line is meant to remove only a terminator, so the file must really end in one.
  ASSERT_EQ(bytes.back(), '\0');
  bytes.pop_back();
  qvtest::WriteFixtureFile(PrmFile(), bytes);
  ASSERT_EQ(LoadMaxPrm(bbs.PrmPath(), prm), PrmStatus::kOk);
  EXPECT_EQ(prm.sysop_name, "");
  // This is the last string in the heap, the one that lost its NUL, and it still reads in full.
  EXPECT_EQ(prm.file_area_base, bbs.FileAreaBase());
  EXPECT_EQ(prm.system_name, "Quiet Harbour BBS");
}

}  // namespace

namespace {

// Loads the same board with paths that begin with a drive letter and checks that the strings
// stored in MAX.PRM lead to real files.
TEST(SampleBbsOnADrive, EveryNamedFileResolvesThroughTheDriveLetter) {
  qvtest::TempDir dir;
  // Maps drive C: to the temporary directory, and has to be in place before a C: path is opened.
  // Declared after dir, it is undone before the directory goes away.
  qvtest::ScopedEnv drive("QV_DRIVE_C", dir.path().c_str());
  qvtest::SampleBbs bbs(dir.path(), "C:");
  bbs.Write();
  MaxPrm prm;
  ASSERT_EQ(LoadMaxPrm("C:\\MAX\\MAX.PRM", prm), PrmStatus::kOk);
  EXPECT_EQ(prm.system_path, "C:\\MAX\\");
  // The names are put together from the loaded prm, not taken from the fixture, so a wrongly
  // stored path or a missing trailing backslash in system_path or ipc_path would fail here.
  for (const std::string& named :
       {prm.user_file, prm.access_base + ".DAT", prm.message_area_base + ".IDX",
        prm.message_area_base + ".DAT", prm.file_area_base + ".IDX", prm.file_area_base + ".DAT",
        prm.system_path + "LASTUS01.BBS", prm.ipc_path + "IPC01.BBS"}) {
    EXPECT_TRUE(dosfs::IsRegularFile(named)) << named;
  }
}

}  // namespace
