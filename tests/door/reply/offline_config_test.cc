/*
 * Runs ProcessOfflineConfig on .OLC text files and binary .PDQ images placed in a temporary
 * directory, and checks what it leaves in the caller's record, the session and the area list. The
 * fixture points a target at its own members, with callbacks that load an area record, count saves
 * and collect the displayed text. A test writes a file, processes it and compares the members with
 * the values set beforehand. State builds up within a test, so a second run starts from the
 * results of the first. The PDQ tests share an image builder that writes its offsets out as plain
 * numbers.
 */
#include "door/reply/offline_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "door/log/door_log.h"
#include "door/packet/packet_password.h"
#include "platform/os2/clock.h"
#include "tests/support/common/temp_dir.h"

namespace door {
namespace {

// A caller, the running session and a small area list whose records live
// in memory; output and saves are recorded.
class OfflineConfigTest : public ::testing::Test {
 protected:
  // The OLD values and the set hotkeys are markers: a test that finds them afterwards knows that
  // the field was left alone. The four areas start selected, so an area list has to switch some
  // off to have a visible effect.
  OfflineConfigTest() : chdir_(dir_.path()), clock_scope_(clock_) {
    user_ = records::BlankDoorUser();
    user_.hotkeys = 1;
    user_.password = "oldpass";
    user_.password_kind = 1;
    user_.keywords[0] = "OLDKEY";
    user_.filters[0] = "OLDFILTER";
    user_.macros[0] = "OLDMACRO";
    user_.auto_macros[0] = 1;
    session_.hotkeys = true;
    AddArea("ECHO1", "ECHO1", "First echo", 0);
    AddArea("ECHO2", "ECHO2", "Second echo", 0);
    // Name and tag differ here only: sections and tags are matched against the tag, while the
    // display prints the name LOCAL. The personal mode lets tests tell whether an old mode is kept
    // or cleared.
    AddArea("LOCAL", "A_VERY_LONG_AREA_TAG_NAME", "Long tag", kNodePersonal);
    AddArea("SYSOP", "SYSOP", "Forced", kNodeForced);
    // The target holds pointers to the fixture's members. Tests may assign new values to them, as
    // the case loop does with session_, but the objects themselves must stay in place.
    target_.user = &user_;
    target_.session = &session_;
    target_.areas = &areas_;
    target_.load_area = [this](std::size_t i, AreaRecord& r) {
      // An index past the records reports failure instead of reading outside the vector.
      if (i >= records_.size()) return false;
      r = records_[i];
      return true;
    };
    target_.save_selections = [this] { ++saves_; };
    // The integer argument is dropped, so shown_ holds the bare text of all calls joined together.
    target_.show = [this](int, std::string_view text) { shown_ += text; };
  }

  // Appends to areas_ and records_ in the same call. Index i must mean the same area in both,
  // because load_area looks a record up by the index of its node.
  void AddArea(const std::string& name, const std::string& tag, const std::string& description, std::uint8_t flags) {
    AreaNode node;
    node.name = name;
    node.selected = true;
    node.flags = flags;
    areas_.Append(node);
    AreaRecord record;
    record.tag = tag;
    record.description = description;
    records_.push_back(record);
  }

  const AreaNode& Node(std::size_t i) { return areas_.nodes()[i]; }

  // The file goes into dir_, which chdir_ has made the working directory, so the bare name PKT
  // finds it. Each call overwrites the previous PKT.OLC, but user_, saves_ and shown_ carry over.
  void RunOlc(const std::string& text) {
    dir_.WriteFile("PKT.OLC", text);
    ProcessOfflineConfig(target_, "", "PKT");
  }

  static std::string Global(const std::string& lines) {
    return "[Global Mail Host Configuration]\r\n" + lines;
  }

  // Members are initialised in the order of declaration and destroyed in reverse: the directory
  // must exist before chdir_ enters it, and clock_ must outlive the scope that refers to it.
  qvtest::TempDir dir_;
  qvtest::ScopedChdir chdir_;
  os2::ManualClock clock_;
  os2::ScopedClock clock_scope_;
  records::DoorUser user_;
  SessionState session_;
  AreaList areas_;
  std::vector<AreaRecord> records_;
  OfflineConfigTarget target_;
  int saves_ = 0;
  std::string shown_;
};

struct OlcCase {
  const char* lines;
  std::function<void(const records::DoorUser&, const SessionState&)> check;
};

// Feeds small global sections through the parser one after another. Keys and values are matched
// without regard to case, blanks and tabs around the equals sign are skipped, and a semicolon
// starts a comment.
TEST_F(OfflineConfigTest, GlobalKeyLinesChangeRecordAndSession) {
  using records::DoorUser;
  const OlcCase cases[] = {
      {"MenuHotkeys=No\r\n", [](const DoorUser& u, const SessionState& s) {
         EXPECT_EQ(u.hotkeys, 0);
         EXPECT_FALSE(s.hotkeys);
       }},
      {"expertmenus = yes ; a comment\r\n", [](const DoorUser& u, const SessionState& s) {
         EXPECT_EQ(u.expert, 1);
         EXPECT_TRUE(s.expert);
       }},
      {"ExpertMenus\t=\tTrue\n", [](const DoorUser& u, const SessionState&) { EXPECT_EQ(u.expert, 1); }},
      {"SkipUserMsgs=ON\r\nNumericExtensions=yes\r\n", [](const DoorUser& u, const SessionState& s) {
         // Both option bits come from separate lines of one file, so a later key has to add its
         // bit and keep the earlier one. The session's caller_flags must follow the record.
         EXPECT_EQ(u.options, records::kUserSkipOwnMessages | records::kUserNumericExtensions);
         EXPECT_EQ(s.caller_flags, u.options);
       }},
      {"NewFileList=ANSI\r\n", [](const DoorUser& u, const SessionState&) { EXPECT_EQ(u.options, 0); }},
      {"NewFileList=text\r\n",
       [](const DoorUser& u, const SessionState&) { EXPECT_EQ(u.options, records::kUserPlainNewFiles); }},
      {"NewFileList=COLOUR\r\n", [](const DoorUser& u, const SessionState&) {
         // A value that is neither ANSI nor TEXT sets both bits, where ANSI sets none and TEXT
         // only the plain one.
         EXPECT_EQ(u.options, records::kUserNoNewFiles | records::kUserPlainNewFiles);
       }},
      {"DoorGraphics=Off\r\n", [](const DoorUser& u, const SessionState& s) {
         EXPECT_EQ(u.graphics_off, 1);
         EXPECT_EQ(s.graphics_kind, kGraphicsPlain);
       }},
      {"DoorGraphics=On\r\n", [](const DoorUser& u, const SessionState& s) {
         EXPECT_EQ(u.graphics_off, 0);
         EXPECT_EQ(s.graphics_kind, kGraphicsAnsi);
       }},
      {"MaxPacketSize=250\r\n", [](const DoorUser& u, const SessionState&) { EXPECT_EQ(u.max_packet_bytes, 250000); }},
      // Too large for the field, or not a number: the old size stays.
      {"MaxPacketSize=99999999999\r\nMaxPacketSize=12K\r\nMaxPacketSize=-5\r\n",
       [](const DoorUser& u, const SessionState&) { EXPECT_EQ(u.max_packet_bytes, 7000); }},
      {"Password=Reader,  secret\r\n", [](const DoorUser& u, const SessionState&) {
         // The word before the comma picks the kind, here 2 for Reader, and the blanks after the
         // comma are not part of the password.
         EXPECT_EQ(u.password, "secret");
         EXPECT_EQ(u.password_kind, 2);
       }},
      {"Password=both,123456789012345678901234\r\n", [](const DoorUser& u, const SessionState&) {
         // The 24 digits are cut to the 20 characters the password may have.
         EXPECT_EQ(u.password, "12345678901234567890");
         EXPECT_EQ(u.password_kind, 3);
       }},
      {"Password=hunter2\r\n", [](const DoorUser& u, const SessionState&) {
         // Without a comma there is no kind word, so the text is not taken as a password; the old
         // one is removed and the kind falls to 0.
         EXPECT_EQ(u.password, "");
         EXPECT_EQ(u.password_kind, 0);
       }},
      {"Password=Door,\r\n", [](const DoorUser& u, const SessionState&) {
         EXPECT_EQ(u.password, "");
         EXPECT_EQ(u.password_kind, 0);
       }},
      // Control and high-bit characters are refused: the old password stays.
      {"Password=Door,bad\x01pw\r\nPassword=Door,caf\xE9\r\n", [](const DoorUser& u, const SessionState&) {
         EXPECT_EQ(u.password, "oldpass");
         EXPECT_EQ(u.password_kind, 1);
       }},
      // A list is replaced only by a file that names it.
      {"Keyword=ALPHA\r\n", [](const DoorUser& u, const SessionState&) {
         // This case relies on its place in the table: the loop does not restore the lists, and
         // the following cases replace the filters and macros that are expected to be old here.
         EXPECT_EQ(u.keywords[0], "ALPHA");
         EXPECT_EQ(u.filters[0], "OLDFILTER");
         EXPECT_EQ(u.macros[0], "OLDMACRO");
         EXPECT_EQ(u.auto_macros[0], 1);
       }},
      {"Keyword=be\x07ll\r\nFilter=esc\x1B" "[2J\r\nMacro=de\x7Fl\r\nKeyword=GOOD\r\n",
       [](const DoorUser& u, const SessionState&) {
         // A refused value takes up no slot, so GOOD lands in slot 0. The refused Filter and Macro
         // lines still count as naming their lists, which is why those end up empty.
         EXPECT_EQ(u.keywords[0], "GOOD");
         EXPECT_EQ(u.keywords[1], "");
         EXPECT_EQ(u.filters[0], "");
         EXPECT_EQ(u.macros[0], "");
       }},
      {"Macro=Auto,  HELLO THERE\r\nMacro=plain\r\n", [](const DoorUser& u, const SessionState&) {
         // The prefix "Auto," sets the flag of the macro's own slot and is cut off together with
         // the blanks after it. The second macro has no prefix, so its flag is 0.
         EXPECT_EQ(u.macros[0], "HELLO THERE");
         EXPECT_EQ(u.auto_macros[0], 1);
         EXPECT_EQ(u.macros[1], "plain");
         EXPECT_EQ(u.auto_macros[1], 0);
       }},
      {"ExtendedInfo=YES\r\n", [](const DoorUser& u, const SessionState& s) {
         EXPECT_EQ(u.extended_info, 0);  // the caller lacks the access
         EXPECT_FALSE(s.extended_info);
       }},
      {"NoSuchKey=1\r\n=orphan\r\nno equals sign\r\n", [](const DoorUser& u, const SessionState& s) {
         EXPECT_EQ(u.hotkeys, 1);
         EXPECT_TRUE(s.hotkeys);
       }},
  };
  // Only the fields reset here start fresh for each case. The three lists, expert and
  // extended_info keep what earlier cases left in them.
  for (const OlcCase& c : cases) {
    SCOPED_TRACE(c.lines);
    user_.options = 0;
    user_.max_packet_bytes = 7000;
    user_.password = "oldpass";
    user_.password_kind = 1;
    user_.graphics_off = 0;
    session_ = SessionState();
    session_.hotkeys = true;
    user_.hotkeys = 1;
    RunOlc(Global(c.lines));
    c.check(user_, session_);
  }
  EXPECT_EQ(saves_, 0);  // no AreaChanges, no area work
}

// The same line that changes nothing in the table above takes effect once the session allows it,
// in the record and in the session alike.
TEST_F(OfflineConfigTest, ExtendedInfoNeedsTheSessionsAccess) {
  session_.extended_info_allowed = true;
  RunOlc(Global("ExtendedInfo=Yes\r\n"));
  EXPECT_EQ(user_.extended_info, 1);
  EXPECT_TRUE(session_.extended_info);
}

// Gives more entries than there are slots: 12 filters for 10 and 4 macros for 3. The surplus must
// be dropped without touching the slots already filled.
TEST_F(OfflineConfigTest, ListsAreCutAndCounted) {
  std::string lines;
  for (int i = 0; i < 12; ++i) lines += "Filter=F" + std::to_string(i) + "_ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n";
  for (int i = 0; i < 4; ++i) lines += "Macro=M" + std::to_string(i) + std::string(100, 'x') + "\r\n";
  RunOlc(Global(lines));
  // The value has 29 characters and 20 are kept: the three of "F0_" and the 17 letters from A to
  // Q.
  EXPECT_EQ(user_.filters[0], "F0_ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(user_.filters[9].substr(0, 3), "F9_");
  EXPECT_EQ(user_.keywords[0], "OLDKEY") << "no Keyword line: the keywords stay";
  // Values are kept to 80 characters, macros to 79; a fourth one is ignored.
  EXPECT_EQ(user_.macros[2], "M2" + std::string(77, 'x'));
  EXPECT_EQ(user_.macros[0].substr(0, 2), "M0");
}

// The reader writes a file of area changes alone when the caller
// unsubscribes an area: the caller's lists stay as they were.
TEST_F(OfflineConfigTest, AFileWithoutListKeysKeepsKeywordsFiltersAndMacros) {
  user_.keywords[1] = "SECOND";
  // With AreaChanges on, the sections are the complete new selection. Only ECHO1 has one, so ECHO2
  // is switched off although no line mentions it.
  RunOlc(Global("AreaChanges=Yes\r\n[ECHO1]\r\nScan=ALL\r\n"));
  EXPECT_EQ(user_.keywords[0], "OLDKEY");
  EXPECT_EQ(user_.keywords[1], "SECOND");
  EXPECT_EQ(user_.filters[0], "OLDFILTER");
  EXPECT_EQ(user_.macros[0], "OLDMACRO");
  EXPECT_EQ(user_.auto_macros[0], 1);
  EXPECT_FALSE(Node(1).selected) << "the area changes still apply";

  // One Keyword line replaces all keywords; an empty one clears them.
  RunOlc(Global("Keyword=\r\nMacro=NEW\r\n"));
  EXPECT_EQ(user_.keywords[0], "");
  EXPECT_EQ(user_.keywords[1], "");
  EXPECT_EQ(user_.filters[0], "OLDFILTER");
  EXPECT_EQ(user_.macros[0], "NEW");
  EXPECT_EQ(user_.auto_macros[0], 0);
}

// Within a section the last valid Scan line counts: for echo1, NONE is overruled by persOnly, and
// the unknown "bogus" changes nothing. ECHO2 ends on NONE and is off. The long section name goes
// on past the 25 characters of the tag and still matches, as only the leading part is compared.
TEST_F(OfflineConfigTest, AreaSectionsAfterTheGlobalOneReplaceTheSelection) {
  RunOlc(
      "[ECHO2]\r\nScan=ALL\r\n"  // before the global section: not seen
      "[Global Mail Host Configuration]\r\nAreaChanges=Yes\r\n"
      "[echo1]\r\nScan=NONE\r\nScan=persOnly\r\nScan=bogus\r\n"
      "[A_VERY_LONG_AREA_TAG_NAME_THAT_GOES_ON]\r\nScan=PERS+ALL\r\n"
      "[NOSUCHAREA]\r\nScan=ALL\r\n"
      "[ECHO2]\r\nScan=ALL\r\nScan=NONE\r\n"
      "[SYSOP]\r\nScan=NONE\r\n");
  EXPECT_TRUE(Node(0).selected);
  EXPECT_EQ(Node(0).flags, kNodePersonal);
  EXPECT_FALSE(Node(1).selected);
  EXPECT_TRUE(Node(2).selected);
  EXPECT_EQ(Node(2).flags, kNodePersonalAndAll);  // its old personal-only mode was cleared
  EXPECT_TRUE(Node(3).selected);                  // forced
  EXPECT_EQ(saves_, 1);
  // Time passes on the manual clock alone, so the run's pauses are measured here without making
  // the test wait.
  EXPECT_EQ(clock_.TickMs(), 2000u);
  EXPECT_NE(shown_.find("Area ECHO1      Pers    First echo\r\n"), std::string::npos) << shown_;
  EXPECT_NE(shown_.find("Area LOCAL      P+All   Long tag\r\n"), std::string::npos);
  EXPECT_EQ(shown_.find("NOSUCH"), std::string::npos);
}

// Compares the whole screen text, so spacing and line ends count too. SkipUserMsgs=yes appears as
// "Download Msgs From You: Off" because the display states the opposite of the option.
TEST_F(OfflineConfigTest, SettingsDisplayShowsTheResult) {
  RunOlc(Global("MenuHotkeys=no\r\nSkipUserMsgs=yes\r\nNewFileList=TEXT\r\nMaxPacketSize=300\r\n"));
  EXPECT_EQ(shown_,
            "\r\n\r\nPerforming Offline Configuration\r\n" + std::string(79, '\xC4') +
                "\r\n"
                "Menu Hotkeys: Off                    Download Msgs From You  : Off\r\n"
                "Expert Menus: Off                    Extended Msg Information: Off\r\n"
                "Color Menus : On                     Numeric Pkt Extensions  : Off\r\n"
                "NewFile List: ASCII Listing          Maximum Mail Packet Size: 300K\r\n\r\n");
}

TEST_F(OfflineConfigTest, HostileOlcLinesAreBounded) {
  std::string text = Global("ExpertMenus=yes\r\n");
  text += "Keyword=" + std::string(200000, 'K') + "\r\n";
  text += std::string(300000, 'x') + "=cut off\r\n";
  // The length is given because the literal begins with NUL bytes; without it the string would be
  // built empty.
  text += std::string("\0\0\0=\0\r\n", 7);
  text += "MenuHotkeys=no\r\n";
  // Any line that begins with "[" ends the section, however long it is.
  text += std::string(300000, '[') + "\r\nExpertMenus=no\r\n";
  RunOlc(text);
  EXPECT_EQ(user_.keywords[0], std::string(20, 'K'));
  // The MenuHotkeys line stands behind the overlong lines, so this shows that they were consumed
  // to their end and parsing went on. ExpertMenus=no comes after the bracket line and is outside
  // the section.
  EXPECT_EQ(user_.hotkeys, 0);
  EXPECT_EQ(user_.expert, 1);
}

// Only a regular file of the packet is read, and only its first part: a
// link to a device that never ends, or a file of gigabytes, cannot hold
// the node.
TEST_F(OfflineConfigTest, LinkedOrHugeConfigurationFilesAreNotFollowed) {
  ConfigureLog({});
  std::filesystem::create_symlink("/dev/zero", dir_ / "PKT.OLC");
  // The linked image has the full header length with all flags zero. Had it been read, hotkeys
  // would have become 0.
  dir_.WriteFile("OTHER.PDQ", std::string(678, '\0'));
  std::filesystem::create_symlink(dir_ / "OTHER.PDQ", dir_ / "PKT.PDQ");
  ProcessOfflineConfig(target_, "", "PKT");
  EXPECT_EQ(shown_, "") << "a link is no file of the packet";
  EXPECT_EQ(user_.hotkeys, 1);
  std::filesystem::remove(dir_ / "PKT.OLC");
  std::filesystem::remove(dir_ / "PKT.PDQ");

  // Sparse: the global section, a gigabyte of NULs, then a key line.
  dir_.WriteFile("PKT.OLC", Global("ExpertMenus=yes\r\n"));
  std::filesystem::resize_file(dir_ / "PKT.OLC", std::uintmax_t{1} << 30);
  {
    std::ofstream out(dir_ / "PKT.OLC", std::ios::binary | std::ios::app);
    out << "\r\nMenuHotkeys=no\r\n";
  }
  ProcessOfflineConfig(target_, "", "PKT");
  EXPECT_EQ(user_.expert, 1);
  EXPECT_EQ(user_.hotkeys, 1) << "read no further than a configuration can reach";
}

// First runs with no file at all, where nothing may be shown or changed, then with both kinds
// present.
TEST_F(OfflineConfigTest, OlcWinsOverPdqAndNeitherChangesNothing) {
  ConfigureLog({});
  ProcessOfflineConfig(target_, "", "PKT");
  EXPECT_EQ(shown_, "");
  EXPECT_EQ(user_.keywords[0], "OLDKEY");
  dir_.WriteFile("PKT.PDQ", std::string(678, '\0'));
  RunOlc(Global("Keyword=FROMOLC\r\n"));
  EXPECT_EQ(user_.keywords[0], "FROMOLC");
  EXPECT_EQ(user_.hotkeys, 1);  // the PDQ's zero flags were not read
}

// The header built from the layout's offsets, independent of the code's
// constants.
std::vector<std::uint8_t> PdqImage(std::uint16_t flags) {
  // The header is 678 bytes: ten keywords of 21 from 0, ten filters of 21 from 210, three macros
  // of 78 from 420, the password field of 21 at 654, its kind at 675 and the flags at 676, low
  // byte first.
  std::vector<std::uint8_t> image(678, 0);
  auto put = [&](std::size_t offset, const std::string& text) { std::memcpy(&image[offset], text.data(), text.size()); };
  put(0, "alpha");
  put(21 * 9, "omega");
  put(210, "filter1");
  put(420, "macro one");
  // The second macro slot stays empty on purpose, so tests can see that macros keep their
  // positions instead of moving up.
  put(420 + 78 * 2, "macro three");
  put(654, ShiftPacketText("Pass1"));
  image[675] = 2;
  image[676] = static_cast<std::uint8_t>(flags & 0xFF);
  image[677] = static_cast<std::uint8_t>(flags >> 8);
  return image;
}

// Appends one 21-byte tag field behind the header. A shorter tag is padded with NULs; a longer one
// is cut and fills the field without a terminator.
void AddTag(std::vector<std::uint8_t>& image, const std::string& tag) {
  std::uint8_t field[21] = {};
  std::memcpy(field, tag.data(), std::min<std::size_t>(tag.size(), sizeof field));
  image.insert(image.end(), field, field + sizeof field);
}

std::string AsText(const std::vector<std::uint8_t>& image) { return std::string(image.begin(), image.end()); }

TEST_F(OfflineConfigTest, PdqHeaderIsTakenOver) {
  // Bit 0x04 makes the tag list count, 0x02 turns on expert and 0x10 skips the caller's own
  // messages. The absent bits matter as well: without 0x01 hotkeys go off, and without 0x08
  // graphics do.
  std::vector<std::uint8_t> image = PdqImage(0x02 | 0x04 | 0x10);
  AddTag(image, "echo2");
  AddTag(image, "A_VERY_LONG_AREA_TAG");  // 21 bytes without a NUL: 20 are compared
  AddTag(image, "UNKNOWN");
  image.resize(image.size() + 5, 'x');  // a part tag at the end is not read
  dir_.WriteFile("PKT.PDQ", AsText(image));
  ProcessOfflineConfig(target_, "", "PKT");
  EXPECT_EQ(user_.keywords[0], "ALPHA");
  EXPECT_EQ(user_.keywords[9], "OMEGA");
  EXPECT_EQ(user_.filters[0], "FILTER1");
  EXPECT_EQ(user_.macros[0], "MACRO ONE");
  EXPECT_EQ(user_.macros[1], "");
  EXPECT_EQ(user_.macros[2], "MACRO THREE");
  EXPECT_EQ(user_.auto_macros[0], 1);  // automatic flags stay
  // The password comes back unshifted and in its own case, while keywords, filters and macros are
  // turned into capitals.
  EXPECT_EQ(user_.password, "Pass1");
  EXPECT_EQ(user_.password_kind, 2);
  EXPECT_EQ(user_.hotkeys, 0);
  EXPECT_EQ(user_.expert, 1);
  EXPECT_EQ(user_.graphics_off, 1);
  EXPECT_EQ(session_.graphics_kind, kGraphicsPlain);
  EXPECT_EQ(user_.options, records::kUserSkipOwnMessages);
  EXPECT_FALSE(Node(0).selected);
  EXPECT_TRUE(Node(1).selected);
  EXPECT_TRUE(Node(2).selected);
  EXPECT_EQ(Node(2).flags, kNodePersonal);  // keeps its mode
  EXPECT_TRUE(Node(3).selected);
  EXPECT_EQ(saves_, 1);
  EXPECT_NE(shown_.find("Area ECHO2      All     Second echo\r\n"), std::string::npos) << shown_;
}

// Without bit 0x04 the tags behind the header are ignored. Otherwise the single ECHO1 tag would
// have switched ECHO2 off.
TEST_F(OfflineConfigTest, PdqWithoutAreaListKeepsTheSelection) {
  std::vector<std::uint8_t> image = PdqImage(0x01 | 0x08);
  AddTag(image, "ECHO1");
  dir_.WriteFile("PKT.PDQ", AsText(image));
  ProcessOfflineConfig(target_, "", "PKT");
  EXPECT_EQ(user_.hotkeys, 1);
  EXPECT_EQ(session_.graphics_kind, kGraphicsAnsi);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(Node(i).selected);
  EXPECT_EQ(saves_, 0);
}

TEST_F(OfflineConfigTest, ShortPdqChangesNothingButIsLogged) {
  LogSettings settings;
  settings.path = "DOOR.LOG";
  ResetLogForTests();
  ConfigureLog(settings);
  // 600 bytes are fewer than the 678 of a header, so no field may be taken, not even the keywords
  // that lie wholly within them.
  dir_.WriteFile("PKT.PDQ", std::string(600, 'A'));
  ProcessOfflineConfig(target_, "", "PKT");
  // The log is closed before its file is read back, so that what was logged is there to be found.
  CloseLog();
  ResetLogForTests();
  EXPECT_NE(dir_.ReadFile("DOOR.LOG").find("PROCESSING OFFLINE CONFIGURATION"), std::string::npos);
  EXPECT_EQ(user_.keywords[0], "OLDKEY");
  EXPECT_EQ(user_.password, "oldpass");
  EXPECT_EQ(shown_, "");
}

TEST_F(OfflineConfigTest, DamagedPdqFieldsAreCutOrRefused) {
  std::vector<std::uint8_t> image = PdqImage(0);
  // Fills all 21 bytes of the first keyword; 20 are kept, and reading must not run on into the
  // next field. The macro below has no NUL either but keeps its full 78.
  std::memset(&image[0], 'k', 21);      // no NUL in the field
  std::memset(&image[420], 'm', 78);    // a macro filling its field
  image[210] = 0x1B;                    // an escape in a filter
  std::memcpy(&image[654], ShiftPacketText("bad\x01pw").data(), 6);
  dir_.WriteFile("PKT.PDQ", AsText(image));
  ProcessOfflineConfig(target_, "", "PKT");
  EXPECT_EQ(user_.keywords[0], std::string(20, 'K'));
  EXPECT_EQ(user_.macros[0], std::string(78, 'M'));
  EXPECT_EQ(user_.filters[0], "");
  EXPECT_EQ(user_.password, "oldpass");

  image = PdqImage(0);
  image[675] = 9;  // no such kind: the password is not taken
  dir_.WriteFile("PKT.PDQ", AsText(image));
  ProcessOfflineConfig(target_, "", "PKT");
  EXPECT_EQ(user_.password, "oldpass");
  EXPECT_EQ(user_.password_kind, 1);

  // Byte 675 still holds 9 here, so an empty password removes the old one even when the kind is
  // not a known one.
  std::memset(&image[654], 0, 21);  // an empty password removes it
  dir_.WriteFile("PKT.PDQ", AsText(image));
  ProcessOfflineConfig(target_, "", "PKT");
  EXPECT_EQ(user_.password, "");
  EXPECT_EQ(user_.password_kind, 0);
}

// Exactly the permitted number of unknown tags comes first, so ECHO1 is the first tag past the
// limit and does not count. The list itself is still applied: ECHO1 is switched off and the
// selection saved once.
TEST_F(OfflineConfigTest, OversizedPdqAreaListIsCut) {
  std::vector<std::uint8_t> image = PdqImage(0x04);
  for (std::size_t i = 0; i < kOfflineAreaTagLimit; ++i) AddTag(image, "NOSUCH");
  AddTag(image, "ECHO1");  // past the limit
  dir_.WriteFile("PKT.PDQ", AsText(image));
  ProcessOfflineConfig(target_, "", "PKT");
  EXPECT_FALSE(Node(0).selected);
  EXPECT_EQ(saves_, 1);
}

}  // namespace
}  // namespace door
