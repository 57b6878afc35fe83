// The configuration menu through the door as the BBS runs it, the test
// playing the caller, and what reaches QVMAIL.USR at the end.
#include <gtest/gtest.h>

#include <cctype>

#include "common/records/door_user.h"
#include "common/support/crc32.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_install.h"
#include "tests/support/door/door_line.h"
#include "tests/support/door/door_process.h"

namespace {

// The tests wait for these titles as the sign that a screen has been drawn and the next key can be
// sent.
constexpr char kConfigTitle[] = "The Quorvane Mail Door Configuration Menu ";
constexpr char kMainMenu[] = "Main Menu ";

// What the caller saw, without the colour commands between the pieces (the
// sample caller's terminal takes AVATAR: 0x16, 0x01 and the attribute).
std::string WithoutColors(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // With the loop's own step this passes over all three bytes, so 0x16 0x01 0x07 "A" leaves "A".
    // The length check keeps the reads inside the string, and a command cut off at the end stays
    // in the text.
    if (text[i] == '\x16' && i + 2 < text.size() && text[i + 1] == '\x01') {
      i += 2;
    } else if (text[i] == '\033' && i + 1 < text.size() && text[i + 1] == '[') {
      // An ANSI sequence ends at its first letter.
      for (i += 2; i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i]));) ++i;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

class SettingsDoorTest : public ::testing::Test {
 protected:
  // The install is built on the directory's path, so dir_ must stay declared before install_.
  SettingsDoorTest() : install_(dir_.path()) {}

  // Writes the install only now, so a test can still change install_ (its users, for example)
  // before the door starts. The door learns its line from the descriptor number in -P.
  qvtest::DoorProcess Start() {
    install_.Write();
    return qvtest::DoorProcess::Spawn(QVMAIL2_PATH, install_.door_dir(), {"-P" + std::to_string(line_.door_fd())});
  }

  qvtest::TempDir dir_;
  qvtest::DoorInstall install_;
  qvtest::DoorLine line_;
};

// Each position found is handed to the next wait as its starting point, so a title drawn earlier
// cannot pass for the new screen.
TEST_F(SettingsDoorTest, ANewCallerStartsInTheConfigurationMenuAndQuitReachesTheMainMenu) {
  qvtest::DoorProcess door = Start();
  ASSERT_NE(line_.WaitFor("Please choose your message areas to download now."), std::string::npos)
      << line_.Received() << door.Output();
  std::size_t at = line_.SendUntil("\r", kConfigTitle);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  at = line_.SendUntil("q", kMainMenu, at);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  ASSERT_NE(line_.SendUntil("q", "Now Returning to ", at), std::string::npos);
  EXPECT_EQ(door.Wait(), 0) << door.Output();
}

// Starts from a record with SECRET blocked and LOCAL personal, and makes one change on each
// screen. The file is read after the door has exited. SECRET must survive, LOCAL must go and
// NETMAIL must be added.
TEST_F(SettingsDoorTest, SettingsAndAreaSelectionsReachTheUserFile) {
  qvtest::DoorUserFields user;
  user.login_name = user.alias = "John Smith";
  user.keywords[0] = "KEEP";
  // Selections name an area by the CRC-32 of its tag, so the checks at the end compare CRCs too.
  user.selections = {{records::kSelectionBlocked, support::Crc32String("SECRET")},
                     {records::kSelectionPersonal, support::Crc32String("LOCAL")}};
  // An entry past the end mark must not come back as a selection: the final count of two would be
  // three with GHOST in it.
  user.behind_end_mark = {{records::kSelectionBlocked, support::Crc32String("GHOST")}};
  install_.users = {user};
  qvtest::DoorProcess door = Start();
  std::size_t at = line_.WaitFor("Select: ");
  ASSERT_NE(at, std::string::npos) << line_.Received() << door.Output();
  at = line_.SendUntil("c", kConfigTitle, at);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  at = line_.SendUntil("l", "to bundle (0=No Limit): ", at);
  ASSERT_NE(at, std::string::npos);
  at = line_.SendUntil("120\r", kConfigTitle, at);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  at = line_.SendUntil("c", ")Your Active Areas, ", at);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  // Colour commands can fall between the columns of a row, so the row is searched for in the
  // stripped text.
  EXPECT_NE(WithoutColors(line_.Received()).find("    LOCAL  Persnl Local chatter\r\n"), std::string::npos)
      << line_.Received();
  // NETMAIL on for all messages, LOCAL off.
  at = line_.SendUntil("netmail local\r", ")All Msgs:  \b", at);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  // Enter accepts the action offered. NETMAIL, not yet selected, was offered all messages; LOCAL,
  // already active, is offered turning off.
  at = line_.SendUntil("\r", ")Turn OFF:  \b", at);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  at = line_.SendUntil("\r", ")Your Active Areas, ", at);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  at = line_.SendUntil("!\r", kConfigTitle, at);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  at = line_.SendUntil("p", "Protocol Description", at);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  at = line_.SendUntil("y", kConfigTitle, at);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  at = line_.SendUntil("q", kMainMenu, at);
  ASSERT_NE(at, std::string::npos);
  ASSERT_NE(line_.SendUntil("q", "Now Returning to ", at), std::string::npos);
  EXPECT_EQ(door.Wait(), 0) << door.Output();

  const auto users = install_.Users();
  ASSERT_EQ(users.size(), 1u);
  // The limit is typed in thousands of bytes: 120 is stored as 120000.
  EXPECT_EQ(users[0].max_packet_bytes, 120000);
  EXPECT_EQ(users[0].keywords[0], "KEEP");
  ASSERT_EQ(users[0].selections.size(), 2u);
  EXPECT_EQ(users[0].selections[0].flags, records::kSelectionBlocked);
  EXPECT_EQ(users[0].selections[0].tag_crc, support::Crc32String("SECRET"));
  // Flags of 0 mean a plain selection for all messages, neither blocked nor personal.
  EXPECT_EQ(users[0].selections[1].flags, 0);
  EXPECT_EQ(users[0].selections[1].tag_crc, support::Crc32String("NETMAIL"));
  EXPECT_EQ(users[0].protocol_hotkey, 'Y');
  EXPECT_EQ(users[0].protocol_name, "Ymodem");
  EXPECT_NE(WithoutColors(line_.Received()).find(" (Ymodem)"), std::string::npos) << "shown in the menu at once";
}

}  // namespace
