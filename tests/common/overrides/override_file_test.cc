// OVERRIDE.QV with OVERRIDE.IDX: lookup, append, rewrite, delete and
// undelete, and the pack, on real files in a temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/overrides/override_file.h"
#include "common/support/crc32.h"
#include "tests/support/common/temp_dir.h"

namespace {

using overrides::BlankOverride;
using overrides::OverrideArea;
using overrides::OverrideFile;
using records::AreaOverride;

// The index library is started before each test and shut down after it, since the override files
// opened here rely on it. TearDown ignores the result because a shutdown that was already done is
// no failure.
class OverrideFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(indexlib::InitIndexLibrary(5, 512), 1); }
  // A test may have stopped the library itself.
  void TearDown() override { static_cast<void>(indexlib::ExitIndexLibrary()); }

  // With no name given, the area number is the tag itself. A test passes a name to make the two
  // differ, which shows which of them a lookup or a pack goes by.
  static AreaOverride Make(const std::string& tag, const std::string& description,
                           const std::string& name = "") {
    return BlankOverride({name.empty() ? tag : name, tag, description, "Origin of " + tag, "Normal"},
                         "Default origin");
  }
  // The pack takes its area list as CRCs of tags, not as texts, so tests that call it build the
  // list with this helper.
  static std::uint32_t Crc(const std::string& tag) { return support::Crc32String(tag); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
  std::uintmax_t Size(const std::string& name) const { return std::filesystem::file_size(dir_ / name); }

  qvtest::TempDir dir_;
};

// Area number and tag come out in upper case. The number is cut to 9 characters, so muffin_chat
// becomes MUFFIN_CH, and an origin of 69 characters is cut to 61. Only an empty origin is replaced
// by the default.
TEST_F(OverrideFileTest, BlankOverrideCutsFieldsAndFallsBackToTheDefaultOrigin) {
  const AreaOverride a =
      BlankOverride({"muffin_chat", "Muffin", "Talk", std::string(69, 'o'), "Normal"}, "Default");
  EXPECT_EQ(a.flags, 0);
  EXPECT_EQ(a.area_number, "MUFFIN_CH");
  EXPECT_EQ(a.tag, "MUFFIN");
  EXPECT_EQ(a.origin, std::string(61, 'o'));
  EXPECT_EQ(a.read_acs, "Normal");
  EXPECT_EQ(a.write_acs, "");
  EXPECT_EQ(BlankOverride({"X", "X", "D", "", ""}, "Default").origin, "Default");
}

TEST_F(OverrideFileTest, AppendLookupAndRewrite) {
  OverrideFile f;
  bool created = false;
  ASSERT_TRUE(f.OpenForEditing(dir_.path(), &created));
  EXPECT_TRUE(created);
  // Append returns the byte offset of the new record, so the second 1024-byte record lands at
  // 1024. A tag that exists already, compared without regard to case, gives -1 and leaves the file
  // at two records.
  EXPECT_EQ(f.Append(Make("MUFFIN", "Muffin talk")), 0);
  EXPECT_EQ(f.Append(Make("FIDONEWS", "News")), 1024);
  EXPECT_EQ(f.Append(Make("muffin", "again")), -1);  // one record per tag
  EXPECT_EQ(Size("OVERRIDE.QV"), 2048u);

  AreaOverride o;
  std::int32_t at = -1;
  ASSERT_TRUE(f.Lookup("Muffin", o, &at));
  EXPECT_EQ(at, 0);
  EXPECT_EQ(o.description, "Muffin talk");
  // A longer tag that merely begins with a stored one must not match.
  EXPECT_FALSE(f.Lookup("MUFFINS", o));
  o.description = "Edited";
  o.flags = records::kOverrideDefaultArea;
  ASSERT_TRUE(f.Rewrite(at, o));
  // Closing and opening again makes the next lookup read what reached the disk, not what the
  // object still holds. This time created must be false, because the files exist.
  f.Close();

  ASSERT_TRUE(f.OpenForEditing(dir_.path(), &created));
  EXPECT_FALSE(created);
  ASSERT_TRUE(f.Lookup("MUFFIN", o));
  EXPECT_EQ(o.description, "Edited");
  EXPECT_EQ(o.flags, records::kOverrideDefaultArea);
}

TEST_F(OverrideFileTest, DeleteAndUndelete) {
  OverrideFile f;
  ASSERT_TRUE(f.OpenForEditing(dir_.path()));
  AreaOverride o = Make("MUFFIN", "Muffin talk");
  const std::int32_t at = f.Append(o);
  ASSERT_EQ(at, 0);
  // ToggleDeleted changes two things at once: the deleted flag in the caller's record, and whether
  // Lookup finds the tag. A second call on the same record undoes both.
  ASSERT_TRUE(f.ToggleDeleted(at, o));
  EXPECT_TRUE(o.flags & records::kOverrideDeleted);
  AreaOverride found;
  EXPECT_FALSE(f.Lookup("MUFFIN", found));
  ASSERT_TRUE(f.ToggleDeleted(at, o));
  EXPECT_FALSE(o.flags & records::kOverrideDeleted);
  ASSERT_TRUE(f.Lookup("MUFFIN", found));
  ASSERT_TRUE(f.ToggleDeleted(at, o));
  ASSERT_TRUE(f.Rewrite(at, o));
  // ReadAt goes by offset and not by tag, so it still reaches a deleted record that Lookup no
  // longer finds.
  ASSERT_TRUE(f.ReadAt(at, found));
  EXPECT_TRUE(found.flags & records::kOverrideDeleted);
}

TEST_F(OverrideFileTest, DoorReadsWithoutWritingAndWithoutFiles) {
  OverrideFile door;
  EXPECT_FALSE(door.OpenForReading(dir_.path()));  // no files: no overrides
  {
    OverrideFile editor;
    ASSERT_TRUE(editor.OpenForEditing(dir_.path()));
    ASSERT_GE(editor.Append(Make("MUFFIN", "Muffin talk")), 0);
  }
  const std::string index_bytes = dir_.ReadFile("OVERRIDE.IDX");
  // With both files read-only, an open that asks for write access would fail for an ordinary user.
  // The index bytes taken above are compared at the end to show that a lookup changes nothing.
  chmod((dir_ / "OVERRIDE.IDX").c_str(), 0444);
  chmod((dir_ / "OVERRIDE.QV").c_str(), 0444);
  ASSERT_TRUE(door.OpenForReading(dir_.path()));
  AreaOverride o;
  ASSERT_TRUE(door.Lookup("muffin", o));
  EXPECT_EQ(o.description, "Muffin talk");
  door.Close();
  EXPECT_EQ(dir_.ReadFile("OVERRIDE.IDX"), index_bytes);
}

// Seven records go in and three must come out: the pack drops those without a description, those
// flagged deleted, those whose area is not listed and the earlier of two for one area. The rest
// follow the order of the area list, not that of the old file.
TEST_F(OverrideFileTest, PackKeepsOneRecordPerAreaInAreaOrder) {
  {
    OverrideFile f;
    ASSERT_TRUE(f.OpenForEditing(dir_.path()));
    ASSERT_EQ(f.Append(Make("ALPHA", "Alpha")), 0);
    ASSERT_EQ(f.Append(Make("EMPTY", "")), 1024);        // no description: dropped
    AreaOverride gone = Make("GONE", "Deleted");
    const std::int32_t g = f.Append(gone);
    ASSERT_TRUE(f.ToggleDeleted(g, gone));
    // The flag set by the toggle is stored in the data record too, which the pack reads.
    ASSERT_TRUE(f.Rewrite(g, gone));
    ASSERT_GE(f.Append(Make("RENUMBERED", "Renumbered", "NEWNUMBER")), 0);  // area number edited
    ASSERT_GE(f.Append(Make("ORPHAN", "Area no longer exists")), 0);
    ASSERT_GE(f.Append(Make("TWICE", "First")), 0);
  }
  {
    // A second live record of one area, as an older editor could leave it:
    // the later one of the file wins.
    AreaOverride later = Make("twice", "Second");
    // Append would refuse a second record for the same tag, so this one is encoded by hand and put
    // at the end of the data file. The index has no entry for it, so a pack that followed the
    // index alone would keep "First".
    std::vector<std::uint8_t> image(records::kAreaOverrideSize);
    records::EncodeAreaOverride(later, image.data());
    std::string bytes = dir_.ReadFile("OVERRIDE.QV");
    bytes.append(image.begin(), image.end());
    dir_.WriteFile("OVERRIDE.QV", bytes);
  }
  // Areas in area-file order; ORPHAN is not among them.
  const std::vector<std::uint32_t> areas = {Crc("TWICE"), Crc("RENUMBERED"), Crc("EMPTY"),
                                            Crc("GONE"), Crc("ALPHA")};
  // TWICE, RENUMBERED and ALPHA land at 0, 1024 and 2048. EMPTY and GONE are in the list but leave
  // no gap where their records would have been.
  ASSERT_EQ(overrides::PackOverrideFile(dir_.path(), areas), 1);
  EXPECT_FALSE(Exists("OVERRIDE.NEW"));
  EXPECT_FALSE(Exists("OVERRIDE.INX"));
  EXPECT_EQ(Size("OVERRIDE.QV"), 3u * 1024);

  OverrideFile f;
  ASSERT_TRUE(f.OpenForReading(dir_.path()));
  struct Want {
    const char* tag;
    std::int32_t offset;
    const char* description;
  } wants[] = {{"TWICE", 0, "Second"}, {"RENUMBERED", 1024, "Renumbered"}, {"ALPHA", 2048, "Alpha"}};
  for (const Want& w : wants) {
    AreaOverride o;
    std::int32_t at = -1;
    ASSERT_TRUE(f.Lookup(w.tag, o, &at)) << w.tag;
    EXPECT_EQ(at, w.offset) << w.tag;
    EXPECT_EQ(o.description, w.description) << w.tag;
  }
  AreaOverride o;
  for (const char* tag : {"EMPTY", "GONE", "ORPHAN"}) EXPECT_FALSE(f.Lookup(tag, o)) << tag;
  // The area number differs from the tag here, and the record survived, so the pack matches areas
  // by tag and carries an edited number along.
  ASSERT_TRUE(f.Lookup("RENUMBERED", o));
  EXPECT_EQ(o.area_number, "NEWNUMBER");
}

TEST_F(OverrideFileTest, PackOfNothingLiveRemovesBothFiles) {
  {
    OverrideFile f;
    ASSERT_TRUE(f.OpenForEditing(dir_.path()));
    AreaOverride o = Make("ONLY", "Only one");
    const std::int32_t at = f.Append(o);
    ASSERT_TRUE(f.ToggleDeleted(at, o));
    ASSERT_TRUE(f.Rewrite(at, o));
  }
  // The result is 1 when a pack was carried out, even if no record was left to keep. With both
  // files gone, the second call finds nothing to pack and returns 0.
  ASSERT_EQ(overrides::PackOverrideFile(dir_.path(), {Crc("ONLY")}), 1);
  EXPECT_FALSE(Exists("OVERRIDE.QV"));
  EXPECT_FALSE(Exists("OVERRIDE.IDX"));
  EXPECT_EQ(overrides::PackOverrideFile(dir_.path(), {Crc("ONLY")}), 0);
}

TEST_F(OverrideFileTest, DoorHoldingTheOldFilesKeepsReadingThem) {
  {
    OverrideFile f;
    ASSERT_TRUE(f.OpenForEditing(dir_.path()));
    ASSERT_EQ(f.Append(Make("OLDAREA", "Old")), 0);
    ASSERT_EQ(f.Append(Make("KEPT", "Kept")), 1024);
  }
  OverrideFile door;
  ASSERT_TRUE(door.OpenForReading(dir_.path()));
  // KEPT lies at 1024 in the old files and at 0 in the new ones. The pack must put new files in
  // place of the old and not write into them, or the open door would look for offset 1024 in a
  // data file that is now only 1024 bytes long.
  ASSERT_EQ(overrides::PackOverrideFile(dir_.path(), {Crc("KEPT")}), 1);
  AreaOverride o;
  std::int32_t at = -1;
  ASSERT_TRUE(door.Lookup("KEPT", o, &at));  // the old pair, consistent
  EXPECT_EQ(at, 1024);
  EXPECT_EQ(o.description, "Kept");
  door.Close();
  // Only a fresh open picks up the packed pair, where OLDAREA is gone.
  ASSERT_TRUE(door.OpenForReading(dir_.path()));
  ASSERT_TRUE(door.Lookup("KEPT", o, &at));
  EXPECT_EQ(at, 0);
  EXPECT_FALSE(door.Lookup("OLDAREA", o));
}

}  // namespace
