// The user editor driven by keys over a real QVMAIL.USR: edits reach the
// record when the sysop moves away, the searches, the pack with its
// USERFILE.OLD, the caller's areas, and files too short or missing.
#include "setup/lists/user_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/support/crc32.h"
#include "tests/setup/lists/editor_fixture.h"
#include "tests/support/records/records_fixtures.h"

namespace {

using namespace liststest;
using records::DoorUser;

// Callers are built as plain fields, changed by a test where needed, and turned into QVMAIL.USR by
// WriteUsers, which also keeps the original bytes. Keys queued before Run then drive the editor
// over that file. Results are read back from disk, decoded for the fields a key should change and
// compared as raw bytes for the records it should leave alone. Alice, Bob and Carol stand at
// indexes 0, 1 and 2.
qvtest::DoorUserFields Caller(const char* name, const char* alias) {
  qvtest::DoorUserFields user;
  user.login_name = name;
  user.alias = alias;
  return user;
}

class UserEditorTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    users = {Caller("Alice Able", "Ace"), Caller("Bob Baker", "Bee"), Caller("Carol Cole", "Cee")};
  }
  // SetUp does not call this, so that a test can first change the users, or run with no file or
  // one of its own.
  void WriteUsers() {
    original = qvtest::BuildDoorUserFile(users);
    dir.WriteFile("QVMAIL.USR", original);
  }
  void Run() { setup::EditUsers(state); }
  std::vector<DoorUser> Records(const char* name = "QVMAIL.USR") const {
    const std::string bytes = dir.ReadFile(name);
    std::vector<DoorUser> out;
    // A record cut short at the end is not decoded, so the number of records returned also tells
    // whether the last one is whole.
    for (std::size_t at = 0; at + records::kDoorUserSize <= bytes.size(); at += records::kDoorUserSize) {
      DoorUser u;
      records::DecodeDoorUser(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), u);
      out.push_back(u);
    }
    return out;
  }
  std::vector<qvtest::DoorUserFields> users;
  std::string original;
};

TEST_F(UserEditorTest, MissingUserFileGivesTheNote) {
  Keys({kEnter});
  Run();
  EXPECT_TRUE(Shown("QVMAIL.USR was not found in the current directory!"));
  EXPECT_FALSE(std::filesystem::exists(dir / "QVMAIL.USR")) << "never created";
  EXPECT_EQ(escapes, 0);
}

TEST_F(UserEditorTest, EmptyUserFileIsRefusedAndNotWritten) {
  dir.WriteFile("QVMAIL.USR", "");
  // The Enter answers the note; the editor then ends by itself.
  Keys({kEnter});
  Run();
  EXPECT_TRUE(Shown("QVMAIL.USR holds no user records."));
  EXPECT_EQ(dir.ReadFile("QVMAIL.USR"), "");
}

TEST_F(UserEditorTest, EditsReachTheRecordWhenTheSysopMovesOn) {
  WriteUsers();
  Keys({'l'});
  Type("New Name");
  Keys({kEnter, 'D'});
  Type("250");
  // No password is set, so W puts up a note, which the Enter answers, and the kind stays 0. The
  // letters work in either case. Down then leaves the record, which is when the changes are
  // written.
  Keys({kEnter, 'W', kEnter, 'U', 'x', '2', 'g', kF9, kDown, kEsc});
  Run();
  EXPECT_EQ(escapes, 0);
  EXPECT_TRUE(Shown("Quorvane User File Editor"));
  EXPECT_TRUE(Shown("250 K"));
  EXPECT_TRUE(Shown("A password must be defined first."));
  EXPECT_TRUE(Shown("Marked for Deletion"));
  EXPECT_TRUE(Shown("Quorvane User Number:  2"));
  const std::vector<DoorUser> r = Records();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].login_name, "New Name");
  EXPECT_EQ(r[0].alias, "Ace");
  // The field counts in thousands of bytes: 250 is stored as 250000, not as 256000.
  EXPECT_EQ(r[0].max_packet_bytes, 250000);
  EXPECT_EQ(r[0].password_kind, 0);
  EXPECT_EQ(r[0].options, records::kUserNumericExtensions);
  EXPECT_EQ(r[0].expert, 1);
  EXPECT_EQ(r[0].graphics_off, 1);
  EXPECT_EQ(r[0].auto_macros[1], 1);
  EXPECT_EQ(r[0].deletion_mark, 1);
  // A record takes 4096 bytes, so this compares everything from the second record to the end.
  EXPECT_EQ(dir.ReadFile("QVMAIL.USR").substr(4096), original.substr(4096)) << "the others as they were";
}

TEST_F(UserEditorTest, PasswordKindIsNormalisedCycledAndThePasswordNeverShown) {
  users[0].password = "s3cr3t";
  // A kind of 7 is outside the cycle and is first brought back to 0; two presses of W then lead to
  // 2.
  users[0].password_kind = 7;
  WriteUsers();
  Keys({'W', 'W', kEsc});
  Run();
  EXPECT_TRUE(Shown("No Password Prompt"));
  EXPECT_TRUE(Shown("Door Only"));
  EXPECT_TRUE(Shown("Reader Only"));
  EXPECT_FALSE(Shown("s3cr3t"));
  EXPECT_EQ(Records()[0].password_kind, 2);
  EXPECT_EQ(Records()[0].password, "s3cr3t");
}

TEST_F(UserEditorTest, NewPasswordIsTypedMasked) {
  WriteUsers();
  Keys({'P'});
  Type("hidden1");
  Keys({kEnter, kEsc});
  Run();
  // The record must hold the password as typed although no screen ever showed it.
  EXPECT_FALSE(Shown("hidden1"));
  EXPECT_EQ(Records()[0].password, "hidden1");
}

TEST_F(UserEditorTest, SearchesByLoginNameAndByAlias) {
  WriteUsers();
  // F2 searches login names and F3 aliases. Both take a part of the name in any case: "baker"
  // finds Bob Baker.
  Keys({kF2});
  Type("baker");
  Keys({kEnter, 'N', kF3});
  Type("cee");
  Keys({kEnter, 'X', kF2});
  Type("nobody");
  Keys({kEnter, kEnter, 'H', kEsc});  // the note; Carol stays current
  Run();
  EXPECT_EQ(escapes, 0);
  EXPECT_TRUE(Shown("Find which User Name:"));
  EXPECT_TRUE(Shown("User Not Found"));
  const std::vector<DoorUser> r = Records();
  // The options changed show where each search landed: N acted on Bob, X and H on Carol, and Alice
  // was never touched.
  EXPECT_EQ(r[1].options, records::kUserNoNewFiles);
  EXPECT_EQ(r[2].expert, 1);
  EXPECT_EQ(r[2].hotkeys, 0) << "hotkeys were on in the fixture";
  EXPECT_EQ(r[0].options, 0);
}

TEST_F(UserEditorTest, PackRebuildsTheFileWithoutMarkedRecords) {
  users[0].deletion_mark = 1;
  users[2].deletion_mark = 1;
  WriteUsers();
  // The first F10 is answered with no and must leave the file alone; the second packs it. X is
  // pressed after that, so it shows which record is then current.
  Keys({kF10, 'n', kF10, 'Y', 'X', kEsc});
  Run();
  EXPECT_EQ(escapes, 0);
  EXPECT_TRUE(Shown("PURGE all users marked as DELETED?"));
  const std::vector<DoorUser> r = Records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].login_name, "Bob Baker");
  EXPECT_EQ(r[0].expert, 1) << "the editor goes on with the first record left";
  // The backup equals the file as it was before the pack, with the marked records still in it.
  EXPECT_EQ(dir.ReadFile("USERFILE.OLD"), original);
}

TEST_F(UserEditorTest, PackWithEveryRecordMarkedRemovesTheFileAndEndsTheEditor) {
  for (auto& u : users) u.deletion_mark = 1;
  WriteUsers();
  // No Esc is queued, because the editor has to end on its own once no record is left.
  Keys({kF10, 'y'});
  Run();
  EXPECT_EQ(escapes, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "QVMAIL.USR"));
  EXPECT_EQ(dir.ReadFile("USERFILE.OLD"), original);
  // The second run proves that the editor does not take up the backup or make a new file.
  screens.clear();
  Keys({kEnter});
  Run();
  EXPECT_TRUE(Shown("QVMAIL.USR was not found in the current directory!"));
}

// Down and Right go on to the next record, Up and Left back, as the help
// screen's key line says.
TEST_F(UserEditorTest, DownGoesOnAndUpGoesBack) {
  WriteUsers();
  // Help opened with F1 takes the first Esc, and the second leaves the editor.
  Keys({kDown, 'x', kUp, 'h', video::kKeyF1, kEsc, kEsc});
  Run();
  EXPECT_EQ(escapes, 0);
  const std::vector<DoorUser> r = Records();
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[1].expert, 1) << "X on the second record";
  // Hotkeys are on in the fixture, so H turns them off for Alice while Bob keeps them.
  EXPECT_EQ(r[1].hotkeys, 1);
  EXPECT_EQ(r[0].hotkeys, 0) << "H on the first record";
  EXPECT_EQ(r[0].expert, 0);
  EXPECT_TRUE(Shown("\x19\x1A)Next Record")) << AllScreens();
  EXPECT_TRUE(Shown("\x18\x1B)Prev Record"));
  EXPECT_TRUE(Shown("Typing replaces a field's text; a cursor key first keeps it."));
}

TEST_F(UserEditorTest, CallersAreasAreChangedAndSavedInAreaFileOrder) {
  // The entries are stored in the reverse of the area file's order, so that saving has to sort
  // them.
  users[1].selections = {{0, support::Crc32String("FIDOTECH")}, {0, support::Crc32String("NETMAIL")}};
  WriteUsers();
  // Down selects Bob and F5 opens his areas at NETMAIL. Each further Down moves on one area:
  // FIDOTECH is blocked, LOCAL made personal and INNER forced. Esc and Y save the list, and the
  // last Esc leaves the editor.
  Keys({kDown, kF5, kDown, kAltB, kDown, kAltP, kDown, kAltF, kEsc, 'Y', kEsc});
  Run();
  EXPECT_EQ(escapes, 0);
  EXPECT_TRUE(Shown("Edit Bob Baker's Active Areas"));
  EXPECT_TRUE(Shown("Block"));
  EXPECT_TRUE(Shown("Save changes to area configuration?"));
  const DoorUser bob = Records()[1];
  // The two stored entries are joined by LOCAL and INNER. FIDOTECH's plain entry is replaced by
  // the blocking one, not kept beside it.
  ASSERT_EQ(bob.selections.size(), 4u);
  const std::pair<std::uint8_t, const char*> expected[] = {
      {0, "NETMAIL"}, {records::kSelectionBlocked, "FIDOTECH"}, {records::kSelectionPersonal, "LOCAL"},
      {records::kSelectionForced, "INNER"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(bob.selections[i].flags, expected[i].first) << i;
    EXPECT_EQ(bob.selections[i].tag_crc, support::Crc32String(expected[i].second)) << i;
  }
  // Alice's record comes first in the file and must keep its bytes although Bob's was written.
  EXPECT_EQ(dir.ReadFile("QVMAIL.USR").substr(0, 4096), original.substr(0, 4096));
}

TEST_F(UserEditorTest, AreaChangesAnsweredNoAreNotSaved) {
  WriteUsers();
  // The first Esc leaves the area list and brings up the question. The second Esc and the x are
  // ignored there, n answers it, and the last Esc leaves the editor.
  Keys({kF5, kAltA, kEsc, kEsc, 'x', 'n', kEsc});  // Esc does not answer the question
  Run();
  EXPECT_EQ(escapes, 0);
  EXPECT_TRUE(Records()[0].selections.empty());
}

TEST_F(UserEditorTest, ChoosingTheSecondExternalProtocolStoresItsHotkeyAndName) {
  state.config.internal_protocols = 0x01 | 0x02;  // Zmodem and Ymodem
  state.config.internal_hotkeys = {'Z', 'G', 'Y', 'K', '1', 'X', 'C', '8'};
  state.config.protocols[0].description = "Ext One";
  state.config.protocols[0].hotkey = 'E';
  // Slots 1 and 2 stay empty, which checks that the menu leaves them out and still takes the
  // hotkey from the right slot.
  state.config.protocols[3].description = "Second External Protocol";
  state.config.protocols[3].hotkey = 'S';
  WriteUsers();
  // The menu lists the two internal protocols first, then Ext One, so three steps down reach the
  // entry from slot 3.
  Keys({'T', kDown, kDown, kDown, kEnter, kEsc});
  Run();
  EXPECT_EQ(escapes, 0);
  EXPECT_EQ(Records()[0].protocol_hotkey, 'S');
  // The record keeps the first 20 of the description's 24 characters.
  EXPECT_EQ(Records()[0].protocol_name, "Second External Prot");
}

TEST_F(UserEditorTest, ArchiverChoiceStoresHotkeyAndName) {
  state.config.archivers[0].name = "ZIP";
  state.config.archivers[0].hotkey = 'Z';
  state.config.archivers[2].name = "ARJ";
  state.config.archivers[2].hotkey = 'A';
  WriteUsers();
  // The empty slot between ZIP and ARJ is not listed, so one step down is enough to reach ARJ.
  Keys({'C', kDown, kEnter, kEsc});
  Run();
  EXPECT_EQ(Records()[0].archiver_hotkey, 'A');
  EXPECT_EQ(Records()[0].archiver_name, "ARJ");
}

TEST_F(UserEditorTest, KeywordsAreUpperCasedAndKeptOnlyWithF10) {
  WriteUsers();
  Keys({'K'});
  Type("harbour");
  // F10 keeps the keywords, while the filters typed next are left with Esc and so dropped. The
  // final Esc ends the editor.
  Keys({kF10, 'F'});
  Type("spam");
  Keys({kEsc, kEsc});
  Run();
  EXPECT_EQ(escapes, 0);
  EXPECT_TRUE(Shown("Press F10 to Save, or ESC to abort edit."));
  EXPECT_EQ(Records()[0].keywords[0], "HARBOUR");
  EXPECT_EQ(Records()[0].filters[0], "");
}

TEST_F(UserEditorTest, ShortLastRecordIsEditedWithoutHarm) {
  WriteUsers();
  // The second record keeps just its first 900 bytes of 4096, which still include the login name.
  dir.WriteFile("QVMAIL.USR", original.substr(0, 4096 + 900));
  Keys({kEnd, 'X', kEsc});
  Run();
  EXPECT_EQ(escapes, 0);
  const std::vector<DoorUser> r = Records();
  // Two whole records prove that saving brought the short one up to full length.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].login_name, "Bob Baker");
  EXPECT_EQ(r[1].expert, 1);
}

}  // namespace
