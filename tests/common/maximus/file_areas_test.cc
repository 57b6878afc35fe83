// The file-area files: area records, file lists with their texts, and
// MAXFILES.IDX, each read safely when damaged.
#include "common/maximus/file_areas.h"

#include <gtest/gtest.h>

#include "common/maximus/area_index.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/sample_bbs.h"

namespace {

using maximus::FileAreaRecord;
using maximus::FileListEntry;

// Reads the file-area files of a sample board in the order a door would use them: area records
// through the index, then the list and text files that belong to an area, then the name index over
// all areas. FileListPathsFor links the first two steps by turning an area's download path or own
// list name into a .DAT and .DMP pair, and the offsets in a list entry then point into the .DMP.
// Other tests damage these files on disk and expect a refusal or empty fields.
class FileAreasTest : public ::testing::Test {
 protected:
  void SetUp() override { bbs.Write(); }
  dosfs::File Open(const std::string& dos_path) {
    dosfs::File f = dosfs::File::Open(dos_path, dosfs::kRead);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is only
    // reported and the closed file is still returned.
    EXPECT_TRUE(f.IsOpen()) << dos_path;
    return f;
  }
  // The fixture keeps an area together with its file list, so the area parts are collected first
  // and built in memory to find the offsets. They match the disk only while bbs.file_areas is as
  // last written.
  std::size_t RecordAt(std::size_t area) const {
    std::vector<qvtest::FileAreaFields> areas;
    for (const auto& a : bbs.file_areas) areas.push_back(a.area);
    return qvtest::BuildFileAreaFiles(areas).record_offsets[area];
  }
  bool ReadArea(std::size_t area, FileAreaRecord& r) {
    dosfs::File dat = Open(bbs.FileAreaBase() + ".DAT");
    return maximus::ReadFileAreaRecord(dat, static_cast<std::int64_t>(RecordAt(area)), r);
  }
  std::string Dat() const { return bbs.Linux("MAX/FAREA.DAT"); }

  qvtest::TempDir dir;
  qvtest::SampleBbs bbs{dir.path()};
};

TEST_F(FileAreasTest, AreasThroughTheIndex) {
  dosfs::File idx = Open(bbs.FileAreaBase() + ".IDX");
  dosfs::File dat = Open(bbs.FileAreaBase() + ".DAT");
  std::vector<FileAreaRecord> areas;
  maximus::AreaIndexEntry entry;
  // The index reader is the one used for message areas; both kinds share the same index layout.
  while (maximus::ReadNextAreaIndexEntry(idx, entry)) {
    FileAreaRecord r;
    ASSERT_TRUE(maximus::ReadFileAreaRecord(dat, entry.data_offset, r));
    areas.push_back(r);
  }
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].name, "Uploads");
  EXPECT_EQ(areas[0].acs, "");
  EXPECT_EQ(areas[0].download_path, bbs.Dos("FILES\\UPLOADS\\"));
  EXPECT_EQ(areas[0].file_list, "");
  EXPECT_EQ(areas[0].description, "New uploads");
  EXPECT_EQ(areas[0].fixed_length, 64);
  // The second has a 72-byte fixed part and one entry before its heap.
  EXPECT_EQ(areas[1].name, "Utilities");
  EXPECT_EQ(areas[1].acs, ">=30");
  EXPECT_EQ(areas[1].file_list, bbs.Dos("MAX\\UTILS.BBS"));
  EXPECT_EQ(areas[1].description, "Handy utilities");
  // The fixed part has no constant size: the first area has 64 bytes and this one 72. The strings
  // above come out right only if the record's own length is used to find the heap.
  EXPECT_EQ(areas[1].fixed_length, 72);
  EXPECT_EQ(areas[1].entry_count, 1);
}

TEST_F(FileAreasTest, AttributesAccessFileAndDamage) {
  bbs.file_areas[0].area.attributes = 0x4000;
  bbs.file_areas[0].area.access_file = bbs.Dos("MAX\\FILES.ACC");
  // The changed fields must reach the disk before ReadArea computes offsets from them.
  bbs.Write();
  FileAreaRecord r;
  ASSERT_TRUE(ReadArea(0, r));
  // Masked, so that only the excluded bit is tested.
  EXPECT_EQ(r.attributes & maximus::kFileAreaExcluded, 0x4000);
  EXPECT_EQ(r.access_file, bbs.Dos("MAX\\FILES.ACC"));

  // Heap offset past the heap: empty string.
  qvtest::PatchFixtureFile(Dat(), RecordAt(0) + 10, qvtest::U16Bytes(0x6000));
  ASSERT_TRUE(ReadArea(0, r));
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.description, "New uploads");
  // Heap length 0: an area with every field empty.
  qvtest::PatchFixtureFile(Dat(), RecordAt(0) + 4, qvtest::U16Bytes(0));
  ASSERT_TRUE(ReadArea(0, r));
  EXPECT_EQ(r.download_path, "");
  EXPECT_EQ(r.attributes, 0);

  // Taken after the two patches above. They touch only the first record, and the cases below
  // damage the second.
  const std::string built = qvtest::ReadFixtureFile(Dat());
  using qvtest::Damage;
  // The fixed length is at offset 0 of the record, the entry count at 2 and the heap length at 4.
  // A fixed length of 60 is refused although the file holds enough bytes, because 64 is the
  // minimum.
  const Damage cases[] = {
      {"fixed part below 64", Damage::kKeep, RecordAt(1), qvtest::U16Bytes(60)},
      {"fixed part past the file", Damage::kKeep, RecordAt(1), qvtest::U16Bytes(0xF000)},
      {"entries overrun", Damage::kKeep, RecordAt(1) + 2, qvtest::U16Bytes(0x2000)},
      {"heap overruns", Damage::kKeep, RecordAt(1) + 4, qvtest::U16Bytes(0xFFFF)},
  };
  for (const Damage& damage : cases) {
    SCOPED_TRACE(damage.what);
    qvtest::WriteFixtureFile(Dat(), qvtest::Damaged(built, damage));
    EXPECT_FALSE(ReadArea(1, r));
  }
}

TEST(FileListPaths, FilesPairOrOwnListWithNewExtension) {
  struct Case {
    const char* dir;
    const char* own;
    const char* dat;
    const char* dmp;
  };
  // An area's own list takes precedence over the directory's FILES pair. Only the last extension
  // of the file name is replaced: LIST.A.B becomes LIST.A.DAT, and the dot in MAX.DIR is left
  // alone because it belongs to a directory, so AREA1 just gains an extension.
  const Case cases[] = {
      {"C:\\FILES\\UP\\", "", "C:\\FILES\\UP\\FILES.DAT", "C:\\FILES\\UP\\FILES.DMP"},
      {"C:\\FILES\\UP\\", "C:\\MAX\\AREA1.BBS", "C:\\MAX\\AREA1.DAT", "C:\\MAX\\AREA1.DMP"},
      {"", "C:\\MAX.DIR\\AREA1", "C:\\MAX.DIR\\AREA1.DAT", "C:\\MAX.DIR\\AREA1.DMP"},
      {"", "LIST.A.B", "LIST.A.DAT", "LIST.A.DMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own);
    const maximus::FileListPaths p = maximus::FileListPathsFor(c.dir, c.own);
    EXPECT_EQ(p.dat, c.dat);
    EXPECT_EQ(p.dmp, c.dmp);
  }
}

TEST_F(FileAreasTest, FileListEntriesAndTheirTexts) {
  // The area names UTILS.BBS, but the files opened are UTILS.DAT and UTILS.DMP.
  const maximus::FileListPaths own = maximus::FileListPathsFor("", bbs.Dos("MAX\\UTILS.BBS"));
  dosfs::File list = Open(own.dat);
  dosfs::File dmp = Open(own.dmp);
  FileListEntry e;
  ASSERT_TRUE(maximus::ReadFileListEntry(list, 0, e));
  EXPECT_EQ(e.name, "ARCHIVER.EXE");
  EXPECT_EQ(e.flags, maximus::kFileFreeTime);
  EXPECT_EQ(e.file_date, qvtest::DosDate(2025, 6, 7));
  EXPECT_EQ(e.upload_date, qvtest::DosDate(2026, 12, 2));
  EXPECT_EQ(e.upload_time, qvtest::DosTime(12, 0, 0));
  EXPECT_EQ(e.size, 4096);
  std::string text;
  ASSERT_TRUE(maximus::ReadDmpText(dmp, e.description_offset, text));
  EXPECT_EQ(text, "An archiver");
  ASSERT_TRUE(maximus::ReadDmpText(dmp, e.path_offset, text));
  EXPECT_EQ(text, bbs.Dos("FILES\\ELSEWHERE"));
  // An entry without an access string still reads successfully and gives an empty text, unlike an
  // offset outside the file, which fails.
  ASSERT_TRUE(maximus::ReadDmpText(dmp, e.acs_offset, text));
  EXPECT_EQ(text, "");
  // This list has a single entry, so number 1 is already past its end.
  EXPECT_FALSE(maximus::ReadFileListEntry(list, 1, e));

  const maximus::FileListPaths files = maximus::FileListPathsFor(bbs.Dos("FILES\\UPLOADS\\"), "");
  dosfs::File uploads = Open(files.dat);
  dosfs::File uploads_dmp = Open(files.dmp);
  std::vector<std::string> names;
  while (maximus::ReadNextFileListEntry(uploads, e)) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"NEWTOOL.ZIP", "FREEBIE.TXT"}));
  // The loop ended on a failed read, so e must still hold the last good entry, FREEBIE.TXT. The
  // text read below relies on that too.
  EXPECT_EQ(e.flags, maximus::kFileFreeDownload);
  ASSERT_TRUE(maximus::ReadDmpText(uploads_dmp, e.acs_offset, text));
  EXPECT_EQ(text, ">=10");
}

TEST_F(FileAreasTest, DmpTextsOutsideTheFileAreRefused) {
  const std::string path = bbs.Linux("MAX/BAD.DMP");
  // A text of 3 bytes, then one that claims 100 bytes but has 2.
  qvtest::WriteFixtureFile(path, qvtest::U16Bytes(3) + "abc" + qvtest::U16Bytes(100) + "xy");
  dosfs::File dmp = Open(bbs.Dos("MAX\\BAD.DMP"));
  // Starts with old content so that a text left unset would show; the failing cases must also
  // clear the "abc" read by the first one.
  std::string text = "stale";
  struct Case {
    std::int32_t offset;
    bool ok;
    const char* text;
  };
  // The file is 9 bytes long: a length and "abc" fill 0 to 4, the second length is at 5 and "xy"
  // at 7. Offset 8 leaves one byte, too few for a length, and 9 is the end itself.
  const Case cases[] = {{0, true, "abc"}, {5, false, ""}, {-2, false, ""},
                        {8, false, ""},   {9, false, ""}, {1 << 30, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(maximus::ReadDmpText(dmp, c.offset, text), c.ok);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(FileAreasTest, MaxFilesIndexInNameOrder) {
  maximus::MaxFilesIndexReader reader;
  ASSERT_TRUE(reader.Open(bbs.MaxFilesIndexPath()));
  std::vector<std::tuple<std::string, int, int>> got;
  maximus::MaxFilesEntry e;
  while (reader.Next(e)) got.emplace_back(e.name, e.area, e.entry);
  // Each tuple is name, area and entry number in that area's list. The order follows the names
  // alone, so area 1 comes before area 0.
  const std::vector<std::tuple<std::string, int, int>> expected = {
      {"ARCHIVER.EXE", 1, 0}, {"FREEBIE.TXT", 0, 1}, {"NEWTOOL.ZIP", 0, 0}};
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(reader.Open(bbs.Dos("MAX\\NONE.IDX")));
}

TEST_F(FileAreasTest, MaxFilesIndexAcrossBlocksIgnoresAPartialEntry) {
  std::vector<qvtest::MaxFilesFields> entries;
  for (int i = 0; i < 70; ++i) {
    char name[16];
    // The zero-padded number keeps the names in ascending order, from F0000.ZIP to F0069.ZIP, as
    // the index expects.
    std::snprintf(name, sizeof name, "F%04d.ZIP", i);
    entries.push_back({name, static_cast<std::uint16_t>(i % 3), static_cast<std::uint16_t>(i)});
  }
  // A 12-character name fills its field without a NUL.
  entries.push_back({"ZZZZZZZZ.ZZZ", 9, 9});
  const std::string path = bbs.Linux("MAX/MAXFILES.IDX");
  // The 7 extra bytes must not come out as a further entry.
  qvtest::WriteFixtureFile(path, qvtest::BuildMaxFilesIndex(entries) + "partial");
  maximus::MaxFilesIndexReader reader;
  ASSERT_TRUE(reader.Open(bbs.MaxFilesIndexPath()));
  maximus::MaxFilesEntry e;
  std::size_t n = 0;
  for (; reader.Next(e); ++n) {
    // Stops before entries[n] is read out of range, should the reader return more than the 71
    // entries written.
    ASSERT_LT(n, entries.size());
    EXPECT_EQ(e.name, entries[n].name);
    EXPECT_EQ(e.area, entries[n].area);
    EXPECT_EQ(e.entry, entries[n].entry);
  }
  // Catches the opposite error, a reader that ends too early.
  EXPECT_EQ(n, entries.size());
}

}  // namespace
