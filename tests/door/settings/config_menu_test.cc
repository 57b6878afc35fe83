/*
 * Checks the configuration menu from the single key up to the running loop: which action a key
 * gives, how the menu is drawn, how a choice is read and what the dialogs behind it store. What is
 * allowed depends on the session, so tests change its flags and options and look at the same menu
 * again. Menu text is compared byte by byte, in CP437 or UTF-8 depending on the caller's character
 * set. Sent() keeps everything since the start, so a second drawing has to be looked up behind the
 * first.
 */
#include "door/settings/config_menu.h"

#include <gtest/gtest.h>

#include "common/records/door_config.h"
#include "door/session/door_records.h"
#include "door/state/session_state.h"
#include "tests/door/settings/settings_fixture.h"

namespace door {
namespace {

class ConfigMenuTest : public qvtest::SettingsTest {
 protected:
  // The menu shows the protocol and archiver names, so they are set before any test draws it.
  void SetUp() override {
    Start();
    Session().protocol_name = "ZedZap (8k Zmodem)";
    Session().archiver_name = "ZIP";
  }

  // The lines of the menu box (those that hold a border character).
  std::vector<std::string> BoxLines(const std::string& sent) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Cuts the text at each CR LF and steps over both characters. Whatever follows the last line
    // end, such as a prompt, is not looked at.
    for (std::size_t end; (end = sent.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string line = sent.substr(at, end - at);
      // The CP437 bytes for the vertical double bar and the two left corners. Every row of the box
      // has one of them at its left edge, so text outside the box is left out.
      if (line.find('\xBA') != std::string::npos || line.find('\xC9') != std::string::npos ||
          line.find('\xC8') != std::string::npos) {
        lines.push_back(line);
      }
    }
    return lines;
  }
};

// Keys arrive already in upper case here. E and N depend on the session: E works only with access
// to extended information, and N stops working when the option for no new files is set. Unknown
// keys, Enter and 0 give kConfigNone.
TEST_F(ConfigMenuTest, KeysGiveTheirActionsAndAccessDecidesEAndN) {
  struct Case {
    int key;
    int action;
  };
  for (const Case c : {Case{'C', kConfigChooseAreas}, Case{'R', kConfigResetLastreads}, Case{'L', kConfigPacketSize},
                       Case{'Q', kConfigQuit}, Case{'?', kConfigHelp}, Case{'U', kConfigNumericExt},
                       Case{'N', kConfigNewFiles}, Case{'D', kConfigScreenCharset}, Case{'E', kConfigNone}, Case{'T', kConfigNone}, Case{0, kConfigNone},
                       Case{'\r', kConfigNone}}) {
    EXPECT_EQ(ConfigMenuActionOf(c.key), c.action) << c.key;
  }
  Session().extended_info_allowed = true;
  Session().options |= records::kOptionNoNewFiles;
  EXPECT_EQ(ConfigMenuActionOf('E'), kConfigExtendedInfo);
  EXPECT_EQ(ConfigMenuActionOf('N'), kConfigNone);
}

TEST_F(ConfigMenuTest, TheBoxLinesUpAndMarksTheOptionsThatAreOn) {
  Records().user.options = records::kUserNumericExtensions;  // own messages bundled, new files wanted
  Session().graphics_off = true;
  ShowConfigMenu();
  const std::string sent = Sent();
  const std::vector<std::string> lines = BoxLines(sent);
  ASSERT_EQ(lines.size(), 16u) << sent;
  for (const std::string& line : lines) {
    // Ten columns of margin, 60 of box and one of shadow make 71. A name that is too long or a
    // mark that is missing would shift the right edge of its row.
    EXPECT_EQ(line.size(), 10u + 60u + 1u) << line;
    EXPECT_EQ(line.substr(0, 10), std::string(10, ' '));
    EXPECT_EQ(line.back(), '\xDB') << "the shadow";
  }
  EXPECT_NE(lines[0].find("The Quorvane Mail Door Configuration Menu "), std::string::npos);
  const std::string mark = "\xFE ";
  // Gives a copy of the first box line that holds the item, or an empty string if there is none.
  // Taking substr(11, 2) of an empty string throws, so a missing row cannot pass unnoticed.
  auto row = [&](const char* item) {
    for (const std::string& line : lines) {
      if (line.find(item) != std::string::npos) return line;
    }
    return std::string();
  };
  // The protocol name is cut to its first ten characters, "ZedZap (8k", so that the second column
  // stays in line.
  EXPECT_NE(row("C)hoose Message Areas").find("P)rotocol (ZedZap (8k) "), std::string::npos) << row("C)hoose");
  EXPECT_NE(row("A)rchiver").find("A)rchiver (ZIP)        "), std::string::npos) << row("A)rchiver");
  // Column 11 is the first one inside the border, after ten of margin and one of frame. "Bundle"
  // is marked because the stored bit says to skip own messages and is not set; "New File" is
  // marked the same way round.
  EXPECT_EQ(row("B)undle").substr(11, 2), mark);
  EXPECT_EQ(row("G)raphics").substr(11, 2), "  ");
  EXPECT_EQ(row("H)otkey").substr(11, 2), mark);
  EXPECT_EQ(row("U)se Numeric").substr(11, 2), mark);
  EXPECT_EQ(row("N)ew File").substr(11, 2), mark);
  EXPECT_EQ(row("D)isplay UTF-8").substr(11, 2), "  ") << "a CP437 screen";
  EXPECT_EQ(row("L)imit").find("E)xtended"), std::string::npos) << "no E without the access";
  EXPECT_NE(row("Indicates Option is ON").find(mark + "Indicates"), std::string::npos);
  EXPECT_NE(sent.find(" mins. "), std::string::npos) << "the prompt bar";
  EXPECT_EQ(sent.find("\x1B"), std::string::npos) << "plain text";

  Session().extended_info_allowed = true;
  Session().options |= records::kOptionNoNewFiles;
  ShowConfigMenu();
  // Only the second drawing is wanted, so the length of the earlier text is cut off the front.
  const std::string again = Sent().substr(sent.size());
  EXPECT_NE(again.find("E)xtended Msg Information"), std::string::npos);
  EXPECT_EQ(again.find("N)ew File"), std::string::npos);
  EXPECT_NE(again.find("Q)uit to Main Menu"), std::string::npos);
}

TEST_F(ConfigMenuTest, HotkeyModeSkipsRefusedKeysAndEWithoutAccessOnlySwitchesItOff) {
  Session().extended_info = true;
  // Z and 9 are refused without ending the read. E is no choice without the access, yet it clears
  // the extended information that was left on; Q is then the first key to be returned.
  Type("ZE9Q");
  EXPECT_EQ(GetConfigMenuChoice(), kConfigQuit);
  EXPECT_FALSE(Session().extended_info);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("Select: Q\r\n"), std::string::npos) << sent;
}

TEST_F(ConfigMenuTest, LineModeTakesEveryAnswerAndTheExpertPromptListsTheKeys) {
  Session().hotkeys = false;
  Session().expert = true;
  // With hotkeys off, a whole line is read and any answer returns, even one that gives
  // kConfigNone. Of "lq" only the first letter counts, and lower case is accepted.
  Type("T\r");
  EXPECT_EQ(GetConfigMenuChoice(), kConfigNone);
  Type("lq\r");
  EXPECT_EQ(GetConfigMenuChoice(), kConfigPacketSize);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("The Quorvane Configuration Menu\r\nQuiet Harbour BBS\r\n["), std::string::npos) << sent;
  // The key list leaves out E, since this caller lacks the access for it.
  EXPECT_NE(sent.find(" min]  [C A P R S K F L M H G B X U D N Q ?]: "), std::string::npos) << sent;
  EXPECT_EQ(sent.find("\xBA"), std::string::npos) << "no box for experts";
}

TEST_F(ConfigMenuTest, MenuRunsTheDialogsUntilQuit) {
  // B: own messages left out; L: 200K; X: expert mode; then quit.
  Type("BL200\rXQ");
  ConfigMenu();
  EXPECT_EQ(Records().user.options & records::kUserSkipOwnMessages, records::kUserSkipOwnMessages);
  EXPECT_EQ(Records().user.max_packet_bytes, 200000);
  EXPECT_EQ(Records().user.expert, 1);
  EXPECT_TRUE(Session().expert);
  EXPECT_NE(Sent().find("Xpert Menu Mode: ON\r\n"), std::string::npos);
}

TEST_F(ConfigMenuTest, DisplayCharactersIsTheCallersStoredChoiceInEffectAtOnce) {
  // Three changes from CP437 end in UTF-8, and the menu is drawn again after each one before Q is
  // read.
  Type("DDDQ");
  ConfigMenu();
  EXPECT_EQ(Records().user.screen_charset, records::kCharsetUtf8);
  EXPECT_EQ(Session().caller_charset.load(), charset::CallerCharset::kUtf8);
  const std::string sent = Sent();
  // The first menu in CP437, the one after D in UTF-8 with the D row marked,
  // the one after the second D in CP437 again.
  const std::size_t utf8_menu = sent.find("\u2554\u2550\u2550The Quorvane Mail Door Configuration Menu ");
  ASSERT_NE(utf8_menu, std::string::npos) << sent;
  // The search starts at the front, so this is the first menu, drawn before any key was taken.
  EXPECT_LT(sent.find("\xC9\xCD\xCDThe Quorvane Mail Door Configuration Menu "), utf8_menu);
  EXPECT_NE(sent.find("\u25A0  D)isplay UTF-8 Characters", utf8_menu), std::string::npos);
const std::size_t back = sent.find("\xC9\xCD\xCDThe Quorvane Mail Door Configuration Menu ", utf8_menu);
  ASSERT_NE(back, std::string::npos);
  // 0xFE cannot occur in valid UTF-8, so finding it would mean that the CP437 mark had been sent
  // to a UTF-8 screen.
  EXPECT_EQ(sent.substr(utf8_menu, back - utf8_menu).find('\xFE'), std::string::npos) << "no CP437 byte in between";
}

}  // namespace
}  // namespace door
