// General Information and Directories: each item edits its field of the
// configuration, the address and path checks keep bad input out, and the
// paths come back normalised.
#include <string>

#include "setup/screens/directories_screen.h"
#include "setup/screens/general_info_screen.h"
#include "setup/screens/net_address.h"
#include "tests/setup/setup_screen_fixture.h"
#include "tests/support/common/scoped_path_style.h"

namespace setuptest {
namespace {

using support::FidoAddress;

// Items are opened by their hotkeys here, so a letter in a key script is a command in the menu but
// text inside a field.
class GeneralInfoTest : public ScreenTest {
 protected:
  void Run() { setup::EditGeneralInfo(state); }
};

TEST_F(GeneralInfoTest, ItemsEditTheirFieldsAndShowTheirHints) {
  Keys({'N'});
  Retype("Grace Sysop");
  Keys({kEnter, 'M'});
  Retype("newpkt");
  // End puts the cursor behind the existing name, so what follows is appended; Retype would
  // replace it.
  Keys({kEnter, 'B', kEnd});
  Type(" II");
  Keys({kEnter, kEsc});
  Run();
  EXPECT_EQ(state.config.sysop_name, "Grace Sysop");
  EXPECT_EQ(state.config.packet_id, "NEWPKT") << "upper-cased, not checked against the reserved id";
  EXPECT_EQ(state.config.bbs_name, "Quiet Harbour BBS II");
  EXPECT_TRUE(Shown(" General Information ")) << AllScreens();
  EXPECT_TRUE(Shown("File Name      ACS String"));
  EXPECT_TRUE(Shown(" Your name as you want it to be displayed to users in the mail reader."));
  EXPECT_EQ(AttrOfShown("Name of the mail packets that your mail door will create."), 10);
  EXPECT_EQ(escapes, 0);
}

// More text than a field holds stays in that field: the rest of it reaches
// neither the menu's hotkeys nor the fields after it.
TEST_F(GeneralInfoTest, TypingPastAFieldsEndStaysInTheField) {
  // Both values are kept for comparison, because surplus characters acting as hotkeys could open
  // and change other items.
  const std::string origin = state.config.default_origin;
  const std::string second_bulletin = state.config.bulletin_files[1];
  Keys({'N'});
  // The text has 35 characters and the field holds 30, so "ndeed" is dropped.
  Retype("Ada Sysop the Very Long Name Indeed");
  Keys({kEnter, '1'});
  // Thirteen characters for a field of twelve, the length of an 8.3 file name; the final 3 is lost
  // and must not open the third bulletin.
  Retype("READER1.NWS23");
  Keys({kEnter});
  Retype(">=10");
  Keys({kEnter, kEsc});
  Run();
  EXPECT_EQ(state.config.sysop_name, "Ada Sysop the Very Long Name I");
  EXPECT_EQ(state.config.bulletin_files[0], "READER1.NWS2");
  EXPECT_EQ(state.config.bulletin_acs[0], ">=10");
  EXPECT_EQ(state.config.default_origin, origin);
  EXPECT_EQ(state.config.bulletin_files[1], second_bulletin);
  EXPECT_EQ(escapes, 0);
}

// The id names every packet file and the door's delete patterns: one that
// no file could be named after is refused with its reason.
TEST_F(GeneralInfoTest, APacketIdOutsideAFileNamesCharactersIsRefused) {
  const std::string before = state.config.packet_id;
  Keys({'M'});
  Retype("AB C!?XY");
  // After this note the field is closed, so M has to open it again, and one Esc at the end leaves
  // the screen. A wrong network address behaves differently: its field stays open.
  Keys({kEnter, ' ', 'M'});
  Retype("");
  Keys({kEnter, ' ', kEsc});
  Run();
  EXPECT_EQ(state.config.packet_id, before);
  EXPECT_TRUE(Shown("Use only letters, digits and _ - $ # ~ in the mail packet name.")) << AllScreens();
  EXPECT_TRUE(Shown("The mail packet name cannot be empty."));
  EXPECT_EQ(escapes, 0);
}

TEST_F(GeneralInfoTest, EscInAFieldLeavesItsValue) {
  Keys({'N'});
  Retype("Someone Else");
  // The first Esc drops the typed name and returns to the menu; the second leaves the screen.
  Keys({kEsc, kEsc});
  Run();
  EXPECT_EQ(state.config.sysop_name, "Ada Sysop");
  EXPECT_EQ(escapes, 0);
}

TEST_F(GeneralInfoTest, BulletinAccessIsAskedOnlyAfterItsName) {
  Keys({'2'});
  Retype("news.txt");
  Keys({kEnter});
  Retype(">=20");
  // Enter on the file name leads straight into the access field, so no hotkey comes between the
  // two texts.
  Keys({kEnter, '3'});
  Retype("other.txt");
  // Esc in the name also skips the access question, so the second Esc already belongs to the menu.
  Keys({kEsc, kEsc});
  Run();
  EXPECT_EQ(state.config.bulletin_files[1], "NEWS.TXT");
  EXPECT_EQ(state.config.bulletin_acs[1], ">=20");
  EXPECT_EQ(state.config.bulletin_files[2], "");
  EXPECT_EQ(state.config.bulletin_acs[2], "");
  EXPECT_EQ(escapes, 0);
}

TEST_F(GeneralInfoTest, AddressFormSetsTheGivenParts) {
  struct Case {
    const char* typed;
    FidoAddress expected;
  };
  // Parts missing on the left keep their old values: "2/3" keeps zone 1, and "5" keeps zone 1 and
  // net 234. Blanks around the address are ignored.
  const Case cases[] = {
      {"1:2/3.4", {1, 2, 3, 4}},
      {"2/3", {1, 2, 3, 0}},  // from 1:234/56.0
      {"5", {1, 234, 5, 0}},
      {"  7:8/9  ", {7, 8, 9, 0}},
  };
  for (const Case& c : cases) {
    // Every pass starts from the same address, since the run before has stored its result in the
    // same state.
    state.config.address = {1, 234, 56, 0};
    Keys({'F'});
    Retype(c.typed);
    Keys({kEnter, kEsc});
    Run();
    EXPECT_EQ(state.config.address, c.expected) << c.typed;
  }
  EXPECT_EQ(escapes, 0);
}

TEST_F(GeneralInfoTest, WrongAddressShowsTheNoteAndKeepsTheField) {
  Keys({'F'});
  Retype("1:x");
  Keys({kEnter, ' '});  // the note, then a key for it
  // The field is still open after the note, so the new text is typed without pressing F again.
  Retype("3:4/5");
  Keys({kEnter, kEsc});
  Run();
  EXPECT_TRUE(Shown("Network Address is invalid.")) << AllScreens();
  EXPECT_EQ(state.config.address, (FidoAddress{3, 4, 5, 0}));
  EXPECT_EQ(escapes, 0);
}

TEST_F(GeneralInfoTest, WrongAddressLeftWithEscChangesNothing) {
  Keys({'F'});
  Retype("9:x");
  Keys({kEnter, ' ', kEsc, kEsc});
  Run();
  EXPECT_TRUE(Shown("Network Address is invalid."));
  // ApplyNetAddress stores the parts before a fault, here zone 9. The unchanged zone 1 shows that
  // the screen does not let such a half-read address reach the configuration.
  EXPECT_EQ(state.config.address, (FidoAddress{1, 234, 56, 0}));
  EXPECT_EQ(escapes, 0);
}

TEST(NetAddressTest, RefusesWhatIsNoAddress) {
  // Covers blank text, missing parts, a part too large for sixteen bits (70000) and a negative
  // number.
  for (const char* text : {"", "   ", "x", "1:", "1::2", ":5", "1:70000/1", "1/-2"}) {
    // A fresh address for each text, because a refused one may already have changed some parts.
    FidoAddress address{1, 2, 3, 4};
    EXPECT_FALSE(setup::ApplyNetAddress(text, address)) << text;
  }
  FidoAddress address{0, 0, 0, 0};
  EXPECT_FALSE(setup::ApplyNetAddress("1:x", address));
  // A caller that must keep the old address on failure has to work on a copy. Starting from zone 0
  // makes sure that the 1 came from the text.
  EXPECT_EQ(address.zone, 1) << "parts before the fault are stored";
  EXPECT_EQ(setup::FormatNetAddress({1, 2, 3, 4}), "1:2/3.4");
}

class DirectoriesTest : public ScreenTest {
 protected:
  void Run() { setup::EditDirectories(state); }
};

TEST_F(DirectoriesTest, DirectoriesGetTheirBackslashAndDrivesAreEmptied) {
  Keys({'D'});
  // A directory gains its closing backslash on Enter, while a bare drive, with or without a
  // backslash, is stored as an empty string.
  Retype("c:\\in");
  Keys({kEnter, 'U'});
  Retype("C:");
  Keys({kEnter, 'W'});
  Retype("C:\\");
  Keys({kEnter, 'L'});
  Retype("c:\\logs\\door.log");
  Keys({kEnter, kEsc});
  Run();
  EXPECT_EQ(state.config.download_directory, "C:\\IN\\");
  EXPECT_EQ(state.config.upload_directory, "");
  EXPECT_EQ(state.config.work_directory, "");
  EXPECT_EQ(state.config.log_file, "C:\\LOGS\\DOOR.LOG") << "a file name gets no backslash";
  EXPECT_TRUE(Shown(" Directories and File Paths Editor "));
  // The normalised path also appears on the screen, not just in the configuration.
  EXPECT_TRUE(Shown("C:\\IN\\"));
  EXPECT_EQ(escapes, 0);
}

TEST_F(DirectoriesTest, PathWithWildcardsIsRefused) {
  Keys({'S'});
  Retype("C:\\*.*");
  // The blank closes the note and the field stays open, so the next text replaces the refused path
  // directly.
  Keys({kEnter, ' '});
  Retype("C:\\SWAP");
  Keys({kEnter, kEsc});
  Run();
  EXPECT_TRUE(Shown(setup::kInvalidPathNote)) << AllScreens();
  EXPECT_EQ(state.config.swap_directory, "C:\\SWAP\\");
  EXPECT_EQ(escapes, 0);
}

TEST_F(DirectoriesTest, SemaphoreItemsAreReachedWithTheCursorAndTakeFileNames) {
  // From the first item, Up wraps to the last one: the EchoMail semaphore.
  Keys({kUp, kEnter});
  // The refused star does not end the input; the characters after it still go into the field.
  Type("ec*ho.flg");  // the star is no file-name character and is refused
  Keys({kEnter, kEsc});
  Run();
  EXPECT_EQ(state.config.echo_flag_file, "ECHO.FLG");
  EXPECT_EQ(escapes, 0);
}

TEST(DirectoriesNormalizeTest, DirectoriesGetTheirSeparatorAndOnlyTheDosEditionUpperCases) {
  struct Case {
    support::PathStyle style;
    const char* swap;
    const char* local_upload;
    const char* max_prm;
    const char* net_flag;
    const char* linux_download;
  };
  // The separator follows the path and not the edition: the path with slashes ends in "/" under
  // kDos too, and the ones with backslashes keep "\\" under kLinux. Only the letter case depends
  // on the style.
  const Case cases[] = {
      {support::PathStyle::kDos, "D:\\S\\", "C:\\UP\\", "C:\\MAX\\MAX.PRM", "NET.FLG", "/SRV/BBS/NEWDL/%N/"},
      {support::PathStyle::kLinux, "d:\\s\\", "c:\\up\\", "c:\\max\\max.prm", "net.flg", "/srv/bbs/newdl/%N/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.net_flag);
    // The style holds for one pass of the loop, so neither case can influence the other or a later
    // test.
    qvtest::ScopedPathStyle style(c.style);
    records::DoorConfig config;
    config.swap_directory = "d:\\s";
    // A text this short that names no full path is emptied in both styles.
    config.local_work_directory = "abc";
    // It already ends in a separator, so no second one may be added.
    config.local_upload_directory = "c:\\up\\";
    config.max_prm_path = "c:\\max\\max.prm";
    config.net_flag_file = "net.flg";
    config.download_directory = "/srv/bbs/newdl/%N";
    setup::NormalizeConfigPaths(config);
    EXPECT_EQ(config.swap_directory, c.swap);
    EXPECT_EQ(config.local_work_directory, "");
    EXPECT_EQ(config.local_upload_directory, c.local_upload);
    EXPECT_EQ(config.max_prm_path, c.max_prm);
    EXPECT_EQ(config.net_flag_file, c.net_flag);
    EXPECT_EQ(config.download_directory, c.linux_download);  // a Linux directory ends in "/"
  }
}

}  // namespace
}  // namespace setuptest
