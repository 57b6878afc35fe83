/*
 * Checks the 4096-byte user record and the functions that keep such records in a file. The first
 * group decodes hand-built images, encodes them again and compares all bytes; the record carries
 * its raw image along, so a test that wants the fields alone clears raw first. The area selections
 * are the delicate part: a list of 5-byte entries that is closed by an end mark unless all 512 are
 * in use. The file tests then cover finding, adding and rewriting records by offset, short last
 * records, locks, file modes and the rebuild that drops unwanted users.
 */
#include "common/records/door_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/bytes/byte_field.h"
#include "tests/support/common/file_lock_holder.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/records/records_fixtures.h"

namespace {

using records::DoorUser;
using Image = std::array<std::uint8_t, records::kDoorUserSize>;

// A hand-built record with a distinct value in every field.
Image SampleUserImage() {
  Image i{};
  i[0] = 1;
  bytes::PutText(i.data() + 1, 37, "Bob Caller");
  bytes::PutText(i.data() + 38, 37, "Bobby");
  bytes::PutText(i.data() + 75, 21, "SECRET");
  i[96] = 3;
  bytes::PutU16(i.data() + 97, 0x0009);
  // Byte 100 is the middle one of the three automatic macro flags and stays 0, so the decoded
  // array must read 1, 0, 1.
  i[99] = 1;
  i[101] = 1;
  i[102] = 1;
  i[103] = 1;
  i[104] = 1;
  i[105] = 1;
  bytes::PutS32(i.data() + 106, 100000);
  bytes::PutS32(i.data() + 110, 1700000000);
  bytes::PutS32(i.data() + 114, 1700000100);
  bytes::PutS32(i.data() + 118, 1700000200);
  bytes::PutS16(i.data() + 122, 999);
  i[124] = 4;
  // Macros are 80 bytes apart: 125, 205 and 285. The second stays empty, to show that the third is
  // not moved up into its place.
  bytes::PutText(i.data() + 125, 80, "MACRO ONE");
  bytes::PutText(i.data() + 285, 80, "MACRO THREE");
  i[365] = 'Z';
  bytes::PutText(i.data() + 366, 4, "ZIP");
  i[370] = 'K';
  bytes::PutText(i.data() + 371, 21, "Ymodem-1K");
  bytes::PutText(i.data() + 392, 21, "HARBOUR");
  // The tenth keyword starts at 392 + 189 = 581 and ends at 602, where the filters begin.
  bytes::PutText(i.data() + 392 + 9 * 21, 21, "TENTH");
  bytes::PutText(i.data() + 602, 21, "SPAM");
  // A selection is a flag byte followed by a 32-bit tag CRC. The entries start at 812, 817 and
  // 822, so the end mark at 823 sits in the CRC of the third.
  i[812] = 0x01;
  bytes::PutU32(i.data() + 813, 0x11223344);
  i[817] = 0x08;
  bytes::PutU32(i.data() + 818, 0x55667788);
  bytes::PutU32(i.data() + 823, records::kSelectionEndMark);
  i[3372] = 0x02;  // screen characters: UTF-8
  i[3373] = 0x5A;  // unused tail
  i[4095] = 0xA5;
  return i;
}

TEST(DoorUserTest, EveryFieldDecodesFromItsOffset) {
  const Image image = SampleUserImage();
  DoorUser u;
  records::DecodeDoorUser(image.data(), u);
  EXPECT_EQ(u.deletion_mark, 1);
  EXPECT_EQ(u.login_name, "Bob Caller");
  EXPECT_EQ(u.alias, "Bobby");
  EXPECT_EQ(u.password, "SECRET");
  EXPECT_EQ(u.password_kind, 3);
  EXPECT_EQ(u.options, 0x0009);
  EXPECT_EQ(u.auto_macros, (std::array<std::uint8_t, 3>{1, 0, 1}));
  EXPECT_EQ(u.expert, 1);
  EXPECT_EQ(u.hotkeys, 1);
  EXPECT_EQ(u.extended_info, 1);
  EXPECT_EQ(u.graphics_off, 1);
  EXPECT_EQ(u.max_packet_bytes, 100000);
  EXPECT_EQ(u.last_session, 1700000000);
  EXPECT_EQ(u.last_download, 1700000100);
  EXPECT_EQ(u.packet_day, 1700000200);
  EXPECT_EQ(u.extension_counter, 999);
  EXPECT_EQ(u.packets_today, 4);
  EXPECT_EQ(u.macros[0], "MACRO ONE");
  EXPECT_EQ(u.macros[1], "");
  EXPECT_EQ(u.macros[2], "MACRO THREE");
  EXPECT_EQ(u.archiver_hotkey, 'Z');
  EXPECT_EQ(u.archiver_name, "ZIP");
  EXPECT_EQ(u.protocol_hotkey, 'K');
  EXPECT_EQ(u.protocol_name, "Ymodem-1K");
  EXPECT_EQ(u.keywords[0], "HARBOUR");
  EXPECT_EQ(u.keywords[9], "TENTH");
  EXPECT_EQ(u.filters[0], "SPAM");
  // The entry holding the end mark is not part of the list, so two are left.
  ASSERT_EQ(u.selections.size(), 2u);
  EXPECT_EQ(u.selections[0].flags, records::kSelectionForced);
  EXPECT_EQ(u.selections[0].tag_crc, 0x11223344u);
  EXPECT_EQ(u.selections[1].flags, records::kSelectionPersonalAndAll);
  EXPECT_EQ(u.selections[1].tag_crc, 0x55667788u);
}

TEST(DoorUserTest, EncodeGivesBackTheSameBytes) {
  const Image image = SampleUserImage();
  DoorUser u;
  records::DecodeDoorUser(image.data(), u);
  // The image starts out empty, so the tail bytes 3373 and 4095 can only get here from the raw
  // copy inside the record.
  Image out{};
  records::EncodeDoorUser(u, out.data());
  EXPECT_EQ(out, image);
}

TEST(DoorUserTest, FullSelectionListHasNoEndMarkAndReadingStopsAt512) {
  Image image{};
  // The first entry gets CRC 0 with no flags and still counts: only the end mark closes a list,
  // not a zeroed entry. Entry 511 starts at 812 + 2555 = 3367 and ends at 3372, directly before
  // the screen character byte.
  for (std::size_t n = 0; n < 512; ++n) bytes::PutU32(image.data() + 812 + 5 * n + 1, static_cast<std::uint32_t>(n));
  DoorUser u;
  records::DecodeDoorUser(image.data(), u);
  ASSERT_EQ(u.selections.size(), 512u);
  EXPECT_EQ(u.selections[511].tag_crc, 511u);
  // The bytes after the list are not a 513th entry.
  image[3373] = 0;
  Image out{};
  records::EncodeDoorUser(u, out.data());
  EXPECT_EQ(out, image);
}

TEST(DoorUserTest, ShorterListIsEndedByAMarkAndOldEntriesBehindItAreNotRead) {
  Image image{};
  for (std::size_t n = 0; n < 3; ++n) bytes::PutU32(image.data() + 812 + 5 * n + 1, 100 + static_cast<std::uint32_t>(n));
  bytes::PutU32(image.data() + 812 + 5 * 3 + 1, records::kSelectionEndMark);
  DoorUser u;
  records::DecodeDoorUser(image.data(), u);
  // CRCs 100, 101 and 102 become 100 and 102. Entry 2 still holds the old 102 in the raw copy, so
  // the encoder must write the mark over it, or the area would be read twice.
  u.selections.erase(u.selections.begin() + 1);  // one area removed
  Image out{};
  records::EncodeDoorUser(u, out.data());
  EXPECT_EQ(bytes::GetU32(out.data() + 812 + 5 * 2 + 1), records::kSelectionEndMark);
  EXPECT_EQ(out[812 + 5 * 2], 0);
  DoorUser again;
  records::DecodeDoorUser(out.data(), again);
  ASSERT_EQ(again.selections.size(), 2u);
  EXPECT_EQ(again.selections[1].tag_crc, 102u);
}

TEST(DoorUserTest, BlankRecordHasAnEmptySelectionList) {
  Image out{};
  records::EncodeDoorUser(records::BlankDoorUser(), out.data());
  // The mark is expected in all 512 entries, not just the first. The loop uses ASSERT so that a
  // fault stops at the first bad entry and does not report hundreds.
  for (std::size_t n = 0; n < 512; ++n) {
    ASSERT_EQ(bytes::GetU32(out.data() + 812 + 5 * n + 1), records::kSelectionEndMark) << n;
    ASSERT_EQ(out[812 + 5 * n], 0) << n;
  }
}

TEST(DoorUserTest, PasswordKindAboveThreeBecomesNone) {
  for (const auto& [stored, shown] : {std::pair{0, 0}, {3, 3}, {4, 0}, {7, 0}, {255, 0}}) {
    DoorUser u;
    u.password_kind = static_cast<std::uint8_t>(stored);
    // Kinds 0 to 3 are kept and anything higher is turned into 0, so 4 becomes 0 and not the
    // nearest valid kind.
    records::NormalizePasswordKind(u);
    EXPECT_EQ(u.password_kind, shown) << stored;
  }
}

// Starting from the blank record gives the user an empty area list; a merely zeroed one would read
// as 512 selections.
DoorUser Named(const std::string& name) {
  DoorUser u = records::BlankDoorUser();
  u.login_name = name;
  return u;
}

TEST(DoorUserFileTest, RecordsLieAtTheirOffsetsAndRewriteInPlaceKeepsNeighbours) {
  qvtest::TempDir dir;
  const std::string path = dir / "QVMAIL.USR";
  // Creating the file writes record 1 at offset 0. Append returns the offset at which the new
  // record starts, hence 4096 and 8192 for the next two.
  ASSERT_TRUE(records::CreateDoorUserFile(path, Named("First Caller")));
  EXPECT_EQ(records::AppendDoorUser(path, Named("Second Caller")), 4096);
  EXPECT_EQ(records::AppendDoorUser(path, Named("Third Caller")), 8192);

  dosfs::File file = dosfs::File::Open(path, dosfs::kReadWrite);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(records::CountDoorUsers(file), 3);
  DoorUser u;
  ASSERT_TRUE(records::ReadDoorUserAt(file, records::DoorUserOffset(2), u));
  EXPECT_EQ(u.login_name, "Second Caller");
  // The name search ignores case and returns the offset of the record it found, ready for
  // WriteDoorUserAt. No match gives -1, since 0 is the valid offset of the first record.
  EXPECT_EQ(records::FindDoorUserByName(file, "third CALLER", u), 8192);
  EXPECT_EQ(records::FindDoorUserByName(file, "Nobody", u), -1);

  const std::string before = dir.ReadFile("QVMAIL.USR");
  ASSERT_TRUE(records::ReadDoorUserAt(file, 4096, u));
  u.packets_today = 9;
  ASSERT_TRUE(records::WriteDoorUserAt(file, 4096, u));
  const std::string after = dir.ReadFile("QVMAIL.USR");
  ASSERT_EQ(after.size(), before.size());
  // The records on both sides of the rewritten one must stay the same byte for byte. The changed
  // byte is found at 4096 + 124, the offset of packets_today in record 2.
  EXPECT_EQ(after.substr(0, 4096), before.substr(0, 4096));
  EXPECT_EQ(after.substr(8192), before.substr(8192));
  EXPECT_EQ(static_cast<unsigned char>(after[4096 + 124]), 9);
  // Record 4 would start at 12288, which is the end of the file, so there is nothing to read and
  // the call fails.
  EXPECT_FALSE(records::ReadDoorUserAt(file, records::DoorUserOffset(4), u));
}

TEST(DoorUserFileTest, AppendAfterAShortTailLandsOnTheNextBoundary) {
  qvtest::TempDir dir;
  // 5000 bytes are one full record and 904 bytes of a second. The new record may not start at
  // 5000, or it and all later ones would be out of step with the 4096-byte grid.
  dir.WriteFile("QVMAIL.USR", std::string(5000, 'x'));
  EXPECT_EQ(records::AppendDoorUser(dir / "QVMAIL.USR", Named("New Caller")), 8192);
  const std::string after = dir.ReadFile("QVMAIL.USR");
  EXPECT_EQ(after.size(), 12288u);
  EXPECT_EQ(after.substr(0, 5000), std::string(5000, 'x'));
  // The short record is completed as a read sees it: zeros, then the empty
  // area list.
  const Image blank = records::BlankDoorUser().raw;
  // The fill takes up the blank record at byte 5000 - 4096 = 904, exactly where the short record
  // stops.
  EXPECT_EQ(after.substr(5000, 8192 - 5000), std::string(blank.begin() + 904, blank.end()));
  // Byte 3371 is the last one of the 512th selection entry, so it belongs to an end mark.
  EXPECT_EQ(static_cast<unsigned char>(after[4096 + 3371]), 0xFF);
  EXPECT_EQ(after.substr(8193, 10), "New Caller");
}

// Another program holds the user file locked, with either kind of lock: the
// new caller is added once it lets go.
TEST(DoorUserFileTest, AnAddWaitsForAnotherProgramsLock) {
  // Both kinds of lock are tried because the append has to respect either one.
  for (const qvtest::LockKind kind : {qvtest::LockKind::kOpenFile, qvtest::LockKind::kProcess}) {
    SCOPED_TRACE(kind == qvtest::LockKind::kProcess ? "a process's lock" : "an open file's lock");
    qvtest::TempDir dir;
    const std::string path = dir / "QVMAIL.USR";
    ASSERT_TRUE(records::CreateDoorUserFile(path, Named("First Caller")));
    qvtest::FileLockHolder holder(path, kind);
    ASSERT_TRUE(holder.held());
    std::atomic<bool> let_go{false};
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // The flag is set before the lock is released. In the opposite order the append could finish
      // between the two steps and the check below would fail without cause.
      let_go = true;
      EXPECT_TRUE(holder.Release());
    });
    EXPECT_EQ(records::AppendDoorUser(path, Named("New Caller")), 4096);
    // If the flag were still false, the append would have returned while the file was locked.
    EXPECT_TRUE(let_go);
    // The thread uses holder and let_go by reference, so it must end before they go out of scope;
    // a std::thread destroyed without a join would also end the program.
    later.join();
    EXPECT_EQ(dir.ReadFile("QVMAIL.USR").substr(4097, 10), "New Caller");
  }
}

TEST(DoorUserFileTest, NewUserFilesAreReadableByTheOwnerOnly) {
  qvtest::TempDir dir;
  ASSERT_TRUE(records::CreateDoorUserFile(dir / "QVMAIL.USR", Named("A")));
  // Appending to a missing file creates it, with the new record at offset 0. This second way of
  // making a user file has to set the same mode, as the records hold passwords.
  ASSERT_EQ(records::AppendDoorUser(dir / "APPENDED.USR", Named("B")), 0);
  for (const char* name : {"QVMAIL.USR", "APPENDED.USR"}) {
    struct stat st {};
    ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

}  // namespace

namespace {

// Over a zeroed raw image the fields alone must give the hand-built bytes:
// every field is written at its own offset, nothing is left to the copy.
TEST(DoorUserTest, EncodePutsEveryFieldAtItsOffset) {
  Image image = SampleUserImage();
  DoorUser u;
  records::DecodeDoorUser(image.data(), u);
  // Clearing raw also loses the two tail marks, which no member holds, so they are taken out of
  // the expected image as well.
  u.raw.fill(0);
  image[3373] = 0;  // the unused bytes are not fields
  image[4095] = 0;
  Image out{};
  records::EncodeDoorUser(u, out.data());
  EXPECT_EQ(out, image);
}

TEST(DoorUserTest, ByteBuilderRecordDecodesAndEncodesBack) {
  qvtest::DoorUserFields fields;
  fields.password = "HARBOUR";
  fields.password_kind = 2;
  fields.keywords[9] = "LAST";
  fields.filters[4] = "FIFTH";
  fields.macros[1] = "MACRO TWO";
  // A negative value shows that the counter is read as a signed 16-bit number.
  fields.extension_counter = -2;
  fields.selections = {{0x04, 0xAAAA0001}, {0x02, 0xAAAA0002}};
  // An entry behind the end mark is what a shortened list leaves over. Decoding must skip it, yet
  // an unchanged save must not wipe it.
  fields.behind_end_mark = {{0x01, 0xBBBB0001}};
  const std::string built = qvtest::BuildDoorUser(fields);

  DoorUser u;
  records::DecodeDoorUser(qvtest::ImageBytes(built), u);
  EXPECT_EQ(u.login_name, "Bob Caller");
  EXPECT_EQ(u.password, "HARBOUR");
  EXPECT_EQ(u.password_kind, 2);
  EXPECT_EQ(u.keywords[9], "LAST");
  EXPECT_EQ(u.filters[4], "FIFTH");
  EXPECT_EQ(u.macros[1], "MACRO TWO");
  EXPECT_EQ(u.extension_counter, -2);
  EXPECT_EQ(u.protocol_name, "Zmodem");
  ASSERT_EQ(u.selections.size(), 2u);  // the entry behind the mark is not read
  EXPECT_EQ(u.selections[1].flags, records::kSelectionBlocked);

  // Saved unchanged, the stale entry behind the mark stays where it was.
  Image out{};
  records::EncodeDoorUser(u, out.data());
  EXPECT_EQ(std::string(out.begin(), out.end()), built);
}

TEST(DoorUserTest, DeletionMarkIsCarriedThroughASave) {
  qvtest::DoorUserFields fields;
  // The value is neither 0 nor 1, so a codec that reduced the mark to a yes or no would be caught.
  fields.deletion_mark = 0x5A;
  DoorUser u;
  records::DecodeDoorUser(qvtest::ImageBytes(qvtest::BuildDoorUser(fields)), u);
  u.packets_today = 2;
  Image out{};
  records::EncodeDoorUser(u, out.data());
  EXPECT_EQ(out[0], 0x5A);
}

// Unlike Named above, this gives the fields for the byte builder, so files made from it do not
// depend on the encoder under test.
qvtest::DoorUserFields Caller(const std::string& name, std::uint8_t deletion_mark = 0) {
  qvtest::DoorUserFields fields;
  fields.login_name = name;
  fields.deletion_mark = deletion_mark;
  return fields;
}

TEST(DoorUserFileTest, RecordNumbersCountFromOneAndAShortLastRecordIsStillRead) {
  qvtest::TempDir dir;
  std::string file = qvtest::BuildDoorUserFile({Caller("One"), Caller("Two")});
  // The first 100 bytes hold the whole login name, which ends at byte 37, but neither the protocol
  // name at 371 nor the area list at 812.
  file += qvtest::BuildDoorUser(Caller("Cut Short")).substr(0, 100);
  const std::string path = dir.WriteFile("QVMAIL.USR", file);

  dosfs::File f = records::OpenDoorUserFile(path);
  ASSERT_TRUE(f.IsOpen());
  // The count rounds up: 8292 bytes are two full records and a part, and the part counts as a
  // third.
  EXPECT_EQ(records::CountDoorUsers(f), 3);
  DoorUser u;
  struct Case {
    std::int64_t n;
    bool read;
    const char* name;
  };
  for (const Case& c : {Case{0, false, ""}, Case{1, true, "One"}, Case{2, true, "Two"}, Case{3, true, "Cut Short"},
                        Case{4, false, ""}}) {
    SCOPED_TRACE(c.n);
    // The record is reset for each case, so a name left over from the previous read cannot hide a
    // failed one.
    u = records::BlankDoorUser();
    EXPECT_EQ(records::ReadDoorUserRecord(f, c.n, u), c.read);
    EXPECT_EQ(u.login_name, c.name);
  }
  // What the short record lacks reads as in a new record: no protocol
  // name, and an empty area list rather than 512 areas of CRC 0.
  ASSERT_TRUE(records::ReadDoorUserRecord(f, 3, u));
  EXPECT_EQ(u.protocol_name, "");
  EXPECT_TRUE(u.selections.empty());
  // The search must see the short record as well, or a caller who is already on file would be
  // added a second time.
  EXPECT_EQ(records::FindDoorUserByName(f, "CUT SHORT", u), 8192);

  // Its rewrite in place makes it whole.
  ASSERT_TRUE(records::WriteDoorUserAt(f, 8192, u));
  // The file grows from 8292 to 12288 bytes, since a write puts out the full record.
  EXPECT_EQ(f.Size(), 3 * 4096);
}

TEST(DoorUserFileTest, OpeningAMissingUserFileDoesNotCreateIt) {
  qvtest::TempDir dir;
  EXPECT_FALSE(records::OpenDoorUserFile(dir / "QVMAIL.USR").IsOpen());
  EXPECT_FALSE(std::filesystem::exists(dir / "QVMAIL.USR"));
}

// A failed stat gives -1, which no permission value can equal, so a missing file fails the
// comparison.
int ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

TEST(DoorUserFileTest, RebuildKeepsTheAcceptedRecordsInOrderAndTheOldFileAsUserfileOld) {
  qvtest::TempDir dir;
  // The rebuild takes no path and works on fixed names in the current directory. Declared after
  // dir, this object is destroyed before the temporary directory is.
  qvtest::ScopedChdir here(dir.path());
  // A login name that fills its field must come back byte for byte.
  qvtest::DoorUserFields full = Caller("");
  full.pokes = {};
  // Bytes 1 to 37 are the whole login name field, so no NUL is left in it. Copying the record
  // through the bounded text field would put a NUL in place of the last F, which is why the raw
  // bytes have to be carried over.
  for (std::size_t i = 1; i < 38; ++i) full.pokes.push_back({i, 'F'});
  const std::string old_file =
      qvtest::BuildDoorUserFile({Caller("Keep One"), Caller("Drop Me", 1), full, Caller("Keep Three")});
  dir.WriteFile("QVMAIL.USR", old_file);
  dir.WriteFile("USERFILE.OLD", "an older copy");
  // The sysop lets the BBS's group read the file: the new one keeps that.
  ASSERT_EQ(::chmod((dir / "QVMAIL.USR").c_str(), 0640), 0);

  // The filter returns true for records to keep, and the result is the number kept: 3 of 4.
  EXPECT_EQ(records::RebuildDoorUserFile([](const DoorUser& u) { return u.deletion_mark == 0; }), 3);
  const std::string rebuilt = dir.ReadFile("QVMAIL.USR");
  // The dropped record covers bytes 4096 to 8191, so the new file is what lies before and after
  // that range, in the same order.
  EXPECT_EQ(rebuilt, old_file.substr(0, 4096) + old_file.substr(8192));
  // The backup is the complete file from before, dropped record included, and takes the place of
  // the older copy.
  EXPECT_EQ(dir.ReadFile("USERFILE.OLD"), old_file);
  // A new user file gets 0600, so the rebuild must carry the old file's mode over explicitly.
  EXPECT_EQ(ModeOf(dir / "QVMAIL.USR"), 0640);
}

TEST(DoorUserFileTest, RebuildWithoutAUserFileLeavesTheOldCopyAlone) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir here(dir.path());
  dir.WriteFile("USERFILE.OLD", "previous");
  // With nothing to rebuild the result is -1, distinct from 0 kept records. The existing backup
  // may be the only copy left, so it must not be removed before the user file is known to be
  // there.
  EXPECT_EQ(records::RebuildDoorUserFile([](const DoorUser&) { return true; }), -1);
  EXPECT_EQ(dir.ReadFile("USERFILE.OLD"), "previous");
  EXPECT_FALSE(std::filesystem::exists(dir / "QVMAIL.USR"));
}

}  // namespace
