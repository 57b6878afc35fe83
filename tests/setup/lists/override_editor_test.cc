// The override editor driven by keys: picking an area makes or finds its
// override, edits reach OVERRIDE.QV, and leaving packs both files in the
// order of the area file (or removes them when nothing is left).
#include "setup/lists/override_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/overrides/override_file.h"
#include "indexlib/index_library.h"
#include "tests/setup/lists/editor_fixture.h"

namespace {

using liststest::kDown;
using liststest::kEnter;
using liststest::kEsc;
using liststest::kF2;
using liststest::kF5;
using liststest::kF9;
using liststest::kIns;
using records::AreaOverride;

// A test queues its keys first and then calls Run, which plays them through the editor until it
// ends. Afterwards the test looks at the screens shown, at the records in OVERRIDE.QV and at the
// offsets the index gives. Many tests begin with MakeFidotechOverride, so their own Run is a
// second session on the files the first one packed. Such a session opens on an existing record,
// while one without files opens on the area list.
class OverrideEditorTest : public liststest::EditorTest {
 protected:
  void Run() { setup::EditOverrides(state); }
  bool Exists(const char* name) const { return std::filesystem::exists(dir / name); }
  // Every record of OVERRIDE.QV in file order.
  std::vector<AreaOverride> Records() const {
    const std::string bytes = dir.ReadFile("OVERRIDE.QV");
    std::vector<AreaOverride> out;
    // Whole records alone are decoded; a shorter tail is passed over.
    for (std::size_t at = 0; at + records::kAreaOverrideSize <= bytes.size(); at += records::kAreaOverrideSize) {
      AreaOverride r;
      records::DecodeAreaOverride(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), r);
      out.push_back(r);
    }
    return out;
  }
  // What the index gives for a tag: the offset, or -1.
  std::int32_t IndexedOffset(const std::string& tag) const {
    // The index library is started and ended within each lookup, so that none of its state carries
    // over into the editor's next run.
    EXPECT_EQ(indexlib::InitIndexLibrary(5, 512), 1);
    overrides::OverrideFile file;
    std::int32_t offset = -1;
    AreaOverride r;
    // A failed open skips the lookup altogether. The offset is set again because a failed lookup
    // might have changed it.
    if (!file.OpenForReading("") || !file.Lookup(tag, r, &offset)) offset = -1;
    // The file is closed while the index library is still running.
    file.Close();
    EXPECT_EQ(indexlib::ExitIndexLibrary(), 1);
    return offset;
  }
  // Makes the FIDOTECH override through the editor: forced, renamed TECH.
  void MakeFidotechOverride() {
    // Down moves from NETMAIL to FIDOTECH and Enter picks it. N and D then each open a field for
    // typing, and the last Esc leaves the editor, which packs the files.
    Keys({kDown, kEnter, 'N'});
    Type("TECH");
    Keys({kEnter, '!', 'D'});
    Type("Tech talk");
    Keys({kEnter, kEsc});
    Run();
  }
};

TEST_F(OverrideEditorTest, FirstRunLeftAtTheAreaListLeavesNoFiles) {
  // The single Esc is given to the area list, before an override exists.
  Keys({kEsc});
  Run();
  EXPECT_TRUE(Shown("Select Area to Override"));
  EXPECT_TRUE(Shown("FIDOTECH   FIDOTECH            Technical echo"));
  EXPECT_FALSE(Exists("OVERRIDE.QV"));
  EXPECT_FALSE(Exists("OVERRIDE.IDX"));
  EXPECT_EQ(escapes, 0);
}

TEST_F(OverrideEditorTest, NewOverrideIsMadeFromTheAreaEditedAndIndexed) {
  MakeFidotechOverride();
  EXPECT_EQ(escapes, 0);
  EXPECT_TRUE(Shown("Message Area Override Editor"));
  const std::vector<AreaOverride> records = Records();
  ASSERT_EQ(records.size(), 1u);
  const AreaOverride& r = records[0];
  EXPECT_EQ(r.flags, records::kOverrideDefaultArea | records::kOverrideForced) << "'!' forces and defaults";
  EXPECT_EQ(r.area_number, "TECH");
  EXPECT_EQ(r.tag, "FIDOTECH");
  EXPECT_EQ(r.description, "Tech talk");
  // Origin and access strings were not typed: they come from the area's own record.
  EXPECT_EQ(r.origin, "Quiet Harbour BBS, the echo origin");
  EXPECT_EQ(r.read_acs, ">=10");
  EXPECT_EQ(r.write_acs, "");
  // The lookup uses a lower-case tag, so this also checks that the index ignores case.
  EXPECT_EQ(IndexedOffset("fidotech"), 0);
  // The foot names the keys as they act, and the screen says that typing
  // replaces a field.
  EXPECT_TRUE(Shown("\x19\x1A)Next")) << AllScreens();
  EXPECT_TRUE(Shown("\x18\x1B)Prev"));
  EXPECT_TRUE(Shown("Typing replaces a field's text; a cursor key first keeps it."));
}

TEST_F(OverrideEditorTest, AreaWithoutOriginGetsTheDefaultOrigin) {
  Keys({kEnter, kEsc});  // NETMAIL has no origin line
  Run();
  const std::vector<AreaOverride> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].origin, "The harbour's default origin");
  EXPECT_EQ(records[0].area_number, "NETMAIL");
  EXPECT_EQ(records[0].flags, 0);
}

TEST_F(OverrideEditorTest, ChoosingAnAreaWithAnOverrideShowsItInsteadOfAddingOne) {
  MakeFidotechOverride();
  // Dropping the first session's screens makes sure that the text found below comes from the
  // second.
  screens.clear();
  // F5 calls up the area list from the record on show; Down and Enter then choose FIDOTECH a
  // second time.
  Keys({kF5, kDown, kEnter, kEsc});
  Run();
  EXPECT_TRUE(Shown("Tech talk"));
  EXPECT_EQ(Records().size(), 1u);
  EXPECT_EQ(escapes, 0);
}

TEST_F(OverrideEditorTest, PackKeepsTheAreaFilesOrderAndTheIndexFollows) {
  MakeFidotechOverride();
  Keys({kIns, kEnter, 'D'});  // NETMAIL, appended behind FIDOTECH
  Type("Mail for you");
  Keys({kEnter, kEsc});
  Run();
  const std::vector<AreaOverride> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].tag, "NETMAIL");
  EXPECT_EQ(records[0].description, "Mail for you");
  EXPECT_EQ(records[1].tag, "FIDOTECH");
  EXPECT_EQ(IndexedOffset("NETMAIL"), 0);
  // The pack moved FIDOTECH from offset 0 to 1024, one record further on, so an index left as it
  // was would point at NETMAIL.
  EXPECT_EQ(IndexedOffset("FIDOTECH"), 1024);
}

TEST_F(OverrideEditorTest, DeletingTheOnlyOverrideLeavesNeitherFile) {
  MakeFidotechOverride();
  screens.clear();
  // F9 just marks the record. The pack on leaving drops it, and with no record left removes both
  // files.
  Keys({kF9, kEsc});
  Run();
  EXPECT_TRUE(Shown("Marked for Deletion"));
  EXPECT_FALSE(Exists("OVERRIDE.QV"));
  EXPECT_FALSE(Exists("OVERRIDE.IDX"));
}

TEST_F(OverrideEditorTest, DeletedAndUndeletedRecordGetsItsKeyBackAndSurvives) {
  MakeFidotechOverride();
  // The second F9 takes the mark away again. The index is checked as well as the flag, since the
  // record must still be found by its tag.
  Keys({kF9, kF9, kEsc});
  Run();
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].flags & records::kOverrideDeleted, 0);
  EXPECT_EQ(IndexedOffset("FIDOTECH"), 0);
}

TEST_F(OverrideEditorTest, EmptiedDescriptionIsDroppedByThePack) {
  MakeFidotechOverride();
  Keys({'D', ' ', kEnter, kEsc});  // the typed blank replaces the text and is trimmed
  Run();
  EXPECT_FALSE(Exists("OVERRIDE.QV"));
}

TEST_F(OverrideEditorTest, StarOnAForcedRecordTellsAndClearsBoth) {
  // '!' sets forced and default together, so '*' then meets a forced area and puts up the note.
  // The Enter answers that note and Esc leaves.
  Keys({kEnter, '!', '*', kEnter, kEsc});
  Run();
  EXPECT_TRUE(Shown("Non-Default areas cannot be forced."));
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].flags, 0);
  EXPECT_EQ(escapes, 0);
}

TEST_F(OverrideEditorTest, FlagKeysFollowTheirRules) {
  struct Case {
    // Flags are given as numbers: 2 is the default flag and 6 is default with forced.
    std::uint16_t before;
    char key;
    std::uint16_t after;
    bool note;
  };
  // Clearing the default flag of a forced area clears both, 6 to 0, and is the one case with a
  // note. Clearing forced keeps the default flag, 6 to 2.
  const Case cases[] = {
      {0, '*', 2, false}, {2, '*', 0, false}, {6, '*', 0, true},
      {0, '!', 6, false}, {6, '!', 2, false}, {2, '!', 6, false},
  };
  for (const Case& c : cases) {
    std::uint16_t flags = c.before;
    bool note = false;
    // The default toggle reports by its return value whether the note is due; the forced toggle
    // has no note.
    if (c.key == '*') note = setup::ToggleDefaultFlag(flags);
    else setup::ToggleForcedFlag(flags);
    EXPECT_EQ(flags, c.after) << c.before << c.key;
    EXPECT_EQ(note, c.note) << c.before << c.key;
  }
}

TEST_F(OverrideEditorTest, SearchFindsTheFirstRecordWhoseTagHoldsTheText) {
  MakeFidotechOverride();
  Keys({kIns, kEnter});                 // NETMAIL, now current
  Keys({kF2});
  // The text is lower case and only part of the tag, so the search must ignore case and match
  // inside FIDOTECH.
  Type("tech");
  Keys({kEnter, 'D'});                  // back to FIDOTECH
  Type("Found it");
  Keys({kEnter, kF2});
  Type("NOSUCH");
  Keys({kEnter, kEnter, kEsc});         // the note, then leave
  Run();
  EXPECT_TRUE(Shown("Area Tag Search"));
  EXPECT_TRUE(Shown("Area not found."));
  // The pack changes the order of the records, so they are looked up by tag and not by position.
  std::map<std::string, std::string> descriptions;
  for (const AreaOverride& r : Records()) descriptions[r.tag] = r.description;
  EXPECT_EQ(descriptions["FIDOTECH"], "Found it");
  // NETMAIL was current before the search. Its unchanged description proves that the edit went to
  // the record found.
  EXPECT_EQ(descriptions["NETMAIL"], "Private netmail");
  EXPECT_EQ(escapes, 0);
}

TEST_F(OverrideEditorTest, DamagedOverrideFilesAreStartedAgain) {
  // 500 bytes are less than one record of 1024, and the index holds filler bytes, so neither file
  // has anything to keep.
  dir.WriteFile("OVERRIDE.QV", std::string(500, '\x5A'));
  dir.WriteFile("OVERRIDE.IDX", std::string(700, '\xA5'));
  Keys({kF5, kDown, kEnter, kEsc});  // the damaged record shows first
  Run();
  const std::vector<AreaOverride> records = Records();
  ASSERT_EQ(records.size(), 1u) << AllScreens();
  EXPECT_EQ(records[0].tag, "FIDOTECH");
  EXPECT_EQ(IndexedOffset("FIDOTECH"), 0);
}

TEST_F(OverrideEditorTest, NoAreaWithATagGivesTheNoteAndNoFiles) {
  // The areas remain in the file, but without tags the area list comes out empty.
  for (auto& area : bbs.message_areas) area.tag.clear();
  bbs.Write();
  Keys({kEnter});
  Run();
  EXPECT_TRUE(Shown("No valid message areas found!"));
  EXPECT_FALSE(Exists("OVERRIDE.QV"));
  EXPECT_FALSE(Exists("OVERRIDE.IDX"));
  EXPECT_EQ(escapes, 0);
}

TEST_F(OverrideEditorTest, MissingAreaFileGivesTheOpenersNote) {
  std::filesystem::remove(bbs.Linux("MAX/MAREA.DAT"));
  Keys({kEnter});
  Run();
  // The note gives the DOS path from the BBS configuration, not the Linux path the file was
  // removed from.
  EXPECT_TRUE(Shown("Unable to open C:\\MAX\\MAREA.DAT.")) << AllScreens();
  EXPECT_FALSE(Exists("OVERRIDE.QV"));
}

}  // namespace
