// The user editor's texts and rules without a screen: the last-use date,
// the protocol names the door knows, the area rows and the selection list
// written back from the area list.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "setup/lists/user_editor.h"
#include "tests/support/common/temp_dir.h"

namespace {

// Feeds hand-built records, area nodes and key codes to the user editor's functions and compares
// the resulting texts, flags and list sizes. Each test builds its own input, so none depends on
// another having run first. The last test goes furthest: area nodes become a user's selections,
// which are then encoded to a fixed-size image and decoded again.
TEST(UserRecordsTest, LastUsageShowsLocalTimeWithTheYearsLastTwoDigits) {
  qvtest::ScopedEnv tz("TZ", "UTC");
  // The C library takes the zone from TZ here, so the expected texts hold whatever zone the
  // machine uses.
  tzset();
  // 978307200 is midnight UTC on 1 January 2001; the added 3 hours, 4 minutes and 5 seconds must
  // come out as 03:04:05.
  EXPECT_EQ(setup::FormatLastUsage(978307200 + 3 * 3600 + 4 * 60 + 5), "01 Jan 01  03:04:05");
  EXPECT_EQ(setup::FormatLastUsage(0), "01 Jan 70  00:00:00");
  EXPECT_EQ(setup::FormatLastUsage(1700000000), "14 Nov 23  22:13:20");
  EXPECT_EQ(setup::FormatLastUsage(1798070400), "24 Dec 26  00:00:00");
}

TEST(UserRecordsTest, ProtocolChoicesShowTheirNamesAndStoreTheDoorsNames) {
  records::DoorConfig config;
  config.internal_protocols = 0xFF;
  config.internal_hotkeys = {'Z', 'G', 'Y', 'K', '1', 'X', 'C', '8'};
  config.protocols[1].description = "An external protocol with a long name";
  config.protocols[1].hotkey = 'L';
  const std::vector<setup::UserChoice> choices = setup::UserProtocolChoices(config);
  // Eight internal protocols from the full mask plus the one external entry given a hotkey make
  // nine; the external entries left at their defaults add nothing.
  ASSERT_EQ(choices.size(), 9u);
  const char* shown[] = {"Zmodem", "Ymodem-G", "Ymodem", "Ymodem-1K", "Xmodem-1K", "Xmodem-CRC",
                         "Xmodem-Checksum", "ZedZap (8K-Zmodem)", "An external protoco"};
  const char* stored[] = {"Zmodem", "Ymodem-G", "Ymodem", "Ymodem-1k", "Xmodem-1k", "Xmodem-CRC",
                          "Xmodem-CheckSum", "ZedZap (8k Zmodem)", "An external protoco"};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(choices[i].shown, shown[i]);
    EXPECT_EQ(choices[i].stored, stored[i]);
    EXPECT_EQ(choices[i].hotkey, config.internal_hotkeys[i]);
  }
  // The description is cut to its first 20 characters, for display and for storing alike.
  EXPECT_EQ(choices[8].shown, "An external protocol");
  EXPECT_EQ(choices[8].stored, "An external protocol");
  EXPECT_EQ(choices[8].hotkey, 'L');

  config.internal_protocols = 0x20;  // Xmodem-Checksum's bit sits in slot 6
  // One internal protocol and the external one remain. Switched-off protocols leave no gap, so
  // slot 6 now comes first in the list.
  ASSERT_EQ(setup::UserProtocolChoices(config).size(), 2u);
  EXPECT_EQ(setup::UserProtocolChoices(config)[0].stored, "Xmodem-CheckSum");
}

TEST(UserRecordsTest, AreaRowShowsTypeAndTheStrongestMark) {
  maximus::MaxAreaRecord area;
  area.tag = "FIDOTECH";
  area.description = "Technical echo";
  area.attributes = maximus::kAreaEchomail;
  struct Case {
    setup::SetupAreaNode node;
    const char* mark;
  };
  setup::SetupAreaNode base;
  base.name = "FIDOTECH";
  auto with = [&](bool selected, bool forced, bool blocked, std::uint8_t personal) {
    setup::SetupAreaNode n = base;
    n.selected = selected;
    n.forced = forced;
    n.blocked = blocked;
    n.personal = personal;
    return n;
  };
  // The first row is selected, personal and forced at once, and Force must win. Every mark is five
  // characters wide, blank included, so the columns after it stay aligned.
  const Case cases[] = {
      {with(true, true, false, records::kSelectionPersonal), "Force"},
      {with(false, false, true, 0), "Block"},
      {with(true, false, false, records::kSelectionPersonalAndAll), "P+All"},
      {with(true, false, false, records::kSelectionPersonal), "Pers "},
      {with(true, false, false, 0), "All  "},
      {with(false, false, false, 0), "     "},
  };
  for (const Case& c : cases) {
    std::string text;
    std::uint8_t attr = 0;
    setup::FormatUserAreaRow(c.node, area, text, attr);
    // The name is cut to five characters, and the 14-character description is padded with 19
    // spaces to a width of 33. The last colour byte, octal 033, is 27 in decimal, the value attr
    // must return.
    EXPECT_EQ(text, std::string("\033A\036FIDOT  \033A\037Echo   \033A\035") + c.mark + "  \033A\033" +
                        "Technical echo" + std::string(19, ' ') + "  FIDOTECH       ");
    EXPECT_EQ(attr, 27);
  }
  std::string text;
  std::uint8_t attr = 0;
  area.attributes = maximus::kAreaNetmail;
  base.name = "NET";
  setup::FormatUserAreaRow(base, area, text, attr);
  // A name shorter than five characters is right-aligned. The 18 characters compared are two
  // 3-byte colour codes, the 7-character name column and the 5-character type.
  EXPECT_EQ(text.substr(0, 18), "\033A\036  NET  \033A\037Net  ");
  // With neither the echomail nor the netmail bit set, the type falls back to Local.
  area.attributes = 0;
  setup::FormatUserAreaRow(base, area, text, attr);
  EXPECT_NE(text.find("Local"), std::string::npos);
}

TEST(UserRecordsTest, AltKeysSetTheNodeAndOtherKeysLeaveIt) {
  setup::SetupAreaNode node;
  node.selected = true;
  node.personal = records::kSelectionPersonal;
  // Enter is not an area key, so the call returns false and the selection made above must survive.
  EXPECT_FALSE(setup::ApplyUserAreaKey(node, 0x1C0D));
  EXPECT_TRUE(node.selected);
  EXPECT_TRUE(setup::ApplyUserAreaKey(node, 0x3000));  // Alt-B
  EXPECT_TRUE(node.blocked);
  EXPECT_FALSE(node.selected || node.forced);
  EXPECT_EQ(node.personal, 0);
  // Starts from the blocked node left by Alt-B, so this also proves that selecting lifts the
  // block.
  EXPECT_TRUE(setup::ApplyUserAreaKey(node, 0x2600));  // Alt-L
  EXPECT_TRUE(node.selected && !node.blocked);
  EXPECT_EQ(node.personal, records::kSelectionPersonalAndAll);
}

TEST(UserRecordsTest, StoredListIsCappedAt512EntriesWithoutEndMark) {
  setup::SetupAreaList list(600);
  for (std::size_t i = 0; i < list.size(); ++i) {
    list[i].tag_crc = static_cast<std::uint32_t>(i + 1);
    // Below index 50 only the 25 even entries are selected, and from there all 550 are: 575 in
    // total, enough to pass the cap of 512.
    list[i].selected = i % 2 == 0 || i >= 50;
  }
  records::DoorUser user = records::BlankDoorUser();
  setup::StoreUserAreas(list, user);
  ASSERT_EQ(user.selections.size(), 512u);
  EXPECT_EQ(user.selections[0].tag_crc, 1u);
  // Index 1 is not selected, so the second stored entry comes from index 2, whose tag_crc is 3.
  EXPECT_EQ(user.selections[1].tag_crc, 3u);

  std::uint8_t image[records::kDoorUserSize];
  records::EncodeDoorUser(user, image);
  records::DoorUser back;
  records::DecodeDoorUser(image, back);
  EXPECT_EQ(back.selections.size(), 512u) << "all 512 read back, no end mark";
}

}  // namespace
