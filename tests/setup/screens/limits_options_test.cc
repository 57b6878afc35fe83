// Session limits and options: the numbers land in range, Esc in the first
// field of a speed class leaves the second alone, and every option item
// flips its own switch and shows it the way round the door reads it.
#include <string>

#include "setup/screens/limits_screen.h"
#include "setup/screens/options_screen.h"
#include "tests/setup/setup_screen_fixture.h"

namespace setuptest {
namespace {

// Each speed class has two limits behind one letter: Enter in the kilobytes goes on to the
// messages, and Enter there returns to the menu.
class LimitsTest : public ScreenTest {
 protected:
  void Run() { setup::EditSessionLimits(state); }
};

TEST_F(LimitsTest, LimitsOfASpeedClassAreBroughtIntoRange) {
  struct Case {
    char letter;
    const char* kb;
    const char* messages;
    std::int32_t stored_kb, stored_messages;
  };
  // Anything below zero is stored as -1, shown as (none). From zero up, the lowest limit is 50, so
  // 10 kilobytes and 0 messages both become 50, and 70000 messages are cut to 65535.
  const Case cases[] = {
      {'A', "10", "70000", 50, 65535},
      {'b', "-5", "-1", -1, -1},
      {'M', "500", "0", 500, 50},
  };
  for (const Case& c : cases) {
    Keys({static_cast<video::KeyCode>(c.letter)});
    Retype(c.kb);
    Keys({kEnter});
    Retype(c.messages);
    Keys({kEnter});
  }
  Keys({kEsc});
  Run();
  for (const Case& c : cases) {
    // Setting bit 0x20 turns an ASCII capital into its small letter, so either case gives the same
    // index: A is 0, b is 1 and M is 12.
    const std::size_t cls = static_cast<std::size_t>((c.letter | 0x20) - 'a');
    EXPECT_EQ(state.config.max_packet_kb[cls], c.stored_kb) << c.letter;
    EXPECT_EQ(state.config.max_messages[cls], c.stored_messages) << c.letter;
  }
  // M, index 12, is the last class with a letter, so index 13 is the first one the screen must not
  // touch.
  EXPECT_EQ(state.config.max_packet_kb[13], 0) << "classes beyond the screen stay as they were";
  EXPECT_TRUE(Shown(" Mail Session Limits ")) << AllScreens();
  EXPECT_TRUE(Shown(")  1200 bps")) << AllScreens();
  EXPECT_TRUE(Shown("   50 k")) << AllScreens();
  EXPECT_TRUE(Shown(" (none)")) << AllScreens();
  EXPECT_EQ(escapes, 0);
}

TEST_F(LimitsTest, EscInTheKilobytesLeavesTheMessageLimit) {
  Keys({'C'});
  Retype("900");
  // Esc skips the message field and returns to the menu, where F10 leaves the screen as Esc would.
  Keys({kEsc, kF10});
  Run();
  // The typed 900 is dropped, and both limits keep the values they had before the run.
  EXPECT_EQ(state.config.max_packet_kb[2], -1);
  EXPECT_EQ(state.config.max_messages[2], 3000);
  EXPECT_EQ(escapes, 0);
}

TEST_F(LimitsTest, NewFilesAndRequestSwitches) {
  // The n item is a plain switch and opens no field, so the next key is already a hotkey again.
  Keys({'n', 'O'});
  Retype("0");
  Keys({kEnter, 'P'});
  Retype("25");
  Keys({kEnter, kEsc});
  Run();
  // Masked, because the other bits of options are not the subject here.
  EXPECT_EQ(state.config.options & records::kOptionNoNewFiles, records::kOptionNoNewFiles);
  EXPECT_EQ(state.config.new_files_days, 1);
  EXPECT_EQ(state.config.max_request_files, 10);
  EXPECT_TRUE(Shown("Files Less Than ? Days Old: 1 ")) << AllScreens();
  EXPECT_EQ(escapes, 0);
}

TEST_F(LimitsTest, UnpackLimitShowsWhatTheDoorWillUse) {
  // 0 stays stored as 0 but is displayed as 65536, the size used by default.
  state.config.unpack_limit_kb = 0;
  Keys({'u'});
  Retype("5");
  Keys({kEnter, 'U'});
  Retype("2048");
  Keys({kEnter, kEsc});
  Run();
  EXPECT_EQ(state.config.unpack_limit_kb, 2048u);
  // One text for each stage: the default, the 5 raised to 1024, and 2048 taken as typed.
  for (const char* shown : {"U) Largest Unpacked Reply Packet (kbytes, 0=default): 65536 ",
                            "(kbytes, 0=default): 1024 ", "(kbytes, 0=default): 2048 "}) {
    EXPECT_TRUE(Shown(shown)) << shown << AllScreens();
  }
  EXPECT_EQ(escapes, 0);
}

TEST(LimitsRulesTest, ValuesStoredForWhatIsTyped) {
  EXPECT_EQ(setup::NewFilesDaysFor(0), 1);
  EXPECT_EQ(setup::NewFilesDaysFor(45), 45);
  EXPECT_EQ(setup::RequestFilesFor(25), 10);
  EXPECT_EQ(setup::RequestFilesFor(0), 0);
  EXPECT_EQ(setup::UnpackLimitFor(0), 0u) << "the default";
  EXPECT_EQ(setup::UnpackLimitFor(-3), 0u);
  // A limit that is set at all is at least 1024; zero and negative values mean the default instead
  // of being raised.
  EXPECT_EQ(setup::UnpackLimitFor(5), 1024u);
  EXPECT_EQ(setup::UnpackLimitFor(300000), 300000u);
  records::DoorConfig config;
  // 49 is just under the lowest limit and becomes 50, while -7 becomes the one value for no limit,
  // -1.
  config.max_packet_kb.fill(49);
  config.max_messages.fill(-7);
  // Class 14 has no letter on the screen, so even a value below the minimum is left alone.
  config.max_packet_kb[14] = 3;
  setup::ValidateSessionLimits(config);
  EXPECT_EQ(config.max_packet_kb[0], 50);
  EXPECT_EQ(config.max_messages[12], -1);
  EXPECT_EQ(config.max_packet_kb[14], 3);
}

// The items are switches that act on their hotkey at once, so a script needs no Enter between
// them.
class OptionsTest : public ScreenTest {
 protected:
  void Run() { setup::EditOptions(state); }
};

TEST_F(OptionsTest, EachItemFlipsItsSwitch) {
  // The defaults: disk swap, direct video, every log class, keep old packets.
  Keys({'S', 'T', 'G', 'I', 'K', ':', 'F', 'D', kEsc});
  Run();
  EXPECT_EQ(state.config.swap_methods, records::kSwapXms);
  EXPECT_EQ(state.config.direct_video, 0);
  // The whole word is compared, so a key that set a foreign bit or left one behind would fail the
  // test.
  EXPECT_EQ(state.config.options, records::kOptionNoGoodbye | records::kOptionKeepLineOnInactivity |
                                      records::kOptionDashedLogStyle);
  EXPECT_EQ(state.config.log_classes[0], 0);
  // The neighbouring log class is still on, so the key reached just its own entry.
  EXPECT_EQ(state.config.log_classes[1], 1);
  EXPECT_TRUE(Shown(" Options and Toggles ")) << AllScreens();
  EXPECT_EQ(escapes, 0);
}

TEST_F(OptionsTest, TheTelnetLineModeIsOneKeyAway) {
  Keys({'M', kEsc});
  Run();
  EXPECT_EQ(state.config.line_mode, records::kLineModeTelnet);
  EXPECT_TRUE(Shown("Telnet Line Mode")) << AllScreens();
  EXPECT_EQ(setup::OptionValueText(state.config, 17), "Yes");
  // Flipping the same item again restores the plain mode; the number 17 means the same item in
  // FlipOption and in OptionValueText.
  setup::FlipOption(state.config, 17);
  EXPECT_EQ(state.config.line_mode, records::kLineModePlain);
  // The trailing blank makes it as wide as "Yes", so the new text covers the old one completely.
  EXPECT_EQ(setup::OptionValueText(state.config, 17), "No ");
}

TEST(OptionTextsTest, SwitchesShowTheWayTheDoorReadsThem) {
  records::DoorConfig config;
  // The stored bit forbids Goodbye, so the text is the reverse of the bit: clear reads "Yes" and
  // set reads "No ".
  EXPECT_EQ(setup::OptionValueText(config, 4), "Yes") << "Goodbye allowed while its bit is clear";
  EXPECT_EQ(setup::OptionValueText(config, 16), "Bink");
  setup::FlipOption(config, 4);
  setup::FlipOption(config, 16);
  EXPECT_EQ(config.options, records::kOptionNoGoodbye | records::kOptionDashedLogStyle);
  EXPECT_EQ(setup::OptionValueText(config, 4), "No ");
  // Padded to the four characters of "Bink".
  EXPECT_EQ(setup::OptionValueText(config, 16), "FD  ");
  setup::FlipOption(config, 15);
  // Item 15 belongs to log class 5, and a configuration made by default has that class off before
  // the flip.
  EXPECT_EQ(config.log_classes[5], 1);
  EXPECT_EQ(setup::OptionValueText(config, 15), "Yes");
}

}  // namespace
}  // namespace setuptest
