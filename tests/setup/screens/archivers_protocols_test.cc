// Archivers and protocols: incomplete entries are cleared, the default
// archiver always names an entry in use, internal protocols cannot be
// switched on without a hotkey, duplicate hotkeys are warned about, and the
// external protocol form stores only when saved.
#include <string>

#include "setup/screens/archiver_screen.h"
#include "setup/screens/protocol_screen.h"
#include "tests/setup/setup_screen_fixture.h"

namespace setuptest {
namespace {

class ArchiverTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    state.config.archivers[1] = {"LZH", "LHarc", 'L', "LH.EXE a @F @I", "LH.EXE e @F", 0};
  }
  void Run() { setup::EditArchivers(state); }
};

TEST_F(ArchiverTest, NewEntryIsEditedAndItsNameUpperCased) {
  Keys({kDown, kDown, kEnter, 'H', 'j', kEnter, 'N'});  // a full field waits for Enter
  Type("arj");
  Keys({kEnter, 'D'});
  Type("ARJ 2");
  Keys({kEnter, 'C'});
  Type("ARJ.EXE a @F @I");
  Keys({kEnter, 'e'});
  Type("ARJ.EXE e @F");
  Keys({kEnter, kEsc, kEsc});
  Run();
  const records::ArchiverEntry& arj = state.config.archivers[2];
  EXPECT_EQ(arj.hotkey, 'J');
  EXPECT_EQ(arj.name, "ARJ");
  EXPECT_EQ(arj.description, "ARJ 2");
  EXPECT_EQ(arj.decompress_command, "ARJ.EXE e @F");
  EXPECT_EQ(arj.default_flag, 0);
  EXPECT_TRUE(Shown(" Archiver Configuration Editor ")) << AllScreens();
  EXPECT_TRUE(Shown(" Edit Archiver Configuration "));
  EXPECT_TRUE(Shown("ZIP      ZIP v2.x"));
  EXPECT_TRUE(Shown("\xFA\xFA\xFA      \xFA\xFA\xFA\xFA"));
  EXPECT_EQ(escapes, 0);
}

// A sysop who takes Esc for "leave the field" on an empty slot: each Esc
// only gives the field up, and no typed letter runs an item of the menu.
TEST_F(ArchiverTest, EscInAFieldAndTypingWithoutOneLeaveTheOtherFieldsAlone) {
  Keys({kDown, kDown, kEnter, kEnter});
  Type("A");
  Keys({kEsc, kDown, kEnter});
  Type("ARJ");
  Keys({kEsc, kDown, kEnter});
  Type("ARJ archives");
  Keys({kEnter, kDown, kEnter});
  Type("arj a -e -y @F @I");
  Keys({kEnter, kDown, kEnter});
  Type("arj e -y @F @I");
  Keys({kEnter});
  Keys({kEsc, kEsc});
  Run();
  // The last screen of the slot's editor, before Esc gave it up as
  // incomplete: every value stands where it was typed.
  const std::string last = ScreenShowing("Edit Archiver Configuration", "arj e -y @F @I");
  EXPECT_NE(last.find("Description        ARJ archives"), std::string::npos) << last;
  EXPECT_NE(last.find("Compress Command   arj a -e -y @F @I"), std::string::npos) << last;
  EXPECT_FALSE(Shown("Compress Command   hives")) << AllScreens();
  EXPECT_FALSE(Shown("Hotkey             @")) << AllScreens();
  EXPECT_EQ(escapes, 0);
}

TEST_F(ArchiverTest, EmptyingTheDefaultEntryMovesTheDefaultToTheFirstInUse) {
  Keys({kEnter, 'e'});  // ZIP, the default
  Retype("");
  Keys({kEnter, kEsc, kEsc});
  Run();
  EXPECT_EQ(state.config.archivers[0].hotkey, 0);
  EXPECT_EQ(state.config.archivers[0].name, "") << "the whole entry is cleared";
  EXPECT_EQ(state.config.archivers[1].default_flag, 1);
  EXPECT_EQ(escapes, 0);
}

TEST_F(ArchiverTest, AltDMovesTheDefaultOnlyToAnEntryInUse) {
  Keys({kDown, kDown, kAltD, kUp, kAltD, kEsc});
  Run();
  EXPECT_EQ(state.config.archivers[0].default_flag, 0);
  EXPECT_EQ(state.config.archivers[1].default_flag, 1);
  EXPECT_EQ(state.config.archivers[2].default_flag, 0);
  EXPECT_EQ(escapes, 0);
}

class ProtocolTest : public ScreenTest {
 protected:
  void Run() { setup::EditProtocols(state); }
};

TEST_F(ProtocolTest, SwitchingOnNeedsAHotkeyAndADuplicateIsWarnedAbout) {
  // Xmodem Checksum (row H, slot 6) off, then on again: Esc and a blank do
  // not leave the question; Z is Zmodem's and gives the warning, and stays.
  Keys({'h', 'H', kEsc, ' ', kEnter, 'z', kEnter, ' ', kEsc});
  Run();
  EXPECT_EQ(state.config.internal_protocols, 0x00FF);
  EXPECT_EQ(state.config.internal_hotkeys[6], 'Z');
  EXPECT_EQ(state.config.internal_hotkeys[0], 'Z');
  EXPECT_TRUE(Shown(" is already in use by another protocol.")) << AllScreens();
  EXPECT_TRUE(Shown("A-H) Switch on/off")) << AllScreens();
  EXPECT_TRUE(Shown("I-R) Edit"));
  EXPECT_TRUE(Shown("S) Default"));
  EXPECT_TRUE(Shown(" Transfer Protocol Editor "));
  EXPECT_EQ(escapes, 0);
}

TEST_F(ProtocolTest, SwitchingOffClearsTheHotkeyAndTheDefaultMarkerGoes) {
  Keys({'a', kEsc});  // Zmodem, the default
  Run();
  EXPECT_EQ(state.config.internal_protocols, 0x00FE);
  EXPECT_EQ(state.config.internal_hotkeys[0], 0);
  EXPECT_EQ(state.config.default_protocol_hotkey, 'Z') << "the default hotkey stays";
  EXPECT_EQ(setup::DefaultProtocolRow(state.config), 0);
  EXPECT_EQ(escapes, 0);
}

TEST_F(ProtocolTest, ExternalProtocolIsStoredWithF10AndShownInTheList) {
  Keys({'I', 'd', kEnter});  // a full field waits for Enter too
  Type("Outside Z");
  Keys({kEnter});
  Type("sz %F");
  Keys({kEnter});
  Type("rz %U");
  Keys({kEnter, kCtrlU, 'y', kEnter, kEsc});  // Enter on the last field stores the form
  Run();
  const records::ProtocolEntry& p = state.config.protocols[0];
  EXPECT_EQ(p.hotkey, 'D');
  EXPECT_EQ(p.description, "Outside Z");
  EXPECT_EQ(p.send_command, "sz %F");
  EXPECT_EQ(p.receive_command, "rz %U");
  EXPECT_EQ(p.flags, records::kProtocolBatch);
  EXPECT_TRUE(Shown(" External Protocol #1 ")) << AllScreens();
  EXPECT_TRUE(Shown("Outside Z" + std::string(24, ' ') + "Yes" + std::string(12, ' ') + "D")) << AllScreens();
  EXPECT_TRUE(Shown("Protocol #2 "));
  EXPECT_EQ(escapes, 0);
}

TEST_F(ProtocolTest, EscStoresNothingAndF5ThenF10MakesTheProtocolInactive) {
  state.config.protocols[1] = {"Other", 'O', "rx %F", "sx %F", 0};
  Keys({'J', kCtrlU, 'Q', kEsc});
  Keys({'J', kF5, kF10, kEsc});
  Run();
  const records::ProtocolEntry& p = state.config.protocols[1];
  EXPECT_EQ(p.hotkey, 0);
  EXPECT_EQ(p.description, "");
  EXPECT_EQ(p.send_command, "");
  EXPECT_TRUE(Shown("Other ")) << "Esc kept the entry shown" << AllScreens();
  EXPECT_TRUE(Shown("Protocol #2" + std::string(22, ' ') + "No "));
  EXPECT_EQ(escapes, 0);
}

TEST_F(ProtocolTest, DefaultCanOnlyGoToAnActiveProtocol) {
  state.config.internal_protocols = 0x00FE;  // Zmodem off
  state.config.internal_hotkeys[0] = 0;
  state.config.protocols[2] = {"Third", 'T', "rx", "sx", 0};
  Keys({'S', 'A', ' ', 'k', kEsc});  // Zmodem inactive: the error, then External #3
  Run();
  EXPECT_TRUE(Shown("The protocol you selected is not ACTIVE.")) << AllScreens();
  EXPECT_TRUE(Shown(" Change Default "));
  EXPECT_EQ(state.config.default_protocol_hotkey, 'T');
  EXPECT_EQ(setup::DefaultProtocolRow(state.config), 11);
  EXPECT_EQ(escapes, 0);
}

TEST(ProtocolHotkeyTest, CountsInternalAndExternalHotkeys) {
  records::DoorConfig config;
  config.internal_hotkeys = {'Z', 'G', 'Y', 'K', '1', 'X', 'C', '8'};
  config.protocols[4].hotkey = 'Z';
  EXPECT_EQ(setup::CountProtocolHotkey(config, 'Z'), 2);
  EXPECT_EQ(setup::CountProtocolHotkey(config, 'G'), 1);
  EXPECT_EQ(setup::CountProtocolHotkey(config, 0), 0);
  config.default_protocol_hotkey = 'Z';
  EXPECT_EQ(setup::DefaultProtocolRow(config), 13) << "an external protocol wins over an internal one";
}

}  // namespace
}  // namespace setuptest
