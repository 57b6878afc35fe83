// The message-area index and data files: each record through its index
// entry, with its entries skipped, and damaged records read safely.
#include "common/maximus/area_files.h"

#include <gtest/gtest.h>

#include "common/maximus/area_index.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/sample_bbs.h"

namespace {

using maximus::MaxAreaRecord;

// Reads the message-area files of a sample board back through the maximus readers and compares
// them with the fields they were built from. ReadAll follows the index to the data records, while
// ReadOne goes straight to one record at the offset RecordAt works out. The damage tests patch or
// cut the data file on disk and then reopen it, so the fixture's own fields stay as the reference
// for offsets.
class AreaFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { bbs.Write(); }
  // Reads every area through the index.
  std::vector<MaxAreaRecord> ReadAll() {
    dosfs::File idx = dosfs::File::Open(bbs.MessageAreaBase() + ".IDX", dosfs::kRead);
    dosfs::File dat = dosfs::File::Open(bbs.MessageAreaBase() + ".DAT", dosfs::kRead);
    EXPECT_TRUE(idx.IsOpen() && dat.IsOpen());
    std::vector<MaxAreaRecord> out;
    maximus::AreaIndexEntry entry;
    while (maximus::ReadNextAreaIndexEntry(idx, entry)) {
      MaxAreaRecord r;
      // A failed read is reported but does not stop the loop, so the result keeps one element per
      // index entry and the tests can still check the count.
      EXPECT_TRUE(maximus::ReadMaxAreaRecord(dat, entry.data_offset, r));
      out.push_back(r);
    }
    return out;
  }
  std::string Dat() const { return bbs.Linux("MAX/MAREA.DAT"); }
  // Rebuilds the files in memory to learn where a record starts. The offset fits the file on disk
  // only if bbs.message_areas has not changed since the last Write.
  std::size_t RecordAt(std::size_t area) const {
    return qvtest::BuildMessageAreaFiles(bbs.message_areas).record_offsets[area];
  }
  bool ReadOne(std::size_t area, MaxAreaRecord& r) {
    dosfs::File dat = dosfs::File::Open(bbs.MessageAreaBase() + ".DAT", dosfs::kRead);
    return maximus::ReadMaxAreaRecord(dat, static_cast<std::int64_t>(RecordAt(area)), r);
  }

  qvtest::TempDir dir;
  // Built from dir's path, so it has to be declared after dir.
  qvtest::SampleBbs bbs{dir.path()};
};

TEST_F(AreaFilesTest, ReadsEveryFieldOfEveryArea) {
  const std::vector<MaxAreaRecord> areas = ReadAll();
  ASSERT_EQ(areas.size(), 4u);
  const MaxAreaRecord& net = areas[0];
  EXPECT_EQ(net.name, "NETMAIL");
  EXPECT_EQ(net.base_type, maximus::kBaseTypeMsg);
  EXPECT_EQ(net.attributes, maximus::kAreaPrivate | maximus::kAreaNetmail);
  EXPECT_EQ(net.path, bbs.Dos("MSG\\NETMAIL\\"));
  EXPECT_EQ(net.read_acs, "");
  EXPECT_EQ(net.access_file, "");

  const MaxAreaRecord& echo = areas[1];  // has two 8-byte entries before its heap
  EXPECT_EQ(echo.name, "FIDOTECH");
  EXPECT_EQ(echo.read_acs, ">=10");
  EXPECT_EQ(echo.path, bbs.Dos("MSG\\FIDOTECH"));
  EXPECT_EQ(echo.tag, "FIDOTECH");  // stored in lower case
  EXPECT_EQ(echo.description, "Technical echo");
  EXPECT_EQ(echo.origin, "Quiet Harbour BBS, the echo origin");
  EXPECT_EQ(echo.attributes, maximus::kAreaPublic | maximus::kAreaEchomail);
  EXPECT_EQ(echo.address, (maximus::FidoAddress{1, 234, 56, 0}));
  EXPECT_NE(echo.base_type, maximus::kBaseTypeMsg);
  EXPECT_EQ(echo.entry_count, 2);

  EXPECT_EQ(areas[2].name, "LOCAL");
  EXPECT_EQ(areas[3].access_file, bbs.Dos("MAX\\INNER.ACC"));
}

TEST_F(AreaFilesTest, RecordsChainFromTheFirstRecordOffset) {
  const qvtest::AreaFiles built = qvtest::BuildMessageAreaFiles(bbs.message_areas);
  dosfs::File dat = dosfs::File::Open(bbs.MessageAreaBase() + ".DAT", dosfs::kRead);
  std::int64_t at = maximus::kMaxAreaFirstRecord;
  MaxAreaRecord r;
  std::vector<std::size_t> offsets;
  // The walk uses no index: next_offset leads from record to record, and the read that fails at
  // the end of the file stops it. The last next_offset must therefore equal the file size.
  while (maximus::ReadMaxAreaRecord(dat, at, r)) {
    offsets.push_back(static_cast<std::size_t>(at));
    at = r.next_offset;
  }
  EXPECT_EQ(offsets, built.record_offsets);
  EXPECT_EQ(at, static_cast<std::int64_t>(built.dat.size()));
}

TEST_F(AreaFilesTest, IndexEntryByOffsetAndShortTrailingEntry) {
  // Four entries of 24 bytes are followed by 7 stray bytes, too few for a fifth entry.
  qvtest::WriteFixtureFile(bbs.Linux("MAX/MAREA.IDX"),
                           qvtest::ReadFixtureFile(bbs.Linux("MAX/MAREA.IDX")) + "partial");
  dosfs::File idx = dosfs::File::Open(bbs.MessageAreaBase() + ".IDX", dosfs::kRead);
  maximus::AreaIndexEntry entry;
  // Reading entry 2 at offset 48 also leaves the file position behind it, so the sequential read
  // that follows gets the entry at 72 and the next one meets only the stray bytes.
  ASSERT_TRUE(maximus::ReadAreaIndexEntry(idx, 2 * 24, entry));
  EXPECT_EQ(entry.index_offset, 48);
  EXPECT_EQ(entry.data_offset, static_cast<std::int32_t>(RecordAt(2)));
  ASSERT_TRUE(maximus::ReadNextAreaIndexEntry(idx, entry));
  EXPECT_EQ(entry.index_offset, 72);
  EXPECT_FALSE(maximus::ReadNextAreaIndexEntry(idx, entry));
  EXPECT_FALSE(maximus::ReadAreaIndexEntry(idx, -24, entry));
}

TEST_F(AreaFilesTest, LongStringsAreCutToTheirFields) {
  bbs.message_areas[0].name = std::string(300, 'N');
  bbs.message_areas[0].tag = "abcdefghijklmnopqrstuvwxy";
  bbs.message_areas[0].description = std::string(60, 'd');
  bbs.message_areas[0].origin = std::string(80, 'o');
  // Written again so that the disk matches the changed fields, which RecordAt also uses for its
  // offsets.
  bbs.Write();
  MaxAreaRecord r;
  ASSERT_TRUE(ReadOne(0, r));
  // The limits show in the lengths: 300 characters become 255, the 25-letter tag becomes 20 and
  // upper case, 60 become 49 and 80 become 69.
  EXPECT_EQ(r.name, std::string(255, 'N'));
  EXPECT_EQ(r.tag, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(r.description, std::string(49, 'd'));
  EXPECT_EQ(r.origin, std::string(69, 'o'));
}

TEST_F(AreaFilesTest, EmptyHeapGivesAnEmptyRecord) {
  const std::size_t at = RecordAt(1);
  // The two bytes at offset 4 of a record hold its heap length.
  qvtest::PatchFixtureFile(Dat(), at + 4, qvtest::U16Bytes(0));
  MaxAreaRecord r;
  ASSERT_TRUE(ReadOne(1, r));
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.tag, "");
  EXPECT_EQ(r.attributes, 0);
  EXPECT_EQ(r.base_type, 0);
  // The entries are still skipped when there is no heap: 66 bytes of fixed part and two entries of
  // 8 give 82 bytes to the next record.
  EXPECT_EQ(r.next_offset, static_cast<std::int64_t>(at + 66 + 2 * 8));
}

TEST_F(AreaFilesTest, HeapOffsetPastTheHeapReadsEmpty) {
  // 0x7000 is 28672, far beyond this small heap. Only the tag's offset is changed, so the name
  // must still read correctly.
  qvtest::PatchFixtureFile(Dat(), RecordAt(1) + 14, qvtest::U16Bytes(0x7000));  // the tag
  MaxAreaRecord r;
  ASSERT_TRUE(ReadOne(1, r));
  EXPECT_EQ(r.tag, "");
  EXPECT_EQ(r.name, "FIDOTECH");
}

TEST_F(AreaFilesTest, RecordsRunningPastTheFileAreRefused) {
  const std::string built = qvtest::ReadFixtureFile(Dat());
  // The last record is used because nothing follows it: a length that is too large runs off the
  // file instead of into another record.
  const std::size_t last = RecordAt(3);
  using qvtest::Damage;
  // A bare number is the size the file is cut to, so last + 65 leaves the 66-byte fixed part one
  // byte short. The kKeep cases overwrite a field instead: 0x4000 entries of 8 bytes would need
  // 131072 bytes.
  const Damage cases[] = {
      {"fixed part cut", last + 65},
      {"heap cut", built.size() - 1},
      {"entry count overruns", Damage::kKeep, last + 2, qvtest::U16Bytes(0x4000)},
      {"heap length overruns", Damage::kKeep, last + 4, qvtest::U16Bytes(0xFFFF)},
  };
  for (const Damage& damage : cases) {
    SCOPED_TRACE(damage.what);
    qvtest::WriteFixtureFile(Dat(), qvtest::Damaged(built, damage));
    MaxAreaRecord r;
    EXPECT_FALSE(ReadOne(3, r));
    EXPECT_EQ(r.name, "");
  }
  dosfs::File dat = dosfs::File::Open(bbs.MessageAreaBase() + ".DAT", dosfs::kRead);
  MaxAreaRecord r;
  EXPECT_FALSE(maximus::ReadMaxAreaRecord(dat, -1, r));
  // 1 << 20 is 1048576, well past the end of the file.
  EXPECT_FALSE(maximus::ReadMaxAreaRecord(dat, 1 << 20, r));
}

TEST(AreaAttributes, DivisionMarks) {
  // Either of the two top bits marks a division, whatever else is set: 0x8002 has a lower bit as
  // well, while 0x0812 has lower bits only.
  EXPECT_TRUE(maximus::IsDivisionRecord(0x4000));
  EXPECT_TRUE(maximus::IsDivisionRecord(0x8002));
  EXPECT_FALSE(maximus::IsDivisionRecord(0x0812));
}

}  // namespace
