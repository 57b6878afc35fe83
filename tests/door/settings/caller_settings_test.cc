/*
 * Exercises the dialogs that change a caller's stored settings: packet size, keywords and filters,
 * password, switches, new-files mode, macros and archiver. Two tests call the parsing and
 * word-slot helpers directly; the rest queue the whole input with Type(), run one dialog and then
 * compare the record with the text from Sent(). Several settings live twice, in the user record
 * and in the session, and the tests check that a change reaches both. SetUp() starts the session,
 * so a test may use User() and Session() from its first line.
 */
#include "door/settings/caller_settings.h"

#include <gtest/gtest.h>

#include "door/session/door_records.h"
#include "door/settings/keyword_lists.h"
#include "door/settings/password_settings.h"
#include "door/state/session_state.h"
#include "tests/door/settings/settings_fixture.h"

namespace door {
namespace {

// The answer is a count of thousands of bytes: "50" gives 50 * 1000 = 50000. Empty and zero both
// mean no limit and are stored as 0, while 1 to 49 are refused as too small. Up to four digits are
// taken, so "0050" passes and "12345" does not, and a sign, a space or a letter makes the answer
// invalid. Refused answers carry 0 bytes.
TEST(ParsePacketSizeTest, FiftyKOrNoLimit) {
  struct Case {
    const char* answer;
    PacketSizeAnswer::Kind kind;
    std::int32_t bytes;
  };
  const Case cases[] = {
      {"", PacketSizeAnswer::kStore, 0},          {"0", PacketSizeAnswer::kStore, 0},
      {"50", PacketSizeAnswer::kStore, 50000},    {"0050", PacketSizeAnswer::kStore, 50000},
      {"9999", PacketSizeAnswer::kStore, 9999000}, {"49", PacketSizeAnswer::kTooSmall, 0},
      {"1", PacketSizeAnswer::kTooSmall, 0},      {"12a", PacketSizeAnswer::kInvalid, 0},
      {"-50", PacketSizeAnswer::kInvalid, 0},     {"12345", PacketSizeAnswer::kInvalid, 0},
      {" 50", PacketSizeAnswer::kInvalid, 0},
  };
  for (const Case& c : cases) {
    const PacketSizeAnswer a = ParsePacketSize(c.answer);
    EXPECT_EQ(a.kind, c.kind) << c.answer;
    EXPECT_EQ(a.bytes, c.bytes) << c.answer;
  }
}

TEST(WordSlotsTest, AddFillsTheFirstEmptySlotAndDeleteNeedsTheExactText) {
  WordSlots slots;
  slots[0] = "FIRST";
  EXPECT_TRUE(AddWordToSlots(slots, "SECOND"));
  EXPECT_EQ(slots[1], "SECOND");
  // Leaves a gap in front of SECOND. The next word must go into that gap and not behind the last
  // one, so the slots are not kept in order of entry.
  slots[0].clear();
  EXPECT_TRUE(AddWordToSlots(slots, "THIRD"));
  EXPECT_EQ(slots[0], "THIRD");
  // A part of the word or another case is not a match; the slot helpers compare exactly, and
  // upper-casing input is left to the dialogs.
  EXPECT_FALSE(DeleteWordFromSlots(slots, "SECON"));
  EXPECT_FALSE(DeleteWordFromSlots(slots, "second"));
  EXPECT_TRUE(DeleteWordFromSlots(slots, "SECOND"));
  EXPECT_EQ(UsedWordSlots(slots), 1u);
  // THIRD is the only word left, so nine more fill the ten slots and the eleventh is refused
  // without changing the count.
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(AddWordToSlots(slots, "W" + std::to_string(i)));
  EXPECT_FALSE(AddWordToSlots(slots, "FULL"));
  EXPECT_EQ(UsedWordSlots(slots), 10u);
}

class CallerSettingsTest : public qvtest::SettingsTest {
 protected:
  void SetUp() override { Start(); }
  // The record itself, not a copy: the dialogs are handed this object or one of its fields and
  // change it in place.
  records::DoorUser& User() { return Records().user; }
};

TEST_F(CallerSettingsTest, PacketSizeRefusesBelowFiftyAndJunkThenStoresBytes) {
  // A refused answer asks again instead of ending the dialog, so all three answers are read in one
  // call and only the last is stored.
  Type("49\rABC\r50\r");
  SetMaxPacketSize(User().max_packet_bytes);
  EXPECT_EQ(User().max_packet_bytes, 50000);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("There is currently no Maximum Packet Size set.\r\n"), std::string::npos);
  EXPECT_NE(sent.find("49\r\nMaximum packet size must be more than 50K.\r\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("ABC\r\nINVALID INPUT!\r\n"), std::string::npos);

  Type("12345\r");  // the fifth digit is not taken: 1234K
  SetMaxPacketSize(User().max_packet_bytes);
  EXPECT_EQ(User().max_packet_bytes, 1234000);
  EXPECT_NE(Sent().find("Your current maximum packet size is 50K (50000 bytes).\r\n"), std::string::npos);
  Type("\r");
  SetMaxPacketSize(User().max_packet_bytes);
  EXPECT_EQ(User().max_packet_bytes, 0) << "an empty answer is no limit";
}

TEST_F(CallerSettingsTest, KeywordsAddDeleteListWithoutTouchingFilters) {
  User().filters[0] = "BETA";
  // The pieces follow the dialog: A adds ALPHA and BETA until an empty line, D tries GAMMA and
  // BETA until an empty line, L lists, and the last Enter quits. GAMMA was never added and only
  // gives a message. The literals are split so that command keys do not run into the words.
  Type("AALPHA\rBETA\r\r" "DGAMMA\rBETA\r\r" "L" "\r");
  EditKeywords(User());
  EXPECT_EQ(User().keywords[0], "ALPHA");
  EXPECT_EQ(User().keywords[1], "");
  EXPECT_EQ(User().filters[0], "BETA") << "a keyword delete never reaches the filters";
  const std::string sent = Sent();
  EXPECT_NE(sent.find("(A)dd Keywords, (D)elete Keywords, (L)ist Keywords, or [ENTER] to quit.\r\n"
                      "Keywords may be up to 20 chars. (10 max.)\r\n:A\r\n\r\nPlease enter a new Keyword, or "
                      "[ENTER] to quit.\r\n:ALPHA\r\n"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("\r\nThe Keyword GAMMA was not found.\r\n"), std::string::npos);
  // ALPHA is followed directly by the blank line: the list shows used slots only, and the deleted
  // BETA leaves no empty row.
  EXPECT_NE(sent.find("L\r\n\r\nYour Current Keywords\r\nALPHA\r\n\r\n"), std::string::npos) << sent;
}

TEST_F(CallerSettingsTest, FiltersFillUpAtTenAndTakeNineteenCharacters) {
  // Nine filters leave one free slot. The tenth is typed with 40 characters and kept as 19 in
  // upper case; after it the add dialog gives the "maximum of 10" message and goes back to the
  // menu by itself, so the next key is already D.
  for (int i = 0; i < 9; ++i) User().filters[i] = "F" + std::to_string(i);
  User().keywords[0] = "F0";
  Type("A" + std::string(40, 'x') + "\r" + "D" + "F0\r" "\r\r");
  EditFilters(User());
  EXPECT_EQ(User().filters[9], std::string(19, 'X'));
  EXPECT_EQ(User().filters[0], "");
  // The same text is also a keyword, and deleting the filter F0 must leave it there.
  EXPECT_EQ(User().keywords[0], "F0");
  const std::string sent = Sent();
  EXPECT_NE(sent.find("Sorry, there is a maximum of 10 filter definitions.\r\n"
                      "Please (D)elete some before adding more.\r\n"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find(":" + std::string(19, 'X') + "\r\n"), std::string::npos);
  EXPECT_NE(sent.find("(D)elete Filters"), std::string::npos);
}

TEST_F(CallerSettingsTest, EmptyListsSayNone) {
  // With nothing defined, D gives its message and returns to the menu without asking for a word,
  // so a single Enter is enough to quit.
  Type("LD\r");
  EditKeywords(User());
  const std::string sent = Sent();
  EXPECT_NE(sent.find("   ==None Found==\r\n"), std::string::npos);
  EXPECT_NE(sent.find("You do not currently have any Keywords defined.\r\n"), std::string::npos);
}

TEST_F(CallerSettingsTest, FirstPasswordIsConfirmedThenItsMethodChosen) {
  std::string password;
  std::uint8_t kind = kPasswordNone;
  // The first pair differs in its last letter and is asked again as a pair. X is no answer to the
  // method question and is skipped, then D chooses the door.
  Type("SESAME\rSESAMI\r" "SESAME\rSESAME\r" "XD" "\r");
  ChangePassword(password, kind);
  EXPECT_EQ(password, "SESAME");
  EXPECT_EQ(kind, kPasswordDoor);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("\r\nSorry, your passwords do not match...\r\nPlease try again:\r\n"), std::string::npos);
  EXPECT_EQ(sent.find("SESAME"), std::string::npos) << "masked";
  EXPECT_NE(sent.find("oth : D\r\n\r\nYou will be prompted for your password when entering the door.\r\n"),
            std::string::npos)
      << sent;
}

TEST_F(CallerSettingsTest, WrongCurrentPasswordChangesNothingAndEmptyNewOneRemovesIt) {
  std::string password = "Sesame";
  std::uint8_t kind = kPasswordBoth;
  // The wrong password is refused before a new one can be given, so neither the password nor its
  // kind may change.
  Type("OPEN\r\r");
  ChangePassword(password, kind);
  EXPECT_EQ(password, "Sesame");
  EXPECT_EQ(kind, kPasswordBoth);
  EXPECT_NE(Sent().find("Wrong!  Please check your password and try again."), std::string::npos);

  Type("sesame\r\r");  // the stored text in another case is the same password
  ChangePassword(password, kind);
  EXPECT_EQ(password, "");
  EXPECT_EQ(kind, kPasswordNone);
}

TEST_F(CallerSettingsTest, ChangedPasswordAsksTheMethodAgain) {
  std::string password = "OLD";
  std::uint8_t kind = kPasswordDoor;
  // The current password comes first, then the new one twice, then the method. R replaces the
  // earlier kPasswordDoor, so the old method is not simply kept.
  Type("OLD\rNEW\rNEW\rR\r");
  ChangePassword(password, kind);
  EXPECT_EQ(password, "NEW");
  EXPECT_EQ(kind, kPasswordReader);
}

TEST_F(CallerSettingsTest, AnEmptyFirstPasswordLeavesWithoutOne) {
  std::string password;
  std::uint8_t kind = kPasswordReader;
  Type("\r");
  ChangePassword(password, kind);
  EXPECT_EQ(password, "");
  // Leaving at the first question touches nothing, so even the kind stays as it was passed in.
  // This differs from removing an existing password, which sets the kind to kPasswordNone.
  EXPECT_EQ(kind, kPasswordReader);
}

TEST_F(CallerSettingsTest, SwitchesFlipTheRecordAndTheSessionAndTalkToExperts) {
  SessionState& s = Session();
  records::DoorUser& u = User();
  // Avatar is not remembered. Switching graphics off makes the session plain, and switching them
  // on again gives ANSI.
  s.graphics_kind = kGraphicsAvatar;
  ToggleGraphics(u);
  EXPECT_EQ(u.graphics_off, 1);
  EXPECT_EQ(s.graphics_kind, kGraphicsPlain);
  EXPECT_EQ(Sent().find("Graphics Mode"), std::string::npos) << "only experts are told";
  s.expert = true;
  u.expert = 1;
  ToggleGraphics(u);
  EXPECT_EQ(s.graphics_kind, kGraphicsAnsi);
  EXPECT_FALSE(s.graphics_off);
  EXPECT_NE(Sent().find("Graphics Mode: ON\r\n"), std::string::npos);
  s.graphics_kind = kGraphicsPlain;

  ToggleBundleFromYou(u);
  EXPECT_EQ(u.options, records::kUserSkipOwnMessages);
  // The option bits are kept in the record and in the session's caller_flags. Each toggle must
  // change both, and must leave the other bits alone: the second one adds its bit to the first.
  EXPECT_EQ(s.caller_flags, records::kUserSkipOwnMessages);
  ToggleNumericExtensions(u);
  EXPECT_EQ(s.caller_flags, records::kUserSkipOwnMessages | records::kUserNumericExtensions);
  ToggleHotkeys(u);
  EXPECT_EQ(u.hotkeys, 0);
  EXPECT_FALSE(s.hotkeys);
  ToggleExtendedInfo(u);
  EXPECT_TRUE(s.extended_info);
  EXPECT_EQ(u.extended_info, 1);
  std::string sent = Sent();
  for (const char* said : {"Bundle Mail FROM You: No\r\n", "Use Numerical Packet Extensions: Yes\r\n",
                           "HotKeys Mode: OFF\r\n", "Extended Message Information: ON\r\n"}) {
    EXPECT_NE(sent.find(said), std::string::npos) << said;
  }
  ToggleExpertMenus(u);
  EXPECT_FALSE(s.expert);
  EXPECT_EQ(u.expert, 0);
  ToggleExpertMenus(u);
  EXPECT_TRUE(s.expert);
  sent = Sent();
  // The first and last places of the text are the same, so the switch to off and back to on has
  // not said it twice.
  EXPECT_EQ(sent.find("Xpert Menu Mode: ON"), sent.rfind("Xpert Menu Mode: ON")) << "only when it goes on";
}

TEST_F(CallerSettingsTest, NewFilesListModes) {
  struct Case {
    const char* keys;
    std::uint16_t options;
  };
  User().options = records::kUserSkipOwnMessages;
  // The rounds build on each other, starting from kUserSkipOwnMessages, which must survive them
  // all. X is skipped and N gives 0x0007; Y then takes 0x0002 away again and leaves 0x0005; C
  // clears the rest down to 0x0001.
  for (const Case c : {Case{"XN", 0x0007}, Case{"Y", 0x0005}, Case{"C", 0x0001}}) {
    Type(c.keys);
    SetNewFilesListMode(User());
    EXPECT_EQ(User().options, c.options) << c.keys;
    EXPECT_EQ(Session().caller_flags, c.options);
  }
}

TEST_F(CallerSettingsTest, MacrosAreEditedAndSwitchedUntilQuit) {
  User().macros[1] = "OLD MACRO";
  // Each digit opens one macro for editing up to Enter. Then A, B and C flip the automatic
  // switches: A and B once, so they end at 1, and C twice, so it is back at 0. Q leaves the
  // dialog.
  Type("1FIDO P\r" "2\r" "3" + std::string(100, 'z') + "\r" "A" "C" "C" "B" "Q");
  EditMacros(User());
  EXPECT_EQ(User().macros[0], "FIDO P");
  EXPECT_EQ(User().macros[1], "") << "an empty answer clears the macro";
  // Of the 100 characters typed, 74 are kept, in upper case. The ruler shown above the input has
  // the same width.
  EXPECT_EQ(User().macros[2], std::string(74, 'Z'));
  EXPECT_EQ(User().auto_macros[0], 1);
  EXPECT_EQ(User().auto_macros[1], 1);
  EXPECT_EQ(User().auto_macros[2], 0);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("#1: FIDO P\r\n#2: \r\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("\r\nA) Automatically Execute Macro #1: Yes\r\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("[" + std::string(74, '-') + "]\r\n "), std::string::npos);
}

TEST_F(CallerSettingsTest, ArchiverChoiceByHotkey) {
  Session().expert = true;
  // X belongs to no archiver and is skipped. L picks the second one, so the index becomes 1, and
  // the name goes into the user record and the session alike.
  Type("XL");
  std::size_t index = 0;
  SelectArchiver(Records().config, User(), index);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(User().archiver_hotkey, 'L');
  EXPECT_EQ(User().archiver_name, "LZH");
  EXPECT_EQ(Session().archiver_name, "LZH");
  const std::string sent = Sent();
  EXPECT_NE(sent.find("Archiver Selection\r\n" + std::string(23, '\xC4') + "\r\nZ) ZIP   Zip archives\r\n"
                      "L) LZH   Lharc archives\r\n"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("\r\nLZH Compression Selected\r\n"), std::string::npos);

  Type("\r");
  SelectArchiver(Records().config, User(), index);
  EXPECT_EQ(User().archiver_name, "LZH") << "Enter keeps the archiver";
}

}  // namespace
}  // namespace door
